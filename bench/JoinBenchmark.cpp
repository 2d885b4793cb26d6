// grelisto_bench: times one join as the user waits for it: the main window
// shown with its list filled, the Vai button pressed, until the completion
// message box comes up (the benchmark answers it in place of a person).
//
//   grelisto_bench DEST SOURCE...
//   grelisto_bench --list FILE DEST     (FILE holds one source path a line)
//
// On success it prints one line to stdout:
//   RESULT seconds=S bytes=B sources=N progressione_paints=P totale_paints=T status_paints=Q platform=NAME
// where S is the wall time from the press of Vai to the completion box (not
// the program's start-up nor the filling of the list), and the paint counts
// are the paint events each widget received in that time.

#include "Desktop.h"
#include "FileNames.h"
#include "TForm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <cstdio>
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

// Answers the run's boxes in place of a person: notes when the completion
// box comes up, and what an error box said.
class BenchDesktop final : public Desktop
{
public:
    BenchDesktop(const QElapsedTimer &clock, QStringList sources)
        : m_clock(clock)
        , m_sources(std::move(sources))
    { }

    std::optional<qint64> finishedAtNs;
    QString error;

    void beep() override { }
    void messageBox(const QString &) override { finishedAtNs = m_clock.nsecsElapsed(); }
    void errorBox(const QString &text) override { error = text; }
    // The open dialog picks every source at once.
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &) override { return m_sources; }
    std::optional<QString> chooseFileToSave(const FileDialogSettings &) override { return std::nullopt; }

private:
    const QElapsedTimer &m_clock;
    QStringList m_sources;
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
    BenchDesktop desktop(clock, sources);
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

    // The button's own path: its signal, the command guard, VaiClick, and
    // the completion box at the end.
    clock.start();
    vai->click();
    if (!desktop.finishedAtNs) {
        complain(desktop.error.isEmpty() ? QStringLiteral("the run ended without its completion box") : desktop.error);
        return 1;
    }
    const qint64 elapsedNs = *desktop.finishedAtNs;

    const int printed = std::printf(
        "RESULT seconds=%.6f bytes=%lld sources=%lld progressione_paints=%d totale_paints=%d status_paints=%d "
        "platform=%s\n",
        static_cast<double>(elapsedNs) / 1e9, fileSize(destination), static_cast<long long>(sources.size()),
        progressionePaints->count, totalePaints->count, statusPaints->count,
        qUtf8Printable(QGuiApplication::platformName()));
    if (printed < 0 || std::fflush(stdout) != 0) {
        complain(QStringLiteral("cannot write the result"));
        return 1;
    }
    return 0;
}
