#pragma once

#include "JoinObserver.h"

#include <QList>
#include <QStringList>

#include <functional>

// One report of the join, as an observer was told it.
struct JoinReport
{
    enum class Kind { TotalMeasured, SourceStarted, BytesCopied, WaitingForDevice, Checked };

    Kind kind = Kind::TotalMeasured;
    // The total, the source's size, the bytes, or the source checked (-1:
    // the whole file); nothing for the wait.
    qint64 value = 0;
    // For a check: whether it matched.
    bool matched = false;

    bool operator==(const JoinReport &) const = default;
};

// For Qt Test's messages: "total 30", "source 10", "bytes 10", "wait",
// "checked 2 matched", "checked -1 differs".
char *toString(const JoinReport &report);

// An observer that keeps every report of a join, in order, for a test to
// read afterwards; onReport, when set, is called after each one is kept, on
// the join's thread, so that a test can look at the destination, or change
// a source, at the very point of any report.
class RecordingObserver final : public JoinObserver
{
public:
    void totalMeasured(qint64 total) override;
    void sourceStarted(qint64 size) override;
    void bytesCopied(qint64 bytes) override;
    void waitingForDevice() override;
    void checked(qsizetype piece, bool matched) override;

    QList<JoinReport> reports;
    std::function<void(const JoinReport &)> onReport;

    // What the reports add up to.
    static bool measured(const QList<JoinReport> &reports);
    static qint64 total(const QList<JoinReport> &reports);
    // The size told at the start of each source, in order.
    static QList<qint64> sourceSizes(const QList<JoinReport> &reports);
    // The bytes told for each source started, in order.
    static QList<qint64> sourceBytes(const QList<JoinReport> &reports);
    static qint64 bytesTold(const QList<JoinReport> &reports);
    static bool waited(const QList<JoinReport> &reports);
    // The checks told, in order.
    static QList<JoinReport> checks(const QList<JoinReport> &reports);
    // Where the reports break the order JoinObserver promises: the total
    // once, before anything else; bytes only within a source started, never
    // more than its size, never none; the wait once, last. Empty when they
    // keep it.
    static QStringList orderFaults(const QList<JoinReport> &reports);

    bool measured() const { return measured(reports); }
    qint64 total() const { return total(reports); }
    QList<qint64> sourceSizes() const { return sourceSizes(reports); }
    QList<qint64> sourceBytes() const { return sourceBytes(reports); }
    qint64 bytesTold() const { return bytesTold(reports); }
    bool waited() const { return waited(reports); }
    QList<JoinReport> checks() const { return checks(reports); }
    QStringList orderFaults() const { return orderFaults(reports); }

private:
    void keep(JoinReport::Kind kind, qint64 value, bool matched = false);
};
