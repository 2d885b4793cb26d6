#include "ConcatenationRun.h"

#include "CommandSupport.h"
#include "Dialogs.h"
#include "Exception.h"
#include "GaugeMath.h"
#include "SourceList.h"
#include "StatusDisplay.h"
#include "TFileStream.h"

#include <algorithm>
#include <limits>

namespace {

const QString kWorking = QStringLiteral("Stò elaborando il file: ");
const QString kDone = QStringLiteral("Operazione completata");

// Blocks end where a gauge is about to show a new percentage, so the gauges
// move as they would byte by byte; steps closer than the minimum are passed
// over, so tiny ranges don't shrink the blocks to nothing.
constexpr qint64 kMaxBlock = qint64 {1} << 20;
constexpr qint64 kMinStep = qint64 {64} << 10;

struct GaugeTrack
{
    Gauge gauge;
    qint64 maxValue;
};

qint64 nextBlockSize(const StatusDisplay &display, qint64 copied, qint64 remaining,
                     std::initializer_list<GaugeTrack> gauges)
{
    // Any other end falls on a whole number of blocks into the source, so a
    // block cut short at a step is followed by a short one that brings the
    // copy back in line: the kernel copies runs on such boundaries markedly
    // faster (a sixth less system time for large files) than runs that
    // straddle them.
    qint64 block = std::min(remaining, kMaxBlock - copied % kMaxBlock);
    for (const GaugeTrack &track : gauges) {
        const qint64 step = GaugeMath::distanceToNextStep(0, track.maxValue, display.progress(track.gauge));
        if (step >= kMinStep)
            block = std::min(block, step);
    }
    return block;
}

void advance(StatusDisplay &display, Gauge gauge, qint64 bytes)
{
    display.setProgress(gauge, display.progress(gauge) + bytes);
}

[[noreturn]] void fail(TFileStream::CopyOutcome::Fault fault)
{
    throw Exception(fault == TFileStream::CopyOutcome::Fault::Read ? QStringLiteral("Stream read error")
                                                                   : QStringLiteral("Stream write error"));
}

// Copies one source whole, leaving the gauges and the status text where a
// byte-by-byte copy would leave them, on success and on failure alike.
void copySource(StatusDisplay &display, TFileStream &destination, const QString &path, qint64 totalMax)
{
    TFileStream source = TFileStream::openSource(path, &destination);
    const qint64 size = source.size();
    display.setProgress(Gauge::Progressione, 0);
    display.setMaxValue(Gauge::Progressione, size);

    // Measured once more as the copy starts: that many bytes are copied.
    qint64 remaining = source.size();
    qint64 copied = 0;
    while (remaining > 0) {
        const qint64 block = nextBlockSize(display, copied, remaining,
                                           {{Gauge::Progressione, size}, {Gauge::ProgressioneTotale, totalMax}});
        const TFileStream::CopyOutcome outcome = destination.copyFrom(source, block);
        if (outcome.copied > 0) {
            advance(display, Gauge::Progressione, outcome.copied);
            display.setStatusText(kWorking);
            advance(display, Gauge::ProgressioneTotale, outcome.copied);
        }
        if (outcome.fault != TFileStream::CopyOutcome::Fault::None)
            fail(outcome.fault);
        copied += outcome.copied;
        remaining -= outcome.copied;
    }
}

} // namespace

namespace Commands {

void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destinationPath)
{
    if (!sources || sources->isEmpty())
        throw Exception(QStringLiteral("Devi inserire dei file da concatenare"));
    if (destinationPath.isEmpty())
        throw Exception(QStringLiteral("Devi indicare il nome del file di destinazione"));

    TFileStream destination = TFileStream::createDestination(destinationPath);

    // Nothing on disk changes until every source is known to be readable:
    // a failure here leaves the destination as it was found.
    qint64 total = 0;
    try {
        for (const QString &path : *sources) {
            // Saturates rather than wraps, however large the sparse files.
            if (__builtin_add_overflow(total, TFileStream::checkSource(path, &destination), &total))
                total = std::numeric_limits<qint64>::max();
        }
        destination.truncate();
    } catch (...) {
        destination.discard();
        throw;
    }

    display.setProgress(Gauge::ProgressioneTotale, 0);
    display.setMaxValue(Gauge::ProgressioneTotale, total);

    for (const QString &path : *sources)
        copySource(display, destination, path, total);

    destination.close();
}

void VaiClick(SourceList &list, StatusDisplay &display, Dialogs &dialogs)
{
    const QString destination = list.destinationText();
    const QStringList sources = sourceEntries(list);
    Controlla(display, &sources, destination);
    report(dialogs, display, kDone);
    dialogs.messageBox(kDone);
}

} // namespace Commands
