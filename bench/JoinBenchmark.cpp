// grelisto_bench: times one join through the real run, with the gauges and
// the status bar on screen so that their painting is part of the cost.
//
//   grelisto_bench DEST SOURCE...
//   grelisto_bench --list FILE DEST     (FILE holds one source path a line)
//
// On success it prints one line to stdout:
//   RESULT seconds=S bytes=B sources=N progressione_paints=P totale_paints=T status_paints=Q platform=NAME
// where S is the wall time of the join alone (not the program's start-up),
// and the paint counts are the paint events each widget received during it.

#include "ConcatenationRun.h"
#include "Exception.h"
#include "FileNames.h"
#include "StatusDisplay.h"
#include "TGauge.h"
#include "TStatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <optional>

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

// A run asks nothing of the user; the benchmark answers nothing.
// What a join touches of the main window: the two gauges, laid out
// as in the window, and the status bar below them.
class JoinWindow final : public QWidget, public StatusDisplay
{
public:
    JoinWindow()
        : m_progressione(new TGauge(this))
        , m_progressioneTotale(new TGauge(this))
        , m_statusBar(new TStatusBar(this))
        , m_progressionePaints(new PaintCounter(this))
        , m_totalePaints(new PaintCounter(this))
        , m_statusPaints(new PaintCounter(this))
    {
        setWindowTitle(QStringLiteral("grelisto_bench"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 0);
        layout->setSpacing(7);
        for (TGauge *gauge : {m_progressione, m_progressioneTotale}) {
            gauge->setFixedSize(420, 17);
            gauge->setForeColor(QColor(0, 0, 128));
            layout->addWidget(gauge);
        }
        m_statusBar->setFixedHeight(19);
        layout->addWidget(m_statusBar);

        m_progressione->installEventFilter(m_progressionePaints);
        m_progressioneTotale->installEventFilter(m_totalePaints);
        if (auto *panel = m_statusBar->findChild<QLabel *>(QStringLiteral("simplePanel")))
            panel->installEventFilter(m_statusPaints);
    }

    void resetPaintCounts()
    {
        m_progressionePaints->count = 0;
        m_totalePaints->count = 0;
        m_statusPaints->count = 0;
    }

    int progressionePaints() const { return m_progressionePaints->count; }
    int totalePaints() const { return m_totalePaints->count; }
    int statusPaints() const { return m_statusPaints->count; }

    qint64 progress(Gauge gauge) const override { return gaugeFor(gauge).progress(); }
    void setProgress(Gauge gauge, qint64 value) override { gaugeFor(gauge).setProgress(value); }
    void setMaxValue(Gauge gauge, qint64 value) override { gaugeFor(gauge).setMaxValue(value); }
    void setStatusText(const QString &text) override { m_statusBar->setSimpleText(text); }

private:
    TGauge &gaugeFor(Gauge gauge) const
    {
        return *(gauge == Gauge::Progressione ? m_progressione : m_progressioneTotale);
    }

    TGauge *m_progressione;
    TGauge *m_progressioneTotale;
    TStatusBar *m_statusBar;
    PaintCounter *m_progressionePaints;
    PaintCounter *m_totalePaints;
    PaintCounter *m_statusPaints;
};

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

    JoinWindow window;
    window.show();
    if (!waitUntilExposed(window, 10000)) {
        complain(QStringLiteral("the window was never shown"));
        return 2;
    }
    // Let the first paints of the shown window happen before the clock starts.
    QApplication::processEvents();
    window.resetPaintCounts();

    QElapsedTimer timer;
    timer.start();
    try {
        Commands::Controlla(window, &sources, destination);
    } catch (const Exception &error) {
        complain(error.message());
        return 1;
    } catch (const std::exception &error) {
        complain(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    const qint64 elapsedNs = timer.nsecsElapsed();

    const int printed = std::printf(
        "RESULT seconds=%.6f bytes=%lld sources=%lld progressione_paints=%d totale_paints=%d status_paints=%d "
        "platform=%s\n",
        static_cast<double>(elapsedNs) / 1e9, fileSize(destination), static_cast<long long>(sources.size()),
        window.progressionePaints(), window.totalePaints(), window.statusPaints(),
        qUtf8Printable(QGuiApplication::platformName()));
    if (printed < 0 || std::fflush(stdout) != 0) {
        complain(QStringLiteral("cannot write the result"));
        return 1;
    }
    return 0;
}
