/*
 * Counts one type of event by filtering the watched object's events, without holding any back.
 */
#include "EventCounter.h"

EventCounter::EventCounter(QObject *watched, QEvent::Type type)
    : m_type(type)
{
    watched->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == m_type) {
        ++m_count;
        m_sinceLast.start();
    }
    // The base filter returns false, so the event goes on to the object.
    return QObject::eventFilter(watched, event);
}
