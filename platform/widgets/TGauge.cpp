/*
 * Each value setter goes on to showChange only when m_value reports a change; showChange notifies
 * assistive technology, then paints at once or leaves the painting to the event loop. paintEvent
 * restarts the timer that showChange reads, and this is what spaces the immediate repaints.
 */
#include "TGauge.h"

#include "TGaugeAccessible.h"

#include <QPainter>

TGauge::TGauge(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    TGaugeAccessible::registerFactory();
}

void TGauge::setMinValue(qint64 value)
{
    if (m_value.setMinValue(value))
        showChange();
}

void TGauge::setMaxValue(qint64 value)
{
    if (m_value.setMaxValue(value))
        showChange();
}

void TGauge::setProgress(qint64 value)
{
    if (m_value.setProgress(value))
        showChange();
}

void TGauge::setForeColor(const QColor &color)
{
    m_foreColor = color;
    update();
}

QString TGauge::text() const
{
    return QStringLiteral("%1%").arg(percentDone());
}

QSize TGauge::sizeHint() const
{
    return {100, fontMetrics().height() + 4};
}

void TGauge::showChange()
{
    TGaugeAccessible::notifyValueChanged(this);
    // The timer is invalid until the first paint, so a visible gauge not yet painted does not
    // wait.
    if (isVisible() && (!m_sinceLastPaint.isValid() || m_sinceLastPaint.elapsed() >= kFrameMilliseconds))
        repaint();
    else
        update();
}

void TGauge::paintEvent(QPaintEvent *)
{
    m_sinceLastPaint.start();

    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inside, Qt::white);

    // Multiplied before dividing, in 64 bits: 198 pixels at 50 percent give 9900 / 100 = 99.
    const int filled = static_cast<int>(static_cast<qint64>(inside.width()) * percentDone() / 100);
    const QRect bar(inside.topLeft(), QSize(filled, inside.height()));
    painter.fillRect(bar, m_foreColor);

    // The percentage reads in the fore colour over the white background and
    // in white over the bar.
    const QString label = text();
    painter.setPen(m_foreColor);
    painter.drawText(inside, Qt::AlignCenter, label);
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(inside, Qt::AlignCenter, label);
}
