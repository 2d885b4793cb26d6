// A long join as the desktop sees it, on a real X server: while the join
// runs, the window answers the window manager's pings and paints what is
// uncovered, drops the input made meanwhile and starts no other command; it
// keeps a close request until the join and its box are over, asks for
// attention when the join ends behind another window, and shows its progress
// on the dock.
//
// Every join here reads its sources from a stick that stops answering as
// the join starts, and answers again once the test has done what it does
// during the join: the test runs in a mount namespace of its own, where the
// stick is a FUSE file system whose driver it holds still. A second X
// client, on a thread of its own, does meanwhile what the window manager and
// the other programs do.

#include "ChildRun.h"
#include "ModalAnswer.h"
#include "TGauge.h"
#include "TestFiles.h"
#include "TestStick.h"
#include "WindowHarness.h"
#include "XClient.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include <sys/resource.h>

namespace {

// Why the test's own mount namespace could not be had; empty when it was.
QString g_noNamespace;

constexpr int kSources = 300;
constexpr qint64 kSourceSize = 4096;
constexpr int kLargeSources = 6;
constexpr qint64 kLargeSourceSize = qint64 {6} << 20;
constexpr int kPatienceMs = 20000;
const QRgb kCoverColor = qRgb(255, 0, 255);
const QString kDone = QStringLiteral("Operazione completata");
const QString kWriteError = QStringLiteral("Stream write error.");
// What the test sends to learn that the bus monitor listens.
const QString kProbe = QStringLiteral("application://probe.desktop");

// Waits, on the client's thread, until `condition` holds or `timeoutMs` is over.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kPatienceMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The share of `image` in the cover's colour.
double coverShare(const QImage &image)
{
    if (image.isNull())
        return 1.0;
    qint64 covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            covered += qRgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x])) == kCoverColor ? 1 : 0;
    }
    return static_cast<double>(covered) / static_cast<double>(qint64 {image.width()} * image.height());
}

// The file size limit of the process, lowered for one join so that it fails
// with a write error halfway, and put back afterwards.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(bytes);
        m_lowered = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_lowered)
            static_cast<void>(::setrlimit(RLIMIT_FSIZE, &m_saved));
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool lowered() const { return m_lowered; }

private:
    struct rlimit m_saved = {};
    bool m_lowered = false;
};

// One Update signal of the launcher entry, as dbus-monitor prints it.
struct DockUpdate
{
    QString uri;
    double progress = -1;
    bool visible = false;
};

QList<DockUpdate> dockUpdates(const QString &monitorOutput)
{
    static const QRegularExpression uri(QStringLiteral("string \"(application://[^\"]*)\""));
    static const QRegularExpression progress(QStringLiteral("string \"progress\"\\s+variant\\s+double ([0-9.eE+-]+)"));
    static const QRegularExpression visible(
        QStringLiteral("string \"progress-visible\"\\s+variant\\s+boolean (true|false)"));
    QList<DockUpdate> updates;
    const QStringList messages = monitorOutput.split(QStringLiteral("signal "), Qt::SkipEmptyParts);
    for (const QString &message : messages) {
        if (!message.contains(QStringLiteral("member=Update")) || message.contains(kProbe))
            continue;
        DockUpdate update;
        update.uri = uri.match(message).captured(1);
        const QRegularExpressionMatch progressMatch = progress.match(message);
        if (progressMatch.hasMatch())
            update.progress = progressMatch.captured(1).toDouble();
        update.visible = visible.match(message).captured(1) == QStringLiteral("true");
        updates.append(update);
    }
    return updates;
}

} // namespace

// A join of many small sources through the window, from a stick held still
// while the test does what it does during the join, and what a second
// client needs to know of it: that it has started, that it has ended (its
// box came).
class SlowJoin final
{
public:
    explicit SlowJoin(int sources = kSources, qint64 sourceSize = kSourceSize)
        : m_stick(TestStick::Kind::Fuse2fs, m_folder.path())
    {
        m_refused = g_noNamespace.isEmpty() ? m_stick.mount() : g_noNamespace;
        if (!m_refused.isEmpty())
            return;
        for (int i = 0; i < sources; ++i) {
            const QByteArray bytes = TestFiles::pattern(sourceSize, i);
            m_sources.append(
                TestFiles::write(m_stick.root(), QStringLiteral("parte%1.bin").arg(i, 3, 10, QLatin1Char('0')), bytes));
            m_joined += bytes;
        }
        m_refused = TestStick::forgetCached(m_sources);
        window.addFiles(m_sources);
        window.form().setDestinationText(destination());
        window.desktop.onBox = [this] { ended = true; };
    }
    SlowJoin(const SlowJoin &) = delete;
    SlowJoin &operator=(const SlowJoin &) = delete;

    // Why the stick can't be had here; empty when it can.
    QString refused() const { return m_refused; }

    TForm1 &form() { return window.form(); }
    std::uint32_t windowId() { return static_cast<std::uint32_t>(form().winId()); }
    QString destination() const { return m_folder.filePath(QStringLiteral("unito.bin")); }
    qint64 total() const { return m_joined.size(); }
    bool joinedWhole() const { return TestFiles::read(destination()) == m_joined; }

    // Presses Vai with the stick held still; returns when the join and its
    // box are over. The join waits for the stick until resume(), which the
    // test calls once done, from any thread; `started` is set, and
    // onStarted called, by the window's thread once the join waits.
    void run()
    {
        auto *vai = window.child<QPushButton>(QStringLiteral("Vai"));
        QVERIFY(vai && vai->isEnabled());
        QMetaObject::invokeMethod(
            &form(),
            [this] {
                started = true;
                if (onStarted)
                    onStarted();
            },
            Qt::QueuedConnection);
        const QString held = m_stick.pause();
        QVERIFY2(held.isEmpty(), qPrintable(held));
        // A test that never lets the stick go fails rather than hangs.
        std::mutex mutex;
        std::condition_variable_any never;
        const std::jthread patience([&](const std::stop_token &stop) {
            std::unique_lock lock(mutex);
            static_cast<void>(
                never.wait_for(lock, stop, std::chrono::milliseconds(2 * kPatienceMs), [] { return false; }));
            resume();
        });
        QTest::mouseClick(vai, Qt::LeftButton);
    }

    void resume() { static_cast<void>(m_stick.resume()); }
    // Holds the stick still again, from any thread.
    [[nodiscard]] bool pause() { return m_stick.pause().isEmpty(); }

    std::atomic<bool> started = false;
    std::atomic<bool> ended = false;
    // Called on the window's thread while the join waits.
    std::function<void()> onStarted;

private:
    QTemporaryDir m_folder;
    TestStick m_stick;
    QString m_refused;

public:
    WindowHarness window;

private:
    QStringList m_sources;
    QByteArray m_joined;
};

class LongRunTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void pingAnsweredDuringTheRun();
    void uncoveredWindowRepaintedDuringTheRun();
    void inputDuringTheRunIsDropped();
    void noCommandStartsDuringTheRun();
    void closeRequestKeptUntilTheRunEnds_data();
    void closeRequestKeptUntilTheRunEnds();
    void asksForAttentionWhenItEndsBehindAnotherWindow();
    void dockShowsTheRun_data();
    void dockShowsTheRun();
};

void LongRunTest::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("a second X client needs the xcb platform on a real X server");
    if (!XClient().isConnected())
        QSKIP("a second client cannot connect to the X server");
    WindowHarness::prepareApplication();
}

// Holds promise 10.
void LongRunTest::pingAnsweredDuringTheRun()
{
    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showExposed());
    const std::uint32_t window = join.windowId();

    std::atomic<bool> answered = false;
    std::atomic<bool> answeredDuringRun = false;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        XClient x;
        if (waitUntil([&] { return join.started.load(); })) {
            answered = x.ping(window, kPatienceMs);
            answeredDuringRun = answered && !join.ended;
        }
        join.resume();
        done = true;
    });
    join.run();
    // A window that answers only from the message loop answers now.
    QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kPatienceMs);

    QVERIFY2(answered, "the window never answered the ping");
    QVERIFY2(answeredDuringRun, "the window answered the ping only after the join");
    QCOMPARE(join.window.desktop.messageBoxes, QStringList {kDone});
    QVERIFY(join.joinedWhole());
}

// Holds promise 10.
void LongRunTest::uncoveredWindowRepaintedDuringTheRun()
{
    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showExposed());
    const QRect area(join.form().mapToGlobal(QPoint(0, 0)), join.form().size());

    std::atomic<bool> covered = false;
    std::atomic<bool> repaintedDuringRun = false;
    std::atomic<double> leftCovered = 1.0;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        XClient x;
        if (waitUntil([&] { return join.started.load(); })) {
            x.cover(area, kCoverColor);
            covered = waitUntil([&] { return coverShare(x.grab(area)) > 0.99; }) && !join.ended;
            x.uncover();
            // The window's own picture comes back while the join goes on, or
            // the other window's stays.
            for (;;) {
                const bool endedBefore = join.ended;
                const double share = coverShare(x.grab(area));
                if (endedBefore)
                    break;
                leftCovered = share;
                if (share < 0.01) {
                    repaintedDuringRun = true;
                    break;
                }
                QThread::msleep(5);
            }
        }
        join.resume();
        done = true;
    });
    join.run();
    QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kPatienceMs);

    QVERIFY2(covered, "the cover did not come up while the join ran");
    QVERIFY2(repaintedDuringRun,
             qPrintable(QStringLiteral("%1 % of the window still showed the other window when the join ended")
                            .arg(100 * leftCovered, 0, 'f', 1)));
    QVERIFY(join.joinedWhole());
}

// Holds promise 10.
void LongRunTest::inputDuringTheRunIsDropped()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to type and click on the X display");
    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showActive());
    auto *eliminaTutto = join.window.child<QPushButton>(QStringLiteral("EliminaTutto"));
    QVERIFY(eliminaTutto && eliminaTutto->isEnabled());
    const QPoint button = eliminaTutto->mapToGlobal(eliminaTutto->rect().center());

    std::atomic<bool> inputDuringRun = false;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        if (waitUntil([&] { return join.started.load(); })) {
            // Vai again, Elimina tutto, Aggiungi, Enter for the box to come,
            // and a click on Elimina tutto.
            const int typed
                = QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("shift+Delete"),
                                     QStringLiteral("F1"), QStringLiteral("Return")});
            const int clicked
                = QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(button.x()),
                                     QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")});
            inputDuringRun = typed == 0 && clicked == 0 && !join.ended;
        }
        join.resume();
        done = true;
    });
    join.run();
    QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kPatienceMs);
    QVERIFY2(inputDuringRun, "the keys and the click did not happen while the join ran");

    // Input held for later would be handled by now.
    QTest::qWait(500);
    QCOMPARE(join.window.desktop.messageBoxes, QStringList {kDone});
    QCOMPARE(join.window.desktop.errorBoxes, QStringList());
    QCOMPARE(join.form().entryCount(), kSources);
    // Only the open dialog that filled the list.
    QCOMPARE(join.window.desktop.openSettings.size(), qsizetype {1});
    QVERIFY(join.joinedWhole());
    QVERIFY(join.form().isVisible());
}

// Holds promise 10.
void LongRunTest::noCommandStartsDuringTheRun()
{
    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showExposed());
    // Every way into a command meets the same guard: here the menu items and
    // a button, reached from the message loop while the join runs, as a drop
    // of files would be.
    bool triggered = false;
    join.onStarted = [&] {
        const auto letGo = qScopeGuard([&] { join.resume(); });
        for (const QString &name : {QStringLiteral("Vai1"), QStringLiteral("Eliminatutto1"),
                                    QStringLiteral("Aggiungi1"), QStringLiteral("Chiudi1")}) {
            auto *item = join.window.child<QAction>(name);
            QVERIFY(item);
            item->trigger();
        }
        auto *eliminaTutto = join.window.child<QPushButton>(QStringLiteral("EliminaTutto"));
        QVERIFY(eliminaTutto);
        eliminaTutto->click();
        triggered = !join.ended;
    };
    join.run();
    QCoreApplication::processEvents();

    QVERIFY2(triggered, "the commands were not tried while the join ran");
    QCOMPARE(join.window.desktop.messageBoxes, QStringList {kDone});
    QCOMPARE(join.window.desktop.errorBoxes, QStringList());
    QCOMPARE(join.form().entryCount(), kSources);
    QCOMPARE(join.window.desktop.openSettings.size(), qsizetype {1});
    QVERIFY(join.form().isVisible());
    QVERIFY(join.joinedWhole());
}

void LongRunTest::closeRequestKeptUntilTheRunEnds_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("box");

    QTest::newRow("completion box") << false << kDone;
    QTest::newRow("error box, the disk full halfway") << true << kWriteError;
}

// Holds promise 10.
void LongRunTest::closeRequestKeptUntilTheRunEnds()
{
    QFETCH(bool, fails);
    QFETCH(QString, box);

    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showExposed());
    const std::uint32_t window = join.windowId();
    // The real boxes, modal as a person meets them.
    join.form().setDesktop(nullptr);
    QString boxText;
    bool openWithTheBox = false;
    ModalAnswer<QMessageBox> answer([&](QMessageBox *shown) {
        join.ended = true;
        boxText = shown->text();
        // A person takes a moment to read it; the window manager's request
        // has long reached the program.
        QTest::qWait(200);
        openWithTheBox = join.form().isVisible();
        shown->accept();
    });
    std::optional<FileSizeLimit> limit;
    if (fails) {
        limit.emplace(join.total() / 2);
        if (!limit->lowered())
            QSKIP("the file size limit cannot be lowered here");
    }

    std::atomic<bool> requestedDuringRun = false;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        XClient x;
        if (waitUntil([&] { return join.started.load(); })) {
            x.requestClose(window);
            requestedDuringRun = !join.ended;
        }
        join.resume();
        done = true;
    });
    join.run();
    limit.reset();
    QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kPatienceMs);

    QVERIFY2(requestedDuringRun, "the close request did not come while the join ran");
    QVERIFY(answer.shown());
    QCOMPARE(boxText, box);
    QVERIFY2(openWithTheBox, "the window closed before its box was dismissed");
    QTRY_VERIFY2(!join.form().isVisible(), "the close request was lost");
    if (!fails)
        QVERIFY(join.joinedWhole());
}

void LongRunTest::asksForAttentionWhenItEndsBehindAnotherWindow()
{
    SlowJoin join;
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showActive());
    const std::uint32_t window = join.windowId();
    // Beside the window, not over it.
    const QRect elsewhere(join.form().mapToGlobal(QPoint(join.form().width() + 20, 0)), QSize(100, 100));

    std::atomic<bool> focusTakenDuringRun = false;
    std::atomic<bool> askedForAttention = false;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        XClient x;
        if (waitUntil([&] { return join.started.load(); })) {
            x.cover(elsewhere, kCoverColor);
            x.takeFocus();
            focusTakenDuringRun = !join.ended;
            waitUntil([&] { return join.ended.load(); });
            askedForAttention = x.waitForAttentionRequest(window, 2000);
        }
        done = true;
    });
    // The stick answers again once the window knows it is no longer the
    // active one.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &join.form(), [&] {
        if (focusTakenDuringRun && !join.form().isActiveWindow()) {
            watch.stop();
            join.resume();
        }
    });
    join.onStarted = [&] { watch.start(1); };
    join.run();
    watch.stop();
    QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kPatienceMs);

    QVERIFY2(focusTakenDuringRun, "the other window did not take the focus while the join ran");
    QVERIFY2(askedForAttention, "the window did not ask for attention when the join ended");
    QCOMPARE(join.window.desktop.messageBoxes, QStringList {kDone});
}

void LongRunTest::dockShowsTheRun_data()
{
    QTest::addColumn<bool>("fails");

    QTest::newRow("completed") << false;
    QTest::newRow("failed halfway, the disk full") << true;
}

void LongRunTest::dockShowsTheRun()
{
    QFETCH(bool, fails);

    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus here; LongRunOnSessionBus runs this on a bus of its own");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
        QSKIP("dbus-monitor is needed to watch the session bus");

    QProcess monitor;
    monitor.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"), QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")});
    QVERIFY(monitor.waitForStarted());
    QString heard;
    const auto hear = [&] {
        heard += QString::fromUtf8(monitor.readAllStandardOutput());
        return heard;
    };
    // The monitor listens once it hears a signal sent for it.
    const auto probeHeard = [&] {
        QDBusMessage probe = QDBusMessage::createSignal(
            QStringLiteral("/probe"), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
        probe << kProbe << QVariantMap();
        QDBusConnection::sessionBus().send(probe);
        return hear().contains(kProbe);
    };
    QTRY_VERIFY_WITH_TIMEOUT(probeHeard(), kPatienceMs);
    monitor.waitForReadyRead(200);
    heard.clear();

    // Large sources, each many of the stick's reads: the window sees the
    // join under way well before its end, and holds the stick still then,
    // until the dock has shown the progress made.
    SlowJoin join(kLargeSources, kLargeSourceSize);
    if (!join.refused().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick to hold still here: ") + join.refused()));
    QVERIFY(join.window.showExposed());
    std::optional<FileSizeLimit> limit;
    if (fails) {
        limit.emplace(join.total() / 2);
        if (!limit->lowered())
            QSKIP("the file size limit cannot be lowered here");
    }
    auto *total = join.window.child<TGauge>(QStringLiteral("ProgressioneTotale"));
    QVERIFY(total);
    bool heldMidway = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &join.form(), [&] {
        if (!heldMidway) {
            if (total->percentDone() > 0 && total->percentDone() < 100)
                heldMidway = join.pause();
            return;
        }
        hear();
        const QList<DockUpdate> shown = dockUpdates(heard);
        if (std::any_of(shown.cbegin(), shown.cend(), [](const DockUpdate &update) { return update.progress > 0; })) {
            watch.stop();
            join.resume();
        }
    });
    join.onStarted = [&] {
        join.resume();
        watch.start(1);
    };
    join.run();
    watch.stop();
    limit.reset();
    QVERIFY2(heldMidway, "the join ended before the window saw it under way");
    QCOMPARE(join.window.desktop.errorBoxes, fails ? QStringList {kWriteError} : QStringList());

    // Up to the withdrawal.
    QTRY_VERIFY_WITH_TIMEOUT(hear().contains(QStringLiteral("boolean false")), kPatienceMs);
    monitor.terminate();
    monitor.waitForFinished();
    const QList<DockUpdate> updates = dockUpdates(hear());
    qInfo("%lld updates", static_cast<long long>(updates.size()));

    // Each names the desktop entry; the progress goes up, each update a new
    // whole percentage, then goes away: no more than 101 and the withdrawal.
    QVERIFY(updates.size() >= 2);
    double last = -1;
    for (qsizetype i = 0; i < updates.size(); ++i) {
        const DockUpdate &update = updates.at(i);
        QCOMPARE(update.uri, QStringLiteral("application://it.grelisto.Grelisto.desktop"));
        const bool final = i == updates.size() - 1;
        QCOMPARE(update.visible, !final);
        if (!final) {
            QVERIFY2(update.progress > last && update.progress <= 1.0,
                     qPrintable(QStringLiteral("%1 after %2").arg(update.progress).arg(last)));
            last = update.progress;
        }
    }
    QVERIFY(last > 0);
    if (fails)
        QVERIFY(last <= 0.5);
}

int main(int argc, char *argv[])
{
    // Before any thread starts: the sticks are mounted here, seen by no one else.
    g_noNamespace = enterOwnMountNamespace();
    QApplication app(argc, argv);
    // The dock finds the program by the desktop entry it names.
    QGuiApplication::setDesktopFileName(QStringLiteral("it.grelisto.Grelisto"));
    LongRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LongRunTest.moc"
