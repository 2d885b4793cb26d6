// The gauge: the percentage it shows for a range and a progress, the steps
// the join plans its blocks around, and when it paints.

#include "TGauge.h"
#include "EventCounter.h"
#include "GaugeMath.h"

#include <QTest>
#include <QThread>

#include <limits>

namespace {

constexpr qint64 kGiB = qint64 {1} << 30;
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();

// Lets more than a frame go by without returning to the event loop, as a
// long command does between two blocks.
void outlastFrame()
{
    QThread::msleep(static_cast<unsigned long>(TGauge::kFrameMilliseconds + 2));
}

} // namespace

class TGaugeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWholePercent_data();
    void showsWholePercent();
    void rangeChangesKeepProgressInside_data();
    void rangeChangesKeepProgressInside();
    void distanceToNextStepLandsOnTheNextPercent_data();
    void distanceToNextStepLandsOnTheNextPercent();
    void noStepLeftOnAnEmptyOrFullRange_data();
    void noStepLeftOnAnEmptyOrFullRange();
    void sameShownPercentDoesNotPaint();
    void changeAfterAFramePaintsAtOnce();
    void changeWithinAFrameWaitsForTheEventLoop();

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

    QTest::newRow("empty range 0/0") << qint64 {0} << qint64 {0} << qint64 {0} << qint64 {0} << QStringLiteral("0%");
    QTest::newRow("empty range, progress asked above it")
        << qint64 {0} << qint64 {0} << qint64 {5} << qint64 {0} << QStringLiteral("0%");
    QTest::newRow("start") << qint64 {0} << qint64 {100} << qint64 {0} << qint64 {0} << QStringLiteral("0%");
    QTest::newRow("half") << qint64 {0} << qint64 {100} << qint64 {50} << qint64 {50} << QStringLiteral("50%");
    QTest::newRow("full") << qint64 {0} << qint64 {100} << qint64 {100} << qint64 {100} << QStringLiteral("100%");
    QTest::newRow("progress above the range is clamped")
        << qint64 {0} << qint64 {100} << qint64 {150} << qint64 {100} << QStringLiteral("100%");
    QTest::newRow("progress below the range is clamped")
        << qint64 {10} << qint64 {20} << qint64 {5} << qint64 {10} << QStringLiteral("0%");
    QTest::newRow("negative progress is clamped")
        << qint64 {0} << qint64 {100} << qint64 {-1} << qint64 {0} << QStringLiteral("0%");
    QTest::newRow("one third truncates to 33")
        << qint64 {0} << qint64 {3} << qint64 {1} << qint64 {1} << QStringLiteral("33%");
    QTest::newRow("two thirds truncates to 66, not rounds to 67")
        << qint64 {0} << qint64 {3} << qint64 {2} << qint64 {2} << QStringLiteral("66%");
    QTest::newRow("199 of 200 shows 99") << qint64 {0} << qint64 {200} << qint64 {199} << qint64 {199}
                                         << QStringLiteral("99%");
    QTest::newRow("one byte short of full shows 99")
        << qint64 {0} << qint64 {1000001} << qint64 {1000000} << qint64 {1000000} << QStringLiteral("99%");
    QTest::newRow("range not starting at zero")
        << qint64 {100} << qint64 {200} << qint64 {150} << qint64 {150} << QStringLiteral("50%");
    QTest::newRow("negative minimum") << qint64 {-100} << qint64 {100} << qint64 {0} << qint64 {0}
                                      << QStringLiteral("50%");
    QTest::newRow("3 GiB less one byte shows 99")
        << qint64 {0} << 3 * kGiB << 3 * kGiB - 1 << 3 * kGiB - 1 << QStringLiteral("99%");
    QTest::newRow("3 GiB, last byte before 1%")
        << qint64 {0} << 3 * kGiB << qint64 {32212254} << qint64 {32212254} << QStringLiteral("0%");
    QTest::newRow("3 GiB, first byte of 1%")
        << qint64 {0} << 3 * kGiB << qint64 {32212255} << qint64 {32212255} << QStringLiteral("1%");
    QTest::newRow("past 32 bits, exactly half")
        << qint64 {0} << (qint64 {1} << 33) << (qint64 {1} << 32) << (qint64 {1} << 32) << QStringLiteral("50%");
    QTest::newRow("largest 64-bit maximum, half")
        << qint64 {0} << kMax64 << kMax64 / 2 << kMax64 / 2 << QStringLiteral("50%");
    QTest::newRow("largest 64-bit maximum, full") << qint64 {0} << kMax64 << kMax64 << kMax64 << QStringLiteral("100%");
}

void TGaugeTest::showsWholePercent()
{
    QFETCH(qint64, minValue);
    QFETCH(qint64, maxValue);
    QFETCH(qint64, progress);
    QFETCH(qint64, shownProgress);
    QFETCH(QString, text);

    TGauge gauge;
    gauge.setMinValue(minValue);
    gauge.setMaxValue(maxValue);
    gauge.setProgress(progress);

    QCOMPARE(gauge.minValue(), minValue);
    QCOMPARE(gauge.maxValue(), maxValue);
    QCOMPARE(gauge.progress(), shownProgress);
    QCOMPARE(gauge.text(), text);
    QCOMPARE(QString::number(gauge.percentDone()) + QLatin1Char('%'), text);
    QCOMPARE(gauge.accessibleDescription(), text);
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
    QCOMPARE(gauge.accessibleDescription(), text);
}

void TGaugeTest::distanceToNextStepLandsOnTheNextPercent_data()
{
    QTest::addColumn<qint64>("minValue");
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("progress");

    QTest::newRow("one unit range") << qint64 {0} << qint64 {1} << qint64 {0};
    QTest::newRow("three units, start") << qint64 {0} << qint64 {3} << qint64 {0};
    QTest::newRow("three units, at 33%") << qint64 {0} << qint64 {3} << qint64 {1};
    QTest::newRow("seven units, middle") << qint64 {0} << qint64 {7} << qint64 {3};
    QTest::newRow("hundred, start") << qint64 {0} << qint64 {100} << qint64 {0};
    QTest::newRow("hundred, last step") << qint64 {0} << qint64 {100} << qint64 {99};
    QTest::newRow("hundred and one, start") << qint64 {0} << qint64 {101} << qint64 {0};
    QTest::newRow("hundred and one, middle") << qint64 {0} << qint64 {101} << qint64 {50};
    QTest::newRow("two hundred, one short of full") << qint64 {0} << qint64 {200} << qint64 {199};
    QTest::newRow("range not starting at zero") << qint64 {50} << qint64 {53} << qint64 {51};
    QTest::newRow("64 KiB block size, inside a step") << qint64 {0} << qint64 {65536} << qint64 {1000};
    QTest::newRow("just past a step") << qint64 {0} << qint64 {1048577} << qint64 {10486};
    QTest::newRow("3 GiB, start") << qint64 {0} << 3 * kGiB << qint64 {0};
    QTest::newRow("3 GiB, one short of a step") << qint64 {0} << 3 * kGiB << qint64 {32212254};
    QTest::newRow("3 GiB, two short of full") << qint64 {0} << 3 * kGiB << 3 * kGiB - 2;
    QTest::newRow("3 GiB and change, odd position") << qint64 {0} << 3 * kGiB + 1007 << qint64 {1234567891};
    QTest::newRow("past 2^53, where doubles skip units") << qint64 {0} << (qint64 {1} << 53) + 3 << (qint64 {1} << 52);
    QTest::newRow("2^62, near full") << qint64 {0} << (qint64 {1} << 62) << (qint64 {1} << 62) - 5000;
    QTest::newRow("largest 64-bit maximum, start") << qint64 {0} << kMax64 << qint64 {0};
    QTest::newRow("largest 64-bit maximum, half") << qint64 {0} << kMax64 << kMax64 / 2;
    QTest::newRow("largest 64-bit maximum, last step") << qint64 {0} << kMax64 << kMax64 - 1000;
}

void TGaugeTest::distanceToNextStepLandsOnTheNextPercent()
{
    QFETCH(qint64, minValue);
    QFETCH(qint64, maxValue);
    QFETCH(qint64, progress);

    const int shown = GaugeMath::wholePercent(minValue, maxValue, progress);
    const qint64 distance = GaugeMath::distanceToNextStep(minValue, maxValue, progress);

    QVERIFY2(distance > 0, qPrintable(QStringLiteral("distance %1").arg(distance)));
    QVERIFY(distance <= maxValue - progress);
    QVERIFY2(GaugeMath::wholePercent(minValue, maxValue, progress + distance) > shown,
             qPrintable(QStringLiteral("advancing by %1 stays at %2%").arg(distance).arg(shown)));
    QCOMPARE(GaugeMath::wholePercent(minValue, maxValue, progress + distance - 1), shown);

    // The gauge itself agrees with the arithmetic the run plans by.
    TGauge gauge;
    gauge.setMaxValue(maxValue);
    gauge.setMinValue(minValue);
    gauge.setProgress(progress);
    QCOMPARE(gauge.percentDone(), shown);
    gauge.setProgress(progress + distance - 1);
    QCOMPARE(gauge.percentDone(), shown);
    gauge.setProgress(progress + distance);
    QVERIFY(gauge.percentDone() > shown);
}

void TGaugeTest::noStepLeftOnAnEmptyOrFullRange_data()
{
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("progress");

    QTest::newRow("empty range") << qint64 {0} << qint64 {0};
    QTest::newRow("full") << qint64 {100} << qint64 {100};
    QTest::newRow("3 GiB, full") << 3 * kGiB << 3 * kGiB;
}

void TGaugeTest::noStepLeftOnAnEmptyOrFullRange()
{
    QFETCH(qint64, maxValue);
    QFETCH(qint64, progress);

    QCOMPARE(GaugeMath::distanceToNextStep(0, maxValue, progress), qint64 {0});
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

void TGaugeTest::changeWithinAFrameWaitsForTheEventLoop()
{
    TGauge gauge;
    gauge.setMaxValue(1000);
    showGauge(gauge);
    EventCounter counter(&gauge, QEvent::Paint);

    // The second change must come within a frame of the first one's paint;
    // a machine too busy to manage that now and then gets a few more tries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        gauge.setProgress(0);
        QCoreApplication::processEvents();
        const int before = counter.count();
        outlastFrame();
        gauge.setProgress(500);
        const int afterFirst = counter.count();
        QCOMPARE(afterFirst, before + 1);

        gauge.setProgress(510);
        // The counter's clock starts a little before the gauge's own.
        if (counter.sinceLast().elapsed() >= TGauge::kFrameMilliseconds)
            continue;
        QCOMPARE(counter.count(), afterFirst);
        QCOMPARE(gauge.text(), QStringLiteral("51%"));

        QCoreApplication::processEvents();
        QCOMPARE(counter.count(), afterFirst + 1);
        return;
    }
    QSKIP("This machine never made two gauge changes within one frame; the deferral can't be observed here");
}

QTEST_MAIN(TGaugeTest)

#include "TGaugeTest.moc"
