/*
 * Copies a block in two stages that share one running count: the kernel moves what it can, then a
 * read and write loop takes over from that count. Both advance the descriptors' own positions, so
 * the second stage resumes exactly where the first stopped. Once the kernel stage gives up, later
 * blocks go straight to the loop.
 */
#include "BlockCopy.h"

#include "DestinationFile.h"
#include "SourceFile.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

constexpr qint64 kBufferSize = qint64 {1} << 20;

} // namespace

BlockCopy::Outcome BlockCopy::copy(SourceFile &source, DestinationFile &destination, qint64 count)
{
    Outcome outcome;
    while (m_kernelCopy && outcome.copied < count) {
        const auto wanted = static_cast<size_t>(count - outcome.copied);
        // Null offsets make the call use and advance each descriptor's own position, which the
        // buffered loop relies on.
        const ssize_t moved
            = ::copy_file_range(source.descriptor(), nullptr, destination.descriptor(), nullptr, wanted, 0);
        if (moved > 0) {
            outcome.copied += moved;
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else {
            // Not supported here, or an error or end of file whose side only
            // plain reads and writes can tell: let them carry on and judge.
            m_kernelCopy = false;
        }
    }
    // If the kernel moved 4 of 10 MiB, this copies the other 6; if it moved them all, this returns
    // at once without a fault.
    Outcome result = copyWithBuffer(source.descriptor(), destination.descriptor(), count, outcome);
    if (result.fault != Outcome::Fault::None)
        SystemCalls::logFailure(result.fault == Outcome::Fault::Read ? "read" : "write",
                                result.fault == Outcome::Fault::Read ? source.path() : destination.path());
    return result;
}

BlockCopy::Outcome BlockCopy::copyWithBuffer(int from, int to, qint64 count, Outcome outcome)
{
    if (outcome.copied < count && !m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);

    while (outcome.copied < count) {
        const auto wanted = static_cast<size_t>(std::min(count - outcome.copied, kBufferSize));
        const ssize_t got = ::read(from, m_buffer.get(), wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A source that ends early sets no errno of its own.
            if (got == 0)
                errno = ENODATA;
            outcome.fault = Outcome::Fault::Read;
            return outcome;
        }
        const qint64 written = SystemCalls::writeAll(to, m_buffer.get(), got);
        // Counted before the fault test, so a partly written buffer still shows in the outcome.
        // The source's position is then past the bytes counted.
        outcome.copied += written;
        if (written < got) {
            outcome.fault = Outcome::Fault::Write;
            return outcome;
        }
    }
    return outcome;
}
