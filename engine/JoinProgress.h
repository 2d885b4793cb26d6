#pragma once

#include "JoinObserver.h"

#include <QList>

#include <mutex>
#include <optional>

// Where a join running on its own thread leaves what it has told, for
// another thread to read at its own pace. Each report costs the join an
// uncontended lock and a few stores; the reader takes the whole picture at
// once, so that the current source's bytes and the total never disagree.
class JoinProgress final : public JoinObserver
{
public:
    struct Snapshot
    {
        // The total is known: the sizing pass is over, the destination emptied.
        bool measured = false;
        qint64 total = 0;
        // Sources begun so far, and the size and bytes of the last of them.
        qint64 sourcesStarted = 0;
        qint64 sourceSize = 0;
        qint64 sourceCopied = 0;
        qint64 totalCopied = 0;
        bool waitingForDevice = false;
        // The verdicts told so far: the sources that matched their checksums,
        // in list order; whether the whole file did; the source that did
        // not, or -1 for the whole file, if any.
        QList<qsizetype> piecesMatched;
        bool wholeMatched = false;
        std::optional<qsizetype> mismatched;

        bool operator==(const Snapshot &) const = default;
    };

    Snapshot snapshot() const;

    void totalMeasured(qint64 total) override;
    void sourceStarted(qint64 size) override;
    void bytesCopied(qint64 bytes) override;
    void waitingForDevice() override;
    void checked(qsizetype piece, bool matched) override;

private:
    mutable std::mutex m_mutex;
    Snapshot m_now;
};
