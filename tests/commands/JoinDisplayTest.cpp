// What the window shows of a join: the gauges and the status text that the
// join's reports turn into, look by look, however many reports came between
// two looks. The reports are given here, as the engine's tests show the join
// makes them (JoinRunTest, JoinFaultsTest, JoinSticksTest); whether the join
// makes the right ones is theirs to say.

#include "JoinDisplay.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "JoinProgress.h"
#include "RecordingObserver.h"

#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where a gauge stands, as a person reads it.
struct GaugeReading
{
    qint64 progress = 0;
    qint64 maxValue = 0;
    QString text;

    static GaugeReading of(const GaugeValue &gauge) { return {gauge.progress(), gauge.maxValue(), gaugeText(gauge)}; }
    bool operator==(const GaugeReading &other) const = default;
};

QString textOf(const GaugeReading &reading)
{
    return u"%1/%2 (%3)"_s.arg(reading.progress).arg(reading.maxValue).arg(reading.text);
}

using Reports = QList<JoinReport>;

JoinReport totalOf(qint64 bytes)
{
    return {JoinReport::Kind::TotalMeasured, bytes};
}
JoinReport sourceOf(qint64 bytes)
{
    return {JoinReport::Kind::SourceStarted, bytes};
}
JoinReport copied(qint64 bytes)
{
    return {JoinReport::Kind::BytesCopied, bytes};
}
const JoinReport kWait = {JoinReport::Kind::WaitingForDevice, 0};

// Tells `report` to `observer`, as the join would have.
void tell(JoinObserver &observer, const JoinReport &report)
{
    switch (report.kind) {
    case JoinReport::Kind::TotalMeasured:
        observer.totalMeasured(report.value);
        break;
    case JoinReport::Kind::SourceStarted:
        observer.sourceStarted(report.value);
        break;
    case JoinReport::Kind::BytesCopied:
        observer.bytesCopied(report.value);
        break;
    case JoinReport::Kind::WaitingForDevice:
        observer.waitingForDevice();
        break;
    case JoinReport::Kind::Checked:
        observer.checked(static_cast<qsizetype>(report.value), report.matched);
        break;
    }
}

// Where a byte-by-byte copy leaves the window once `told` has been told,
// after an earlier run left it as leaveEarlierRunOnScreen does: "" where
// it stands as it does.
QStringList faultsAfter(const Reports &told, const FakeForm &form)
{
    QStringList faults;
    const auto expect = [&](const QString &what, const GaugeReading &shown, qint64 progress, qint64 maxValue) {
        const qint64 held = std::min(progress, maxValue);
        if (shown.progress != held || shown.maxValue != maxValue)
            faults.append(u"%1 %2/%3 where %4/%5 was due"_s.arg(what)
                              .arg(shown.progress)
                              .arg(shown.maxValue)
                              .arg(held)
                              .arg(maxValue));
    };
    const bool measured = RecordingObserver::measured(told);
    const QList<qint64> sizes = RecordingObserver::sourceSizes(told);
    const qint64 bytes = RecordingObserver::bytesTold(told);
    expect(u"total"_s, GaugeReading::of(form.progressioneTotale), measured ? bytes : 20,
           measured ? RecordingObserver::total(told) : 80);
    if (sizes.isEmpty())
        expect(u"current"_s, GaugeReading::of(form.progressione), 30, 40);
    else
        expect(u"current"_s, GaugeReading::of(form.progressione), RecordingObserver::sourceBytes(told).constLast(),
               sizes.constLast());
    const QString status = RecordingObserver::waited(told) ? kFinishing : bytes > 0 ? kWorking : kBefore;
    if (form.statusText() != status)
        faults.append(u"status \"%1\" where \"%2\" was due"_s.arg(form.statusText(), status));
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(GaugeReading)

class JoinDisplayTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhereTheReportsLeaveTheJoin_data();
    void showsWhereTheReportsLeaveTheJoin();
};

void JoinDisplayTest::showsWhereTheReportsLeaveTheJoin_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<GaugeReading>("current");
    QTest::addColumn<GaugeReading>("total");
    QTest::addColumn<QStringList>("statuses");

    // An earlier run left the current gauge at 30 of 40 and the total at
    // 20 of 80: a join refused before its total leaves them so.
    const GaugeReading currentBefore = {30, 40, u"75%"_s};
    const GaugeReading totalBefore = {20, 80, u"25%"_s};
    const GaugeReading nothing = {0, 0, u"0%"_s};
    const QStringList working = {u"status: "_s + kWorking};
    QTest::newRow("nothing told: the screen as it was") << Reports {} << currentBefore << totalBefore << QStringList {};
    QTest::newRow("measured, then stopped before a byte")
        << Reports {totalOf(500000)} << currentBefore << GaugeReading {0, 500000, u"0%"_s} << QStringList {};
    QTest::newRow("one byte") << Reports {totalOf(1), sourceOf(1), copied(1)} << GaugeReading {1, 1, u"100%"_s}
                              << GaugeReading {1, 1, u"100%"_s} << working;
    const qint64 large = 3 * kMiB + 5;
    QTest::newRow("a source of several blocks")
        << Reports {totalOf(large), sourceOf(large), copied(kMiB), copied(kMiB), copied(kMiB + 5)}
        << GaugeReading {large, large, u"100%"_s} << GaugeReading {large, large, u"100%"_s} << working;
    QTest::newRow("empty source between two")
        << Reports {totalOf(30), sourceOf(10), copied(10), sourceOf(0), sourceOf(20), copied(20)}
        << GaugeReading {20, 20, u"100%"_s} << GaugeReading {30, 30, u"100%"_s} << working;
    QTest::newRow("only empty sources: nothing said to be working")
        << Reports {totalOf(0), sourceOf(0), sourceOf(0)} << nothing << nothing << QStringList {};
    // The total keeps the measured size as its maximum: a source grown since
    // stops it at 100%, one shrunk leaves it short.
    QTest::newRow("second source grown since it was measured")
        << Reports {totalOf(500000), sourceOf(300000), copied(300000), sourceOf(265536), copied(265536)}
        << GaugeReading {265536, 265536, u"100%"_s} << GaugeReading {500000, 500000, u"100%"_s} << working;
    QTest::newRow("first source shrunk since it was measured")
        << Reports {totalOf(500000), sourceOf(176543), copied(176543), sourceOf(200000), copied(200000)}
        << GaugeReading {200000, 200000, u"100%"_s} << GaugeReading {376543, 500000, u"75%"_s} << working;
    // A write that failed inside the first source: both gauges where its
    // last byte left them.
    QTest::newRow("stopped inside the first of two")
        << Reports {totalOf(2 * kMiB + 3 + 500000), sourceOf(2 * kMiB + 3), copied(kMiB + 12345)}
        << GaugeReading {kMiB + 12345, 2 * kMiB + 3, u"50%"_s}
        << GaugeReading {kMiB + 12345, 2 * kMiB + 3 + 500000, u"40%"_s} << working;
    // A stick taking the last bytes: said after every byte was shown.
    QTest::newRow("waits for the device after the last byte")
        << Reports {totalOf(10), sourceOf(10), copied(10), kWait} << GaugeReading {10, 10, u"100%"_s}
        << GaugeReading {10, 10, u"100%"_s} << QStringList {u"status: "_s + kWorking, u"status: "_s + kFinishing};
    QTest::newRow("waits for the device with nothing copied")
        << Reports {totalOf(0), sourceOf(0), kWait} << nothing << nothing << QStringList {u"status: "_s + kFinishing};
}

void JoinDisplayTest::showsWhereTheReportsLeaveTheJoin()
{
    QFETCH(Reports, reports);
    QFETCH(GaugeReading, current);
    QFETCH(GaugeReading, total);
    QFETCH(QStringList, statuses);

    // The window looks once a frame: after every report, or after a few of
    // them at once, or only at the end. Each look leaves the window where a
    // byte-by-byte copy would stand, and all end in the same place.
    for (const qsizetype every : {qsizetype {1}, qsizetype {2}, qsizetype {3}, reports.size() + 1}) {
        FakeForm form;
        leaveEarlierRunOnScreen(form);
        JoinProgress progress;
        JoinDisplay display(form);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            tell(progress, reports.at(i));
            if ((i + 1) % every != 0)
                continue;
            display.show(progress.snapshot());
            const QStringList faults = faultsAfter(reports.first(i + 1), form);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(u"looking every %1 reports, after report %2: "_s.arg(every).arg(i + 1)
                                + faults.join(u"; "_s)));
        }
        // The last word, as the run gives it once the join has ended.
        display.show(progress.snapshot());

        const QString seen = u"current %1, total %2, %3"_s.arg(textOf(GaugeReading::of(form.progressione)),
                                                               textOf(GaugeReading::of(form.progressioneTotale)),
                                                               form.log.join(u", "_s));
        const QString due = u"current %1, total %2, %3"_s.arg(textOf(current), textOf(total), statuses.join(u", "_s));
        QVERIFY2(seen == due,
                 qPrintable(u"looking every %1 reports: %2, where %3 was due"_s.arg(every).arg(seen, due)));
        // The run's acknowledgement is the command's, never the display's.
        QCOMPARE(form.desktop.beeps, 0);
        QVERIFY(form.desktop.messageBoxes.isEmpty());
    }
}

QTEST_GUILESS_MAIN(JoinDisplayTest)

#include "JoinDisplayTest.moc"
