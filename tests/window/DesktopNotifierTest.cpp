// The notification at the end of a join the person did not see, as the
// desktop's notification service receives it, on a session bus of the
// test's own: what it names, what a click on it does, that a new one takes
// the place of the last, and that a missing or silent service holds nothing
// up.

#include "ModalAnswer.h"
#include "TestFiles.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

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
// back while `holding`, until answerHeld().
class FakeNotificationService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notification> received;
    QList<uint> ids;
    bool holding = false;

    void answerHeld()
    {
        holding = false;
        for (const QDBusMessage &call : std::exchange(m_held, {}))
            QDBusConnection(m_connection).send(call.createReply(number(call.arguments().at(1).toUInt())));
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        static_cast<void>(timeout);
        received.append({appName, replacesId, icon, summary, body, actions, hints});
        if (holding) {
            setDelayedReply(true);
            m_held.append(message());
            m_connection = connection().name();
            return 0;
        }
        return number(replacesId);
    }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    uint number(uint replacesId)
    {
        ids.append(replacesId != 0 ? replacesId : 41 + uint(ids.size() + 1));
        return ids.constLast();
    }

    QList<QDBusMessage> m_held;
    QString m_connection;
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
    void newOneTakesThePlaceOfTheLast_data();
    void newOneTakesThePlaceOfTheLast();
    void clickOnItBringsTheWindowForward_data();
    void clickOnItBringsTheWindowForward();
    void missingOrSilentServiceHoldsNothingUp_data();
    void missingOrSilentServiceHoldsNothingUp();

public Q_SLOTS:
    // The probe the test sends after a signal, to know that it has come.
    void probed() { ++m_probes; }

private:
    // Shows the window with another over it, and presses Vai on a join into
    // `destination` that succeeds, from the message loop as a click would.
    [[nodiscard]] bool joinBehindAnotherWindow(const QString &destination = QStringLiteral("uniti.txt"));
    void registerService();
    // The service's signal, sent after the notifications' answers.
    void emitFromService(const QString &member, const QVariantList &arguments);
    // A signal from the service to the window and back through the bus.
    void roundTrip();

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

void DesktopNotifierTest::registerService()
{
    QDBusConnection bus(kServiceConnection);
    QVERIFY(bus.registerObject(kPath, m_service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));
}

bool DesktopNotifierTest::joinBehindAnotherWindow(const QString &destination)
{
    if (!m_window->showActive() || !m_window->putAnotherWindowOver())
        return false;
    const QString source = TestFiles::write(m_folder->path(), QStringLiteral("uno.txt"), "uno");
    m_window->addFiles({source});
    m_window->form().setDestinationText(m_folder->filePath(destination));
    QAction *vai = m_window->child<QAction>(QStringLiteral("Vai1"));
    return QMetaObject::invokeMethod(vai, &QAction::trigger, Qt::QueuedConnection);
}

void DesktopNotifierTest::emitFromService(const QString &member, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
    signal.setArguments(arguments);
    QDBusConnection bus(kServiceConnection);
    QVERIFY(bus.send(signal));
    roundTrip();
}

void DesktopNotifierTest::roundTrip()
{
    const int probes = m_probes;
    QVERIFY(QDBusConnection(kServiceConnection).send(QDBusMessage::createSignal(kPath, kInterface, kProbe)));
    QTRY_COMPARE(m_probes, probes + 1);
}

void DesktopNotifierTest::notificationNamesTheProgram()
{
    registerService();

    for (int run = 0; run < 2; ++run) {
        QVERIFY(joinBehindAnotherWindow());
        QTRY_COMPARE(m_service->received.size(), qsizetype {run + 1});
    }

    const QSettings entry = desktopEntry();
    const QString icon = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
    QVERIFY(!icon.isEmpty());
    // The program's name as its desktop entry spells it, whatever the
    // executable (here the test's) is called.
    const QString name = entry.value(QStringLiteral("Desktop Entry/Name")).toString();
    QVERIFY(!name.isEmpty());
    for (const Notification &notification : std::as_const(m_service->received)) {
        QCOMPARE(notification.appName, name);
        QCOMPARE(notification.summary, name);
        QCOMPARE(notification.body, QStringLiteral("Operazione completata: uniti.txt"));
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

void DesktopNotifierTest::newOneTakesThePlaceOfTheLast_data()
{
    QTest::addColumn<QStringList>("destinations");
    QTest::addColumn<QString>("second");

    QTest::newRow("second run before the first's answer")
        << QStringList {u"primo.txt"_s, u"secondo.txt"_s} << u"Operazione completata: secondo.txt"_s;
    QTest::newRow("two runs before the first's answer, the last goes out")
        << QStringList {u"primo.txt"_s, u"secondo.txt"_s, u"terzo.txt"_s} << u"Operazione completata: terzo.txt"_s;
}

void DesktopNotifierTest::newOneTakesThePlaceOfTheLast()
{
    QFETCH(QStringList, destinations);
    QFETCH(QString, second);

    m_service->holding = true;
    registerService();
    QVERIFY(joinBehindAnotherWindow(destinations.constFirst()));
    QTRY_COMPARE(m_service->received.size(), qsizetype {1});
    for (qsizetype run = 1; run < destinations.size(); ++run) {
        QVERIFY(joinBehindAnotherWindow(destinations.at(run)));
        QTRY_COMPARE(m_window->desktop.messageBoxes.size(), run + 1);
    }
    roundTrip();
    m_service->answerHeld();
    QTRY_COMPARE(m_service->received.size(), qsizetype {2});
    QCOMPARE(m_service->received.constLast().replacesId, m_service->ids.constFirst());
    QCOMPARE(m_service->received.constLast().body, second);
    roundTrip();
    QCOMPARE(m_service->received.size(), qsizetype {2});
}

void DesktopNotifierTest::clickOnItBringsTheWindowForward_data()
{
    QTest::addColumn<bool>("minimised");

    QTest::newRow("window behind another") << false;
    QTest::newRow("window minimised, its box up") << true;
}

void DesktopNotifierTest::clickOnItBringsTheWindowForward()
{
    QFETCH(bool, minimised);

    registerService();
    if (minimised) {
        // The real box, modal as a person meets it: the person minimises
        // the window while it is up, then clicks the notification.
        TForm1 &form = m_window->form();
        bool restored = false;
        bool boxActive = false;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            const auto close = qScopeGuard([box] { box->accept(); });
            form.showMinimized();
            QTRY_VERIFY(form.isMinimized());
            QTRY_COMPARE(m_service->ids.size(), qsizetype {1});
            emitFromService(QStringLiteral("ActionInvoked"), {m_service->ids.constFirst(), QStringLiteral("default")});
            QTRY_VERIFY(!form.isMinimized() && form.isVisible());
            restored = true;
            QTRY_VERIFY(box->isVisible() && box->isActiveWindow());
            boxActive = true;
        });
        QVERIFY(joinBehindAnotherWindow());
        // Once the list is filled, before Vai comes.
        form.setDesktop(nullptr);
        QTRY_VERIFY(answer.shown());
        QTRY_VERIFY(restored);
        QTRY_VERIFY(boxActive);
        return;
    }

    QVERIFY(joinBehindAnotherWindow());
    QTRY_COMPARE(m_service->ids.size(), qsizetype {1});
    const uint ours = m_service->ids.constFirst();
    QVERIFY(m_window->putAnotherWindowOver());

    // Another program's notification, and another action on ours.
    emitFromService(QStringLiteral("ActionInvoked"), {ours + 1, QStringLiteral("default")});
    emitFromService(QStringLiteral("ActionInvoked"), {ours, QStringLiteral("other")});
    QVERIFY(m_window->otherWindow()->isActiveWindow());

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
        m_service->holding = true;
        registerService();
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
