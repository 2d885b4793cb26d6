#pragma once

#include <QtGlobal>

// The values of a gauge and their rules, apart from any widget: the window's
// gauges and the command tests' stand-in keep their values by the same rules.
//
// MinValue, MaxValue and Progress are 64-bit. Progress stays inside the range;
// a MaxValue below Progress lowers Progress to it; a MinValue above MaxValue
// raises MaxValue to it. The whole percentage is computed in floating point
// and truncated toward zero, 0 for an empty range.
class GaugeValue
{
public:
    qint64 minValue() const { return m_minValue; }
    qint64 maxValue() const { return m_maxValue; }
    qint64 progress() const { return m_progress; }
    int percentDone() const { return wholePercent(m_minValue, m_maxValue, m_progress); }

    // Each setter says whether what a gauge shows must be drawn anew: a new
    // minimum or maximum always, a new progress only when the whole
    // percentage changes.
    bool setMinValue(qint64 value);
    bool setMaxValue(qint64 value);
    bool setProgress(qint64 value);

    static int wholePercent(qint64 minValue, qint64 maxValue, qint64 progress);

private:
    qint64 m_minValue = 0;
    qint64 m_maxValue = 100;
    qint64 m_progress = 0;
};
