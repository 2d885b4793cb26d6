#pragma once

#include <QString>
#include <QtGlobal>

enum class Gauge { Progressione, ProgressioneTotale };

// What the window shows of a command: the status text (BarraStato) and the
// two gauges, Progressione for the current source and ProgressioneTotale for
// the whole run. Each gauge keeps its values by the rules of GaugeValue.
class StatusDisplay
{
public:
    virtual ~StatusDisplay() = default;

    virtual qint64 progress(Gauge gauge) const = 0;
    virtual void setProgress(Gauge gauge, qint64 value) = 0;
    virtual void setMaxValue(Gauge gauge, qint64 value) = 0;

    virtual void setStatusText(const QString &text) = 0;

    // A command under way that has nothing new to show: the window may let
    // the desktop's traffic through, as after any change above.
    virtual void stillWorking() = 0;
};
