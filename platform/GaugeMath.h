#pragma once

#include <QtGlobal>

// The arithmetic of a gauge, kept free of widgets so that the run can plan
// its blocks around the very steps the gauges will show.
namespace GaugeMath {

// The whole percentage a gauge shows: computed in floating point, truncated
// toward zero, 0 for an empty range.
int wholePercent(qint64 minValue, qint64 maxValue, qint64 progress);

// How many units progress must advance from `progress` before the whole
// percentage changes; 0 when it never will (empty range, already full).
qint64 distanceToNextStep(qint64 minValue, qint64 maxValue, qint64 progress);

} // namespace GaugeMath
