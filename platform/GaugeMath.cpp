#include "GaugeMath.h"

#include <cmath>

namespace GaugeMath {

int wholePercent(qint64 minValue, qint64 maxValue, qint64 progress)
{
    if (maxValue <= minValue)
        return 0;
    const double done = static_cast<double>(progress - minValue);
    const double range = static_cast<double>(maxValue - minValue);
    return static_cast<int>(std::trunc(100.0 * done / range));
}

qint64 distanceToNextStep(qint64 minValue, qint64 maxValue, qint64 progress)
{
    if (maxValue <= minValue || progress >= maxValue)
        return 0;
    const int shown = wholePercent(minValue, maxValue, progress);
    const double range = static_cast<double>(maxValue - minValue);
    // First guess from the exact fraction, then settle on the first value the
    // floating-point formula itself places in the next step.
    qint64 next = minValue + static_cast<qint64>(std::ceil(range * (shown + 1) / 100.0));
    next = qBound(progress + 1, next, maxValue);
    while (next > progress + 1 && wholePercent(minValue, maxValue, next - 1) > shown)
        --next;
    while (next < maxValue && wholePercent(minValue, maxValue, next) <= shown)
        ++next;
    return next - progress;
}

} // namespace GaugeMath
