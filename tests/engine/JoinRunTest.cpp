// The join once its checks pass: the destination's bytes, the reports it
// makes block by block, and sources that change between the sizing pass and
// the copy.

#include "CommandErrors.h"
#include "Join.h"
#include "JoinConstants.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Small sources reach the destination together, in one write of 256 KiB at
// most, and are told once it is written: the most the destination may hold
// past the bytes told. A larger gathering would leave the gauges further
// behind the bytes written.
constexpr qint64 kMostGathered = 256 * kKiB;

// Watches a join report by report: the bytes told so far must all be in the
// destination, and no fewer than it holds but for one gathering of small
// sources, written out before they are told. A test's own hook, when given,
// runs after the watch's look.
class ReportWatch
{
public:
    ReportWatch(RecordingObserver &observer, QString destination, std::function<void(const JoinReport &)> then = {})
        : m_destination(std::move(destination))
        , m_then(std::move(then))
    {
        observer.onReport = [this](const JoinReport &report) { see(report); };
    }

    QStringList faults;

private:
    void see(const JoinReport &report)
    {
        if (report.kind == JoinReport::Kind::BytesCopied) {
            m_told += report.value;
            const qint64 written = QFileInfo(m_destination).size();
            if (m_told > written || written - m_told > kMostGathered)
                faults.append(u"%1 bytes told with %2 bytes written"_s.arg(m_told).arg(written));
        }
        if (m_then)
            m_then(report);
    }

    QString m_destination;
    std::function<void(const JoinReport &)> m_then;
    qint64 m_told = 0;
};

// The sizes of `contents`, as a join that copied each whole would tell them.
QList<qint64> sizesOf(const QList<QByteArray> &contents)
{
    QList<qint64> sizes;
    for (const QByteArray &bytes : contents)
        sizes.append(bytes.size());
    return sizes;
}

// Waits until every other thread of this process sleeps: the join's
// helpers have got ready all they may for now. False when they don't.
bool otherThreadsAsleep()
{
    const QString self = QString::number(::syscall(SYS_gettid));
    for (int i = 0; i < 1000; ++i) {
        bool asleep = true;
        const QStringList tasks = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile stat(u"/proc/self/task/%1/stat"_s.arg(task));
            if (task == self || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype end = line.lastIndexOf(')');
            asleep = asleep && end > 0 && line.mid(end + 2, 1) == "S";
        }
        if (asleep)
            return true;
        QThread::msleep(1);
    }
    return false;
}

// RenameAway: moved aside and another file put at its path, as log rotation
// and `mv a a.bak; cp new a` do.
enum class Change { Grow, Shrink, Remove, RenameAway };

} // namespace

Q_DECLARE_METATYPE(Change)

class JoinRunTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void joinsSourcesInListOrder_data();
    void joinsSourcesInListOrder();
    void sourceChangesBetweenThePasses_data();
    void sourceChangesBetweenThePasses();
    void sourceShrinksDuringItsCopy_data();
    void sourceShrinksDuringItsCopy();
    void sourceGrowingAsItsCopyStartsIsCopiedAtItsSizeThen();
    void smallSourceEndingShortStopsTheJoin();
    void sourceGrownDuringTheCopyBeforeIsMeasuredAtItsStart_data();
    void sourceGrownDuringTheCopyBeforeIsMeasuredAtItsStart();
    void smallSourcesAreToldAFewHundredAtATime();
    void roomSetAsideIsGivenBack_data();
    void roomSetAsideIsGivenBack();
    void killedRunLeavesLittleRoomSetAside();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList makeSources(const QList<qint64> &sizes) { return TestFiles::numberedSources(m_dir->path(), sizes); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void JoinRunTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void JoinRunTest::cleanup()
{
    m_dir.reset();
}

void JoinRunTest::joinsSourcesInListOrder_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<qint64>("existingDestination");

    const qint64 none = -1;
    QTest::newRow("one byte") << QList<qint64> {1} << QList<int> {0} << none;
    QTest::newRow("empty source between two") << QList<qint64> {10, 0, 20} << QList<int> {0, 1, 2} << none;
    QTest::newRow("around 64 KiB") << QList<qint64> {65535, 65536, 65537} << QList<int> {0, 1, 2} << none;
    QTest::newRow("around 1 MiB") << QList<qint64> {kMiB - 1, kMiB, kMiB + 1} << QList<int> {0, 1, 2} << none;
    QTest::newRow("a byte, then 3 MiB and 5") << QList<qint64> {1, 3 * kMiB + 5} << QList<int> {0, 1} << none;
    QTest::newRow("listed in another order") << QList<qint64> {100, 65537, 7} << QList<int> {2, 0, 1} << none;
    QTest::newRow("same path twice") << QList<qint64> {70000} << QList<int> {0, 0} << none;
    QTest::newRow("same path again after another") << QList<qint64> {5, kMiB + 1} << QList<int> {0, 1, 0} << none;
    QTest::newRow("only empty sources") << QList<qint64> {0, 0} << QList<int> {0, 1} << none;
    QTest::newRow("longer destination replaced whole") << QList<qint64> {100, 200} << QList<int> {0, 1} << 2 * kMiB;
    QTest::newRow("destination replaced by nothing") << QList<qint64> {0} << QList<int> {0} << qint64 {1000};
    QTest::newRow("shorter destination replaced") << QList<qint64> {kMiB + 1} << QList<int> {0} << qint64 {10};
    // Enough sources for the sizing pass and the copy to share the work
    // with a helper: small ones gathered between large ones, out of order.
    QList<qint64> many;
    QList<int> shuffled;
    for (int i = 0; i < 300; ++i) {
        many.append(i % 37 == 5 ? 200000 + i : (i * 997) % 9000);
        shuffled.append((i * 7) % 300);
    }
    shuffled.append({299, 0, 5});
    QTest::newRow("three hundred sources, large among small, shuffled") << many << shuffled << none;
}

// Holds promise 1.
void JoinRunTest::joinsSourcesInListOrder()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, listed);
    QFETCH(qint64, existingDestination);

    const QStringList paths = makeSources(sizes);
    QStringList entries;
    QByteArray expected;
    QList<qint64> listedSizes;
    for (const int index : listed) {
        entries.append(paths.at(index));
        expected += TestFiles::read(paths.at(index));
        listedSizes.append(sizes.at(index));
    }
    const qint64 total = expected.size();
    const QString destination = path(u"out.bin"_s);
    if (existingDestination >= 0)
        TestFiles::write(m_dir->path(), u"out.bin"_s, TestFiles::pattern(existingDestination, 99));

    RecordingObserver observer;
    ReportWatch watch(observer, destination);

    QCOMPARE(errorOf([&] { joinFiles(entries, destination, observer); }), kNoError);

    QCOMPARE(QFileInfo(destination).size(), total);
    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));
    QVERIFY2(observer.orderFaults().isEmpty(), qPrintable(observer.orderFaults().join(u'\n')));

    // Every source started at its size and told whole, in list order; the
    // total told first, and every byte of it.
    QVERIFY(observer.measured());
    QCOMPARE(observer.total(), total);
    QCOMPARE(observer.sourceSizes(), listedSizes);
    QCOMPARE(observer.sourceBytes(), listedSizes);
    QCOMPARE(observer.bytesTold(), total);
    QVERIFY(!observer.waited());
}

void JoinRunTest::sourceChangesBetweenThePasses_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("changed");
    QTest::addColumn<Change>("change");
    QTest::addColumn<qint64>("amount");

    const QList<qint64> two = {300000, 200000};
    QTest::newRow("first of two grows") << two << 0 << Change::Grow << qint64 {100001};
    QTest::newRow("last of two grows") << two << 1 << Change::Grow << qint64 {65536};
    QTest::newRow("empty source grows") << QList<qint64> {1000, 0} << 1 << Change::Grow << qint64 {70000};
    QTest::newRow("first of two shrinks") << two << 0 << Change::Shrink << qint64 {123457};
    QTest::newRow("last of two shrinks") << two << 1 << Change::Shrink << qint64 {99999};
    QTest::newRow("last of two shrinks to nothing") << two << 1 << Change::Shrink << qint64 {0};
    QTest::newRow("first of two removed") << two << 0 << Change::Remove << qint64 {0};
    QTest::newRow("middle of three removed")
        << QList<qint64> {300000, 200000, 100000} << 1 << Change::Remove << qint64 {0};
    QTest::newRow("removed after an empty source") << QList<qint64> {0, 200000} << 1 << Change::Remove << qint64 {0};
    QTest::newRow("first of two renamed away, another put at its path") << two << 0 << Change::RenameAway << qint64 {0};
    // Far into a list of small sources, read ahead of their writing.
    const QList<qint64> small(400, 1500);
    QTest::newRow("small source removed far into the list") << small << 300 << Change::Remove << qint64 {0};
    QTest::newRow("small source grown large far into the list") << small << 300 << Change::Grow << qint64 {300000};
    QTest::newRow("small source shrunk far into the list") << small << 300 << Change::Shrink << qint64 {10};
    QTest::newRow("small source renamed away far into the list") << small << 300 << Change::RenameAway << qint64 {0};
}

// Holds promise 7.
void JoinRunTest::sourceChangesBetweenThePasses()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, changed);
    QFETCH(Change, change);
    QFETCH(qint64, amount);

    const QStringList paths = makeSources(sizes);
    const QString &target = paths.at(changed);
    qint64 measured = 0;
    for (const qint64 size : sizes)
        measured += size;

    // What each source holds when the copy reaches it, and what the join
    // should leave behind.
    QList<QByteArray> contents;
    for (const QString &source : paths)
        contents.append(TestFiles::read(source));
    const QByteArray grown = TestFiles::pattern(amount, 77);
    QByteArray expected;
    QList<QByteArray> copied;
    QString expectedError = kNoError;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        if (i == changed && (change == Change::Remove || change == Change::RenameAway)) {
            expectedError = u"Cannot open file "_s + target;
            break;
        }
        if (i == changed)
            contents[i] = change == Change::Grow ? contents.at(i) + grown : contents.at(i).left(amount);
        expected += contents.at(i);
        copied.append(contents.at(i));
    }

    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    bool changedInTime = false;
    // The total is told once every source has been measured.
    ReportWatch watch(observer, destination, [&](const JoinReport &report) {
        if (report.kind != JoinReport::Kind::TotalMeasured)
            return;
        QFile file(target);
        switch (change) {
        case Change::Grow:
            changedInTime = file.open(QIODevice::Append) && file.write(grown) == grown.size();
            break;
        case Change::Shrink:
            changedInTime = file.resize(amount);
            break;
        case Change::Remove:
            changedInTime = file.remove();
            break;
        case Change::RenameAway:
            changedInTime = file.rename(target + u".1"_s)
                && TestFiles::write(m_dir->path(), QFileInfo(target).fileName(), "new") == target;
            break;
        }
    });

    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), expectedError);
    QVERIFY(changedInTime);

    QCOMPARE(QFileInfo(destination).size(), qint64 {expected.size()});
    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));
    QVERIFY2(observer.orderFaults().isEmpty(), qPrintable(observer.orderFaults().join(u'\n')));

    // Each source copied was copied whole, at the size it had by then, and
    // none after one that was removed.
    QCOMPARE(observer.sourceSizes(), sizesOf(copied));
    QCOMPARE(observer.sourceBytes(), sizesOf(copied));
    // The total told stays the measured one: a grown source's bytes go past
    // it, a shrunk or missing one's fall short of it.
    QCOMPARE(observer.total(), measured);
    QCOMPARE(observer.bytesTold(), qint64 {expected.size()});
}

void JoinRunTest::sourceShrinksDuringItsCopy_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("changed");
    QTest::addColumn<qint64>("newSize");

    // Sources over one block long, cut once their first block has landed:
    // the copy reads on to the new end and finds no more.
    QTest::newRow("3 MiB source cut just past its first block") << QList<qint64> {3 * kMiB + 5} << 0 << kMiB + 1;
    QTest::newRow("second of two, cut to its first block") << QList<qint64> {1000, 2 * kMiB + 3} << 1 << kMiB;
    QTest::newRow("first of two, one byte short") << QList<qint64> {2 * kMiB + 1, 1000} << 0 << 2 * kMiB;
}

// Holds promise 7.
void JoinRunTest::sourceShrinksDuringItsCopy()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, changed);
    QFETCH(qint64, newSize);

    const QStringList paths = makeSources(sizes);
    QByteArray expected;
    for (int i = 0; i < changed; ++i)
        expected += TestFiles::read(paths.at(i));
    expected += TestFiles::read(paths.at(changed)).left(newSize);
    qint64 measured = 0;
    for (const qint64 size : sizes)
        measured += size;

    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    // Once the changed source's first block is in, the file is cut under
    // the join's feet.
    int started = -1;
    bool cut = false;
    ReportWatch watch(observer, destination, [&](const JoinReport &report) {
        if (report.kind == JoinReport::Kind::SourceStarted)
            ++started;
        else if (report.kind == JoinReport::Kind::BytesCopied && started == changed && !cut)
            cut = QFile::resize(paths.at(changed), newSize);
    });

    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), u"Stream read error"_s);
    QVERIFY(cut);

    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));
    QVERIFY2(observer.orderFaults().isEmpty(), qPrintable(observer.orderFaults().join(u'\n')));
    // Stopped where a byte-by-byte copy would have found the end: the source
    // started at its measured size, and told up to its new end.
    QCOMPARE(observer.sourceSizes().size(), qsizetype {changed + 1});
    QCOMPARE(observer.sourceSizes().last(), sizes.at(changed));
    QCOMPARE(observer.sourceBytes().last(), newSize);
    QCOMPARE(observer.total(), measured);
    QCOMPARE(observer.bytesTold(), qint64 {expected.size()});
}

// Holds promise 7.
void JoinRunTest::sourceGrowingAsItsCopyStartsIsCopiedAtItsSizeThen()
{
    // A source is copied at the size its copy started with, in whole blocks:
    // what it grows by after that is not copied, and it is told whole at the
    // size it started with.
    const QStringList paths = makeSources({kMiB - 1});
    const QByteArray grown = TestFiles::pattern(256 * kKiB, 99);
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    int blocks = 0;
    observer.onReport = [&](const JoinReport &report) {
        if (report.kind == JoinReport::Kind::SourceStarted) {
            QFile file(paths.first());
            QVERIFY(file.open(QIODevice::Append) && file.write(grown) == grown.size());
        }
        blocks += report.kind == JoinReport::Kind::BytesCopied;
    };

    const QByteArray before = TestFiles::read(paths.first());
    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), kNoError);

    QCOMPARE(TestFiles::read(destination), before);
    QCOMPARE(observer.sourceSizes(), QList<qint64> {kMiB - 1});
    QCOMPARE(observer.sourceBytes(), QList<qint64> {kMiB - 1});
    // Blocks of no less than 128 KiB, where a call's cost is the least of
    // it: eight at most for what the source held as its copy started.
    constexpr qint64 kSmallestBlock = 128 * kKiB;
    const qint64 wholeBlocks = (kMiB - 1) / kSmallestBlock + 1;
    QVERIFY2(blocks <= wholeBlocks, qPrintable(u"%1 blocks for 1 MiB"_s.arg(blocks)));
}

// Holds promise 7.
void JoinRunTest::smallSourceEndingShortStopsTheJoin()
{
    // A kernel file that claims a page and holds a few bytes: read among
    // other small sources, it ends short of its size as a cut file would.
    const QString claiming = u"/sys/devices/system/cpu/online"_s;
    const QByteArray held = TestFiles::read(claiming);
    const qint64 claimed = QFileInfo(claiming).size();
    if (held.isEmpty() || claimed <= held.size())
        QSKIP("No kernel file here claims more than it holds");

    const QStringList paths = makeSources({1000, 2000});
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    ReportWatch watch(observer, destination);

    QCOMPARE(errorOf([&] {
                 joinFiles({paths.at(0), claiming, paths.at(1)}, destination, observer);
             }),
             u"Stream read error"_s);

    QVERIFY(TestFiles::read(destination) == TestFiles::read(paths.at(0)) + held);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));
    QVERIFY2(observer.orderFaults().isEmpty(), qPrintable(observer.orderFaults().join(u'\n')));
    QCOMPARE(observer.sourceSizes(), (QList<qint64> {1000, claimed}));
    QCOMPARE(observer.sourceBytes(), (QList<qint64> {1000, qint64 {held.size()}}));
    QCOMPARE(observer.total(), 3000 + claimed);
    QCOMPARE(observer.bytesTold(), qint64 {1000 + held.size()});
}

void JoinRunTest::sourceGrownDuringTheCopyBeforeIsMeasuredAtItsStart_data()
{
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("growth");
    // What the first source grows by between the passes.
    QTest::addColumn<qint64>("firstGrowth");

    const qint64 none = 0;
    QTest::newRow("after a large source") << QList<qint64> {3 * kMiB} << kMiB << qint64 {100000} << none;
    QTest::newRow("after a small source") << QList<qint64> {1000} << kMiB << qint64 {100000} << none;
    QTest::newRow("after small and empty sources") << QList<qint64> {1000, 0, 30000} << kMiB << qint64 {100000} << none;
    // Small ones are read ahead of their writing, but not across a large
    // source's copy.
    QTest::newRow("small, grown large, after a large source")
        << QList<qint64> {3 * kMiB} << qint64 {1000} << qint64 {100000} << none;
    QTest::newRow("small, grown a little, after a large source")
        << QList<qint64> {3 * kMiB} << qint64 {1000} << qint64 {500} << none;
    QTest::newRow("small, after small ones and a large one")
        << QList<qint64> {1000, 2000, 3 * kMiB, 4000} << qint64 {1000} << qint64 {500} << none;
    // A full run of small ones between, read by the other helper.
    QTest::newRow("small, after a large one and a run of small ones")
        << (QList<qint64> {3 * kMiB} + QList<qint64>(256, 1)) << qint64 {1000} << qint64 {500} << none;
    // Found large only as its copy comes: as one large from the start.
    QTest::newRow("small, after a small one grown large before its copy")
        << QList<qint64> {1000} << qint64 {1000} << qint64 {500} << 3 * kMiB;
    QTest::newRow("small, after one grown large and two small ones")
        << QList<qint64> {1000, 2000, 4000} << qint64 {1000} << qint64 {500} << 3 * kMiB;
}

// Holds promise 7.
void JoinRunTest::sourceGrownDuringTheCopyBeforeIsMeasuredAtItsStart()
{
    QFETCH(QList<qint64>, before);
    QFETCH(qint64, size);
    QFETCH(qint64, growth);
    QFETCH(qint64, firstGrowth);

    // The last source grows once the first one's bytes are told, and the
    // read-ahead has done what it may by then: it must be started at the
    // size it has when its own copy starts.
    const QStringList paths = makeSources(QList<qint64>(before) << size);
    const QByteArray grown = TestFiles::pattern(growth, 55);
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    bool appended = false;
    bool firstGrown = firstGrowth == 0;
    ReportWatch watch(observer, destination, [&](const JoinReport &report) {
        if (report.kind == JoinReport::Kind::TotalMeasured && !firstGrown) {
            QFile file(paths.first());
            firstGrown = file.open(QIODevice::Append) && file.write(TestFiles::pattern(firstGrowth, 56)) == firstGrowth;
        }
        if (report.kind == JoinReport::Kind::BytesCopied && !appended) {
            QVERIFY(otherThreadsAsleep());
            QFile file(paths.last());
            appended = file.open(QIODevice::Append) && file.write(grown) == grown.size();
        }
    });

    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), kNoError);
    QVERIFY(appended);
    QVERIFY(firstGrown);

    QByteArray expected;
    QList<QByteArray> contents;
    for (const QString &source : paths) {
        contents.append(TestFiles::read(source));
        expected += contents.constLast();
    }
    QCOMPARE(qint64 {contents.constLast().size()}, size + growth);
    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));
    QVERIFY2(observer.orderFaults().isEmpty(), qPrintable(observer.orderFaults().join(u'\n')));
    QCOMPARE(observer.sourceSizes(), sizesOf(contents));
    QCOMPARE(observer.sourceBytes(), sizesOf(contents));
}

void JoinRunTest::smallSourcesAreToldAFewHundredAtATime()
{
    // A byte each: however little room they take, a batch holds no more
    // sources than the gauges may wait for.
    const QStringList paths = makeSources(QList<qint64>(3000, 1));
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    qint64 mostAhead = 0;
    observer.onReport = [&](const JoinReport &report) {
        if (report.kind == JoinReport::Kind::SourceStarted) {
            const qint64 ahead = QFileInfo(destination).size() - observer.bytesTold();
            mostAhead = std::max(mostAhead, ahead);
        }
    };

    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), kNoError);

    QCOMPARE(QFileInfo(destination).size(), qint64 {3000});
    QCOMPARE(observer.sourceSizes().size(), qsizetype {3000});
    // 256 sources at the most: a batch's opens and looks take a few
    // milliseconds, not long enough for a person to see the gauges wait.
    constexpr qint64 kMostInABatch = 256;
    QVERIFY2(mostAhead <= kMostInABatch, qPrintable(QString::number(mostAhead)));
}

void JoinRunTest::roomSetAsideIsGivenBack_data()
{
    QTest::addColumn<Change>("change");

    QTest::newRow("the join ends, a source shrunk") << Change::Shrink;
    QTest::newRow("the join fails, a source removed") << Change::Remove;
}

void JoinRunTest::roomSetAsideIsGivenBack()
{
    QFETCH(Change, change);

    // ext4 takes writes into room set aside for them faster, and the join
    // sets aside what it measured; what it didn't write must not stay
    // taken past the destination's end.
    struct statfs fileSystem = {};
    constexpr long kExt4 = 0xEF53;
    if (::statfs(QFile::encodeName(m_dir->path()).constData(), &fileSystem) != 0 || fileSystem.f_type != kExt4)
        QSKIP("room is set aside on ext4 only, and the temporary folder is on another file system");

    const QStringList paths = makeSources({4 * kMiB, 4 * kMiB});
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    observer.onReport = [&](const JoinReport &report) {
        if (report.kind != JoinReport::Kind::TotalMeasured)
            return;
        QFile file(paths.last());
        QVERIFY(change == Change::Shrink ? file.resize(1000) : file.remove());
    };

    const QString expectedError = change == Change::Shrink ? kNoError : u"Cannot open file "_s + paths.last();
    QCOMPARE(errorOf([&] { joinFiles(paths, destination, observer); }), expectedError);

    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(destination).constData(), &info), 0);
    QCOMPARE(info.st_size, change == Change::Shrink ? 4 * kMiB + 1000 : 4 * kMiB);
    const qint64 held = qint64 {info.st_blocks} * 512;
    const qint64 blockSize = info.st_blksize;
    const qint64 needed = (info.st_size + blockSize - 1) / blockSize * blockSize;
    QVERIFY2(held <= needed + blockSize, qPrintable(u"%1 bytes held for %2"_s.arg(held).arg(info.st_size)));
}

void JoinRunTest::killedRunLeavesLittleRoomSetAside()
{
    // A join killed halfway (a crash, an OOM kill, a power cut) leaves the
    // destination holding its bytes so far, and not much room besides.
    struct statfs fileSystem = {};
    constexpr long kExt4 = 0xEF53;
    if (::statfs(QFile::encodeName(m_dir->path()).constData(), &fileSystem) != 0 || fileSystem.f_type != kExt4)
        QSKIP("room is set aside on ext4 only, and the temporary folder is on another file system");
    constexpr qint64 kSize = 200 * kMiB;
    if (static_cast<qint64>(fileSystem.f_bavail) * fileSystem.f_bsize < 2 * kSize)
        QSKIP("no room for a 200 MiB source and its copy");

    // A sparse source: copied, its holes take room like any bytes.
    const QString source = path(u"big.bin"_s);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kSize));
    }
    const QString destination = path(u"out.bin"_s);
    RecordingObserver observer;
    observer.onReport = [](const JoinReport &report) {
        if (report.kind == JoinReport::Kind::BytesCopied)
            static_cast<void>(::raise(SIGKILL));
    };
    static_cast<void>(std::fflush(stdout));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        static_cast<void>(errorOf([&] { joinFiles({source}, destination, observer); }));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the join was not killed halfway");

    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(destination).constData(), &info), 0);
    QVERIFY(info.st_size > 0 && info.st_size < kSize);
    const qint64 held = qint64 {info.st_blocks} * 512;
    // Room is set aside 16 MiB at a time, never more than two steps ahead
    // of the bytes written.
    constexpr qint64 kReserveStep = 16 * kMiB;
    QVERIFY2(held <= info.st_size + 2 * kReserveStep,
             qPrintable(u"%1 bytes held for %2"_s.arg(held).arg(info.st_size)));
}

QTEST_GUILESS_MAIN(JoinRunTest)

#include "JoinRunTest.moc"
