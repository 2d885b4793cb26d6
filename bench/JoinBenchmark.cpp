// grelisto_bench: times one join as the user waits for it: the main window
// shown with its list filled, the Vai button pressed, until the completion
// message box is on the screen (the benchmark then dismisses it in place of
// a person).
//
//   grelisto_bench DEST SOURCE...
//   grelisto_bench --list FILE DEST     (FILE holds one source path a line)
//
// On success it prints one line to stdout:
//   RESULT seconds=S box_call_seconds=C bytes=B sources=N progressione_paints=P totale_paints=T
//          status_paints=Q paint_gap_max_ms=G paint_gap_median_ms=M lead_max_percent=E lag_max_percent=L
//          platform=NAME
// where S is the wall time from the press of Vai until the window system
// shows the completion box (it is exposed: mapped on the screen), not the
// program's start-up nor the filling of the list; C is the time until the
// program asked for the box. The paint counts are the paint events each
// widget received from the press to the box call; G and M are the longest
// and the median time between two paints of the total gauge in that time
// (from the press to the first paint, between paints, from the last one to
// the box call).
//
// With GRELISTO_BENCH_SAMPLE_LAG=1 in the environment, a thread reads the
// destination's size every millisecond during the join: E is the largest
// lead, in percent of the run, of the bytes written over the percentage the
// total gauge last painted, and L the largest lead of the bytes written
// two frames earlier (what a person can see); otherwise both are n/a.

#include "DescriptorAllowance.h"
#include "Desktop.h"
#include "FileNames.h"
#include "Measures.h"
#include "QtDesktop.h"
#include "TForm1.h"
#include "TGauge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Counts the paint events that reach the widgets it watches.
class PaintCounter final : public QObject
{
public:
    using QObject::QObject;

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Notes when the first window other than the main one is exposed: the
// completion box on the screen. Then dismisses it, as a person would.
class BoxOnScreen final : public QObject
{
public:
    BoxOnScreen(const QElapsedTimer &clock, const QWidget &mainWindow)
        : m_clock(clock)
        , m_mainWindow(mainWindow)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    std::optional<qint64> shownAtNs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || shownAtNs)
            return QObject::eventFilter(watched, event);
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed() && window != m_mainWindow.windowHandle()) {
            shownAtNs = m_clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        box->done(QDialog::Accepted);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
    const QWidget &m_mainWindow;
};

// The run's boxes are the program's own; the open dialog answers with the
// sources. Notes when the completion box was asked for, and what an error
// box said.
class BenchDesktop final : public Desktop
{
public:
    BenchDesktop(QWidget &window, const QElapsedTimer &clock, QStringList sources)
        : m_boxes(&window)
        , m_clock(clock)
        , m_sources(std::move(sources))
    { }

    std::optional<qint64> askedAtNs;
    QString error;
    // Runs as the box is asked for, before it shows.
    std::function<void()> onAsked;

    void beep() override { }
    void messageBox(const QString &text) override
    {
        askedAtNs = m_clock.nsecsElapsed();
        if (onAsked)
            onAsked();
        m_boxes.messageBox(text);
    }
    void errorBox(const QString &text) override { error = text; }
    // The open dialog picks every source at once.
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &) override { return m_sources; }
    std::optional<QString> chooseFileToSave(const FileDialogSettings &) override { return std::nullopt; }

private:
    QtDesktop m_boxes;
    const QElapsedTimer &m_clock;
    QStringList m_sources;
};

// When the total gauge painted, and the percentage it painted last.
class GaugePaints final : public QObject
{
public:
    GaugePaints(TGauge &gauge, const QElapsedTimer &clock)
        : m_gauge(gauge)
        , m_clock(clock)
    {
        gauge.installEventFilter(this);
    }

    std::vector<qint64> atNs;
    std::atomic<int> paintedPercent = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (m_clock.isValid())
                atNs.push_back(m_clock.nsecsElapsed());
            paintedPercent = m_gauge.percentDone();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TGauge &m_gauge;
    const QElapsedTimer &m_clock;
};

// The longest and the median gap, in milliseconds, between the moments in
// `atNs`, counted from 0 to `endNs`.
std::pair<double, double> gaps(std::vector<qint64> atNs, qint64 endNs)
{
    atNs.push_back(endNs);
    std::vector<double> gapsMs;
    qint64 previous = 0;
    for (const qint64 at : atNs) {
        gapsMs.push_back(static_cast<double>(std::max<qint64>(0, at - previous)) / 1e6);
        previous = at;
    }
    std::sort(gapsMs.begin(), gapsMs.end());
    const size_t n = gapsMs.size();
    const double median = n % 2 ? gapsMs[n / 2] : (gapsMs[n / 2 - 1] + gapsMs[n / 2]) / 2;
    return {gapsMs.back(), median};
}

// Reads the destination's size every millisecond while the join runs, and
// keeps two figures against the percentage the total gauge last painted:
// the largest lead of the bytes written at that moment, and the largest lag,
// the lead of the bytes written two frames before. The gauges paint at most
// once a frame, so a paint comes up to a frame after the write it shows, and
// the screen takes up to another frame to show it: the lag is what a person
// can see, the lead also counts what is written between two paints.
class LagSampler final
{
public:
    static constexpr std::chrono::milliseconds kSeen = 2 * kFrame;

    LagSampler(QByteArray destination, qint64 total, const std::atomic<int> &paintedPercent)
        : m_destination(std::move(destination))
        , m_total(total)
        , m_paintedPercent(paintedPercent)
    { }
    ~LagSampler() { stop(); }
    LagSampler(const LagSampler &) = delete;
    LagSampler &operator=(const LagSampler &) = delete;

    void start()
    {
        m_thread = std::thread([this] {
            // The samples of the last two frames, oldest first, and the
            // newest one at least that old before them.
            std::deque<std::pair<std::chrono::steady_clock::time_point, double>> recent;
            while (!m_stop) {
                struct stat info = {};
                if (m_total > 0 && ::stat(m_destination.constData(), &info) == 0) {
                    const auto now = std::chrono::steady_clock::now();
                    const double written = 100.0 * static_cast<double>(info.st_size) / static_cast<double>(m_total);
                    const int painted = m_paintedPercent.load();
                    recent.emplace_back(now, written);
                    while (recent.size() > 1 && recent[1].first <= now - kSeen)
                        recent.pop_front();
                    keepLargest(m_maxLead, written - painted);
                    if (recent.front().first <= now - kSeen)
                        keepLargest(m_maxLag, recent.front().second - painted);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double maxLead() const { return m_maxLead; }
    double maxLag() const { return m_maxLag; }

private:
    static void keepLargest(std::atomic<double> &largest, double value)
    {
        double seen = largest.load();
        while (value > seen && !largest.compare_exchange_weak(seen, value)) { }
    }

    QByteArray m_destination;
    qint64 m_total;
    const std::atomic<int> &m_paintedPercent;
    std::atomic<bool> m_stop = false;
    std::atomic<double> m_maxLead = 0;
    std::atomic<double> m_maxLag = 0;
    std::thread m_thread;
};

// Counts the paints of one widget of the window found by its name.
PaintCounter *watchPaints(QWidget &window, const QString &name)
{
    auto *counter = new PaintCounter(&window);
    if (auto *widget = window.findChild<QWidget *>(name))
        widget->installEventFilter(counter);
    return counter;
}

// Messages for the person running the benchmark; nothing to do if stderr fails.
void complain(const QString &message)
{
    static_cast<void>(std::fprintf(stderr, "grelisto_bench: %s\n", qUtf8Printable(message)));
}

void usage()
{
    static_cast<void>(std::fputs("usage: grelisto_bench DEST SOURCE...\n"
                                 "       grelisto_bench --list FILE DEST   (FILE: one source path a line)\n",
                                 stderr));
}

// One path a line; empty lines are skipped. Names are decoded as the program
// decodes the names it lists, so that the run opens exactly these files.
std::optional<QStringList> readList(const QString &listPath)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList paths;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (!line.isEmpty())
            paths.append(FileNames::decode(line));
    }
    return paths;
}

// The size of the file on disk, -1 if it cannot be seen.
long long fileSize(const QString &path)
{
    struct stat info = {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Waits until the window system shows the window, so the gauges really paint.
bool waitUntilExposed(QWidget &widget, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QWindow *window = widget.windowHandle();
        if (window && window->isExposed())
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program starts.
    DescriptorAllowance::makeRoomAhead();
    QApplication app(argc, argv);
    // QApplication has taken out the arguments that were its own.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(FileNames::decode(QByteArray(argv[i])));

    QString destination;
    QStringList sources;
    if (!args.isEmpty() && args.first() == QStringLiteral("--list")) {
        if (args.size() != 3) {
            usage();
            return 2;
        }
        const std::optional<QStringList> listed = readList(args.at(1));
        if (!listed) {
            complain(QStringLiteral("cannot read the list %1").arg(args.at(1)));
            return 2;
        }
        sources = *listed;
        destination = args.at(2);
    } else {
        if (args.size() < 2) {
            usage();
            return 2;
        }
        destination = args.first();
        sources = args.mid(1);
    }

    TForm1 window;
    QElapsedTimer clock;
    BenchDesktop desktop(window, clock, sources);
    window.setDesktop(&desktop);
    // The list is filled as a person fills it, through the open dialog
    // (which also makes Vai available), before the clock starts.
    auto *aggiungi = window.findChild<QAbstractButton *>(QStringLiteral("Aggiungi"));
    auto *vai = window.findChild<QAbstractButton *>(QStringLiteral("Vai"));
    if (!aggiungi || !vai) {
        complain(QStringLiteral("the window has no Aggiungi or Vai button"));
        return 2;
    }
    aggiungi->click();
    window.setDestinationText(destination);
    if (window.entryCount() != sources.size() || !vai->isEnabled()) {
        complain(QStringLiteral("the list could not be filled"));
        return 2;
    }
    PaintCounter *progressionePaints = watchPaints(window, QStringLiteral("Progressione"));
    PaintCounter *totalePaints = watchPaints(window, QStringLiteral("ProgressioneTotale"));
    PaintCounter *statusPaints = watchPaints(window, QStringLiteral("simplePanel"));
    auto *totalGauge = window.findChild<TGauge *>(QStringLiteral("ProgressioneTotale"));
    if (!totalGauge) {
        complain(QStringLiteral("the window has no total gauge"));
        return 2;
    }
    GaugePaints gaugePaints(*totalGauge, clock);

    window.show();
    if (!waitUntilExposed(window, 10000)) {
        complain(QStringLiteral("the window was never shown"));
        return 2;
    }
    // Let the first paints of the shown window happen before the clock starts.
    QApplication::processEvents();
    progressionePaints->count = 0;
    totalePaints->count = 0;
    statusPaints->count = 0;
    int progressioneAtBox = 0;
    int totaleAtBox = 0;
    int statusAtBox = 0;
    std::vector<qint64> gaugePaintsAtBox;

    std::optional<LagSampler> lag;
    if (qEnvironmentVariable("GRELISTO_BENCH_SAMPLE_LAG") == QStringLiteral("1")) {
        // Only here: the calls counted for the join are the program's own.
        qint64 total = 0;
        for (const QString &source : std::as_const(sources))
            total += std::max<qint64>(0, fileSize(source));
        lag.emplace(FileNames::encode(destination), total, gaugePaints.paintedPercent);
    }

    // The button's own path: its signal, the command guard, VaiClick, and
    // the completion box at the end, until the window system shows it.
    BoxOnScreen box(clock, window);
    desktop.onAsked = [&] {
        if (lag)
            lag->stop();
        progressioneAtBox = progressionePaints->count;
        totaleAtBox = totalePaints->count;
        statusAtBox = statusPaints->count;
        gaugePaintsAtBox = gaugePaints.atNs;
    };
    clock.start();
    if (lag)
        lag->start();
    vai->click();
    if (!desktop.askedAtNs || !box.shownAtNs) {
        complain(desktop.error.isEmpty() ? QStringLiteral("the run ended without its completion box") : desktop.error);
        return 1;
    }
    const auto [gapMaxMs, gapMedianMs] = gaps(gaugePaintsAtBox, *desktop.askedAtNs);
    const QByteArray leadText = lag ? QByteArray::number(lag->maxLead(), 'f', 2) : QByteArrayLiteral("n/a");
    const QByteArray lagText = lag ? QByteArray::number(lag->maxLag(), 'f', 2) : QByteArrayLiteral("n/a");

    const int printed = std::printf(
        "RESULT seconds=%.6f box_call_seconds=%.6f bytes=%lld sources=%lld progressione_paints=%d totale_paints=%d "
        "status_paints=%d paint_gap_max_ms=%.1f paint_gap_median_ms=%.1f lead_max_percent=%s lag_max_percent=%s "
        "platform=%s\n",
        static_cast<double>(*box.shownAtNs) / 1e9, static_cast<double>(*desktop.askedAtNs) / 1e9, fileSize(destination),
        static_cast<long long>(sources.size()), progressioneAtBox, totaleAtBox, statusAtBox, gapMaxMs, gapMedianMs,
        leadText.constData(), lagText.constData(), qUtf8Printable(QGuiApplication::platformName()));
    if (printed < 0 || std::fflush(stdout) != 0) {
        complain(QStringLiteral("cannot write the result"));
        return 1;
    }
    return 0;
}
