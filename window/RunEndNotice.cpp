#include "RunEndNotice.h"

#include <QWidget>

#include <utility>

RunEndNotice::RunEndNotice(QWidget &window)
    : m_window(window)
    , m_ownNotifier(window)
    , m_notifier(&m_ownNotifier)
{ }

void RunEndNotice::setNotifier(Notifier *notifier)
{
    m_notifier = notifier ? notifier : &m_ownNotifier;
}

void RunEndNotice::runEnded()
{
    m_pending = !m_window.isActiveWindow();
}

void RunEndNotice::boxShown(const QString &text)
{
    if (std::exchange(m_pending, false))
        m_notifier->notify(text);
}
