// grelisto_a11y_listener: an assistive technology client as a screen reader
// is one, for the benchmark: on the session's accessibility bus it turns the
// screen reader on (org.a11y.Status ScreenReaderEnabled, as Orca does),
// registers for the value changes of every application
// (object:property-change:accessible-value) and hears them.
//
//   grelisto_a11y_listener
//
// It prints "ready" once registered, and "heard N" when SIGTERM or SIGINT
// ends it, N being the value changes it heard.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <csignal>

#include <cstdio>
#include <pthread.h>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const QString kValueChanges = QStringLiteral("object:property-change:accessible-value");

class Listener final : public QObject
{
    Q_OBJECT

public:
    qint64 heard = 0;

public Q_SLOTS:
    void propertyChanged(const QDBusMessage &message)
    {
        if (!message.arguments().isEmpty()
            && message.arguments().first().toString() == QStringLiteral("accessible-value"))
            ++heard;
    }
};

void say(const char *text)
{
    static_cast<void>(std::fputs(text, stdout));
    static_cast<void>(std::fflush(stdout));
}

} // namespace

int main(int argc, char *argv[])
{
    // The signals that end it are read from a descriptor, in the event loop.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0)
        return 2;
    const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0)
        return 2;

    QCoreApplication app(argc, argv);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        static_cast<void>(std::fputs("grelisto_a11y_listener: no session bus\n", stderr));
        return 2;
    }
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                       session);
    const QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
    if (!address.isValid()) {
        static_cast<void>(std::fprintf(stderr, "grelisto_a11y_listener: no accessibility bus: %s\n",
                                       qUtf8Printable(address.error().message())));
        return 2;
    }
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"), session);
    status.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled"),
                QVariant::fromValue(QDBusVariant(true)));

    QDBusConnection accessibility = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    if (!accessibility.isConnected()) {
        static_cast<void>(std::fputs("grelisto_a11y_listener: cannot connect to the accessibility bus\n", stderr));
        return 2;
    }
    Listener listener;
    accessibility.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                          QStringLiteral("PropertyChange"), &listener, SLOT(propertyChanged(QDBusMessage)));
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                            QStringLiteral("org.a11y.atspi.Registry"), accessibility);
    const QDBusMessage registered
        = registry.call(QStringLiteral("RegisterEvent"), kValueChanges, QStringList(), QString());
    if (registered.type() == QDBusMessage::ErrorMessage) {
        static_cast<void>(std::fprintf(stderr, "grelisto_a11y_listener: cannot register: %s\n",
                                       qUtf8Printable(registered.errorMessage())));
        return 2;
    }

    QSocketNotifier ended(signals, QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info = {};
        // Only the signal's arrival matters; reading it just takes it off the queue.
        [[maybe_unused]] const ssize_t drained = ::read(signals, &info, sizeof info);
        static_cast<void>(std::printf("heard %lld\n", static_cast<long long>(listener.heard)));
        static_cast<void>(std::fflush(stdout));
        QCoreApplication::quit();
    });
    say("ready\n");
    return QCoreApplication::exec();
}

#include "AccessibilityListener.moc"
