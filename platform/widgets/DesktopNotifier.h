#pragma once

#include "Notifier.h"

#include <QObject>
#include <QString>

class QWidget;

// The desktop's notifications through org.freedesktop.Notifications: a
// Notify on the session bus with the application's title as its summary,
// the text as its body, the desktop entry's icon and the "desktop-entry"
// hint, so that the desktop files it under the program; its default action
// (a click on it) raises and activates the window, or the box over it.
//
// The call goes out without waiting for its answer, so that a notification
// service that is slow to start, or none at all, holds nothing up; with no
// session bus it sends nothing. A failure is a debug message of the
// category grelisto.notifications, nothing more: the box tells the same.
// Each notification replaces the program's previous one, if still shown.
class DesktopNotifier final : public QObject, public Notifier
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QWidget &window);

    void notify(const QString &text) override;

private Q_SLOTS:
    // The service's signals, for every notification on the desktop: only
    // those of ours count.
    void actionInvoked(uint id, const QString &action);
    void activationToken(uint id, const QString &token);

private:
    bool listen();
    void bringWindowForward();

    QWidget &m_window;
    bool m_listening = false;
    // The service's number for our latest notification; 0 is none.
    uint m_id = 0;
};
