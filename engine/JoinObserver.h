#pragma once

#include <QtGlobal>

// What the join tells as it goes, in this order, on the thread it runs on:
// the total once every source is measured; then for each source, its start
// with the size it is copied at, and the bytes of every block as they reach
// the destination; last, where the destination lies on a detachable medium,
// the start of the wait for the device to hold every byte. Where the join
// verifies (JoinChecks), a checked source's verdict follows its last byte,
// and the whole file's follows the last source's. A failure throws after
// the bytes it let through, and a mismatch's verdict, have been told. Small
// sources are written out together and told together once written, each as
// if copied alone.
class JoinObserver
{
public:
    virtual ~JoinObserver() = default;

    virtual void totalMeasured(qint64 total) = 0;
    virtual void sourceStarted(qint64 size) = 0;
    virtual void bytesCopied(qint64 bytes) = 0;
    virtual void waitingForDevice() = 0;
    // Whether source `piece`, or with -1 the whole destination, matched its
    // checksum, once its last byte is in the destination. Never told of a
    // file with nothing to check it against.
    virtual void checked(qsizetype piece, bool matched)
    {
        Q_UNUSED(piece)
        Q_UNUSED(matched)
    }
};
