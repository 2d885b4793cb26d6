#include "Join.h"

#include "BlockCopy.h"
#include "BlockSizer.h"
#include "DescriptorAllowance.h"
#include "DestinationFile.h"
#include "DestinationRoom.h"
#include "Exception.h"
#include "JoinVerifier.h"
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

// Copies `size` bytes of a source, block by block, each told once written;
// with a verifier, hashes them on the way and checks the source once it is in.
void copySource(SourceFile &source, qint64 size, DestinationFile &destination, BlockCopy &blocks, qint64 blockSize,
                JoinObserver &observer, JoinVerifier *verifier, qsizetype piece)
{
    observer.sourceStarted(size);
    for (qint64 copied = 0; copied < size;) {
        // Blocks end on their own boundaries in the source.
        const qint64 block = std::min(blockSize - copied % blockSize, size - copied);
        const BlockCopy::Outcome outcome = verifier ? verifier->copy(piece, source, destination, block, blocks)
                                                    : blocks.copy(source, destination, block);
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
    if (verifier)
        verifier->pieceWritten(piece);
}

// Writes out the small sources gathered so far, if any, and tells the
// verifier's verdicts on them.
void writeOut(SourceGather &gathered, DestinationFile &destination, JoinObserver &observer, JoinVerifier *verifier)
{
    if (gathered.isEmpty())
        return;
    const qint64 bytes = gathered.writeOut(destination, observer);
    if (!destination.written(bytes))
        streamError(BlockCopy::Outcome::Fault::Write);
    if (verifier)
        verifier->gatheredWritten();
}

} // namespace

void joinFiles(const QStringList &sources, const QString &destinationPath, JoinObserver &observer,
               const JoinChecks &checks)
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
        if (const std::optional<QString> refused = sizeRefusal(checks, destinationPath, total))
            throw Exception(*refused);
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

    std::optional<JoinVerifier> verifier;
    if (!checks.isEmpty())
        verifier.emplace(checks, sources, destinationPath, observer);
    JoinVerifier *const verifying = verifier ? &*verifier : nullptr;
    BlockCopy blocks;
    const qint64 blockSize = blockSizeFor(total);
    SourceGather gathered;
    // Makes room for one more small source and gathers it; one that came
    // short, or doesn't match, ends the join once what it gave is written out.
    const auto gatherOne = [&](const auto &gather, size_t piece) {
        if (!gathered.hasRoom())
            writeOut(gathered, destination, observer, verifying);
        if (!gather()) {
            writeOut(gathered, destination, observer, verifying);
            streamError(BlockCopy::Outcome::Fault::Read);
        }
        if (verifier && !verifier->gathered(static_cast<qsizetype>(piece), gathered.lastBytes(), gathered.lastSize()))
            writeOut(gathered, destination, observer, verifying);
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
                    writeOut(gathered, destination, observer, verifying);
                size = ready.source->sizeForCopy();
                if (!SourceGather::takes(size) && !gathered.isEmpty()) {
                    writeOut(gathered, destination, observer, verifying);
                    size = ready.source->sizeForCopy();
                }
            }
        } catch (...) {
            // The sources before it reach the destination first, whatever
            // the failure (a buffer refused too).
            writeOut(gathered, destination, observer, verifying);
            throw;
        }
        if (ready.read) {
            // Read by a helper: its bytes join the others gathered.
            gatherOne([&] { return gathered.add(ready.bytes, ready.size, ready.got); }, i);
            continue;
        }
        SourceFile &source = *ready.source;
        if (SourceGather::takes(size)) {
            gatherOne([&] { return gathered.gather(source, size); }, i);
        } else {
            copySource(source, size, destination, blocks, blockSize, observer, verifying, static_cast<qsizetype>(i));
        }
        source.letGo();
    }
    writeOut(gathered, destination, observer, verifying);
    const std::optional<QString> mismatch = verifier ? verifier->wholeWritten() : std::nullopt;

    if (destination.waitsForDevice())
        observer.waitingForDevice();
    destination.close();
    // The whole file, which doesn't match, is in the destination all the same.
    if (mismatch)
        throw Exception(*mismatch);
}
