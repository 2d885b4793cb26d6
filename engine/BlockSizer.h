#pragma once

#include <QtGlobal>

// The size of the blocks a join of `total` bytes copies its large sources
// in: large enough that the calls cost nothing beside the bytes (the
// kernel copies a MiB-aligned block markedly faster than one across
// boundaries), and no more than a hundredth of the run or the smallest
// block, whichever is larger, so that whoever watches the bytes told lags
// those written by at most that one block, however slow the device.
qint64 blockSizeFor(qint64 total);

namespace BlockSizes {
// The smallest block: what one call costs is the least of it.
inline constexpr qint64 kSmallest = qint64 {128} << 10;
// Past this, a larger block saves nothing: a few calls a second.
inline constexpr qint64 kLargest = qint64 {64} << 20;
} // namespace BlockSizes
