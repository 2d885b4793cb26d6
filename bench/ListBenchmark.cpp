// grelisto_list_bench: the list commands on a long list, as a person waits
// for them: the real main window, its keys and clicks, its own beep, and
// Aggiungi's dialog answered at once with ENTRIES files.
//
//   grelisto_list_bench ENTRIES
//   grelisto_list_bench --listen     (an assistive technology's stand-in)
//
// For each step it prints one line to stdout:
//   STEP name=NAME entries=N seconds=S key_ms=K rss_kib=R
// where S runs from the key (or click) until the window has settled: the
// command returned and everything it left for the event loop done. K is how
// long a key pressed right after that takes to reach the window, through the
// X server as a keyboard's would (-1 off X). R is the resident memory then.
// Then one line about memory given back:
//   MEMORY entries=N peak_kib=M fill_peak_kib=P after_ten_kib=A
// where M is the peak of resident memory over all the steps, P the peak of
// one fill and Elimina tutto, and A the resident memory after ten more. A last line says whether Qt told assistive
// technology anything:
//   ACCESSIBILITY active=0|1
//
// --listen stays on the desktop's accessibility bus, asks for every object
// event and, like a screen reader, asks each event's object for its name.
// It prints "ready" once Qt would see it, and the events it received when
// stdin closes.

#include "Desktop.h"
#include "QtDesktop.h"
#include "TForm1.h"
#include "TListBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Messages for the person running the benchmark; nothing to do if stderr fails.
void complain(const QString &message)
{
    static_cast<void>(std::fprintf(stderr, "grelisto_list_bench: %s\n", qUtf8Printable(message)));
}

// The open dialog picks every file at once; the rest goes to the desktop.
class BenchDesktop final : public Desktop
{
public:
    BenchDesktop(QWidget *owner, QStringList files)
        : m_desktop(owner)
        , m_files(std::move(files))
    { }

    void beep() override { m_desktop.beep(); }
    void messageBox(const QString &text) override { complaint = text; }
    void errorBox(const QString &text) override { complaint = text; }
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &) override { return m_files; }
    std::optional<QString> chooseFileToSave(const FileDialogSettings &) override { return std::nullopt; }

    QString complaint;

private:
    QtDesktop m_desktop;
    QStringList m_files;
};

// One line of /proc/self/status, in KiB.
long long statusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak of resident memory anew from what is resident now.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Runs the event loop until it has nothing left to do: two zero timers in
// a row find it idle.
void settle()
{
    for (int idle = 0; idle < 2;) {
        QElapsedTimer pass;
        pass.start();
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        while (!fired)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        idle = pass.nsecsElapsed() < 2'000'000 ? idle + 1 : 0;
    }
}

// Notes when a key press reaches the window.
class KeyWatch final : public QObject
{
public:
    std::optional<qint64> arrivedNs;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !arrivedNs)
            arrivedNs = clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

// The keyboard through the X server: a key press sent to the window the way
// the server sends a keyboard's, so it queues behind whatever the program
// has not read yet.
class XKeyboard
{
public:
    explicit XKeyboard(QWindow *window)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !window)
            return;
        m_connection = x11->connection();
        m_window = static_cast<xcb_window_t>(window->winId());
        m_shift = keycodeOf(0xffe1); // Shift_L: a key that changes nothing.
    }

    bool works() const { return m_connection && m_shift; }

    void pressShift() const
    {
        xcb_key_press_event_t press = {};
        press.response_type = XCB_KEY_PRESS;
        press.detail = m_shift;
        press.time = XCB_CURRENT_TIME;
        press.root = rootWindow();
        press.event = m_window;
        press.child = XCB_NONE;
        press.same_screen = 1;
        send(press);
        xcb_key_release_event_t release = press;
        release.response_type = XCB_KEY_RELEASE;
        release.state = XCB_MOD_MASK_SHIFT;
        send(release);
        xcb_flush(m_connection);
    }

private:
    template<typename Event> void send(const Event &event) const
    {
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    }

    xcb_window_t rootWindow() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perKeycode = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int i = 0; i < count * perKeycode && !found; ++i) {
            if (keysyms[i] == keysym)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i / perKeycode);
        }
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_keycode_t m_shift = 0;
};

class ListBench
{
public:
    ListBench(TForm1 &window, BenchDesktop &desktop, int entries)
        : m_desktop(desktop)
        , m_list(*window.findChild<TListBox *>(QStringLiteral("ListaFiles")))
        , m_keyboard(window.windowHandle())
        , m_entries(entries)
    {
        QApplication::instance()->installEventFilter(&m_keyWatch);
    }

    // A step: what the person does, timed until the window has settled,
    // then a key pressed to see how soon the window takes it.
    template<typename Action> void step(const char *name, Action action)
    {
        QElapsedTimer clock;
        clock.start();
        action();
        settle();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        report(name, seconds, keyLatencyMs());
    }

    // What is done between the steps, untimed.
    template<typename Action> void prepare(Action action)
    {
        action();
        settle();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &m_list, key, modifiers);
    }

    // A click on an entry, with Shift or Ctrl as a person holds them.
    void click(int row, Qt::KeyboardModifiers modifiers)
    {
        const QModelIndex index = m_list.model()->index(row, 0);
        m_list.scrollTo(index);
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, modifiers, m_list.visualRect(index).center());
    }

    void fill() { key(Qt::Key_F1); }
    void empty() { key(Qt::Key_Delete, Qt::ShiftModifier); }

    // Every other entry selected, the first one focused, as Ctrl and a click
    // on each would leave them.
    void selectEveryOther()
    {
        QItemSelection selection;
        for (int row = 0; row < m_list.count(); row += 2)
            selection.select(m_list.model()->index(row, 0), m_list.model()->index(row, 0));
        m_list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        m_list.setCurrentRow(0, QItemSelectionModel::NoUpdate);
    }

    bool check(int expectedCount, const char *what) const
    {
        if (m_list.count() == expectedCount && m_desktop.complaint.isEmpty())
            return true;
        complain(QStringLiteral("after %1 the list holds %2 entries, not %3 %4")
                     .arg(QLatin1String(what))
                     .arg(m_list.count())
                     .arg(expectedCount)
                     .arg(m_desktop.complaint));
        return false;
    }

private:
    double keyLatencyMs()
    {
        if (!m_keyboard.works())
            return -1;
        m_keyWatch.arrivedNs.reset();
        m_keyWatch.clock.start();
        m_keyboard.pressShift();
        while (!m_keyWatch.arrivedNs && m_keyWatch.clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
        return m_keyWatch.arrivedNs ? static_cast<double>(*m_keyWatch.arrivedNs) / 1e6 : -1;
    }

    void report(const char *name, double seconds, double keyMs) const
    {
        // Whether stdout took it all is checked at the end.
        static_cast<void>(std::printf("STEP name=%s entries=%d seconds=%.4f key_ms=%.1f rss_kib=%lld\n", name,
                                      m_entries, seconds, keyMs, statusKib("VmRSS")));
    }

    BenchDesktop &m_desktop;
    TListBox &m_list;
    XKeyboard m_keyboard;
    KeyWatch m_keyWatch;
    int m_entries;
};

// Names as long as a deep folder gives them, none alike.
QStringList fileNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("/home/utente/Documenti/registri/2024/server-applicazioni/parte-%1.log")
                         .arg(i, 6, 10, QLatin1Char('0')));
    return names;
}

int runSteps(int entries)
{
    TForm1 window;
    BenchDesktop desktop(&window, fileNames(entries));
    window.setDesktop(&desktop);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10'000)) {
        complain(QStringLiteral("the window was never shown"));
        return 2;
    }
    auto *list = window.findChild<TListBox *>(QStringLiteral("ListaFiles"));
    // The keys reach the menu's shortcuts only in the active window.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window, 10'000)) {
        complain(QStringLiteral("the window never became active"));
        return 2;
    }
    list->setFocus();
    settle();

    ListBench bench(window, desktop, entries);
    const int half = entries / 2;
    // After a fill the list has no focus mark yet: Home puts it on the first
    // entry, as a person's first key in the list would.
    bench.step("add", [&] { bench.fill(); });
    bench.prepare([&] { bench.key(Qt::Key_Home); });
    bench.step("select_all", [&] { bench.key(Qt::Key_A, Qt::ControlModifier); });
    bench.prepare([&] { bench.key(Qt::Key_End); });
    bench.step("move_up", [&] { bench.key(Qt::Key_F7); });
    bench.step("move_down", [&] { bench.key(Qt::Key_F8); });
    bench.step("select_first_half", [&] {
        bench.key(Qt::Key_Home);
        bench.click(half - 1, Qt::ShiftModifier);
    });
    bench.step("delete_first_half", [&] { bench.key(Qt::Key_Delete); });
    if (!bench.check(entries - half, "deleting the first half"))
        return 1;
    bench.step("elimina_tutto", [&] { bench.empty(); });
    bench.prepare([&] {
        bench.fill();
        bench.selectEveryOther();
    });
    bench.step("delete_every_other", [&] { bench.key(Qt::Key_Delete); });
    if (!bench.check(entries / 2, "deleting every other entry"))
        return 1;
    bench.prepare([&] {
        bench.empty();
        bench.fill();
        bench.key(Qt::Key_Home);
        bench.key(Qt::Key_A, Qt::ControlModifier);
    });
    bench.step("delete_all_selected", [&] { bench.key(Qt::Key_Delete); });
    if (!bench.check(0, "deleting every entry"))
        return 1;

    // Memory: one fill and empty sets the peak; ten more must stay near it.
    bench.prepare([&] { bench.empty(); });
    const long long stepsPeak = statusKib("VmHWM");
    resetPeakMemory();
    bench.prepare([&] {
        bench.fill();
        bench.empty();
    });
    const long long fillPeak = statusKib("VmHWM");
    for (int i = 0; i < 10; ++i) {
        bench.prepare([&] {
            bench.fill();
            bench.empty();
        });
    }
    static_cast<void>(std::printf("MEMORY entries=%d peak_kib=%lld fill_peak_kib=%lld after_ten_kib=%lld\n", entries,
                                  stepsPeak, fillPeak, statusKib("VmRSS")));
    static_cast<void>(std::printf("ACCESSIBILITY active=%d\n", QAccessible::isActive() ? 1 : 0));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(QStringLiteral("cannot write the results"));
        return 1;
    }
    return 0;
}

// The desktop's accessibility bus, as assistive technology reaches it.
std::optional<QDBusConnection> accessibilityBus()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(ask);
    if (!address.isValid())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// A screen reader's share of the work: every object event is read, and its
// object asked for its name.
class Listener final : public QObject
{
    Q_OBJECT

public:
    explicit Listener(const QDBusConnection &bus)
        : m_bus(bus)
    { }

    bool start()
    {
        const bool connected = m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                             QString(), this, SLOT(onEvent(QDBusMessage)));
        QDBusMessage registration = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        registration << QStringLiteral("object:") << QStringList() << m_bus.baseService();
        return connected && m_bus.call(registration).type() == QDBusMessage::ReplyMessage;
    }

    qint64 events = 0;

private Q_SLOTS:
    void onEvent(const QDBusMessage &event)
    {
        ++events;
        QDBusMessage ask = QDBusMessage::createMethodCall(
            event.service(), event.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        m_bus.asyncCall(ask);
    }

private:
    QDBusConnection m_bus;
};

int listen(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<QDBusConnection> bus = accessibilityBus();
    if (!bus) {
        complain(QStringLiteral("no accessibility bus"));
        return 2;
    }
    Listener listener(*bus);
    if (!listener.start()) {
        complain(QStringLiteral("the accessibility registry refused the listener"));
        return 2;
    }
    if (std::puts("ready") < 0 || std::fflush(stdout) != 0)
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    if (std::printf("LISTENER events=%lld\n", static_cast<long long>(listener.events)) < 0 || std::fflush(stdout) != 0)
        return 1;
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--listen") == 0)
        return listen(argc, argv);
    QApplication app(argc, argv);
    bool ok = false;
    const int entries = argc == 2 ? QByteArray(argv[1]).toInt(&ok) : 0;
    if (!ok || entries < 2) {
        complain(QStringLiteral("usage: grelisto_list_bench ENTRIES | --listen"));
        return 2;
    }
    // Qt tells assistive technology only once the desktop's bus has
    // answered, shortly after the start.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    return runSteps(entries);
}

#include "ListBenchmark.moc"
