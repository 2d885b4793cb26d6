/*
 * Hashes a join's bytes as they are copied and compares the digests with the expected ones. hand()
 * queues ranges for a single hasher thread, or hashes them on the spot when there is none, and
 * returns a ticket that waitFor() can wait on. Large sources come through copy() and end with
 * pieceWritten(); small ones come through gathered() and get their verdicts in gatheredWritten();
 * wholeWritten() comes last. With a hasher, the queue, the counts, the digests found and a failure
 * are shared under m_mutex, while the running digests are the hasher's until wholeWritten() finds
 * it idle.
 */
#include "JoinVerifier.h"

#include "DestinationFile.h"
#include "Digest.h"
#include "Exception.h"
#include "JoinObserver.h"
#include "SourceFile.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Whether copy_file_range may share the source's extents with the
// destination's file system, rather than copy the bytes.
bool mayShareExtents(int destination)
{
    struct statfs info = {};
    // On failure the answer is no, which leads to readAndWrite(), a path that needs nothing of the
    // file system.
    if (::fstatfs(destination, &info) != 0)
        return false;
    return info.f_type == BTRFS_SUPER_MAGIC || info.f_type == XFS_SUPER_MAGIC;
}

bool onOneDevice(int source, int destination)
{
    struct stat from = {};
    struct stat to = {};
    return ::fstat(source, &from) == 0 && ::fstat(destination, &to) == 0 && from.st_dev == to.st_dev;
}

} // namespace

JoinVerifier::JoinVerifier(const JoinChecks &checks, const QStringList &sources, const QString &destination,
                           JoinObserver &observer)
    : m_checks(checks)
    , m_sources(sources)
    , m_destination(destination)
    , m_observer(observer)
    , m_found(static_cast<size_t>(sources.size()))
{
    // CRC32 alone is hashed by the copying thread; a single check of another kind starts the
    // hasher, which then takes the CRC32s as well.
    bool slow = checks.whole && checks.whole->kind != DigestKind::Crc32;
    for (const std::optional<ExpectedDigest> &piece : checks.pieces)
        slow = slow || (piece && piece->kind != DigestKind::Crc32);
    if (checks.whole)
        m_wholeDigest = std::make_unique<Digest>(checks.whole->kind);
    // Without one, the loop hashes what it hands here at once.
    if (slow)
        m_hasher = std::thread([this] { work(); });
}

JoinVerifier::~JoinVerifier()
{
    // m_stop goes before any ranges still queued, so after a failed join only the one being hashed
    // is finished. The hasher must have ended before the buffers it reads are freed.
    if (m_hasher.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_handed.notify_one();
        m_hasher.join();
    }
}

const ExpectedDigest *JoinVerifier::expectedFor(qsizetype piece) const
{
    // The list may be shorter than the sources and have gaps: with 2 entries, piece 2 has no
    // check.
    if (piece < 0 || piece >= m_checks.pieces.size() || !m_checks.pieces.at(piece))
        return nullptr;
    return &*m_checks.pieces.at(piece);
}

quint64 JoinVerifier::hand(const Range &range)
{
    if (!m_hasher.joinable()) {
        keepFound(range.piece, hash(range));
        return ++m_hashedCount;
    }
    quint64 ticket = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(range);
        // The third range handed gets ticket 3, and is hashed once m_hashedCount reaches 3; this
        // holds because one thread takes the ranges in the order they came.
        ticket = ++m_handedCount;
    }
    m_handed.notify_one();
    return ticket;
}

void JoinVerifier::waitFor(quint64 ticket)
{
    if (!m_hasher.joinable())
        return;
    std::unique_lock lock(m_mutex);
    // A failure must end the wait too: the hasher has stopped by then, and the count would never
    // reach the ticket.
    m_hashed.wait(lock, [&] { return m_hashedCount >= ticket || m_failure; });
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void JoinVerifier::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_handed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        const Range range = m_queue.front();
        // Hashing runs unlocked, so the copy can go on handing ranges. The range is a copy, but
        // the bytes it points to must stay unchanged until its ticket is counted.
        lock.unlock();
        std::optional<QByteArray> found;
        std::exception_ptr failure;
        try {
            found = hash(range);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_queue.pop_front();
        if (failure) {
            // Kept for waitFor() to throw on the copying thread; an exception that left the
            // hasher's own function would end the program.
            m_failure = failure;
            m_hashed.notify_one();
            return;
        }
        if (found)
            m_found[static_cast<size_t>(range.piece)] = std::move(found);
        // Counted after the digest is stored and under the same lock, so whoever waited for the
        // ticket finds it in m_found.
        ++m_hashedCount;
        m_hashed.notify_one();
    }
}

void JoinVerifier::keepFound(qsizetype piece, std::optional<QByteArray> found)
{
    if (found)
        m_found[static_cast<size_t>(piece)] = std::move(found);
}

std::optional<QByteArray> JoinVerifier::hash(const Range &range)
{
    // A new piece number starts a new digest, so the ranges of one source must come together and
    // in order. A piece without a check gets none, and its bytes count towards the whole only.
    if (range.piece != m_piece) {
        m_piece = range.piece;
        const ExpectedDigest *expected = expectedFor(range.piece);
        m_pieceDigest = expected ? std::make_unique<Digest>(expected->kind) : nullptr;
    }
    if (m_pieceDigest)
        m_pieceDigest->add(range.bytes, range.size);
    if (m_wholeDigest)
        m_wholeDigest->add(range.bytes, range.size);
    if (!range.ends || !m_pieceDigest)
        return std::nullopt;
    std::optional<QByteArray> found = m_pieceDigest->result();
    m_pieceDigest.reset();
    return found;
}

std::optional<QString> JoinVerifier::verdict(qsizetype piece)
{
    const ExpectedDigest *expected = expectedFor(piece);
    if (!expected)
        return std::nullopt;
    QByteArray found;
    {
        const std::lock_guard lock(m_mutex);
        found = m_found[static_cast<size_t>(piece)].value_or(QByteArray());
    }
    const bool matched = found == expected->digest;
    // Told before the caller throws, so the observer hears of a mismatch as well.
    m_observer.checked(piece, matched);
    if (matched)
        return std::nullopt;
    return mismatchMessage(m_sources.at(piece), *expected, found);
}

BlockCopy::Outcome JoinVerifier::copy(qsizetype piece, SourceFile &source, DestinationFile &destination, qint64 count,
                                      BlockCopy &blocks)
{
    if (!m_mayShareExtents)
        m_mayShareExtents = mayShareExtents(destination.descriptor());
    // Elsewhere the kernel would copy the bytes, and reading them again for
    // the hash would cost a second pass.
    if (*m_mayShareExtents && onOneDevice(source.descriptor(), destination.descriptor()))
        return copyThenRead(piece, source, destination, count, blocks);
    BlockCopy::Outcome outcome = readAndWrite(piece, source.descriptor(), destination.descriptor(), count);
    if (outcome.fault != BlockCopy::Outcome::Fault::None) {
        const bool read = outcome.fault == BlockCopy::Outcome::Fault::Read;
        SystemCalls::logFailure(read ? "read" : "write", read ? source.path() : destination.path());
    }
    return outcome;
}

JoinVerifier::Buffer &JoinVerifier::freeBuffer()
{
    // Made at the first large copy that needs them; a join of gathered sources alone doesn't take
    // the memory.
    if (m_buffers.empty()) {
        m_buffers.resize(kBuffers);
        for (Buffer &buffer : m_buffers)
            buffer.bytes = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
    Buffer &buffer = m_buffers[m_nextBuffer];
    // The buffers are used in turn, and this one may still be in the queue from its last use:
    // filling it now would change bytes the hasher has yet to read.
    waitFor(buffer.ticket);
    return buffer;
}

void JoinVerifier::handBuffer(Buffer &buffer, qint64 size, qsizetype piece)
{
    buffer.ticket = hand({buffer.bytes.get(), size, piece, false});
    m_nextBuffer = (m_nextBuffer + 1) % m_buffers.size();
}

BlockCopy::Outcome JoinVerifier::readAndWrite(qsizetype piece, int from, int to, qint64 count)
{
    BlockCopy::Outcome outcome;
    while (outcome.copied < count) {
        Buffer &buffer = freeBuffer();
        const auto wanted = static_cast<size_t>(std::min(count - outcome.copied, kBufferSize));
        const ssize_t got = ::read(from, buffer.bytes.get(), wanted);
        // The next turn gets the same buffer again, as only handBuffer() moves on to another.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A source that ends early sets no errno of its own.
            if (got == 0)
                errno = ENODATA;
            outcome.fault = BlockCopy::Outcome::Fault::Read;
            return outcome;
        }
        // Handed before the write, so that a hasher works while the device does; both only read
        // the buffer.
        handBuffer(buffer, got, piece);
        const qint64 written = SystemCalls::writeAll(to, buffer.bytes.get(), got);
        // A short write is counted too, so joinFiles() can tell the observer of those bytes before
        // it throws.
        outcome.copied += written;
        if (written < got) {
            outcome.fault = BlockCopy::Outcome::Fault::Write;
            return outcome;
        }
    }
    return outcome;
}

BlockCopy::Outcome JoinVerifier::copyThenRead(qsizetype piece, SourceFile &source, DestinationFile &destination,
                                              qint64 count, BlockCopy &blocks)
{
    // The block's place in the source has to be noted before the copy, as the position may have
    // moved after it.
    const off_t start = ::lseek(source.descriptor(), 0, SEEK_CUR);
    BlockCopy::Outcome outcome = blocks.copy(source, destination, count);
    if (start < 0) {
        outcome.fault = BlockCopy::Outcome::Fault::Read;
        return outcome;
    }
    // What reached the destination is read back from the source, once.
    for (qint64 hashed = 0; hashed < outcome.copied;) {
        Buffer &buffer = freeBuffer();
        const auto wanted = static_cast<size_t>(std::min(outcome.copied - hashed, kBufferSize));
        // pread() leaves the descriptor's position alone, where the next block starts. With start
        // at 1000 and 400 bytes hashed, it reads from 1400.
        const ssize_t got = ::pread(source.descriptor(), buffer.bytes.get(), wanted, start + hashed);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = ENODATA;
            SystemCalls::logFailure("read", source.path());
            outcome.fault = BlockCopy::Outcome::Fault::Read;
            return outcome;
        }
        handBuffer(buffer, got, piece);
        hashed += got;
    }
    return outcome;
}

void JoinVerifier::pieceWritten(qsizetype piece)
{
    // A source without a check of its own doesn't wait for the hasher.
    if (!expectedFor(piece))
        return;
    // This range holds no bytes and only closes the piece's digest; a source of zero bytes gets
    // its digest started here as well.
    waitFor(hand({nullptr, 0, piece, true}));
    if (const std::optional<QString> mismatch = verdict(piece))
        throw Exception(*mismatch);
}

bool JoinVerifier::gathered(qsizetype piece, const char *bytes, qint64 size)
{
    // Waits at once, so that the caller may reuse the bytes when this returns.
    waitFor(hand({bytes, size, piece, true}));
    // Only noted here, since a verdict may be told only once the bytes are in the destination.
    m_gatheredUntold.push_back(piece);
    const ExpectedDigest *expected = expectedFor(piece);
    if (!expected)
        return true;
    const std::lock_guard lock(m_mutex);
    // False makes joinFiles() write out what is gathered straight away, and gatheredWritten() then
    // throws the mismatch.
    return m_found[static_cast<size_t>(piece)] == expected->digest;
}

void JoinVerifier::gatheredWritten()
{
    // Emptied first, so that a throw part way leaves no piece to be told twice.
    const std::vector<qsizetype> untold = std::exchange(m_gatheredUntold, {});
    for (const qsizetype piece : untold) {
        if (const std::optional<QString> mismatch = verdict(piece))
            throw Exception(*mismatch);
    }
}

std::optional<QString> JoinVerifier::wholeWritten()
{
    if (!m_checks.whole)
        return std::nullopt;
    {
        std::unique_lock lock(m_mutex);
        const quint64 all = m_handedCount;
        // Let go here because waitFor() takes the same lock itself.
        lock.unlock();
        waitFor(all);
    }
    // Every range is hashed by now and no more will come, so this thread can finish the digest
    // without the lock.
    const QByteArray found = m_wholeDigest->result();
    const bool matched = found == m_checks.whole->digest;
    m_observer.checked(-1, matched);
    if (matched)
        return std::nullopt;
    return mismatchMessage(m_destination, *m_checks.whole, found);
}
