// How big the join's blocks are: never so big that whoever watches the bytes
// told falls more than a whole percent behind the bytes written, and never so
// small that a fast disk pays for calls it need not make.

#include "BlockSizer.h"
#include "Measures.h"

#include <QTest>

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kGiB = 1024 * kMiB;

} // namespace

class BlockSizerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksStayWithinAPercentOfTheRun_data();
    void blocksStayWithinAPercentOfTheRun();
};

void BlockSizerTest::blocksStayWithinAPercentOfTheRun_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("block");

    // No block under 128 KiB, where a call's cost is the least of it, and
    // none over 64 MiB, a few calls a second on the fastest disk.
    const qint64 smallest = 128 * kKiB;
    const qint64 largest = 64 * kMiB;
    QTest::newRow("nothing to copy") << qint64 {0} << smallest;
    QTest::newRow("10 MiB: the smallest block") << 10 * kMiB << smallest;
    QTest::newRow("70 MiB: whole smallest blocks under a hundredth") << 70 * kMiB << 640 * kKiB;
    QTest::newRow("256 MiB: whole MiB under a hundredth") << 256 * kMiB << 2 * kMiB;
    QTest::newRow("3 GiB") << 3 * kGiB << 30 * kMiB;
    QTest::newRow("100 GiB: the largest block") << 100 * kGiB << largest;
}

void BlockSizerTest::blocksStayWithinAPercentOfTheRun()
{
    QFETCH(qint64, total);
    QFETCH(qint64, block);

    QCOMPARE(blockSizeFor(total), block);
}

QTEST_APPLESS_MAIN(BlockSizerTest)

#include "BlockSizerTest.moc"
