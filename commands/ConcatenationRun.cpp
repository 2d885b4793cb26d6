#include "ConcatenationRun.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "Exception.h"
#include "Join.h"
#include "JoinDisplay.h"
#include "JoinProgress.h"
#include "JoinVerification.h"
#include "OwnedThread.h"
#include "SourceList.h"
#include "StatusDisplay.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

const QString kDone = QStringLiteral("Operazione completata");

// Runs the join on a thread of its own and waits for it in a local event
// loop, as a modal dialog waits: the window's thread runs no join code
// meanwhile, only its own events and a look at the join's progress once a
// frame. The join's thread shares the sources, the destination's name and
// `progress` with this one, the first two read only, and is owned here as
// OwnedThread.h says: whatever leaves this scope, an exception from the loop
// included, waits for the join's end, which takes no cancel. Where no thread
// can be had, the join runs here, with the window still until it ends. The
// checksum files beside the sources are read on the join's thread too, and
// what they said is left in `checks`. Gives what the join told last and how
// it failed, if it did.
struct JoinEnd
{
    JoinProgress::Snapshot told;
    std::exception_ptr failure;
};

JoinEnd joinWhileWatching(const QStringList &sources, const QString &destination, StatusDisplay &display,
                          JoinChecks &checks)
{
    JoinProgress progress;
    JoinDisplay shown(display);
    std::exception_ptr failure;
    QEventLoop loop;
    const auto join = [&] {
        try {
            checks = Commands::checksFor(sources, destination);
            joinFiles(sources, destination, progress, checks);
        } catch (...) {
            failure = std::current_exception();
        }
    };

    std::jthread worker = startOwnedThread([&] {
        join();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (worker.joinable()) {
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] { shown.show(progress.snapshot()); });
        look.start(display.refreshInterval());
        loop.exec();
        worker.join();
    } else {
        join();
    }
    // The last word: where the join stopped, on success and failure alike.
    const JoinProgress::Snapshot last = progress.snapshot();
    shown.show(last);
    return {last, failure};
}

} // namespace

namespace Commands {

void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destinationPath,
               QList<EntryVerdict> *verdicts)
{
    if (!sources || sources->isEmpty())
        throw Exception(QStringLiteral("Devi inserire dei file da concatenare"));
    if (destinationPath.isEmpty())
        throw Exception(QStringLiteral("Devi indicare il nome del file di destinazione"));

    JoinChecks checks;
    const JoinEnd end = joinWhileWatching(*sources, destinationPath, display, checks);
    // What was verified stands, however the join ended.
    if (verdicts)
        *verdicts = verdictsOf(checks, end.told, static_cast<int>(sources->size()));
    if (end.failure)
        std::rethrow_exception(end.failure);
}

void VaiClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    const QString destination = list.destinationText();
    const QStringList sources = sourceEntries(list);
    QList<EntryVerdict> verdicts;
    try {
        Controlla(display, &sources, destination, &verdicts);
    } catch (...) {
        // The entries that did not match are marked before the error box.
        list.showVerdicts(verdicts);
        throw;
    }
    list.showVerdicts(verdicts);
    report(desktop, display, kDone);
    desktop.messageBox(kDone);
}

} // namespace Commands
