#include "Join.h"

#include "BlockCopy.h"
#include "BlockSizer.h"
#include "DescriptorAllowance.h"
#include "DestinationFile.h"
#include "DestinationRoom.h"
#include "Exception.h"
#include "ReadAhead.h"
#include "SizingPass.h"
#include "SourceFile.h"
#include "SourceGather.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

// How many sources the copy's helpers get ready ahead of it, at most.
constexpr qsizetype kReadAhead = 256;

[[noreturn]] void streamError(BlockCopy::Outcome::Fault fault)
{
    throw Exception(fault == BlockCopy::Outcome::Fault::Read ? QStringLiteral("Stream read error")
                                                             : QStringLiteral("Stream write error"));
}

// Copies `size` bytes of a source, block by block, each told once written.
void copySource(SourceFile &source, qint64 size, DestinationFile &destination, BlockCopy &blocks, qint64 blockSize,
                JoinObserver &observer)
{
    observer.sourceStarted(size);
    for (qint64 copied = 0; copied < size;) {
        // Blocks end on their own boundaries in the source.
        const qint64 block = std::min(blockSize - copied % blockSize, size - copied);
        const BlockCopy::Outcome outcome = blocks.copy(source, destination, block);
        // Told as soon as they are written, before any wait for the device,
        // so that the gauges never stand a block behind the file.
        if (outcome.copied > 0)
            observer.bytesCopied(outcome.copied);
        if (outcome.fault != BlockCopy::Outcome::Fault::None)
            streamError(outcome.fault);
        if (!destination.written(outcome.copied))
            streamError(BlockCopy::Outcome::Fault::Write);
        copied += outcome.copied;
    }
}

// Writes out the small sources gathered so far, if any.
void writeOut(SourceGather &gathered, DestinationFile &destination, JoinObserver &observer)
{
    if (gathered.isEmpty())
        return;
    const qint64 bytes = gathered.writeOut(destination, observer);
    if (!destination.written(bytes))
        streamError(BlockCopy::Outcome::Fault::Write);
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
        measured = measureSources(sources, destination, allowance.kept());
        for (const SourceFile &source : measured) {
            // Saturates rather than wraps, however large the sparse files.
            if (__builtin_add_overflow(total, source.measuredSize(), &total))
                total = std::numeric_limits<qint64>::max();
        }
        // A join that can't fit is refused now, rather than part way with
        // the destination emptied.
        if (const std::optional<QString> refused = DestinationRoom::refusal(destination.descriptor(), total))
            throw Exception(*refused);
        destination.truncate();
    } catch (...) {
        destination.discard();
        throw;
    }
    observer.totalMeasured(total);
    destination.reserve(total);

    BlockCopy blocks;
    const qint64 blockSize = blockSizeFor(total);
    SourceGather gathered;
    // Makes room for one more small source and gathers it; one that came
    // short ends the join once what it gave is written out.
    const auto gatherOne = [&](const auto &gather) {
        if (!gathered.hasRoom())
            writeOut(gathered, destination, observer);
        if (!gather()) {
            writeOut(gathered, destination, observer);
            streamError(BlockCopy::Outcome::Fault::Read);
        }
    };
    ReadAhead ahead(measured, std::min(kReadAhead, allowance.kept()));
    for (size_t i = 0; i < measured.size(); ++i) {
        ReadAhead::Ready ready;
        qint64 size = 0;
        try {
            ready = ahead.take(i);
            if (!ready.read) {
                // A large source is measured once the sources before it are in.
                if (!SourceGather::takes(ready.source->measuredSize()))
                    writeOut(gathered, destination, observer);
                size = ready.source->sizeForCopy();
                if (!SourceGather::takes(size) && !gathered.isEmpty()) {
                    writeOut(gathered, destination, observer);
                    size = ready.source->sizeForCopy();
                }
            }
        } catch (const Exception &) {
            // The sources before it reach the destination first.
            writeOut(gathered, destination, observer);
            throw;
        }
        if (ready.read) {
            // Read by a helper: its bytes join the others gathered.
            gatherOne([&] { return gathered.add(ready.bytes, ready.size, ready.got); });
            continue;
        }
        SourceFile &source = *ready.source;
        if (SourceGather::takes(size)) {
            gatherOne([&] { return gathered.gather(source, size); });
        } else {
            copySource(source, size, destination, blocks, blockSize, observer);
        }
        source.letGo();
    }
    writeOut(gathered, destination, observer);

    if (destination.waitsForDevice())
        observer.waitingForDevice();
    destination.close();
}
