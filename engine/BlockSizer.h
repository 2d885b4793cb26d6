#pragma once

#include <QtGlobal>

#include <chrono>

// Sizes the join's blocks by time: about a frame's worth of copying, as the
// copy has gone so far in this run, so that the gauges can move at the frame
// rate without a system call more than that needs. The first block of a run
// is one MiB; only whole blocks of at least that teach the rate (a small
// file's copy says more about the call than about the disk). Blocks end on
// MiB boundaries of the source, where the kernel copies markedly faster than
// across them, and stay below a cap so a misjudged rate costs little.
class BlockSizer
{
public:
    explicit BlockSizer(qint64 total);

    // How much to ask for next, `copied` bytes into a source.
    qint64 next(qint64 copied) const;

    // Learns from a block that was asked for `asked` bytes and copied `copied` in `took`.
    void learn(qint64 asked, qint64 copied, std::chrono::steady_clock::duration took);

    // The smallest block: what one call costs is the least of it.
    static constexpr qint64 kSmallest = qint64 {1} << 20;
    // A misjudged rate costs little below this.
    static constexpr qint64 kLargest = qint64 {256} << 20;

private:
    qint64 m_cap;
    qint64 m_block;
};
