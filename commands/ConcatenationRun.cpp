#include "ConcatenationRun.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "Exception.h"
#include "SourceList.h"
#include "StatusDisplay.h"
#include "TFileStream.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include <sys/resource.h>

namespace {

const QString kWorking = QStringLiteral("Stò elaborando il file: ");
const QString kDone = QStringLiteral("Operazione completata");

constexpr qint64 kMiB = qint64 {1} << 20;

// Blocks are sized by time: about a frame's worth of copying, as the copy
// has gone so far in this run, so that the gauges can move at the frame rate
// without a system call more than that needs. The first block of a run is
// one MiB; only whole blocks of at least that teach the rate (a small file's
// copy says more about the call than about the disk). Blocks end on MiB
// boundaries of the source, where the kernel copies markedly faster than
// across them, and stay below a cap so a misjudged rate costs little.
class BlockSizer
{
public:
    // Up to the next boundary at least one block away.
    qint64 next(qint64 copied) const { return m_block - copied % kMiB; }

    void learn(qint64 asked, qint64 copied, std::chrono::steady_clock::duration took)
    {
        if (copied != asked || copied < kMiB)
            return;
        const auto nanoseconds
            = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        const double perFrame = static_cast<double>(copied) * kFrameNanoseconds / static_cast<double>(nanoseconds);
        const double capped = std::min(perFrame, static_cast<double>(kMaxBlock));
        m_block = std::max(kMiB, static_cast<qint64>(capped) / kMiB * kMiB);
    }

private:
    static constexpr double kFrameNanoseconds = 16e6;
    static constexpr qint64 kMaxBlock = 256 * kMiB;
    qint64 m_block = kMiB;
};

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
// byte-by-byte copy would leave them, on success and on failure alike. The
// source's size is measured as its copy starts: that many bytes are copied,
// and more if it grows while the copy runs, since a block may go past it.
void copySource(StatusDisplay &display, TFileStream &destination, TFileStream &source, BlockSizer &sizer)
{
    const qint64 size = source.measure();
    display.setProgress(Gauge::Progressione, 0);
    display.setMaxValue(Gauge::Progressione, size);

    qint64 copied = 0;
    bool more = size > 0;
    while (more) {
        const qint64 block = sizer.next(copied);
        const qint64 needed = std::min(block, size - copied);
        const auto started = std::chrono::steady_clock::now();
        const TFileStream::CopyOutcome outcome = destination.copyFrom(source, block, needed);
        sizer.learn(block, outcome.copied, std::chrono::steady_clock::now() - started);
        if (outcome.copied > 0) {
            advance(display, Gauge::Progressione, outcome.copied);
            display.setStatusText(kWorking);
            advance(display, Gauge::ProgressioneTotale, outcome.copied);
        }
        if (outcome.fault != TFileStream::CopyOutcome::Fault::None)
            fail(outcome.fault);
        copied += outcome.copied;
        more = copied < size || (outcome.copied == block && copied > size);
    }
    source.release();
}

// The sizing pass keeps its sources open for the copy pass, as many as the
// descriptor limit allows with room to spare; the rest are opened again
// when their turn comes. The soft limit is raised to the hard one for the
// run and put back afterwards.
class DescriptorAllowance
{
public:
    DescriptorAllowance()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        struct rlimit raised = m_saved;
        raised.rlim_cur = raised.rlim_max;
        m_raised = raised.rlim_cur != m_saved.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
        const rlim_t limit = m_raised ? raised.rlim_cur : m_saved.rlim_cur;
        if (limit > kReserve)
            m_kept = static_cast<qsizetype>(std::min<rlim_t>(limit - kReserve, std::numeric_limits<int>::max()));
    }
    ~DescriptorAllowance()
    {
        if (m_raised)
            static_cast<void>(::setrlimit(RLIMIT_NOFILE, &m_saved));
    }
    DescriptorAllowance(const DescriptorAllowance &) = delete;
    DescriptorAllowance &operator=(const DescriptorAllowance &) = delete;

    // How many sources may stay open between the passes.
    qsizetype kept() const { return m_kept; }

private:
    // Left for the rest of the program: the window system, the file dialogs.
    static constexpr rlim_t kReserve = 256;
    struct rlimit m_saved = {};
    bool m_raised = false;
    qsizetype m_kept = 0;
};

} // namespace

namespace Commands {

void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destinationPath)
{
    if (!sources || sources->isEmpty())
        throw Exception(QStringLiteral("Devi inserire dei file da concatenare"));
    if (destinationPath.isEmpty())
        throw Exception(QStringLiteral("Devi indicare il nome del file di destinazione"));

    TFileStream destination = TFileStream::openDestination(destinationPath);
    const DescriptorAllowance allowance;
    std::vector<TFileStream> opened;
    opened.reserve(static_cast<size_t>(sources->size()));

    // Nothing on disk changes until every source is known to be readable:
    // a failure here leaves the destination as it was found.
    qint64 total = 0;
    try {
        for (const QString &path : *sources) {
            opened.push_back(TFileStream::openSource(path, &destination));
            if (std::ssize(opened) > allowance.kept())
                opened.back().release();
            // Saturates rather than wraps, however large the sparse files.
            if (__builtin_add_overflow(total, opened.back().size(), &total))
                total = std::numeric_limits<qint64>::max();
        }
        destination.truncate();
    } catch (...) {
        destination.discard();
        throw;
    }

    display.setProgress(Gauge::ProgressioneTotale, 0);
    display.setMaxValue(Gauge::ProgressioneTotale, total);

    BlockSizer sizer;
    for (TFileStream &source : opened)
        copySource(display, destination, source, sizer);

    destination.close();
}

void VaiClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    const QString destination = list.destinationText();
    const QStringList sources = sourceEntries(list);
    Controlla(display, &sources, destination);
    report(desktop, display, kDone);
    desktop.messageBox(kDone);
}

} // namespace Commands
