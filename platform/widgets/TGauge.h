#pragma once

#include "GaugeValue.h"
#include "Measures.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// A horizontal progress gauge that shows its whole percentage; its values
// follow the rules of GaugeValue.
//
// It paints as soon as the shown percentage or the maximum changes, so a long
// command that never returns to the message loop still shows its progress;
// but no more than once a screen frame: a change that comes sooner is painted
// by the next change after the frame, or by the message loop once the command
// returns (or by the window system's events a join lets through once a frame).
//
// Assistive technology hears of the changes at a person's pace: at once for
// the first, then no more than once an interval, the last change of an
// interval being told as it ends. A screen reader cannot speak faster than
// that, and a join changes the gauges thousands of times.
class TGauge : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kFrameMilliseconds = kFrame.count();
    static constexpr int kAccessibleIntervalMilliseconds = 250;

    explicit TGauge(QWidget *parent = nullptr);

    qint64 minValue() const { return m_value.minValue(); }
    qint64 maxValue() const { return m_value.maxValue(); }
    qint64 progress() const { return m_value.progress(); }
    QColor foreColor() const { return m_foreColor; }

    void setMinValue(qint64 value);
    void setMaxValue(qint64 value);
    void setProgress(qint64 value);
    void setForeColor(const QColor &color);

    int percentDone() const { return m_value.percentDone(); }
    QString text() const;

    QSize sizeHint() const override;

    // Tells assistive technology now of a change it has not heard yet, as at
    // the end of a run, so that the last value is heard before what follows.
    void tellPendingChange();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showChange();
    void tellChange();

    GaugeValue m_value;
    QColor m_foreColor = Qt::black;
    QElapsedTimer m_sinceLastPaint;
    QElapsedTimer m_sinceLastTold;
    QTimer m_tellPending;
};
