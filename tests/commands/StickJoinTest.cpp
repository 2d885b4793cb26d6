// The Vai command with its destination on a stick: while the join waits for
// the device to hold every byte the status says so, after every byte was
// shown and before the completion; on the machine's own disk it never does.
// Which media are waited for, and sticks pulled or refused, are tested on
// the engine (JoinSticksTest).
//
// Each case runs in a forked child with a mount namespace of its own, where
// the stick is mounted; a machine that allows no such namespace, or lacks a
// driver, skips the case and says why.

#include "ChildRun.h"
#include "CommandRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "StorageMedium.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

Q_DECLARE_METATYPE(TestStick::Kind)

namespace {

// In the child: the stick mounted in a namespace of the child's own, or why not.
QString mountStick(TestStick &stick)
{
    const QString refused = enterOwnMountNamespace();
    return refused.isEmpty() ? stick.mount() : refused;
}

} // namespace

class StickJoinTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyDetachableMediaAreWaitedFor_data();
    void onlyDetachableMediaAreWaitedFor();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void StickJoinTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void StickJoinTest::cleanup()
{
    m_dir.reset();
}

void StickJoinTest::onlyDetachableMediaAreWaitedFor_data()
{
    QTest::addColumn<bool>("onStick");
    QTest::addColumn<TestStick::Kind>("kind");

    QTest::newRow("the machine's own disk") << false << TestStick::Kind::Ext4;
    QTest::newRow("exfat-fuse") << true << TestStick::Kind::ExfatFuse;
}

void StickJoinTest::onlyDetachableMediaAreWaitedFor()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(bool, onStick);
    QFETCH(TestStick::Kind, kind);

    const QByteArray first = TestFiles::pattern(2 * kMiB + 3, 1);
    const QByteArray second = TestFiles::pattern(700000, 2);
    FakeForm form;
    form.entries = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                    TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        TestStick stick(kind, m_dir->path());
        QString root = m_dir->path();
        if (onStick) {
            const QString refused = mountStick(stick);
            if (!refused.isEmpty())
                return skipped(refused);
            root = stick.root();
        } else {
            const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool detachable = StorageMedium::isDetachable(fd);
            ::close(fd);
            if (detachable)
                return skipped(QStringLiteral("the test's folder lies on a detachable medium"));
        }
        form.destination = root + QStringLiteral("/out.bin");
        ChildReport result = runVai(form);
        result.numbers[QStringLiteral("joined")] = TestFiles::read(form.destination) == first + second ? 1 : 0;
        result.texts[QStringLiteral("log")] = form.log.join(QLatin1Char('\n'));
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    const QStringList log = report.texts.value(QStringLiteral("log")).split(QLatin1Char('\n'));
    const qsizetype waited = log.indexOf(QStringLiteral("status: ") + kFinishing);
    if (!onStick) {
        QCOMPARE(waited, qsizetype {-1});
        return;
    }
    // Last, after every byte was shown and before the completion.
    QVERIFY2(waited > 0, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.at(waited - 1), QStringLiteral("status: ") + kWorking);
    QVERIFY(log.indexOf(QStringLiteral("status: ") + kDone) > waited);
    QCOMPARE(report.totalText, QStringLiteral("100%"));
}

QTEST_GUILESS_MAIN(StickJoinTest)

#include "StickJoinTest.moc"
