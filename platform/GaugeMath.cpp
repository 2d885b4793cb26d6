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
    const long double range = static_cast<long double>(maxValue) - static_cast<long double>(minValue);
    // First guess from the exact fraction, kept inside the range before it
    // becomes an integer; then settle on the first value the floating-point
    // formula itself places in the next step.
    const long double guess = static_cast<long double>(minValue) + std::ceil(range * (shown + 1) / 100.0L);
    qint64 next = guess >= static_cast<long double>(maxValue) ? maxValue : static_cast<qint64>(guess);
    next = qBound(progress + 1, next, maxValue);
    while (next > progress + 1 && wholePercent(minValue, maxValue, next - 1) > shown)
        --next;
    while (next < maxValue && wholePercent(minValue, maxValue, next) <= shown)
        ++next;
    return next - progress;
}

} // namespace GaugeMath
