#pragma once

#include <QtGlobal>

#include <iterator>
#include <memory>
#include <vector>

class DestinationFile;
class JoinObserver;
class SourceFile;

// Small sources, read into one buffer and written to the destination
// together. A file system takes one write of a hundred KiB for far less
// than a hundred writes of one KiB, and on a list of small files the writes
// are most of the join's time.
//
// A gathered source is told to the observer, its start and then its bytes,
// only once the write has put them in the destination: the gauges never
// count a byte the destination doesn't hold, and a failure leaves them, and
// the destination, where copying each source alone would have.
class SourceGather
{
public:
    // Whether a source of `size` bytes, as its copy starts, is
    // gathered rather than copied on its own.
    static bool takes(qint64 size) { return size <= kLargest; }

    // Whether another source may be gathered: room for the largest, and
    // fewer sources than make the gauges wait.
    bool hasRoom() const { return hasRoom(m_filled, std::ssize(m_sources)); }
    // The same for a batch of `count` sources filling `filled` bytes.
    static bool hasRoom(qint64 filled, qsizetype count)
    {
        return kCapacity - filled >= kLargest && count < kMostSources;
    }

    bool isEmpty() const { return m_sources.empty(); }

    // Reads `size` bytes of the source into the buffer, and lets it go: what
    // it may have grown by since is not read, as for any source. False where
    // the source ends short of `size`: the bytes it gave are kept, to be
    // written out and told as a copy would have.
    bool gather(SourceFile &source, qint64 size);
    // The same for a source read elsewhere (ReadAhead): `got` of its `size`
    // bytes, copied into the buffer. False where `got` falls short.
    bool add(const char *bytes, qint64 size, qint64 got);

    // The bytes of the source gathered last, as long as they are gathered.
    const char *lastBytes() const { return m_buffer.get() + m_filled - m_sources.back().bytes; }
    qint64 lastSize() const { return m_sources.back().bytes; }

    // Reads `size` bytes of a held source into `into`; gives how many it
    // gave, fewer where it ends short (noted, as a read failure).
    static qint64 readInto(SourceFile &source, char *into, qint64 size);

    // Writes out what was gathered, tells the observer of each source in it,
    // and empties the buffer; gives the bytes written. Throws "Stream write
    // error" once the observer knows what reached the destination.
    qint64 writeOut(DestinationFile &destination, JoinObserver &observer);

    static constexpr qint64 kLargest = qint64 {64} << 10;
    static constexpr qint64 kCapacity = qint64 {256} << 10;
    // However small the sources, or empty: each costs an open and a look,
    // and the gauges stand still until the batch is written.
    static constexpr qsizetype kMostSources = 256;

private:
    struct Gathered
    {
        qint64 size = 0;
        qint64 bytes = 0;
    };

    std::unique_ptr<char[]> m_buffer;
    qint64 m_filled = 0;
    std::vector<Gathered> m_sources;
};
