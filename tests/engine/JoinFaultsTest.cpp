// The join against the machine's limits: a file size limit, a full disk and
// a source of 3 GiB: the error it throws, the bytes it leaves, what it told.
//
// Every run here happens in a forked child. The limits it sets can't all be
// undone (a mount namespace, a user namespace), and the destination file
// ignores SIGXFSZ once per process: the parent never opens one, so each
// child starts with that still to do and shows whether the file does it.

#include "ChildRun.h"
#include "CommandErrors.h"
#include "Exception.h"
#include "ForeignLock.h"
#include "Join.h"
#include "JoinConstants.h"
#include "RecordingObserver.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Arrays of at least this many bytes are refused from the moment a case
// sets it (0: none), as in a process out of memory.
std::atomic<qint64> g_refusedArrays {0};

} // namespace

// The arrays of this test's process come from here, so that a case can
// refuse the one it means, as a process out of memory would.
void *operator new[](std::size_t size)
{
    const qint64 refused = g_refusedArrays.load();
    if (refused != 0 && size >= static_cast<std::size_t>(refused))
        throw std::bad_alloc();
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): what the standard one does
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete[](void *memory) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
    std::free(memory);
}

namespace {

QByteArray readAt(const QString &path, qint64 offset, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(count);
}

// The bytes told before the start of source `index` (from 0).
qint64 toldBeforeSource(const QList<JoinReport> &reports, qsizetype index)
{
    qint64 told = 0;
    qsizetype started = 0;
    for (const JoinReport &report : reports) {
        if (report.kind == JoinReport::Kind::SourceStarted && started++ == index)
            break;
        if (report.kind == JoinReport::Kind::BytesCopied)
            told += report.value;
    }
    return told;
}

enum class OverlayCase { Joined, SourceMissing, ReadLocked };

// Who joins onto ext4, and how far from the room their rule gives them.
enum class Ext4Joiner { Root, AnotherUser, UserTheReserveIsFor };

// The user the ext4 tests join as, when not root.
constexpr uid_t kOtherUser = 65534;

} // namespace

Q_DECLARE_METATYPE(OverlayCase)
Q_DECLARE_METATYPE(Ext4Joiner)

class JoinFaultsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fileSizeLimitStopsTheJoin_data();
    void fileSizeLimitStopsTheJoin();
    void fullDiskStopsTheJoin_data();
    void fullDiskStopsTheJoin();
    void joinThatCannotFitIsRefusedFirst_data();
    void joinThatCannotFitIsRefusedFirst();
    void destinationInAnOverlaysLowerLayer_data();
    void destinationInAnOverlaysLowerLayer();
    void roomOnExt4ByWhoMayUseRootsReserve_data();
    void roomOnExt4ByWhoMayUseRootsReserve();
    void failedAllocationWritesOutWhatWasGathered();
    void threeGiBSourceIsJoined();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void JoinFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void JoinFaultsTest::cleanup()
{
    m_dir.reset();
}

void JoinFaultsTest::fileSizeLimitStopsTheJoin_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qint64>("limit");

    const QList<qint64> large = {2 * kMiB + 3, 500000};
    QTest::newRow("limit inside the first source") << large << kMiB + 12345;
    QTest::newRow("limit at a 64 KiB edge") << large << qint64 {3} * 64 * kKiB;
    QTest::newRow("limit at the end of the first source") << large << 2 * kMiB + 3;
    QTest::newRow("limit inside the second source") << large << 2 * kMiB + 3 + 1000;
    QTest::newRow("limit of one byte") << large << qint64 {1};
    // Small sources reach the file together, in one write that stops short.
    const QList<qint64> small = {1000, 0, 4096, 30000, 0, 7, 60000, 2 * kMiB};
    QTest::newRow("limit inside a small source") << small << qint64 {1000 + 4096 + 123};
    QTest::newRow("limit at a small source's end, an empty one next") << small << qint64 {1000};
    QTest::newRow("limit at the end of the small ones") << small << qint64 {1000 + 4096 + 30000 + 7 + 60000};
    QTest::newRow("limit far into a long list of small sources") << QList<qint64>(500, 3000) << qint64 {1000001};
}

// Holds promise 5.
void JoinFaultsTest::fileSizeLimitStopsTheJoin()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, limit);

    const QStringList sources = TestFiles::numberedSources(m_dir->path(), sizes);
    QByteArray all;
    for (const QString &source : sources)
        all += TestFiles::read(source);
    const QString destination = path(QStringLiteral("out.bin"));

    const ChildReport report = inChild([&] {
        const QString refused = lowerFileSizeLimit(limit);
        if (!refused.isEmpty())
            return skipped(refused);
        RecordingObserver observer;
        return runJoin(sources, destination, observer);
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("Can't lower the file size limit here: ") + report.skipReason));

    QCOMPARE(report.error, QStringLiteral("Stream write error"));
    const QByteArray written = TestFiles::read(destination);
    QCOMPARE(qint64 {written.size()}, limit);
    QVERIFY(written == all.left(limit));

    // The reports counted exactly the bytes that reached the file, and the
    // last source told is the one whose byte found the limit, started at
    // its size, every one before it told whole.
    const QList<JoinReport> &reports = report.reports;
    QVERIFY2(RecordingObserver::orderFaults(reports).isEmpty(),
             qPrintable(RecordingObserver::orderFaults(reports).join(QLatin1Char('\n'))));
    QCOMPARE(RecordingObserver::bytesTold(reports), limit);
    QCOMPARE(RecordingObserver::total(reports), qint64 {all.size()});
    qint64 before = 0;
    qsizetype stopped = 0;
    while (before + sizes.at(stopped) <= limit)
        before += sizes.at(stopped++);
    QCOMPARE(RecordingObserver::sourceSizes(reports), sizes.first(stopped + 1));
    QList<qint64> told = sizes.first(stopped);
    told.append(limit - before);
    QCOMPARE(RecordingObserver::sourceBytes(reports), told);
}

void JoinFaultsTest::fullDiskStopsTheJoin_data()
{
    QTest::addColumn<qint64>("firstSize");

    // A 2 MiB disk, filled by another program once the join has found room
    // for its sources, until 256 KiB are left; the second source is 1 MiB.
    QTest::newRow("empty source, then one too big for the disk") << qint64 {0};
    QTest::newRow("a source that fits, then one too big for the disk") << 100 * kKiB;
}

// Holds promise 5.
void JoinFaultsTest::fullDiskStopsTheJoin()
{
    QFETCH(qint64, firstSize);

    const QByteArray first = TestFiles::pattern(firstSize, 1);
    const QByteArray second = TestFiles::pattern(kMiB, 2);
    const QByteArray all = first + second;
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("small")));
    const QString disk = path(QStringLiteral("small"));
    const QStringList sources = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                                 TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const QString destination = disk + QStringLiteral("/out.bin");

    const ChildReport report = inChild([&] {
        const QString refused = mountSmallTmpfs(disk, 2 * kMiB);
        if (!refused.isEmpty())
            return skipped(refused);
        RecordingObserver observer;
        observer.onReport = [&](const JoinReport &told) {
            if (told.kind != JoinReport::Kind::TotalMeasured)
                return;
            struct statvfs room = {};
            if (::statvfs(QFile::encodeName(disk).constData(), &room) != 0)
                return;
            const qint64 free = static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
            TestFiles::write(disk, QStringLiteral("filler.bin"), QByteArray(free - 256 * kKiB, 'f'));
        };
        ChildReport result = runJoin(sources, destination, observer);
        // The tmpfs is only seen from in here.
        const QByteArray written = TestFiles::read(destination);
        result.numbers[QStringLiteral("written")] = written.size();
        result.numbers[QStringLiteral("prefix")] = written == all.left(written.size()) ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No private tmpfs to fill here (user or mount namespaces not allowed): ")
                         + report.skipReason));

    QCOMPARE(report.error, QStringLiteral("Stream write error"));
    const qint64 written = report.numbers.value(QStringLiteral("written"));
    QVERIFY2(written >= firstSize && written < all.size(), qPrintable(QString::number(written)));
    QCOMPARE(report.numbers.value(QStringLiteral("prefix")), qint64 {1});
    // Every byte that reached the disk told, and no other; the second
    // source started at its size.
    const QList<JoinReport> &reports = report.reports;
    QVERIFY2(RecordingObserver::orderFaults(reports).isEmpty(),
             qPrintable(RecordingObserver::orderFaults(reports).join(QLatin1Char('\n'))));
    QCOMPARE(RecordingObserver::bytesTold(reports), written);
    QCOMPARE(RecordingObserver::sourceSizes(reports), (QList<qint64> {firstSize, qint64 {second.size()}}));
    QCOMPARE(RecordingObserver::sourceBytes(reports), (QList<qint64> {firstSize, written - firstSize}));
    // The mount stayed in the child.
    QVERIFY(!QFileInfo::exists(destination));
}

void JoinFaultsTest::joinThatCannotFitIsRefusedFirst_data()
{
    QTest::addColumn<qint64>("existing");
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<bool>("refused");

    // A 256 KiB disk.
    QTest::newRow("no room: refused, the destination as it was")
        << 50 * kKiB << false << QList<qint64> {100 * kKiB, kMiB} << true;
    QTest::newRow("room only once the old destination is emptied: joined")
        << 200 * kKiB << false << QList<qint64> {100 * kKiB, 50 * kKiB} << false;
    QTest::newRow("room only once the old destination with a second name is emptied: joined")
        << 200 * kKiB << true << QList<qint64> {100 * kKiB, 50 * kKiB} << false;
}

// Holds promise 4.
void JoinFaultsTest::joinThatCannotFitIsRefusedFirst()
{
    QFETCH(qint64, existing);
    QFETCH(bool, secondName);
    QFETCH(QList<qint64>, sizes);
    QFETCH(bool, refused);

    const QStringList sources = TestFiles::numberedSources(m_dir->path(), sizes);
    QByteArray all;
    for (const QString &source : sources)
        all += TestFiles::read(source);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("small")));
    const QString disk = path(QStringLiteral("small"));
    const QString destination = disk + QStringLiteral("/out.bin");
    const QByteArray before = TestFiles::pattern(existing, 9);

    const ChildReport report = inChild([&] {
        const QString why = mountSmallTmpfs(disk, 256 * kKiB);
        if (!why.isEmpty())
            return skipped(why);
        TestFiles::write(disk, QStringLiteral("out.bin"), before);
        if (secondName
            && ::link(QFile::encodeName(destination).constData(),
                      QFile::encodeName(disk + QStringLiteral("/other.bin")).constData())
                != 0)
            return skipped(systemError("link"));
        RecordingObserver observer;
        ChildReport result = runJoin(sources, destination, observer);
        result.numbers[QStringLiteral("as it was")] = TestFiles::read(destination) == before ? 1 : 0;
        result.numbers[QStringLiteral("joined")] = TestFiles::read(destination) == all ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No private tmpfs here (user or mount namespaces not allowed): ")
                         + report.skipReason));

    if (refused) {
        QCOMPARE(report.error, QStringLiteral("Non c'è abbastanza spazio sul disco di destinazione"));
        QCOMPARE(report.numbers.value(QStringLiteral("as it was")), qint64 {1});
        // Refused before the total: nothing told.
        QCOMPARE(report.reports, QList<JoinReport>());
    } else {
        QCOMPARE(report.error, kNoError);
        QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
        QCOMPARE(RecordingObserver::bytesTold(report.reports), qint64 {all.size()});
    }
}

void JoinFaultsTest::destinationInAnOverlaysLowerLayer_data()
{
    QTest::addColumn<OverlayCase>("overlayCase");

    QTest::newRow("joined into an upper layer that can't hold the old destination") << OverlayCase::Joined;
    QTest::newRow("a source missing: the destination as it was, nothing copied up") << OverlayCase::SourceMissing;
    QTest::newRow("read-locked by another open: refused as it was") << OverlayCase::ReadLocked;
}

// Holds promise 2.
void JoinFaultsTest::destinationInAnOverlaysLowerLayer()
{
    QFETCH(OverlayCase, overlayCase);

    // An overlay whose upper layer, a tmpfs of 256 KiB, can't hold a copy of
    // the 512 KiB destination in its lower layer, but holds the join: cat
    // writes it there, and so must the join.
    const QByteArray before = TestFiles::pattern(512 * kKiB, 9);
    const QByteArray all = TestFiles::pattern(100 * kKiB, 1) + TestFiles::pattern(50 * kKiB, 2);
    QStringList sources = {TestFiles::write(m_dir->path(), QStringLiteral("part0.bin"), all.first(100 * kKiB)),
                           TestFiles::write(m_dir->path(), QStringLiteral("part1.bin"), all.sliced(100 * kKiB))};
    if (overlayCase == OverlayCase::SourceMissing)
        sources.append(path(QStringLiteral("missing.bin")));
    for (const QString &folder : {QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("merged")})
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
    TestFiles::write(path(QStringLiteral("lower")), QStringLiteral("out.bin"), before);
    const QString destination = path(QStringLiteral("merged/out.bin"));

    const ChildReport report = inChild([&] {
        const QString upper = path(QStringLiteral("upper"));
        const QString why = mountSmallTmpfs(upper, 256 * kKiB);
        if (!why.isEmpty())
            return skipped(why);
        if (!QDir(upper).mkdir(QStringLiteral("up")) || !QDir(upper).mkdir(QStringLiteral("work")))
            return skipped(QStringLiteral("no folders in the tmpfs"));
        const QByteArray options = "lowerdir=" + QFile::encodeName(path(QStringLiteral("lower")))
            + ",upperdir=" + QFile::encodeName(upper) + "/up,workdir=" + QFile::encodeName(upper) + "/work";
        if (::mount("overlay", QFile::encodeName(path(QStringLiteral("merged"))).constData(), "overlay", 0,
                    options.constData())
            != 0)
            return skipped(systemError("mounting an overlay"));
        std::unique_ptr<ForeignLock> reader;
        if (overlayCase == OverlayCase::ReadLocked
            && !(reader = std::make_unique<ForeignLock>(destination, false))->locked())
            return skipped(QStringLiteral("the overlay keeps no locks"));
        RecordingObserver observer;
        ChildReport result = runJoin(sources, destination, observer);
        result.numbers[QStringLiteral("as it was")] = TestFiles::read(destination) == before ? 1 : 0;
        result.numbers[QStringLiteral("joined")] = TestFiles::read(destination) == all ? 1 : 0;
        result.numbers[QStringLiteral("copied up")] = QFileInfo::exists(upper + QStringLiteral("/up/out.bin")) ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No overlay of our own here: ") + report.skipReason));

    if (overlayCase != OverlayCase::Joined) {
        QCOMPARE(report.error,
                 overlayCase == OverlayCase::SourceMissing ? QStringLiteral("Cannot open file ") + sources.last()
                                                           : QStringLiteral("Cannot create file ") + destination);
        QCOMPARE(report.numbers.value(QStringLiteral("as it was")), qint64 {1});
        QCOMPARE(report.numbers.value(QStringLiteral("copied up")), qint64 {0});
    } else {
        QCOMPARE(report.error, kNoError);
        QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    }
    // The lower layer is never written.
    QCOMPARE(TestFiles::read(path(QStringLiteral("lower/out.bin"))), before);
}

void JoinFaultsTest::roomOnExt4ByWhoMayUseRootsReserve_data()
{
    QTest::addColumn<Ext4Joiner>("joiner");
    // How far past the room the joiner's rule gives: ext4 keeps part of the
    // blocks from everyone, root included, and more from all but root and
    // the user or group the mount names (resuid, resgid).
    QTest::addColumn<qint64>("pastRoom");
    QTest::addColumn<bool>("refused");

    QTest::newRow("root, past the free blocks less those kept from everyone: refused")
        << Ext4Joiner::Root << 64 * kKiB << true;
    QTest::newRow("root, within them but past what others may fill: joined")
        << Ext4Joiner::Root << -128 * kKiB << false;
    QTest::newRow("another user, past what others may fill: refused") << Ext4Joiner::AnotherUser << 64 * kKiB << true;
    QTest::newRow("the user the mount keeps the reserve for, past what others may fill: joined")
        << Ext4Joiner::UserTheReserveIsFor << 64 * kKiB << false;
}

// Holds promise 4.
void JoinFaultsTest::roomOnExt4ByWhoMayUseRootsReserve()
{
    QFETCH(Ext4Joiner, joiner);
    QFETCH(qint64, pastRoom);
    QFETCH(bool, refused);

    // Another user reaches the sources too.
    QVERIFY(
        QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ReadOther | QFile::ExeOther));
    const QByteArray before = TestFiles::pattern(4 * kKiB, 9);
    const ChildReport report = inChild([&] {
        TestStick stick(TestStick::Kind::Ext4, m_dir->path());
        const QString refusedHere = enterOwnMountNamespace();
        const QString unmounted = refusedHere.isEmpty() ? stick.mount() : refusedHere;
        if (!unmounted.isEmpty())
            return skipped(unmounted);
        const QByteArray root = QFile::encodeName(stick.root());
        if (joiner == Ext4Joiner::UserTheReserveIsFor
            && ::mount(nullptr, root.constData(), nullptr, MS_REMOUNT, "resuid=65534") != 0)
            return skipped(systemError("remounting with resuid"));
        const QString destination = TestFiles::write(stick.root(), QStringLiteral("out.bin"), before);
        if (::chmod(root.constData(), 0777) != 0
            || ::chown(QFile::encodeName(destination).constData(), kOtherUser, kOtherUser) != 0)
            return skipped(systemError("handing the stick to another user"));

        // The room past which the row goes: for root, the free blocks but
        // those kept from everyone; for the others, the blocks free to
        // anyone; each with the old destination's.
        struct statfs figures = {};
        struct stat device = {};
        if (::statfs(root.constData(), &figures) != 0 || ::stat(root.constData(), &device) != 0)
            return skipped(systemError("statfs"));
        const QString name
            = QFileInfo(QFile::symLinkTarget(
                            QStringLiteral("/sys/dev/block/%1:%2").arg(major(device.st_dev)).arg(minor(device.st_dev))))
                  .fileName();
        QFile kept(QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(name));
        if (!kept.open(QIODevice::ReadOnly))
            return skipped(QStringLiteral("ext4 tells no clusters kept from everyone"));
        const qint64 keptBlocks = kept.readAll().trimmed().toLongLong();
        const qint64 blocks = joiner == Ext4Joiner::Root ? static_cast<qint64>(figures.f_bfree) - keptBlocks
                                                         : static_cast<qint64>(figures.f_bavail);
        const qint64 total = blocks * static_cast<qint64>(figures.f_bsize) + before.size() + pastRoom;
        QFile source(path(QStringLiteral("source.bin")));
        if (!source.open(QIODevice::WriteOnly) || !source.resize(total))
            return skipped(QStringLiteral("no sparse source"));
        source.close();

        if (joiner != Ext4Joiner::Root
            && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, 0) != 0
                || ::setresuid(kOtherUser, kOtherUser, 0) != 0))
            return skipped(systemError("becoming another user"));
        RecordingObserver observer;
        ChildReport result = runJoin({source.fileName()}, destination, observer);
        // Root again, to take the stick away.
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            result.error = systemError("becoming root again");
        result.numbers[QStringLiteral("as it was")] = TestFiles::read(destination) == before ? 1 : 0;
        result.numbers[QStringLiteral("joined")] = QFileInfo(destination).size() == total ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ext4 on a loop device can't be had here: ") + report.skipReason));

    if (refused) {
        QCOMPARE(report.error, QStringLiteral("Non c'è abbastanza spazio sul disco di destinazione"));
        QCOMPARE(report.numbers.value(QStringLiteral("as it was")), qint64 {1});
    } else {
        QCOMPARE(report.error, kNoError);
        QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    }
}

void JoinFaultsTest::failedAllocationWritesOutWhatWasGathered()
{
    SKIP_FORKS_WITH_THREADS_UNDER_TSAN();
    // The first source grows a little between the passes, so the copy
    // gathers it itself; the second is the first the read-ahead reads, into
    // a buffer of a few MiB that this process, out of memory, refuses. A
    // failure not of the program's own kind: the first source must reach
    // the destination all the same, as it would before any other failure.
    const QStringList sources = TestFiles::numberedSources(m_dir->path(), {1000, 1000});
    const QByteArray first = TestFiles::read(sources.first()) + TestFiles::pattern(500, 9);
    const QString destination = path(QStringLiteral("out.bin"));

    const ChildReport report = inChild([&] {
        RecordingObserver observer;
        observer.onReport = [&](const JoinReport &told) {
            if (told.kind != JoinReport::Kind::TotalMeasured)
                return;
            TestFiles::write(m_dir->path(), QFileInfo(sources.first()).fileName(), first);
            // Room for the copy's own buffer of 256 KiB, not for more.
            g_refusedArrays.store(kMiB);
        };
        ChildReport result;
        try {
            joinFiles(sources, destination, observer);
        } catch (const std::bad_alloc &) {
            result.error = QStringLiteral("out of memory");
        } catch (const Exception &error) {
            result.error = error.message();
        }
        g_refusedArrays.store(0);
        result.reports = observer.reports;
        return result;
    });

    QCOMPARE(report.error, QStringLiteral("out of memory"));
    QVERIFY(TestFiles::read(destination) == first);
    QCOMPARE(RecordingObserver::sourceSizes(report.reports), QList<qint64> {first.size()});
    QCOMPARE(RecordingObserver::sourceBytes(report.reports), QList<qint64> {first.size()});
}

void JoinFaultsTest::threeGiBSourceIsJoined()
{
    const qint64 bigSize = 3 * kGiB + 7;
    const QByteArray small = TestFiles::pattern(1000, 2);
    const qint64 total = bigSize + small.size();

    // A sparse file: a few marked bytes, holes in between.
    const QString big = path(QStringLiteral("big.bin"));
    const struct
    {
        qint64 offset;
        char byte;
    } marks[] = {{0, 'A'},        {64 * kKiB, 'B'},      {kGiB - 1, 'C'},   {2 * kGiB - 1, 'D'},
                 {2 * kGiB, 'E'}, {bigSize - 1000, 'F'}, {bigSize - 1, 'G'}};
    {
        const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const bool sized = ::ftruncate(fd, bigSize) == 0;
        const QString why = systemError("ftruncate");
        if (!sized) {
            ::close(fd);
            QSKIP(qPrintable(QStringLiteral("No file of 3 GiB here: ") + why));
        }
        for (const auto &mark : marks)
            QCOMPARE(::pwrite(fd, &mark.byte, 1, mark.offset), ssize_t {1});
        QCOMPARE(::close(fd), 0);
    }
    const QString smallPath = TestFiles::write(m_dir->path(), QStringLiteral("small.bin"), small);

    // The destination may come out sparse or may not: make sure there is
    // room for all of it.
    struct statvfs disk = {};
    QCOMPARE(::statvfs(QFile::encodeName(m_dir->path()).constData(), &disk), 0);
    const auto freeBytes = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
    if (freeBytes < total + 256 * kMiB)
        QSKIP(qPrintable(QStringLiteral("Only %1 MiB free beside the test folder; a 3 GiB destination needs %2 MiB")
                             .arg(freeBytes / kMiB)
                             .arg((total + 256 * kMiB) / kMiB)));

    const QString out = path(QStringLiteral("out.bin"));
    const ChildReport report = inChild([&] {
        RecordingObserver observer;
        return runJoin({big, smallPath}, out, observer);
    });

    QCOMPARE(report.error, kNoError);
    const QList<JoinReport> &reports = report.reports;
    QVERIFY2(RecordingObserver::orderFaults(reports).isEmpty(),
             qPrintable(RecordingObserver::orderFaults(reports).join(QLatin1Char('\n'))));
    QCOMPARE(RecordingObserver::total(reports), total);
    QCOMPARE(RecordingObserver::bytesTold(reports), total);
    QCOMPARE(RecordingObserver::sourceSizes(reports), (QList<qint64> {bigSize, qint64 {small.size()}}));
    QCOMPARE(RecordingObserver::sourceBytes(reports), (QList<qint64> {bigSize, qint64 {small.size()}}));
    // Every byte of the big source told before the small one started: past
    // 2^31 and 2^32, nothing wrapped.
    QCOMPARE(toldBeforeSource(reports, 1), bigSize);

    QCOMPARE(QFileInfo(out).size(), total);
    for (const auto &mark : marks)
        QCOMPARE(readAt(out, mark.offset, 1), QByteArray(1, mark.byte));
    // Holes come out as zeros, in their places.
    QCOMPARE(readAt(out, 1, 4), QByteArray(4, '\0'));
    QCOMPARE(readAt(out, 2 * kGiB + 1, 4096), QByteArray(4096, '\0'));
    QCOMPARE(readAt(out, bigSize - 8, 7), QByteArray(7, '\0'));
    QCOMPARE(readAt(out, bigSize, small.size()), small);
}

QTEST_GUILESS_MAIN(JoinFaultsTest)

#include "JoinFaultsTest.moc"
