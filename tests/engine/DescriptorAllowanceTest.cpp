// Room in the descriptor table for thousands of sources, made in one growth:
// the table must end up large enough, and making room must neither leave a
// descriptor behind nor close one that was already open where it looked.
// Each case runs in a child, since a process's table never shrinks.

#include "DescriptorAllowance.h"
#include "ChildRun.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The slots the kernel's descriptor table has now (FDSize in /proc).
qint64 tableSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("FDSize:"))
            return line.mid(7).trimmed().toLongLong();
    }
    return -1;
}

qint64 openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Runs `body` in a child, with the join's allowance and a descriptor to make
// room by, when the limit leaves room for `sources` at all.
ChildReport withAllowance(qsizetype sources,
                          const std::function<void(const DescriptorAllowance &, int, ChildReport &)> &body)
{
    return inChild([&] {
        ChildReport result;
        const DescriptorAllowance allowance;
        if (allowance.kept() < sources + 64)
            return skipped(QStringLiteral("the descriptor limit is below the case's sources"));
        body(allowance, ::open("/", O_PATH | O_CLOEXEC), result);
        return result;
    });
}

} // namespace

class DescriptorAllowanceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roomIsMadeAtOnce();
    void whatIsOpenAtTheTopStaysOpen();
};

void DescriptorAllowanceTest::roomIsMadeAtOnce()
{
    constexpr qsizetype kSources = 3000;
    const ChildReport report
        = withAllowance(kSources, [](const DescriptorAllowance &allowance, int root, ChildReport &result) {
              const qint64 before = openDescriptors();
              allowance.makeRoom(root, kSources);
              result.numbers[QStringLiteral("lowest")] = root;
              result.numbers[QStringLiteral("table")] = tableSize();
              result.numbers[QStringLiteral("left open")] = openDescriptors() - before;
          });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(report.skipReason));
    QCOMPARE(report.error, kNoError);
    QVERIFY(report.numbers.value(QStringLiteral("table")) > report.numbers.value(QStringLiteral("lowest")) + kSources);
    QCOMPARE(report.numbers.value(QStringLiteral("left open")), qint64 {0});
}

// A descriptor already open exactly where the room ends: dup2() would close
// it; the room must be made around it.
// Holds promise 8.
void DescriptorAllowanceTest::whatIsOpenAtTheTopStaysOpen()
{
    constexpr qsizetype kSources = 1000;
    const ChildReport report = withAllowance(
        kSources, [](const DescriptorAllowance &allowance, int root, ChildReport &result) {
            const int lowest = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
            ::close(lowest);
            const int top = ::fcntl(root, F_DUPFD_CLOEXEC, lowest + static_cast<int>(kSources));
            allowance.makeRoom(root, kSources);
            struct stat there = {};
            struct stat rootInfo = {};
            result.numbers[QStringLiteral("at top")] = top == lowest + kSources ? 1 : 0;
            result.numbers[QStringLiteral("still open")]
                = ::fstat(top, &there) == 0 && ::fstat(root, &rootInfo) == 0 && there.st_ino == rootInfo.st_ino ? 1 : 0;
        });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(report.skipReason));
    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("at top")), qint64 {1});
    QCOMPARE(report.numbers.value(QStringLiteral("still open")), qint64 {1});
}

QTEST_GUILESS_MAIN(DescriptorAllowanceTest)

#include "DescriptorAllowanceTest.moc"
