// How big the join's blocks are: never so big that the total gauge falls
// more than a whole percent behind the bytes written, nor that a block takes
// much more than a frame once the rate is known, and never so small that a
// fast disk pays for calls it need not make.

#include "BlockSizer.h"
#include "Measures.h"

#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// A block of `bytes` copied at `bytesPerSecond`.
void teach(BlockSizer &sizer, qint64 bytesPerSecond)
{
    const qint64 asked = sizer.next(0);
    sizer.learn(asked, asked, std::chrono::nanoseconds(asked * 1'000'000'000 / bytesPerSecond));
}

} // namespace

class BlockSizerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksFollowTheRateWithinAPercentOfTheRun_data();
    void blocksFollowTheRateWithinAPercentOfTheRun();
    void largeBlocksEndOnMiBBoundaries();
    void aShortBlockTeachesNothing();
};

void BlockSizerTest::blocksFollowTheRateWithinAPercentOfTheRun_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<qint64>("atMost");
    QTest::addColumn<qint64>("atLeast");

    // The page cache takes a block at memory speed: the run's hundredth bounds it.
    QTest::newRow("one 256 MiB file, memory speed") << 256 * kMiB << 10 * kGiB << 256 * kMiB / 100 << 2 * kMiB;
    QTest::newRow("3 GiB run, memory speed") << 3 * kGiB << 10 * kGiB << 3 * kGiB / 100 << 30 * kMiB;
    QTest::newRow("100 GiB run, memory speed") << 100 * kGiB << 10 * kGiB << BlockSizer::kLargest << 128 * kMiB;
    QTest::newRow("small run, memory speed")
        << 10 * kMiB << 10 * kGiB << BlockSizer::kSmallest << BlockSizer::kSmallest;
    // Writes that wait for a stick: about a frame of them.
    QTest::newRow("256 MiB to a 30 MB/s stick") << 256 * kMiB << 30'000'000LL << 512 * kKiB << BlockSizer::kSmallest;
    QTest::newRow("3 GiB to a 100 MB/s disk") << 3 * kGiB << 100'000'000LL << 2 * kMiB << kMiB;
    QTest::newRow("3 GiB to a crawling device")
        << 3 * kGiB << 1'000'000LL << BlockSizer::kSmallest << BlockSizer::kSmallest;
}

void BlockSizerTest::blocksFollowTheRateWithinAPercentOfTheRun()
{
    QFETCH(qint64, total);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(qint64, atMost);
    QFETCH(qint64, atLeast);

    BlockSizer sizer(total);
    QVERIFY(sizer.next(0) <= std::max(total / 100, BlockSizer::kSmallest));
    // Every block teaches, so a rate that drops as the page cache fills is
    // followed down as well as up.
    teach(sizer, 10 * kGiB);
    for (int i = 0; i < 3; ++i)
        teach(sizer, bytesPerSecond);
    const qint64 block = sizer.next(0);
    QVERIFY2(block <= atMost && block >= atLeast, qPrintable(QString::number(block)));
}

void BlockSizerTest::largeBlocksEndOnMiBBoundaries()
{
    BlockSizer sizer(100 * kGiB);
    teach(sizer, 10 * kGiB);
    const qint64 copied = 5 * kMiB + 123;
    QCOMPARE((copied + sizer.next(copied)) % kMiB, 0);
    QVERIFY(sizer.next(copied) > kMiB);
}

void BlockSizerTest::aShortBlockTeachesNothing()
{
    BlockSizer sizer(100 * kGiB);
    const qint64 first = sizer.next(0);
    // The end of a small file, copied in no time: the call, not the disk.
    sizer.learn(first, 4 * kKiB, 1ns);
    QCOMPARE(sizer.next(0), first);
}

QTEST_APPLESS_MAIN(BlockSizerTest)

#include "BlockSizerTest.moc"
