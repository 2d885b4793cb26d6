#include "BlockSizer.h"

#include "Measures.h"

#include <algorithm>
#include <cstdint>

namespace {

// Rounds down to the block's boundary unit: MiB for blocks of a MiB and
// more, the smallest block below that.
qint64 unitOf(qint64 block)
{
    return block >= kMiB ? kMiB : BlockSizer::kSmallest;
}

qint64 roundDown(qint64 block)
{
    return std::max(BlockSizer::kSmallest, block / unitOf(block) * unitOf(block));
}

} // namespace

BlockSizer::BlockSizer(qint64 total)
    : m_cap(roundDown(std::min(kLargest, total / 100)))
    , m_block(std::min(kMiB, m_cap))
{ }

qint64 BlockSizer::next(qint64 copied) const
{
    // Up to the next boundary at least one block away.
    return m_block - copied % unitOf(m_block);
}

void BlockSizer::learn(qint64 asked, qint64 copied, std::chrono::steady_clock::duration took)
{
    // A block cut short by the end of a file says more about the call than
    // about the rate.
    if (copied != asked || copied < kSmallest)
        return;
    const auto nanoseconds = std::max<std::int64_t>(1, std::chrono::nanoseconds(took).count());
    const double perFrame = static_cast<double>(copied) * static_cast<double>(std::chrono::nanoseconds(kFrame).count())
        / static_cast<double>(nanoseconds);
    m_block = roundDown(
        static_cast<qint64>(std::clamp(perFrame, static_cast<double>(kSmallest), static_cast<double>(m_cap))));
}
