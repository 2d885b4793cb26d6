/*
 * Turns the join's callbacks into a list of JoinReport entries and answers questions about that
 * list. Each override passes its kind and number to keep, which appends the entry and then calls
 * onReport if one is set. The readers are static functions over a list, so they work on a copy or
 * a hand-written list as well as on the recorder's own. textOf words a single report, both for Qt
 * Test's messages and for the faults that orderFaults collects.
 */
#include "RecordingObserver.h"

#include <QByteArray>
#include <QString>

namespace {

QByteArray textOf(const JoinReport &report)
{
    QByteArray text;
    switch (report.kind) {
    case JoinReport::Kind::TotalMeasured:
        text = "total " + QByteArray::number(report.value);
        break;
    case JoinReport::Kind::SourceStarted:
        text = "source " + QByteArray::number(report.value);
        break;
    case JoinReport::Kind::BytesCopied:
        text = "bytes " + QByteArray::number(report.value);
        break;
    case JoinReport::Kind::WaitingForDevice:
        text = "wait";
        break;
    case JoinReport::Kind::Checked:
        text = "checked " + QByteArray::number(report.value) + (report.matched ? " matched" : " differs");
        break;
    }
    return text;
}

} // namespace

// Qt Test releases this text with delete[], which matches how qstrdup allocates it.
char *toString(const JoinReport &report)
{
    return qstrdup(textOf(report).constData());
}

void RecordingObserver::totalMeasured(qint64 total)
{
    keep(JoinReport::Kind::TotalMeasured, total);
}

void RecordingObserver::sourceStarted(qint64 size)
{
    keep(JoinReport::Kind::SourceStarted, size);
}

void RecordingObserver::bytesCopied(qint64 bytes)
{
    keep(JoinReport::Kind::BytesCopied, bytes);
}

void RecordingObserver::waitingForDevice()
{
    keep(JoinReport::Kind::WaitingForDevice, 0);
}

void RecordingObserver::checked(qsizetype piece, bool matched)
{
    keep(JoinReport::Kind::Checked, piece, matched);
}

void RecordingObserver::keep(JoinReport::Kind kind, qint64 value, bool matched)
{
    reports.append({kind, value, matched});
    // The report is in the list before the callback runs, so the callback finds it there as the
    // last entry. What it gets is a reference into the list: appending to or clearing the list
    // from inside the callback would leave that reference dangling.
    if (onReport)
        onReport(reports.constLast());
}

bool RecordingObserver::measured(const QList<JoinReport> &reports)
{
    // A total told later than first doesn't count, and total() then gives 0.
    return !reports.isEmpty() && reports.first().kind == JoinReport::Kind::TotalMeasured;
}

qint64 RecordingObserver::total(const QList<JoinReport> &reports)
{
    return measured(reports) ? reports.first().value : 0;
}

QList<qint64> RecordingObserver::sourceSizes(const QList<JoinReport> &reports)
{
    QList<qint64> sizes;
    for (const JoinReport &report : reports) {
        if (report.kind == JoinReport::Kind::SourceStarted)
            sizes.append(report.value);
    }
    return sizes;
}

// Every start opens a new sum and bytes go to the latest one: source 10, bytes 4, bytes 6, source
// 5 gives 10 and 0. Bytes told before any source have no sum to join and are left out here, though
// bytesTold counts them.
QList<qint64> RecordingObserver::sourceBytes(const QList<JoinReport> &reports)
{
    QList<qint64> bytes;
    for (const JoinReport &report : reports) {
        if (report.kind == JoinReport::Kind::SourceStarted)
            bytes.append(0);
        else if (report.kind == JoinReport::Kind::BytesCopied && !bytes.isEmpty())
            bytes.last() += report.value;
    }
    return bytes;
}

qint64 RecordingObserver::bytesTold(const QList<JoinReport> &reports)
{
    qint64 bytes = 0;
    for (const JoinReport &report : reports) {
        if (report.kind == JoinReport::Kind::BytesCopied)
            bytes += report.value;
    }
    return bytes;
}

bool RecordingObserver::waited(const QList<JoinReport> &reports)
{
    // A check told after the wait makes this false, as the wait must be the last report.
    return !reports.isEmpty() && reports.last().kind == JoinReport::Kind::WaitingForDevice;
}

QList<JoinReport> RecordingObserver::checks(const QList<JoinReport> &reports)
{
    QList<JoinReport> checks;
    for (const JoinReport &report : reports) {
        if (report.kind == JoinReport::Kind::Checked)
            checks.append(report);
    }
    return checks;
}

QStringList RecordingObserver::orderFaults(const QList<JoinReport> &reports)
{
    QStringList faults;
    // -1 stands for no source yet, which keeps that case apart from a started source of 0 bytes.
    qint64 size = -1;
    qint64 copied = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const JoinReport &report = reports.at(i);
        const QString at = QStringLiteral("report %1 (%2): ").arg(i).arg(QString::fromLatin1(textOf(report)));
        switch (report.kind) {
        case JoinReport::Kind::TotalMeasured:
            // A second total is caught here too, since its index can't be 0.
            if (i != 0)
                faults.append(at + QStringLiteral("the total after other reports"));
            break;
        case JoinReport::Kind::SourceStarted:
            if (i == 0)
                faults.append(at + QStringLiteral("a source before the total"));
            size = report.value;
            copied = 0;
            break;
        case JoinReport::Kind::BytesCopied:
            // Added before the tests below, so a source of 10 with bytes 6 and 6 is reported as 12
            // bytes told of 10. The tests form one chain, so a report adds one fault at most.
            copied += report.value;
            if (size < 0)
                faults.append(at + QStringLiteral("bytes before any source"));
            else if (report.value <= 0)
                faults.append(at + QStringLiteral("no bytes"));
            else if (copied > size)
                faults.append(at + QStringLiteral("%1 bytes told of a source of %2").arg(copied).arg(size));
            break;
        case JoinReport::Kind::WaitingForDevice:
            if (i == 0 || i != reports.size() - 1)
                faults.append(at + QStringLiteral("the wait not last"));
            break;
        case JoinReport::Kind::Checked:
            // The byte count compared is that of the source last started, whatever number the
            // check carries. A check of the whole file, -1, is exempt from it.
            if (i == 0)
                faults.append(at + QStringLiteral("a check before the total"));
            else if (report.value >= 0 && copied < size)
                faults.append(at + QStringLiteral("a source checked before its last byte"));
            break;
        }
    }
    return faults;
}
