#pragma once

#include <QtGlobal>

#include <chrono>

// Sizes the join's blocks by time: about a frame's worth of copying, as the
// copy has gone so far in this run, so that the gauges can move at the frame
// rate without a system call more than that needs. The first block of a run
// is one MiB; every whole block teaches the rate, the slow ones too, so that
// once the page cache stops taking blocks at memory speed and writes wait
// for the device, blocks shrink to what the device takes in a frame. No block
// is larger than a hundredth of the run, so the total gauge is never more
// than a whole percent behind the bytes written, whatever the rate.
//
// Blocks of a MiB and more end on MiB boundaries of the source, where the
// kernel copies markedly faster than across them; smaller ones end on
// boundaries of their own size.
class BlockSizer
{
public:
    explicit BlockSizer(qint64 total);

    // How much to ask for next, `copied` bytes into a source.
    qint64 next(qint64 copied) const;

    // Learns from a block that was asked for `asked` bytes and copied `copied` in `took`.
    void learn(qint64 asked, qint64 copied, std::chrono::steady_clock::duration took);

    // The smallest block: what one call costs is the least of it.
    static constexpr qint64 kSmallest = qint64 {128} << 10;
    // A misjudged rate costs little below this.
    static constexpr qint64 kLargest = qint64 {256} << 20;

private:
    qint64 m_cap;
    qint64 m_block;
};
