// The Vai command on a join that fails part way, against a file size limit,
// with the join on its own thread: the failure reaches the command's caller,
// the gauges and the status stay where the join stopped, and no completion
// box comes up. The join's own faults (its errors, its bytes, what it told,
// a limit anywhere in the list, a full disk, a source of 3 GiB) are tested
// on the engine (JoinFaultsTest); how a stop shows, on JoinDisplayTest.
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

class ConcatenationFaultsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSizeLimitStopsTheJoin();
};

// Holds promise 5.
void ConcatenationFaultsTest::fileSizeLimitStopsTheJoin()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // Inside the first of two sources.
    const QList<qint64> sizes = {2 * kMiB + 3, 500000};
    const qint64 limit = kMiB + 12345;

    FakeForm form;
    form.entries = TestFiles::numberedSources(dir.path(), sizes);
    form.destination = dir.filePath(QStringLiteral("out.bin"));
    form.status = kBefore;

    const ChildReport report = inChild([&] {
        const QString refused = lowerFileSizeLimit(limit);
        if (!refused.isEmpty())
            return skipped(refused);
        return runVai(form);
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("Can't lower the file size limit here: ") + report.skipReason));

    QCOMPARE(report.error, QStringLiteral("Stream write error"));
    // The gauges counted exactly the bytes that reached the file.
    QCOMPARE(report.totalProgress, limit);
    QCOMPARE(report.totalMax, sizes.at(0) + sizes.at(1));
    QCOMPARE(report.currentProgress, limit);
    QCOMPARE(report.currentMax, sizes.at(0));
    QCOMPARE(report.status, kWorking);
    QCOMPARE(report.messageBoxes, qint64 {0});
}

QTEST_GUILESS_MAIN(ConcatenationFaultsTest)

#include "ConcatenationFaultsTest.moc"
