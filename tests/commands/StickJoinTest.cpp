// The Vai command with its destination on a stick: while the join waits for
// the device to hold every byte the status says so, after every byte was
// shown and before the completion. Which media are waited for, and sticks
// pulled or refused, are tested on the engine (JoinSticksTest); the status
// a wait shows, on JoinDisplayTest.
//
// The run happens in a forked child with a mount namespace of its own, where
// the stick is mounted; a machine that allows no such namespace, or lacks
// the driver, skips it and says why.

#include "ChildRun.h"
#include "CommandRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QTemporaryDir>
#include <QTest>

class StickJoinTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitForTheStickShowsBeforeCompletion();
};

// Holds promise 9.
void StickJoinTest::waitForTheStickShowsBeforeCompletion()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const TestStick::Kind kind = TestStick::Kind::ExfatFuse;
    const QByteArray first = TestFiles::pattern(2 * kMiB + 3, 1);
    const QByteArray second = TestFiles::pattern(700000, 2);
    FakeForm form;
    form.entries = {TestFiles::write(dir.path(), QStringLiteral("first.bin"), first),
                    TestFiles::write(dir.path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        TestStick stick(kind, dir.path());
        const QString refused = stick.mountInOwnNamespace();
        if (!refused.isEmpty())
            return skipped(refused);
        form.destination = stick.root() + QStringLiteral("/out.bin");
        ChildReport result = runVai(form);
        result.numbers[QStringLiteral("joined")] = TestFiles::read(form.destination) == first + second ? 1 : 0;
        result.texts[QStringLiteral("log")] = form.log.join(QLatin1Char('\n'));
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    // Last, after every byte was shown and before the completion.
    const QStringList log = report.texts.value(QStringLiteral("log")).split(QLatin1Char('\n'));
    const QStringList expected
        = {QStringLiteral("status: ") + kWorking, QStringLiteral("status: ") + kFinishing, QStringLiteral("beep"),
           QStringLiteral("status: ") + kDone, QStringLiteral("message: ") + kDone};
    QCOMPARE(log, expected);
    QCOMPARE(report.totalText, QStringLiteral("100%"));
}

QTEST_GUILESS_MAIN(StickJoinTest)

#include "StickJoinTest.moc"
