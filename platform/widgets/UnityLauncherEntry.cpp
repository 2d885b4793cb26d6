/*
 * Announces the application's progress to desktop launchers as D-Bus signals. Both public calls
 * pass a property map to update, which looks up the application's URI and the session bus each
 * time and returns quietly when either is lacking.
 */
#include "UnityLauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kPath = QStringLiteral("/it/grelisto/Grelisto/LauncherEntry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kProgress = QStringLiteral("progress");
const QString kProgressVisible = QStringLiteral("progress-visible");

} // namespace

void UnityLauncherEntry::showProgress(double fraction)
{
    // The fraction is held within 0 to 1, so 1.2 is sent as 1.0.
    update({{kProgress, std::clamp(fraction, 0.0, 1.0)}, {kProgressVisible, true}});
}

void UnityLauncherEntry::withdrawProgress()
{
    update({{kProgress, 0.0}, {kProgressVisible, false}});
}

QString UnityLauncherEntry::applicationUri()
{
    const QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty())
        return {};
    return QStringLiteral("application://%1.desktop").arg(name);
}

void UnityLauncherEntry::update(const QVariantMap &properties)
{
    const QString uri = applicationUri();
    if (uri.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    // The order is part of the signal's signature: the URI first, then the property map.
    signal << uri << properties;
    // Nobody may be listening; a signal that reaches no one is no failure.
    static_cast<void>(bus.send(signal));
}
