#include "DesktopNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "grelisto.notifications", QtWarningMsg)

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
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
    if (!listen())
        return;

    // The desktop entry's icon has the entry's name.
    const QString entry = QGuiApplication::desktopFileName();
    QVariantMap hints;
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    const QString title = QApplication::applicationName();

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << title << m_id << entry << title << text << QStringList {kDefaultAction, kDefaultActionLabel} << hints
         << kServerTimeout;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isError()) {
            qCDebug(lcNotifications) << "not shown:" << reply.error().name() << reply.error().message();
            return;
        }
        m_id = reply.value();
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
                              SLOT(actionInvoked(uint, QString)))
        && bus.connect(QString(), kPath, kInterface, QStringLiteral("ActivationToken"), this,
                       SLOT(activationToken(uint, QString)));
    if (!m_listening)
        qCDebug(lcNotifications) << "cannot follow the notifications:" << bus.lastError().message();
    return m_listening;
}

void DesktopNotifier::activationToken(uint id, const QString &token)
{
    // Sent just before the action: on Wayland the compositor lets a window
    // take the focus with it, and Qt's Wayland plugin hands it over from the
    // environment when the window asks to be activated.
    if (id == 0 || id != m_id || token.isEmpty())
        return;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    if (id == 0 || id != m_id || action != kDefaultAction)
        return;
    bringWindowForward();
}

void DesktopNotifier::bringWindowForward()
{
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.raise();
    m_window.activateWindow();
    // A box still up over the window is what the person came for.
    if (QWidget *box = QApplication::activeModalWidget(); box && box != &m_window) {
        box->raise();
        box->activateWindow();
    }
}
