#include "BlockSizer.h"

#include "Measures.h"

#include <algorithm>

qint64 blockSizeFor(qint64 total)
{
    using namespace BlockSizes;
    const qint64 hundredth = std::clamp(total / 100, kSmallest, kLargest);
    // Whole MiB from a MiB up, whole smallest blocks below.
    const qint64 unit = hundredth >= kMiB ? kMiB : kSmallest;
    return hundredth / unit * unit;
}
