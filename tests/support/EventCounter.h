#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

// Counts the events of one type that an object receives, such as the paints
// of a widget or the close requests of a window.
class EventCounter final : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type);

    int count() const { return m_count; }
    // Started as each counted event arrives, before the object handles it.
    const QElapsedTimer &sinceLast() const { return m_sinceLast; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QEvent::Type m_type;
    int m_count = 0;
    QElapsedTimer m_sinceLast;
};
