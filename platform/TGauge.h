#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

// A horizontal progress gauge that shows its whole percentage.
//
// It paints as soon as the shown percentage or the maximum changes, so a long
// command that never returns to the message loop still shows its progress;
// but no more than once a screen frame: a change that comes sooner is painted
// by the next change after the frame, or by the message loop once the command
// returns.
class TGauge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(qint64 maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(qint64 progress READ progress WRITE setProgress)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    static constexpr qint64 kFrameMilliseconds = 16;

    explicit TGauge(QWidget *parent = nullptr);

    qint64 minValue() const { return m_minValue; }
    qint64 maxValue() const { return m_maxValue; }
    qint64 progress() const { return m_progress; }
    QColor foreColor() const { return m_foreColor; }
    QColor backColor() const { return m_backColor; }

    // Keeps the range non-empty in one direction: a minimum above the maximum
    // raises the maximum, and progress stays inside the range.
    void setMinValue(qint64 value);
    // A maximum below the progress lowers the progress to it.
    void setMaxValue(qint64 value);
    // Clamped into the range.
    void setProgress(qint64 value);
    void setForeColor(const QColor &color);
    void setBackColor(const QColor &color);

    int percentDone() const;
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showChange();

    qint64 m_minValue = 0;
    qint64 m_maxValue = 100;
    qint64 m_progress = 0;
    QColor m_foreColor = Qt::black;
    QColor m_backColor = Qt::white;
    QElapsedTimer m_sinceLastPaint;
};
