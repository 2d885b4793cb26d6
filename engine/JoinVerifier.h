#pragma once

#include "BlockCopy.h"
#include "JoinChecks.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DestinationFile;
class Digest;
class JoinObserver;
class SourceFile;

// Verifies a join's checks (JoinChecks) as it copies: every byte a check
// covers is handed here on its way to the destination, in list order, and
// hashed once. A large source is read into buffers of ours, hashed and
// written from them; where the destination's file system may share the
// source's extents instead of copying them (btrfs, xfs, the source on the
// same device), the kernel copies and the source is read once, for the
// hash alone. A small one is hashed
// where it was gathered, before it is written.
//
// The hasher thread. Where a check is of a kind slower than the copy (MD5
// and the SHAs; CRC32 outruns it and is hashed in place), one thread
// hashes the bytes in the order they are handed to it, while the copy loop
// writes them and reads the next. What it shares with the loop, under one
// mutex: the queue of byte ranges handed to it, how many it has hashed, the
// digests it found of the sources that ended, and its failure. The ranges
// lie in buffers this class owns (kBuffers of them, each reused only once
// the hasher is done with it) or in memory the loop keeps until the hasher
// is done with it (a gathered source: the loop waits). Its digests are its
// own while it runs; the loop reads the whole file's once the queue is
// empty. The destructor stops and joins it, on every path: the join's
// failures pass through it.
class JoinVerifier
{
public:
    // `sources` and `destination` name the files in the messages; the
    // verdicts are told to `observer`.
    JoinVerifier(const JoinChecks &checks, const QStringList &sources, const QString &destination,
                 JoinObserver &observer);
    ~JoinVerifier();
    Q_DISABLE_COPY_MOVE(JoinVerifier)

    // Copies `count` bytes of source `piece` as `blocks` would, hashing
    // them on the way.
    BlockCopy::Outcome copy(qsizetype piece, SourceFile &source, DestinationFile &destination, qint64 count,
                            BlockCopy &blocks);
    // Once source `piece`, copied by copy(), is in the destination: tells
    // its verdict; throws when it does not match.
    void pieceWritten(qsizetype piece);

    // Hashes the `size` bytes of a gathered source `piece`, which are kept
    // until it is written. Its verdict waits for that (gatheredWritten);
    // false when it does not match, and the join is to stop once it is in.
    bool gathered(qsizetype piece, const char *bytes, qint64 size);
    // Once the sources gathered are in the destination: tells their
    // verdicts; throws the mismatch, if one was gathered.
    void gatheredWritten();

    // Once every byte is in the destination: tells the whole file's verdict;
    // gives the message of a mismatch.
    std::optional<QString> wholeWritten();

    // The size of each of the buffers large sources are read into.
    static constexpr qint64 kBufferSize = qint64 {256} << 10;
    static constexpr size_t kBuffers = 4;

private:
    struct Range
    {
        const char *bytes = nullptr;
        qint64 size = 0;
        qsizetype piece = 0;
        // The source's last bytes: its digest is then complete.
        bool ends = false;
    };
    struct Buffer
    {
        std::unique_ptr<char[]> bytes;
        quint64 ticket = 0;
    };

    const ExpectedDigest *expectedFor(qsizetype piece) const;
    // Hands a range to the hasher, or hashes it now without one; gives the
    // ticket to wait for.
    quint64 hand(const Range &range);
    void waitFor(quint64 ticket);
    // Hashes a range, on whichever thread hashes; gives the digest found of
    // a source that ended with a check.
    std::optional<QByteArray> hash(const Range &range);
    void work();
    void keepFound(qsizetype piece, std::optional<QByteArray> found);
    // Tells the verdict of `piece`, and gives its mismatch message.
    std::optional<QString> verdict(qsizetype piece);
    // The next buffer to read into, once the hasher is done with it; and
    // the same handed to the hasher with `size` bytes of source `piece`.
    Buffer &freeBuffer();
    void handBuffer(Buffer &buffer, qint64 size, qsizetype piece);
    BlockCopy::Outcome readAndWrite(qsizetype piece, int from, int to, qint64 count);
    BlockCopy::Outcome copyThenRead(qsizetype piece, SourceFile &source, DestinationFile &destination, qint64 count,
                                    BlockCopy &blocks);

    const JoinChecks &m_checks;
    const QStringList &m_sources;
    const QString m_destination;
    JoinObserver &m_observer;
    // Whether the destination's file system may share a source's extents.
    std::optional<bool> m_mayShareExtents;

    std::vector<Buffer> m_buffers;
    size_t m_nextBuffer = 0;
    // The gathered sources whose verdicts wait for their bytes to be written.
    std::vector<qsizetype> m_gatheredUntold;

    // The hasher's own while it runs.
    qsizetype m_piece = -1;
    std::unique_ptr<Digest> m_pieceDigest;
    std::unique_ptr<Digest> m_wholeDigest;

    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_hashed;
    std::deque<Range> m_queue;
    quint64 m_handedCount = 0;
    quint64 m_hashedCount = 0;
    std::vector<std::optional<QByteArray>> m_found;
    std::exception_ptr m_failure;
    bool m_stop = false;
    std::thread m_hasher;
};
