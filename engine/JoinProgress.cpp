/*
 * Folds the join's reports into one snapshot, each under the mutex that snapshot() holds while it
 * copies the whole out.
 */
#include "JoinProgress.h"

JoinProgress::Snapshot JoinProgress::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return m_now;
}

void JoinProgress::totalMeasured(qint64 total)
{
    const std::lock_guard lock(m_mutex);
    m_now.measured = true;
    m_now.total = total;
}

void JoinProgress::sourceStarted(qint64 size)
{
    const std::lock_guard lock(m_mutex);
    ++m_now.sourcesStarted;
    m_now.sourceSize = size;
    // With sources of 10 and 20 bytes, 5 bytes into the second the source stands at 5 and the
    // total at 15.
    m_now.sourceCopied = 0;
}

void JoinProgress::bytesCopied(qint64 bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_now.sourceCopied += bytes;
        m_now.totalCopied += bytes;
    }
}

void JoinProgress::waitingForDevice()
{
    const std::lock_guard lock(m_mutex);
    m_now.waitingForDevice = true;
}

void JoinProgress::checked(qsizetype piece, bool matched)
{
    const std::lock_guard lock(m_mutex);
    // Tested before the sign of piece, as a mismatch may carry -1 too, for the whole file.
    if (!matched)
        m_now.mismatched = piece;
    else if (piece < 0)
        m_now.wholeMatched = true;
    else
        m_now.piecesMatched.append(piece);
}
