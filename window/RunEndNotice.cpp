/*
 * Remembers whether a run ended while the window was inactive, and if so sends the text of the
 * next box to the notifier. runEnded() sets the pending flag, successShown() or boxShown() spends
 * it, and commandOver() drops what is left.
 */
#include "RunEndNotice.h"

#include <QFileInfo>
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

void RunEndNotice::setDestination(const QString &destination, const QString &verification)
{
    m_destination = destination;
    m_verification = verification;
}

void RunEndNotice::runEnded()
{
    m_pending = !m_window.isActiveWindow();
}

void RunEndNotice::successShown(const QString &text)
{
    // A destination that is empty or ends in a slash has no file name; the text then goes out as
    // it is.
    const QString name = QFileInfo(m_destination).fileName();
    if (name.isEmpty()) {
        boxShown(text);
        return;
    }
    QString told = text + QStringLiteral(": ") + name;
    if (!m_verification.isEmpty())
        told += QStringLiteral(" (") + m_verification + QLatin1Char(')');
    boxShown(told);
}

void RunEndNotice::boxShown(const QString &text)
{
    // Reading the flag also clears it, so a second box after the same run sends nothing.
    if (std::exchange(m_pending, false))
        m_notifier->notify(text);
}

void RunEndNotice::commandOver()
{
    m_pending = false;
    m_destination.clear();
    m_verification.clear();
}
