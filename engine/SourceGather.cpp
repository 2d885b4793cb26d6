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
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kCapacity);

    Q_ASSERT(takes(size) && hasRoom());
    // Noted first: should anything below throw, what was read is still told.
    m_sources.push_back({size, 0});
    qint64 bytes = 0;
    bool whole = true;
    while (bytes < size) {
        const ssize_t got
            = ::read(source.descriptor(), m_buffer.get() + m_filled + bytes, static_cast<size_t>(size - bytes));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A source that ends early sets no errno of its own.
            if (got == 0)
                errno = ENODATA;
            SystemCalls::logFailure("read", source.path());
            whole = false;
            break;
        }
        bytes += got;
    }
    source.letGo();
    m_filled += bytes;
    m_sources.back().bytes = bytes;
    return whole;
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
