#include "Join.h"

#include "BlockCopy.h"
#include "BlockSizer.h"
#include "CopyAhead.h"
#include "DescriptorAllowance.h"
#include "DestinationFile.h"
#include "Exception.h"
#include "FolderLookup.h"
#include "SizingPass.h"
#include "SourceFile.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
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

    // Nothing on disk changes until every source is known to be readable:
    // a failure here leaves the destination as it was found.
    std::vector<SourceFile> measured;
    qint64 total = 0;
    try {
        measured = measureSources(sources, destination, allowance.kept(), observer);
        for (const SourceFile &source : measured) {
            // Saturates rather than wraps, however large the sparse files.
            if (__builtin_add_overflow(total, source.size(), &total))
                total = std::numeric_limits<qint64>::max();
        }
        destination.truncate();
    } catch (...) {
        destination.discard();
        throw;
    }
    observer.totalMeasured(total);
    destination.reserve(total);

    BlockCopy blocks;
    BlockSizer sizer(total);
    // On a detachable medium every write waits for the device anyway.
    CopyAhead ahead(measured, !destination.waitsForDevice());
    for (bool last = false; !last;) {
        CopyAhead::Batch &batch = ahead.next([&] { observer.stillWorking(); });
        batch.gathered.writeOut(destination, observer);
        if (batch.failure)
            std::rethrow_exception(batch.failure);
        // Measured again: the helper measured it before the sources gathered
        // ahead of it were written out.
        if (batch.large) {
            FolderLookup folders;
            copySource(*batch.large, batch.large->measureForCopy(folders), destination, blocks, sizer, observer);
        }
        last = batch.last;
        ahead.done();
    }

    if (destination.waitsForDevice())
        observer.waitingForDevice();
    destination.close([&] { observer.stillWorking(); });
}
