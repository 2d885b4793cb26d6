/*
 * Keeps minimum <= progress <= maximum through each setter, and tells the caller whether to
 * repaint by comparing values or whole percentages.
 */
#include "GaugeValue.h"

#include <algorithm>
#include <cmath>

bool GaugeValue::setMinValue(qint64 value)
{
    if (value == m_minValue)
        return false;
    m_minValue = value;
    // The maximum is raised first, since std::clamp needs ordered bounds: a minimum of 150 over 0
    // to 100 moves maximum and progress to 150.
    m_maxValue = std::max(m_maxValue, m_minValue);
    m_progress = std::clamp(m_progress, m_minValue, m_maxValue);
    return true;
}

bool GaugeValue::setMaxValue(qint64 value)
{
    value = std::max(value, m_minValue);
    if (value == m_maxValue)
        return false;
    m_maxValue = value;
    m_progress = std::min(m_progress, m_maxValue);
    return true;
}

bool GaugeValue::setProgress(qint64 value)
{
    value = std::clamp(value, m_minValue, m_maxValue);
    if (value == m_progress)
        return false;
    // The new progress is stored even when this returns false: over 0 to 1000, going from 10 to 19
    // stays at 1%.
    const int before = percentDone();
    m_progress = value;
    return percentDone() != before;
}

int GaugeValue::wholePercent(qint64 minValue, qint64 maxValue, qint64 progress)
{
    if (maxValue <= minValue)
        return 0;
    // The difference is taken in floating point too: near the ends of the
    // 64-bit range it would overflow as an integer.
    const double done = static_cast<double>(progress) - static_cast<double>(minValue);
    const double range = static_cast<double>(maxValue) - static_cast<double>(minValue);
    return static_cast<int>(std::trunc(100.0 * done / range));
}
