#pragma once

#include <QString>
#include <QStringList>

// What the join tells as it goes, in this order: the total once every
// source is measured; then for each source, its start with the size it
// has now, and the bytes of every block copied into the destination; last,
// where the destination lies on a detachable medium, the start of the wait
// for the device to hold every byte. A failure throws after the bytes it
// let through have been told. Small sources are taken as they are when
// read, a few batches at most ahead of their writing but never ahead of a
// large source's copy, and are written out together, and told together
// once written, each as if copied alone.
//
// Between these, stillWorking() says that the join goes on with nothing new
// to tell: as the sources are measured, and every quarter of a frame while
// the join waits for a slow device or for sources being read.
class JoinObserver
{
public:
    virtual ~JoinObserver() = default;

    virtual void totalMeasured(qint64 total) = 0;
    virtual void sourceStarted(qint64 size) = 0;
    virtual void bytesCopied(qint64 bytes) = 0;
    virtual void waitingForDevice() = 0;
    virtual void stillWorking() = 0;
};

// Writes `destination` as the bytes of every source, one after the other in
// list order, with nothing added. Every source is looked at, opened and
// measured before the destination changes: until then, a failure leaves it
// as it was found. Every failure throws Exception with the message the user
// sees.
void joinFiles(const QStringList &sources, const QString &destination, JoinObserver &observer);
