#pragma once

#include <QtGlobal>

// What the join tells as it goes, in this order, on the thread it runs on:
// the total once every source is measured; then for each source, its start
// with the size it is copied at, and the bytes of every block as they reach
// the destination; last, where the destination lies on a detachable medium,
// the start of the wait for the device to hold every byte. A failure throws
// after the bytes it let through have been told. Small sources are written
// out together and told together once written, each as if copied alone.
class JoinObserver
{
public:
    virtual ~JoinObserver() = default;

    virtual void totalMeasured(qint64 total) = 0;
    virtual void sourceStarted(qint64 size) = 0;
    virtual void bytesCopied(qint64 bytes) = 0;
    virtual void waitingForDevice() = 0;
};
