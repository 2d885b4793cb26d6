#pragma once

#include "Notifier.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// The desktop's notifications through org.freedesktop.Notifications: a
// Notify on the session bus with the program's name as its desktop entry
// spells it as the summary, the text as its body, the desktop entry's icon
// and the "desktop-entry" hint, so that the desktop files it under the
// program; its default action (a click on it) restores the window if it is
// minimised, raises and activates it, and the box over it.
//
// The call goes out without waiting for its answer, so that a notification
// service that is slow to start, or none at all, holds nothing up; with no
// session bus it sends nothing. A failure is a debug message of the
// category grelisto.notifications, nothing more: the box tells the same.
// Each notification replaces the program's previous one, if still shown: one
// told before the service has numbered the previous one waits for that
// number, and only the latest of those waiting goes out. Where the service's
// signals can't be followed, the notification goes out without its action.
//
// The environment is left alone: on Wayland the window asks to be activated
// without the service's activation token, which Qt 6.4 takes only from the
// environment, and other threads may read the environment at any time.
class DesktopNotifier final : public QObject, public Notifier
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QWidget &window);

    void notify(const QString &text) override;

private Q_SLOTS:
    // The service's signal, for every notification on the desktop: only
    // those of ours count.
    void actionInvoked(uint id, const QString &action);

private:
    bool listen();
    void send(const QString &text);
    void bringWindowForward();

    QWidget &m_window;
    bool m_listening = false;
    // The service's number for our latest notification; 0 is none.
    uint m_id = 0;
    // A Notify is out and its number not yet known.
    bool m_awaitingNumber = false;
    // The text told meanwhile, sent once the number is known.
    std::optional<QString> m_next;
};
