#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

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

    // How often a change can be seen: the screen's frame. A long command
    // shows where it stands no more often than this.
    virtual std::chrono::milliseconds refreshInterval() const = 0;
};
