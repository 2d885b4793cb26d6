#include "SourceGather.h"

#include "DestinationFile.h"
#include "Exception.h"
#include "JoinObserver.h"
#include "SourceFile.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

bool SourceGather::gather(SourceFile &source, qint64 size)
{
    Q_ASSERT(takes(size) && hasRoom());
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kCapacity);
    // Noted first: should anything below throw, what was read is still told.
    m_sources.push_back({size, 0});
    const qint64 got = readInto(source, m_buffer.get() + m_filled, size);
    source.letGo();
    m_filled += got;
    m_sources.back().bytes = got;
    return got == size;
}

bool SourceGather::add(const char *bytes, qint64 size, qint64 got)
{
    Q_ASSERT(takes(size) && hasRoom() && got <= size);
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kCapacity);
    std::copy_n(bytes, got, m_buffer.get() + m_filled);
    m_sources.push_back({size, got});
    m_filled += got;
    return got == size;
}

qint64 SourceGather::readInto(SourceFile &source, char *into, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t read = ::read(source.descriptor(), into + got, static_cast<size_t>(size - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            // A source that ends early sets no errno of its own.
            if (read == 0)
                errno = ENODATA;
            SystemCalls::logFailure("read", source.path());
            break;
        }
        got += read;
    }
    return got;
}

qint64 SourceGather::writeOut(DestinationFile &destination, JoinObserver &observer)
{
    const qint64 written = SystemCalls::writeAll(destination.descriptor(), m_buffer.get(), m_filled);
    const bool failed = written < m_filled;
    if (failed)
        SystemCalls::logFailure("write", destination.path());

    // Told as a copy of each source alone would have told them; on a failure,
    // up to the source the write stopped in.
    qint64 left = written;
    for (const Gathered &source : m_sources) {
        observer.sourceStarted(source.size);
        const qint64 told = std::min(left, source.bytes);
        if (told > 0)
            observer.bytesCopied(told);
        left -= told;
        if (failed && told < source.bytes)
            break;
    }
    m_sources.clear();
    m_filled = 0;
    if (failed)
        throw Exception(QStringLiteral("Stream write error"));
    return written;
}
