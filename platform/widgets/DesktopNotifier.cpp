#include "DesktopNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>
#include <QWidget>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "grelisto.notifications", QtWarningMsg)

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// As the desktop entry's Name= spells it, whatever the executable is called.
const QString kProgramName = QStringLiteral("Grelisto");
const QString kDefaultAction = QStringLiteral("default");
// Servers that draw the default action as a button show this on it.
const QString kDefaultActionLabel = QStringLiteral("Mostra");
// The server's own time for notifications.
constexpr int kServerTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QWidget &window)
    : m_window(window)
{ }

void DesktopNotifier::notify(const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcNotifications) << "no session bus:" << bus.lastError().message();
        return;
    }
    if (m_awaitingNumber) {
        m_next = text;
        return;
    }
    send(text);
}

void DesktopNotifier::send(const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The desktop entry's icon has the entry's name.
    const QString entry = QGuiApplication::desktopFileName();
    QVariantMap hints;
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // A click that no one hears would do nothing.
    const QStringList actions = listen() ? QStringList {kDefaultAction, kDefaultActionLabel} : QStringList();

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << kProgramName << m_id << entry << kProgramName << text << actions << hints << kServerTimeout;
    m_awaitingNumber = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        m_awaitingNumber = false;
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isError())
            qCDebug(lcNotifications) << "not shown:" << reply.error().name() << reply.error().message();
        else
            m_id = reply.value();
        if (m_next)
            send(*std::exchange(m_next, std::nullopt));
    });
}

bool DesktopNotifier::listen()
{
    if (m_listening)
        return true;
    // From any sender: naming the service would have the bus asked who owns
    // it, and waited for, before the first notification.
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_listening = bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(actionInvoked(uint, QString)));
    if (!m_listening)
        qCDebug(lcNotifications) << "cannot follow the notifications:" << bus.lastError().message();
    return m_listening;
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    if (id == 0 || id != m_id || action != kDefaultAction)
        return;
    bringWindowForward();
}

void DesktopNotifier::bringWindowForward()
{
    // Restored as it was before, maximised or not.
    if (m_window.isMinimized())
        m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window.raise();
    m_window.activateWindow();
    // A box still up over the window is what the person came for.
    if (QWidget *box = QApplication::activeModalWidget(); box && box != &m_window) {
        box->show();
        box->raise();
        box->activateWindow();
    }
}
