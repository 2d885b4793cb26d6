// The Vai command on a join that fails part way, against a file size limit:
// the gauges and the status stay where the join stopped, and no completion
// box comes up. The join's own faults (its errors, its bytes, what it told,
// a full disk, a source of 3 GiB) are tested on the engine (JoinFaultsTest).
//
// The run happens in a forked child, since the limit it sets can't be
// raised again, and the destination file ignores SIGXFSZ once per process:
// the parent never opens one, so each child starts with that still to do.

#include "ChildRun.h"
#include "CommandRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

class ConcatenationFaultsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fileSizeLimitStopsTheJoin_data();
    void fileSizeLimitStopsTheJoin();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ConcatenationFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void ConcatenationFaultsTest::cleanup()
{
    m_dir.reset();
}

void ConcatenationFaultsTest::fileSizeLimitStopsTheJoin_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qint64>("limit");

    // In a large source copied on its own, and among small ones written out
    // together.
    QTest::newRow("limit inside the first source") << QList<qint64> {2 * kMiB + 3, 500000} << kMiB + 12345;
    QTest::newRow("limit inside a small source")
        << QList<qint64> {1000, 0, 4096, 30000, 0, 7, 60000, 2 * kMiB} << qint64 {1000 + 4096 + 123};
}

void ConcatenationFaultsTest::fileSizeLimitStopsTheJoin()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, limit);

    FakeForm form;
    qint64 all = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QByteArray contents = TestFiles::pattern(sizes.at(i), static_cast<int>(i + 1));
        form.entries.append(TestFiles::write(m_dir->path(), QStringLiteral("source%1.bin").arg(i), contents));
        all += contents.size();
    }
    form.destination = path(QStringLiteral("out.bin"));
    form.status = kBefore;

    const ChildReport report = inChild([&] {
        // As the program would start: the default action of SIGXFSZ ends the
        // process, unless the destination file turns it off as it should.
        // The limit goes with the child.
        static_cast<void>(std::signal(SIGXFSZ, SIG_DFL));
        struct rlimit fileSize = {};
        ::getrlimit(RLIMIT_FSIZE, &fileSize);
        fileSize.rlim_cur = static_cast<rlim_t>(limit);
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return skipped(systemError("setrlimit(RLIMIT_FSIZE)"));
        return runVai(form);
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("Can't lower the file size limit here: ") + report.skipReason));

    QCOMPARE(report.error, QStringLiteral("Stream write error"));

    // The gauges counted exactly the bytes that reached the file, and the
    // current one stands in the source whose byte found the limit.
    QCOMPARE(report.totalProgress, limit);
    QCOMPARE(report.totalMax, all);
    qint64 before = 0;
    qsizetype stopped = 0;
    while (before + sizes.at(stopped) <= limit)
        before += sizes.at(stopped++);
    QCOMPARE(report.currentProgress, limit - before);
    QCOMPARE(report.currentMax, sizes.at(stopped));
    QCOMPARE(report.status, kWorking);
    QCOMPARE(report.messageBoxes, qint64 {0});
}

QTEST_GUILESS_MAIN(ConcatenationFaultsTest)

#include "ConcatenationFaultsTest.moc"
