// The gauge: the percentage it shows for a range and a progress (the bar it
// paints, what assistive technology reads), how a new range moves the
// progress, when it paints, and how assistive technology sees it (a progress
// bar that tells its changes at a person's pace).

#include "TGauge.h"
#include "EventCounter.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>

#include <limits>

namespace {

constexpr qint64 kGiB = qint64 {1} << 30;
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();

// A screen frame at 60 Hz, and a person's pace for a screen reader (four
// times a second), each with a little more: the gauge paints no more than
// once a frame and tells assistive technology no more than at that pace.
constexpr unsigned long kFrameAndMore = 18;
constexpr unsigned long kIntervalAndMore = 252;

// Lets more than a frame go by without returning to the event loop, as a
// long command does between two blocks.
void outlastFrame()
{
    QThread::msleep(kFrameAndMore);
}

// Lets the interval between two changes told to assistive technology go by.
void outlastInterval()
{
    QThread::msleep(kIntervalAndMore);
}

// The value changes told to assistive technology: the gauge and the value.
QList<std::pair<QObject *, QVariant>> g_valueChanges;

void recordValueChange(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::ValueChanged)
        g_valueChanges.append({event->object(), static_cast<QAccessibleValueChangeEvent *>(event)->value()});
}

// What a screen reader reads of the gauge: a progress bar, its range, its
// value and the percentage.
void checkAccessible(TGauge &gauge, const QString &text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Value), text);
    QAccessibleValueInterface *value = accessible->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toLongLong(), gauge.minValue());
    QCOMPARE(value->maximumValue().toLongLong(), gauge.maxValue());
    QCOMPARE(value->currentValue().toLongLong(), gauge.progress());
}

// The width of the bar the gauge paints, read off its pixels: 202 pixels
// wide, so 200 inside the border, 2 for each whole percent. The row looked
// at lies above the percentage drawn in the middle.
int paintedBar(TGauge &gauge)
{
    const QColor navy(0, 0, 128);
    gauge.setForeColor(navy);
    gauge.resize(202, 40);
    const QImage image = gauge.grab().toImage();
    int filled = 0;
    for (int x = 1; x <= 200; ++x) {
        if (image.pixelColor(x, 2) == navy)
            ++filled;
    }
    return filled;
}

constexpr const char *kNoAccessibilityBus
    = "no accessibility bus listens here, so Qt tells assistive technology nothing; "
      "TGaugeOnAccessibilityBus runs these on one";

} // namespace

class TGaugeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWholePercent_data();
    void showsWholePercent();
    void rangeChangesKeepProgressInside_data();
    void rangeChangesKeepProgressInside();
    void sameShownPercentDoesNotPaint();
    void changeAfterAFramePaintsAtOnce();
    void changeWithinAFrameWaitsForTheEventLoop();
    void tellsTheFirstAndTheLastOfABurst_data();
    void tellsTheFirstAndTheLastOfABurst();
    void tellsEachChangeAnIntervalApart_data();
    void tellsEachChangeAnIntervalApart();
    void tellsAPendingChangeWhenAsked();
    void tellsANewMaximum();
    void walkingTheWindowFindsIt();

private:
    // A gauge on screen with its first paints behind it.
    void showGauge(TGauge &gauge);
};

void TGaugeTest::showGauge(TGauge &gauge)
{
    gauge.resize(200, 24);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    QCoreApplication::processEvents();
}

void TGaugeTest::showsWholePercent_data()
{
    QTest::addColumn<qint64>("minValue");
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<qint64>("shownProgress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barPixels");

    QTest::newRow("empty range 0/0") << qint64 {0} << qint64 {0} << qint64 {0} << qint64 {0} << QStringLiteral("0%")
                                     << 0;
    QTest::newRow("empty range, progress asked above it")
        << qint64 {0} << qint64 {0} << qint64 {5} << qint64 {0} << QStringLiteral("0%") << 0;
    QTest::newRow("start") << qint64 {0} << qint64 {100} << qint64 {0} << qint64 {0} << QStringLiteral("0%") << 0;
    QTest::newRow("half") << qint64 {0} << qint64 {100} << qint64 {50} << qint64 {50} << QStringLiteral("50%") << 100;
    QTest::newRow("full") << qint64 {0} << qint64 {100} << qint64 {100} << qint64 {100} << QStringLiteral("100%")
                          << 200;
    QTest::newRow("progress above the range is clamped")
        << qint64 {0} << qint64 {100} << qint64 {150} << qint64 {100} << QStringLiteral("100%") << 200;
    QTest::newRow("progress below the range is clamped")
        << qint64 {10} << qint64 {20} << qint64 {5} << qint64 {10} << QStringLiteral("0%") << 0;
    QTest::newRow("negative progress is clamped")
        << qint64 {0} << qint64 {100} << qint64 {-1} << qint64 {0} << QStringLiteral("0%") << 0;
    QTest::newRow("one third truncates to 33")
        << qint64 {0} << qint64 {3} << qint64 {1} << qint64 {1} << QStringLiteral("33%") << 66;
    QTest::newRow("two thirds truncates to 66, not rounds to 67")
        << qint64 {0} << qint64 {3} << qint64 {2} << qint64 {2} << QStringLiteral("66%") << 132;
    QTest::newRow("199 of 200 shows 99") << qint64 {0} << qint64 {200} << qint64 {199} << qint64 {199}
                                         << QStringLiteral("99%") << 198;
    QTest::newRow("one byte short of full shows 99")
        << qint64 {0} << qint64 {1000001} << qint64 {1000000} << qint64 {1000000} << QStringLiteral("99%") << 198;
    QTest::newRow("range not starting at zero")
        << qint64 {100} << qint64 {200} << qint64 {150} << qint64 {150} << QStringLiteral("50%") << 100;
    QTest::newRow("negative minimum") << qint64 {-100} << qint64 {100} << qint64 {0} << qint64 {0}
                                      << QStringLiteral("50%") << 100;
    QTest::newRow("3 GiB less one byte shows 99")
        << qint64 {0} << 3 * kGiB << 3 * kGiB - 1 << 3 * kGiB - 1 << QStringLiteral("99%") << 198;
    QTest::newRow("3 GiB, last byte before 1%")
        << qint64 {0} << 3 * kGiB << qint64 {32212254} << qint64 {32212254} << QStringLiteral("0%") << 0;
    QTest::newRow("3 GiB, first byte of 1%")
        << qint64 {0} << 3 * kGiB << qint64 {32212255} << qint64 {32212255} << QStringLiteral("1%") << 2;
    QTest::newRow("past 32 bits, exactly half")
        << qint64 {0} << (qint64 {1} << 33) << (qint64 {1} << 32) << (qint64 {1} << 32) << QStringLiteral("50%") << 100;
    QTest::newRow("largest 64-bit maximum, half")
        << qint64 {0} << kMax64 << kMax64 / 2 << kMax64 / 2 << QStringLiteral("50%") << 100;
    QTest::newRow("largest 64-bit maximum, full")
        << qint64 {0} << kMax64 << kMax64 << kMax64 << QStringLiteral("100%") << 200;
}

// Holds promise 11.
void TGaugeTest::showsWholePercent()
{
    QFETCH(qint64, minValue);
    QFETCH(qint64, maxValue);
    QFETCH(qint64, progress);
    QFETCH(qint64, shownProgress);
    QFETCH(QString, text);
    QFETCH(int, barPixels);

    TGauge gauge;
    gauge.setMinValue(minValue);
    gauge.setMaxValue(maxValue);
    gauge.setProgress(progress);

    QCOMPARE(gauge.minValue(), minValue);
    QCOMPARE(gauge.maxValue(), maxValue);
    QCOMPARE(gauge.progress(), shownProgress);
    // What a screen reader reads, and the bar a person sees.
    checkAccessible(gauge, text);
    QCOMPARE(paintedBar(gauge), barPixels);
}

void TGaugeTest::rangeChangesKeepProgressInside_data()
{
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<bool>("changeMinimum");
    QTest::addColumn<qint64>("newValue");
    QTest::addColumn<qint64>("expectedMin");
    QTest::addColumn<qint64>("expectedMax");
    QTest::addColumn<qint64>("expectedProgress");
    QTest::addColumn<QString>("text");

    QTest::newRow("maximum lowered below progress lowers progress")
        << qint64 {100} << qint64 {80} << false << qint64 {50} << qint64 {0} << qint64 {50} << qint64 {50}
        << QStringLiteral("100%");
    QTest::newRow("maximum lowered to zero empties the range")
        << qint64 {100} << qint64 {80} << false << qint64 {0} << qint64 {0} << qint64 {0} << qint64 {0}
        << QStringLiteral("0%");
    QTest::newRow("maximum raised above progress keeps progress")
        << qint64 {100} << qint64 {80} << false << qint64 {400} << qint64 {0} << qint64 {400} << qint64 {80}
        << QStringLiteral("20%");
    QTest::newRow("maximum asked below the minimum stops at it")
        << qint64 {100} << qint64 {80} << false << qint64 {-5} << qint64 {0} << qint64 {0} << qint64 {0}
        << QStringLiteral("0%");
    QTest::newRow("minimum raised above progress raises progress")
        << qint64 {100} << qint64 {40} << true << qint64 {60} << qint64 {60} << qint64 {100} << qint64 {60}
        << QStringLiteral("0%");
    QTest::newRow("minimum raised above the maximum raises the maximum")
        << qint64 {100} << qint64 {40} << true << qint64 {150} << qint64 {150} << qint64 {150} << qint64 {150}
        << QStringLiteral("0%");
    QTest::newRow("minimum lowered keeps progress")
        << qint64 {100} << qint64 {50} << true << qint64 {-100} << qint64 {-100} << qint64 {100} << qint64 {50}
        << QStringLiteral("75%");
    QTest::newRow("3 GiB maximum lowered below a 3 GiB progress")
        << 3 * kGiB + 9 << 3 * kGiB << false << 3 * kGiB - 1 << qint64 {0} << 3 * kGiB - 1 << 3 * kGiB - 1
        << QStringLiteral("100%");
}

void TGaugeTest::rangeChangesKeepProgressInside()
{
    QFETCH(qint64, maxValue);
    QFETCH(qint64, progress);
    QFETCH(bool, changeMinimum);
    QFETCH(qint64, newValue);
    QFETCH(qint64, expectedMin);
    QFETCH(qint64, expectedMax);
    QFETCH(qint64, expectedProgress);
    QFETCH(QString, text);

    TGauge gauge;
    gauge.setMaxValue(maxValue);
    gauge.setProgress(progress);
    if (changeMinimum)
        gauge.setMinValue(newValue);
    else
        gauge.setMaxValue(newValue);

    QCOMPARE(gauge.minValue(), expectedMin);
    QCOMPARE(gauge.maxValue(), expectedMax);
    QCOMPARE(gauge.progress(), expectedProgress);
    QCOMPARE(gauge.text(), text);
    checkAccessible(gauge, text);
}

void TGaugeTest::sameShownPercentDoesNotPaint()
{
    TGauge gauge;
    gauge.setMaxValue(1000);
    gauge.setProgress(10);
    showGauge(gauge);
    EventCounter counter(&gauge, QEvent::Paint);

    outlastFrame();
    for (qint64 value = 11; value < 20; ++value)
        gauge.setProgress(value);
    gauge.setMaxValue(1000);
    gauge.setMinValue(0);
    QCOMPARE(gauge.text(), QStringLiteral("1%"));
    QCOMPARE(counter.count(), 0);

    // Nothing was left for the event loop either.
    QCoreApplication::processEvents();
    QCOMPARE(counter.count(), 0);

    // At the top, asking for more is no change.
    gauge.setProgress(1000);
    QCoreApplication::processEvents();
    const int atFull = counter.count();
    outlastFrame();
    gauge.setProgress(5000);
    QCoreApplication::processEvents();
    QCOMPARE(counter.count(), atFull);
}

void TGaugeTest::changeAfterAFramePaintsAtOnce()
{
    TGauge gauge;
    gauge.setMaxValue(1000);
    showGauge(gauge);
    EventCounter counter(&gauge, QEvent::Paint);

    // No event loop between the changes: each is painted by the call itself.
    outlastFrame();
    gauge.setProgress(20);
    QCOMPARE(counter.count(), 1);
    QCOMPARE(gauge.text(), QStringLiteral("2%"));

    outlastFrame();
    gauge.setMaxValue(4000);
    QCOMPARE(counter.count(), 2);
    QCOMPARE(gauge.text(), QStringLiteral("0%"));

    outlastFrame();
    gauge.setMinValue(10);
    QCOMPARE(counter.count(), 3);
}

// Holds promise 11.
void TGaugeTest::changeWithinAFrameWaitsForTheEventLoop()
{
    TGauge gauge;
    gauge.setMaxValue(100);
    showGauge(gauge);
    EventCounter counter(&gauge, QEvent::Paint);

    // Every whole percentage in turn with no event loop between them, as a
    // fast join shows them: the first is painted at once, those that follow
    // within its frame wait, and the event loop paints the last.
    outlastFrame();
    constexpr int steps = 100;
    for (int progress = 1; progress <= steps; ++progress)
        gauge.setProgress(progress);
    const int inBurst = counter.count();
    QVERIFY(inBurst >= 1);
    QVERIFY2(inBurst < steps, qPrintable(QStringLiteral("%1 paints for %2 steps").arg(inBurst).arg(steps)));
    QCOMPARE(gauge.text(), QStringLiteral("100%"));

    QCoreApplication::processEvents();
    QCOMPARE(counter.count(), inBurst + 1);
}

// The values told since the list was last cleared, all of them of `gauge`.
QList<qint64> toldValues(const TGauge &gauge)
{
    QList<qint64> values;
    for (const auto &[object, value] : std::as_const(g_valueChanges)) {
        if (object != &gauge)
            return {};
        values.append(value.toLongLong());
    }
    return values;
}

void TGaugeTest::tellsTheFirstAndTheLastOfABurst_data()
{
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("firstTold");

    QTest::newRow("1000 one by one") << qint64 {1000} << qint64 {1} << qint64 {10};
    QTest::newRow("three: 33, 66, 100") << qint64 {3} << qint64 {1} << qint64 {1};
    QTest::newRow("3 GiB by 1 MiB") << 3 * kGiB << (qint64 {1} << 20) << qint64 {31} * (qint64 {1} << 20);
}

void TGaugeTest::tellsTheFirstAndTheLastOfABurst()
{
    QFETCH(qint64, maxValue);
    QFETCH(qint64, step);
    QFETCH(qint64, firstTold);

    if (!QAccessible::isActive())
        QSKIP(kNoAccessibilityBus);
    TGauge gauge;
    gauge.setMaxValue(maxValue);
    QVERIFY(QAccessible::queryAccessibleInterface(&gauge));
    outlastInterval();
    g_valueChanges.clear();

    // Changes as fast as a join makes them, with no event loop between them.
    qint64 changes = 0;
    for (qint64 progress = 0; progress < maxValue; ++changes)
        gauge.setProgress(progress = std::min(progress + step, maxValue));

    // The first change is told at once; the last one when its interval is over.
    QCOMPARE(toldValues(gauge).value(0), firstTold);
    QTRY_COMPARE(toldValues(gauge).last(), maxValue);
    const QList<qint64> told = toldValues(gauge);
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    // Fewer than the changes made: a burst is told at a person's pace.
    QVERIFY2(told.size() < changes, qPrintable(QStringLiteral("%1 told of %2 changes").arg(told.size()).arg(changes)));
    outlastInterval();
    QCOMPARE(toldValues(gauge), told);
    checkAccessible(gauge, QStringLiteral("100%"));
}

void TGaugeTest::tellsEachChangeAnIntervalApart_data()
{
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QList<qint64>>("told");

    QTest::newRow("steps of 40 over 100") << qint64 {100} << qint64 {40} << QList<qint64> {40, 80, 100};
    QTest::newRow("3 GiB by 1 GiB") << 3 * kGiB << kGiB << QList<qint64> {kGiB, 2 * kGiB, 3 * kGiB};
}

void TGaugeTest::tellsEachChangeAnIntervalApart()
{
    QFETCH(qint64, maxValue);
    QFETCH(qint64, step);
    QFETCH(QList<qint64>, told);

    if (!QAccessible::isActive())
        QSKIP(kNoAccessibilityBus);
    TGauge gauge;
    gauge.setMaxValue(maxValue);
    QVERIFY(QAccessible::queryAccessibleInterface(&gauge));
    outlastInterval();
    g_valueChanges.clear();
    qsizetype steps = 0;
    for (qint64 progress = 0; progress < maxValue;) {
        gauge.setProgress(progress = std::min(progress + step, maxValue));
        // Told at once, with no event loop.
        QCOMPARE(toldValues(gauge).size(), ++steps);
        outlastInterval();
    }
    QCOMPARE(toldValues(gauge), told);
}

void TGaugeTest::tellsAPendingChangeWhenAsked()
{
    if (!QAccessible::isActive())
        QSKIP(kNoAccessibilityBus);
    TGauge gauge;
    gauge.setMaxValue(1000);
    outlastInterval();
    g_valueChanges.clear();

    // Nothing pending: nothing to tell.
    gauge.tellPendingChange();
    QCOMPARE(toldValues(gauge), QList<qint64>());

    gauge.setProgress(100);
    gauge.setProgress(900);
    QCOMPARE(toldValues(gauge), QList<qint64> {100});
    // As at the end of a run: the last value now, without the event loop.
    gauge.tellPendingChange();
    QCOMPARE(toldValues(gauge), (QList<qint64> {100, 900}));
    // And not once more when the interval is over.
    outlastInterval();
    QCoreApplication::processEvents();
    QCOMPARE(toldValues(gauge), (QList<qint64> {100, 900}));
}

void TGaugeTest::tellsANewMaximum()
{
    if (!QAccessible::isActive())
        QSKIP(kNoAccessibilityBus);
    TGauge gauge;
    gauge.setProgress(50);
    outlastInterval();
    g_valueChanges.clear();

    gauge.setMaxValue(100);
    QCOMPARE(g_valueChanges.size(), 0);
    gauge.setMaxValue(200);
    QCOMPARE(g_valueChanges.size(), 1);
    checkAccessible(gauge, QStringLiteral("25%"));
}

void TGaugeTest::walkingTheWindowFindsIt()
{
    QWidget window;
    auto *gauge = new TGauge(&window);
    gauge->setProgress(42);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root);
    QCOMPARE(root->childCount(), 1);
    QAccessibleInterface *child = root->child(0);
    QCOMPARE(child->object(), gauge);
    QCOMPARE(child->role(), QAccessible::ProgressBar);
    QCOMPARE(child->valueInterface()->currentValue().toLongLong(), qint64 {42});
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Catches what would go to the bus.
    QAccessible::installUpdateHandler(&recordValueChange);
    // Qt tells assistive technology only while the desktop's accessibility
    // bus listens; the bus answers shortly after the start.
    (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    TGaugeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TGaugeTest.moc"
