// The notification at the end of a join the person did not see, as the
// desktop's notification service receives it, on a session bus of the
// test's own: what it names, what a click on it does, and that a missing or
// silent service holds nothing up.

#include "TestFiles.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kProbe = QStringLiteral("Probe");
const QString kServiceConnection = QStringLiteral("fake-notification-service");

// The bus's address, set by main() once the bus is up; empty when it could not start.
QString g_busAddress;

// One Notify, as the service received it.
struct Notification
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The notification service of a desktop, reduced to what a program calls:
// it records each Notify and answers with a new number, or holds the answer
// back while `silent`.
class FakeNotificationService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notification> received;
    QList<uint> ids;
    bool silent = false;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        static_cast<void>(timeout);
        received.append({appName, replacesId, icon, summary, body, actions, hints});
        if (silent) {
            setDelayedReply(true);
            return 0;
        }
        ids.append(replacesId != 0 ? replacesId : 41 + uint(received.size()));
        return ids.constLast();
    }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// The desktop entry of the program, as packaged.
QSettings desktopEntry()
{
    return QSettings(qEnvironmentVariable("GRELISTO_SOURCE_DIR")
                         + QStringLiteral("/packaging/it.grelisto.Grelisto.desktop"),
                     QSettings::IniFormat);
}

} // namespace

class DesktopNotifierTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void notificationNamesTheProgram();
    void clickOnItBringsTheWindowForward();
    void missingOrSilentServiceHoldsNothingUp_data();
    void missingOrSilentServiceHoldsNothingUp();

public Q_SLOTS:
    // The probe the test sends after a signal, to know that it has come.
    void probed() { ++m_probes; }

private:
    // Shows the window with another over it, and presses Vai on a join that
    // succeeds, from the message loop as a click would.
    [[nodiscard]] bool joinBehindAnotherWindow();
    // The service's signal, sent after the notifications' answers.
    void emitFromService(const QString &member, const QVariantList &arguments);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WindowHarness> m_window;
    std::unique_ptr<FakeNotificationService> m_service;
    int m_probes = 0;
};

void DesktopNotifierTest::initTestCase()
{
    if (g_busAddress.isEmpty())
        QSKIP("dbus-daemon could not start a bus for the test");
    WindowHarness::prepareApplication();
    QGuiApplication::setDesktopFileName(QFileInfo(desktopEntry().fileName()).completeBaseName());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, kProbe, this, SLOT(probed())));
}

void DesktopNotifierTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_window = std::make_unique<WindowHarness>();
    QDBusConnection bus = QDBusConnection::connectToBus(g_busAddress, kServiceConnection);
    QVERIFY(bus.isConnected());
    m_service = std::make_unique<FakeNotificationService>();
}

void DesktopNotifierTest::cleanup()
{
    QDBusConnection::disconnectFromBus(kServiceConnection);
    m_service.reset();
    m_window.reset();
    m_folder.reset();
}

bool DesktopNotifierTest::joinBehindAnotherWindow()
{
    if (!m_window->showActive() || !m_window->putAnotherWindowOver())
        return false;
    const QString source = TestFiles::write(m_folder->path(), QStringLiteral("uno.txt"), "uno");
    m_window->addFiles({source});
    m_window->form().setDestinationText(m_folder->filePath(QStringLiteral("uniti.txt")));
    QAction *vai = m_window->child<QAction>(QStringLiteral("Vai1"));
    return QMetaObject::invokeMethod(vai, &QAction::trigger, Qt::QueuedConnection);
}

void DesktopNotifierTest::emitFromService(const QString &member, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
    signal.setArguments(arguments);
    QDBusConnection bus(kServiceConnection);
    QVERIFY(bus.send(signal));
    const int probes = m_probes;
    QVERIFY(bus.send(QDBusMessage::createSignal(kPath, kInterface, kProbe)));
    QTRY_COMPARE(m_probes, probes + 1);
}

void DesktopNotifierTest::notificationNamesTheProgram()
{
    QDBusConnection bus(kServiceConnection);
    QVERIFY(bus.registerObject(kPath, m_service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));

    for (int run = 0; run < 2; ++run) {
        QVERIFY(joinBehindAnotherWindow());
        QTRY_COMPARE(m_service->received.size(), qsizetype {run + 1});
    }

    const QSettings entry = desktopEntry();
    const QString icon = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
    QVERIFY(!icon.isEmpty());
    const QString title = QApplication::applicationName();
    for (const Notification &notification : std::as_const(m_service->received)) {
        QCOMPARE(notification.appName, title);
        QCOMPARE(notification.summary, title);
        QCOMPARE(notification.body, QStringLiteral("Operazione completata"));
        QCOMPARE(notification.icon, icon);
        QCOMPARE(notification.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QGuiApplication::desktopFileName());
        QVERIFY2(notification.actions.size() == 2 && notification.actions.constFirst() == QLatin1String("default"),
                 qPrintable(notification.actions.join(QLatin1Char(','))));
    }
    // The second replaces the first, which the person has not looked at.
    QCOMPARE(m_service->received.constFirst().replacesId, 0U);
    QCOMPARE(m_service->received.constLast().replacesId, m_service->ids.constFirst());
    QCOMPARE(m_window->desktop.messageBoxes.size(), qsizetype {2});
}

void DesktopNotifierTest::clickOnItBringsTheWindowForward()
{
    QDBusConnection bus(kServiceConnection);
    QVERIFY(bus.registerObject(kPath, m_service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));
    QVERIFY(joinBehindAnotherWindow());
    QTRY_COMPARE(m_service->ids.size(), qsizetype {1});
    const uint ours = m_service->ids.constFirst();
    QVERIFY(m_window->putAnotherWindowOver());

    // Another program's notification, and another action on ours.
    emitFromService(QStringLiteral("ActionInvoked"), {ours + 1, QStringLiteral("default")});
    emitFromService(QStringLiteral("ActionInvoked"), {ours, QStringLiteral("other")});
    QVERIFY(m_window->otherWindow()->isActiveWindow());

    emitFromService(QStringLiteral("ActivationToken"), {ours, QStringLiteral("token")});
    emitFromService(QStringLiteral("ActionInvoked"), {ours, QStringLiteral("default")});
    QTRY_VERIFY(m_window->form().isActiveWindow());
}

void DesktopNotifierTest::missingOrSilentServiceHoldsNothingUp_data()
{
    QTest::addColumn<bool>("serviceThere");

    QTest::newRow("no notification service on the bus") << false;
    QTest::newRow("service that never answers") << true;
}

void DesktopNotifierTest::missingOrSilentServiceHoldsNothingUp()
{
    QFETCH(bool, serviceThere);

    if (serviceThere) {
        m_service->silent = true;
        QDBusConnection bus(kServiceConnection);
        QVERIFY(bus.registerObject(kPath, m_service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kService));
    }
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    QVERIFY(joinBehindAnotherWindow());
    // A window that waited for the answer would show its box only once the
    // call timed out, far past this wait.
    QTRY_COMPARE(m_window->desktop.messageBoxes, QStringList {QStringLiteral("Operazione completata")});
    QTRY_COMPARE(m_service->received.size(), qsizetype {serviceThere ? 1 : 0});
    QVERIFY(!m_window->form().isActiveWindow());
}

// Starts a bus of the test's own, which starts no service by itself, and
// points the session bus there before the application first looks for it.
int main(int argc, char *argv[])
{
    const QTemporaryDir busFolder;
    QProcess daemon;
    if (busFolder.isValid() && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        QFile config(busFolder.filePath(QStringLiteral("bus.conf")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(
                QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                    .arg(busFolder.path())
                    .toUtf8());
            config.close();
            daemon.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--print-address"),
                          QStringLiteral("--nofork")});
            if (daemon.waitForStarted()) {
                while (!daemon.canReadLine() && daemon.waitForReadyRead()) { }
                g_busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
            }
        }
    }
    if (!g_busAddress.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());

    int status = 0;
    {
        QApplication app(argc, argv);
        DesktopNotifierTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished();
    }
    return status;
}

#include "DesktopNotifierTest.moc"
