#include "Join.h"

#include "BlockCopy.h"
#include "BlockSizer.h"
#include "DescriptorAllowance.h"
#include "DestinationFile.h"
#include "Exception.h"
#include "SightCheck.h"
#include "SourceFile.h"
#include "SourceGather.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Copies one source whole, as it is when its copy starts (`size`): that
// many bytes are copied, and more if it grows while the copy runs, for as
// long as the blocks come back full.
void copySource(SourceFile &source, qint64 size, DestinationFile &destination, BlockCopy &blocks, BlockSizer &sizer,
                JoinObserver &observer)
{
    observer.sourceStarted(size);

    qint64 copied = 0;
    bool more = size > 0;
    while (more) {
        const qint64 block = sizer.next(copied);
        const auto started = std::chrono::steady_clock::now();
        const BlockCopy::Outcome outcome = blocks.copy(source, destination, block, std::min(block, size - copied));
        auto took = std::chrono::steady_clock::now() - started;
        // Told as soon as they are written, before any wait for the device,
        // so that the gauges never stand a block behind the file.
        if (outcome.copied > 0)
            observer.bytesCopied(outcome.copied);
        if (outcome.fault != BlockCopy::Outcome::Fault::None)
            throw Exception(outcome.fault == BlockCopy::Outcome::Fault::Read ? QStringLiteral("Stream read error")
                                                                             : QStringLiteral("Stream write error"));
        // The wait for a detachable device counts in the block's time, so
        // that blocks shrink to what the device takes in a frame.
        bool sent = true;
        if (destination.waitsForDevice()) {
            const auto sending = std::chrono::steady_clock::now();
            sent = destination.sendTowardsDevice(outcome.copied, [&] { observer.stillWorking(); });
            took += std::chrono::steady_clock::now() - sending;
        }
        sizer.learn(block, outcome.copied, took);
        if (!sent)
            throw Exception(QStringLiteral("Stream write error"));
        copied += outcome.copied;
        const bool grownAndFull = copied > size && outcome.copied == block;
        more = copied < size || grownAndFull;
    }
    source.letGo();
}

} // namespace

void joinFiles(const QStringList &sources, const QString &destinationPath, JoinObserver &observer)
{
    DestinationFile destination(destinationPath);
    const DescriptorAllowance allowance;
    allowance.makeRoom(destination.descriptor(), std::min<qsizetype>(sources.size(), allowance.kept()));
    std::vector<SourceFile> measured;
    measured.reserve(static_cast<size_t>(sources.size()));

    // Nothing on disk changes until every source is known to be readable:
    // a failure here leaves the destination as it was found.
    qint64 total = 0;
    try {
        // Read before this run's own locks swell the kernel's list.
        std::optional<SightCheck> sight;
        if (std::ssize(sources) > allowance.kept())
            sight.emplace();
        for (const QString &path : sources) {
            if (std::ssize(measured) < allowance.kept())
                measured.push_back(SourceFile::open(path, destination));
            else
                measured.push_back(SourceFile::lookAhead(path, destination, *sight));
            // Saturates rather than wraps, however large the sparse files.
            if (__builtin_add_overflow(total, measured.back().size(), &total))
                total = std::numeric_limits<qint64>::max();
            observer.stillWorking();
        }
        destination.truncate();
    } catch (...) {
        destination.discard();
        throw;
    }
    observer.totalMeasured(total);

    BlockCopy blocks;
    BlockSizer sizer(total);
    // On a detachable medium every write waits for the device anyway.
    const bool gathering = !destination.waitsForDevice();
    SourceGather gathered(destination, observer);
    for (SourceFile &source : measured) {
        qint64 size = 0;
        try {
            size = source.measureForCopy();
        } catch (...) {
            // The destination holds every source before this one.
            gathered.writeOut();
            throw;
        }
        if (gathering && SourceGather::takes(size)) {
            gathered.gather(source, size);
            continue;
        }
        gathered.writeOut();
        copySource(source, size, destination, blocks, sizer, observer);
    }
    gathered.writeOut();

    if (destination.waitsForDevice())
        observer.waitingForDevice();
    destination.close([&] { observer.stillWorking(); });
}
