// The join against what its paths name: a FIFO is never opened, whoever
// waits at its other end, even one put in the destination's place as the
// join opens it; a destination the join made is removed on failure only
// while it is still the join's own; and a join of more sources than it
// may keep open reopens the rest, each still the file it measured.

#include "ChildRun.h"
#include "CommandErrors.h"
#include "ForeignLock.h"
#include "Join.h"
#include "RecordingObserver.h"
#include "SystemCallStop.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <bit>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Runs the join in a forked child in which each call of the system call
// `number` first waits for `meanwhile` (SystemCallStop), until it returns
// true, having done its part; the report counts as "acted" whether it did.
// With a `descriptorLimit`, the child may hold no more descriptors.
ChildReport joinWithCallsStopped(long number, const std::function<bool(const seccomp_data &)> &meanwhile,
                                 const QStringList &sources, const QString &destination, rlim_t descriptorLimit = 0)
{
    return inChild([&] {
        const struct rlimit limit = {descriptorLimit, descriptorLimit};
        if (descriptorLimit > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return skipped(systemError("setrlimit(RLIMIT_NOFILE)"));
        // Set on the stop's thread while the call waits: the filter orders
        // the two, out of ThreadSanitizer's sight.
        std::atomic<bool> acted = false;
        const SystemCallStop stop(number, [&](const seccomp_data &call) { acted = acted || meanwhile(call); });
        if (!stop.refused().isEmpty())
            return skipped(stop.refused());
        RecordingObserver observer;
        ChildReport result = runJoin(sources, destination, observer);
        result.numbers[u"acted"_s] = acted.load();
        return result;
    });
}

// The path the open descriptor `fd` of this process leads to.
QString pathOf(quint64 fd)
{
    return QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(fd));
}

// When a FIFO is put at a source's path: before the copy pass, or as the
// call that opens the path is made.
enum class FifoSwap { BeforeTheCopy, AtTheSizingPassOpen, AtTheCopyPassOpen };

// The other end of a FIFO: a thread that opens it and waits there, as a
// writer with something to say or a reader waiting for it would.
class FifoPartner
{
public:
    enum class Role { Writer, Reader };

    FifoPartner(QString path, Role role)
        : m_path(std::move(path))
        , m_role(role)
        , m_thread([this] { run(); })
    { }
    ~FifoPartner()
    {
        release();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(FifoPartner)

    // True once the thread sleeps in its open, waiting for the other end.
    bool waitUntilWaiting() const
    {
        for (int i = 0; i < 500; ++i) {
            if (m_tid != 0) {
                QFile stat(u"/proc/self/task/%1/stat"_s.arg(m_tid.load()));
                if (stat.open(QIODevice::ReadOnly)) {
                    const QByteArray line = stat.readAll();
                    const qsizetype end = line.lastIndexOf(')');
                    if (end > 0 && line.mid(end + 2, 1) == "S" && !m_opened)
                        return true;
                }
            }
            QThread::msleep(10);
        }
        return false;
    }

    bool opened() const { return m_opened; }

    // Opens the other end itself, so the partner completes: a writer hands
    // over its bytes, a reader is given `message`. Gives what was read.
    QByteArray meet(const QByteArray &message)
    {
        QByteArray got;
        const int fd = ::open(encoded(m_path).constData(),
                              (m_role == Role::Writer ? O_RDONLY : O_WRONLY | O_NONBLOCK) | O_CLOEXEC);
        if (fd < 0)
            return got;
        if (m_role == Role::Writer) {
            got = TestFiles::readAll(fd);
        } else {
            // What arrives is what the test compares; a failed write shows there.
            static_cast<void>(TestFiles::writeAll(fd, message));
        }
        ::close(fd);
        m_thread.join();
        m_thread = std::thread([] {});
        m_met = true;
        return m_role == Role::Writer ? got : m_read;
    }

    static constexpr char kWritten[] = "data from the writer";

private:
    void run()
    {
        m_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        const int fd = ::open(encoded(m_path).constData(), (m_role == Role::Writer ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        m_opened = true;
        if (fd < 0)
            return;
        if (m_role == Role::Writer)
            static_cast<void>(TestFiles::writeAll(fd, QByteArray(kWritten)));
        else
            m_read = TestFiles::readAll(fd);
        ::close(fd);
    }

    // Lets a partner still waiting go, so the test never hangs.
    void release()
    {
        if (m_met || m_opened)
            return;
        const int fd = ::open(encoded(m_path).constData(),
                              (m_role == Role::Writer ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
        for (int i = 0; i < 500 && !m_opened; ++i)
            QThread::msleep(10);
        if (fd >= 0)
            ::close(fd);
    }

    QString m_path;
    Role m_role;
    std::atomic<pid_t> m_tid {0};
    std::atomic<bool> m_opened {false};
    bool m_met = false;
    QByteArray m_read;
    std::thread m_thread;
};

enum class Interference { AnotherRunLocksIt, ReplacedByAnotherFile };

enum class Obstacle { WriterLock, NoPermission, WriteLease };

// How a source's path comes to lead elsewhere between the passes.
// RenamedAway: moved aside and another file put at its path, as log
// rotation does.
enum class PathChange { None, Replaced, Removed, RenamedAway };

// Another process holding a write lease on a file, as a program that means
// to rewrite it does: whoever opens the file waits for the holder to let it
// go, or, not waiting, is refused.
class ForeignLease final
{
public:
    explicit ForeignLease(const QString &path)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_holder = ::fork();
        if (m_holder == 0) {
            ::close(ready[0]);
            // The break is told with SIGIO, which would end the holder.
            static_cast<void>(std::signal(SIGIO, SIG_IGN));
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        m_held = m_holder > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~ForeignLease()
    {
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
    }
    Q_DISABLE_COPY_MOVE(ForeignLease)

    bool held() const { return m_held; }

private:
    pid_t m_holder = -1;
    bool m_held = false;
};

} // namespace

Q_DECLARE_METATYPE(FifoPartner::Role)
Q_DECLARE_METATYPE(FifoSwap)
Q_DECLARE_METATYPE(Interference)
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(PathChange)

class JoinPathsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fifoIsNeverOpened_data();
    void fifoIsNeverOpened();
    void fifoSwappedInForTheDestinationIsNeverOpened_data();
    void fifoSwappedInForTheDestinationIsNeverOpened();
    void cleanUpLeavesWhatIsNotItsOwn_data();
    void cleanUpLeavesWhatIsNotItsOwn();
    void sourcesBeyondTheDescriptorLimitAreReopened_data();
    void sourcesBeyondTheDescriptorLimitAreReopened();
    void sourcesBeyondTheDescriptorLimitAreCheckedFirst_data();
    void sourcesBeyondTheDescriptorLimitAreCheckedFirst();
    void fifoSwappedInForASourceLetGoIsNeverOpened_data();
    void fifoSwappedInForASourceLetGoIsNeverOpened();
    void inheritedDescriptorsLeaveTheJoinRoom();

private:
    static bool runsUnderDescriptorLimit(const QStringList &sources, const QString &destination,
                                         RecordingObserver &observer, const QString &error,
                                         const std::optional<QByteArray> &written, int inherited = 0);
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void JoinPathsTest::initTestCase()
{
    // A partner that was wrongly woken and then left alone must fail the
    // test, not kill it.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

void JoinPathsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void JoinPathsTest::cleanup()
{
    m_dir.reset();
}

void JoinPathsTest::fifoIsNeverOpened_data()
{
    QTest::addColumn<FifoPartner::Role>("partner");
    QTest::addColumn<int>("position");

    QTest::newRow("only source, a writer waiting") << FifoPartner::Role::Writer << 0;
    QTest::newRow("second of three sources, a writer waiting") << FifoPartner::Role::Writer << 1;
    QTest::newRow("destination, a reader waiting") << FifoPartner::Role::Reader << -1;
}

// Holds promise 6.
void JoinPathsTest::fifoIsNeverOpened()
{
    QFETCH(FifoPartner::Role, partner);
    QFETCH(int, position);

    const QString fifo = path(u"fifo"_s);
    QVERIFY(::mkfifo(encoded(fifo).constData(), 0600) == 0);
    FifoPartner other(fifo, partner);
    QVERIFY2(other.waitUntilWaiting(), "the FIFO's partner never started waiting");

    QString destination = path(u"out.bin"_s);
    QStringList sources;
    for (int i = 0; i < (position == 0 ? 1 : 3); ++i)
        sources.append(TestFiles::write(m_dir->path(), u"s%1"_s.arg(i), TestFiles::pattern(100, i)));
    QString expected;
    if (position >= 0) {
        sources[position] = fifo;
        expected = u"Cannot open file "_s + fifo;
    } else {
        destination = fifo;
        expected = u"Cannot create file "_s + fifo;
    }

    RecordingObserver observer;
    QCOMPARE(errorOf([&] { joinFiles(sources, destination, observer); }), expected);
    // Refused before the total: nothing told.
    QCOMPARE(observer.reports, QList<JoinReport>());

    // A partner woken by the run would be past its open by now.
    QThread::msleep(100);
    QVERIFY2(!other.opened(), "the run opened the FIFO and woke the process at its other end");
    if (partner == FifoPartner::Role::Writer)
        QCOMPARE(other.meet({}), QByteArray(FifoPartner::kWritten));
    else
        QCOMPARE(other.meet("for the reader"), QByteArray("for the reader"));
}

void JoinPathsTest::fifoSwappedInForTheDestinationIsNeverOpened_data()
{
    QTest::addColumn<FifoPartner::Role>("partner");

    QTest::newRow("a writer waiting") << FifoPartner::Role::Writer;
    QTest::newRow("a reader waiting") << FifoPartner::Role::Reader;
}

// Holds promise 6.
void JoinPathsTest::fifoSwappedInForTheDestinationIsNeverOpened()
{
    SKIP_FORKS_WITH_THREADS_UNDER_TSAN();
    QFETCH(FifoPartner::Role, partner);

    // The destination is a regular file when the run looks at it, and a FIFO
    // by the time it opens the file its path names.
    const QString destination = TestFiles::write(m_dir->path(), u"out.bin"_s, "the destination as it was");
    const QString fifo = path(u"fifo"_s);
    QVERIFY(::mkfifo(encoded(fifo).constData(), 0600) == 0);
    FifoPartner other(fifo, partner);
    QVERIFY2(other.waitUntilWaiting(), "the FIFO's partner never started waiting");
    const QStringList sources = {TestFiles::write(m_dir->path(), u"a.bin"_s, TestFiles::pattern(100, 1))};

    const auto swap = [&](const seccomp_data &call) {
        const auto name = std::bit_cast<const char *>(call.args[1]);
        if ((call.args[2] & O_CREAT) != 0 || QFile::decodeName(name) != destination)
            return false;
        // Under a second name, so the partner's own name stays.
        const QByteArray alias = encoded(path(u"fifo-alias"_s));
        return ::link(encoded(fifo).constData(), alias.constData()) == 0
            && ::rename(alias.constData(), encoded(destination).constData()) == 0;
    };
    const ChildReport report = joinWithCallsStopped(SYS_openat, swap, sources, destination);
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(u"the run's calls can't be stopped here: "_s + report.skipReason));

    QVERIFY(report.numbers.value(u"acted"_s));
    QCOMPARE(report.error, u"Cannot create file "_s + destination);
    QCOMPARE(report.reports, QList<JoinReport>());
    // A partner woken by the run would be past its open by now.
    QThread::msleep(100);
    QVERIFY2(!other.opened(), "the run opened the FIFO and woke the process at its other end");
    if (partner == FifoPartner::Role::Writer)
        QCOMPARE(other.meet({}), QByteArray(FifoPartner::kWritten));
    else
        QCOMPARE(other.meet("for the reader"), QByteArray("for the reader"));
}

void JoinPathsTest::cleanUpLeavesWhatIsNotItsOwn_data()
{
    QTest::addColumn<Interference>("interference");

    QTest::newRow("another run opens and locks the new file first") << Interference::AnotherRunLocksIt;
    QTest::newRow("the new file is replaced before the run gives up") << Interference::ReplacedByAnotherFile;
}

void JoinPathsTest::cleanUpLeavesWhatIsNotItsOwn()
{
    QFETCH(Interference, interference);

    const QString destination = path(u"out.bin"_s);
    const QByteArray theirs = TestFiles::pattern(300, 7);
    QStringList sources = {TestFiles::write(m_dir->path(), u"a.bin"_s, TestFiles::pattern(500, 1))};
    QString expected = u"Cannot create file "_s + destination;
    if (interference == Interference::ReplacedByAnotherFile) {
        // The join gets its lock, then gives up on a missing source.
        sources.append(path(u"missing.bin"_s));
        expected = u"Cannot open file "_s + sources.last();
    }

    std::unique_ptr<ForeignLock> theirLock;
    // Right after the run has made the destination, as it goes to lock it:
    // another opener may come in there.
    const auto interfere = [&](const seccomp_data &call) {
        if (call.args[1] != F_OFD_SETLK || pathOf(call.args[0]) != destination)
            return false;
        if (interference == Interference::AnotherRunLocksIt) {
            theirLock = std::make_unique<ForeignLock>(destination, true);
            return theirLock->locked() && TestFiles::writeAll(theirLock->descriptor(), theirs);
        }
        const QString other = TestFiles::write(m_dir->path(), u"other.bin"_s, theirs);
        return ::rename(encoded(other).constData(), encoded(destination).constData()) == 0;
    };
    const ChildReport report = joinWithCallsStopped(SYS_fcntl, interfere, sources, destination);
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(u"the run's calls can't be stopped here: "_s + report.skipReason));

    QCOMPARE(report.error, expected);
    QCOMPARE(report.reports, QList<JoinReport>());
    QVERIFY(report.numbers.value(u"acted"_s));
    QVERIFY2(QFile::exists(destination), "the run removed a file that was not its own");
    QCOMPARE(TestFiles::read(destination), theirs);
}

void JoinPathsTest::sourcesBeyondTheDescriptorLimitAreReopened_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<PathChange>("change");

    QTest::newRow("none changes") << 0 << PathChange::None;
    QTest::newRow("a kept source is replaced between the passes") << 3 << PathChange::Replaced;
    QTest::newRow("a reopened source is replaced between the passes") << 350 << PathChange::Replaced;
    QTest::newRow("a reopened source is removed between the passes") << 350 << PathChange::Removed;
    QTest::newRow("a kept source is renamed away, another put at its path") << 3 << PathChange::RenamedAway;
    QTest::newRow("a reopened source is renamed away, another put at its path") << 350 << PathChange::RenamedAway;
}

// Holds promises 7 and 8.
void JoinPathsTest::sourcesBeyondTheDescriptorLimitAreReopened()
{
    QFETCH(int, index);
    QFETCH(PathChange, change);

    // More sources than the run may keep open under a hard limit of 400.
    constexpr int kSources = 400;
    const QString destination = path(u"out.bin"_s);
    QStringList sources;
    QByteArray expected;
    for (int i = 0; i < kSources; ++i) {
        const QByteArray bytes = TestFiles::pattern(37 + i, i);
        sources.append(TestFiles::write(m_dir->path(), u"s%1"_s.arg(i), bytes));
        expected += bytes;
    }
    // A source is copied only while its path still names the file that was
    // checked, whether its descriptor was kept or it is opened again.
    const QString error = change == PathChange::None ? QString() : u"Cannot open file "_s + sources.at(index);
    RecordingObserver observer;
    observer.onReport = [&](const JoinReport &report) {
        if (report.kind != JoinReport::Kind::TotalMeasured)
            return;
        const QByteArray name = encoded(sources.at(index));
        const QByteArray other = encoded(TestFiles::write(m_dir->path(), u"other"_s, "replacement"));
        switch (change) {
        case PathChange::None:
            break;
        case PathChange::Replaced:
            QVERIFY(::rename(other.constData(), name.constData()) == 0);
            break;
        case PathChange::Removed:
            QVERIFY(::unlink(name.constData()) == 0);
            break;
        case PathChange::RenamedAway:
            QVERIFY(::rename(name.constData(), (name + ".1").constData()) == 0);
            QVERIFY(::rename(other.constData(), name.constData()) == 0);
            break;
        }
    };

    QVERIFY(runsUnderDescriptorLimit(sources, destination, observer, error,
                                     error.isEmpty() ? expected : std::optional<QByteArray>()));
}

void JoinPathsTest::sourcesBeyondTheDescriptorLimitAreCheckedFirst_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("a kept source locked by a writer") << 3 << Obstacle::WriterLock;
    QTest::newRow("a source beyond the limit locked by a writer") << 350 << Obstacle::WriterLock;
    QTest::newRow("a source beyond the limit this process may not read") << 350 << Obstacle::NoPermission;
    // Its mode bits say nothing of it: only an open tells.
    QTest::newRow("a source beyond the limit under another's write lease") << 350 << Obstacle::WriteLease;
}

// Holds promise 2.
void JoinPathsTest::sourcesBeyondTheDescriptorLimitAreCheckedFirst()
{
    QFETCH(int, index);
    QFETCH(Obstacle, obstacle);

    // Sources the run can't keep open until their turn are still known to be
    // readable before the destination changes: it is left as it was found.
    const QByteArray before = "the destination as it was";
    const QString destination = TestFiles::write(m_dir->path(), u"out.bin"_s, before);
    QStringList sources;
    for (int i = 0; i < 400; ++i)
        sources.append(TestFiles::write(m_dir->path(), u"s%1"_s.arg(i), TestFiles::pattern(10, i)));
    const QString &target = sources.at(index);

    std::unique_ptr<ForeignLock> writer;
    std::unique_ptr<ForeignLease> lease;
    switch (obstacle) {
    case Obstacle::WriterLock:
        writer = std::make_unique<ForeignLock>(target, true);
        QVERIFY(writer->locked());
        break;
    case Obstacle::NoPermission:
        if (::geteuid() == 0)
            QSKIP("The permission bits don't stop root from reading a file");
        QVERIFY(::chmod(encoded(target).constData(), 0) == 0);
        break;
    case Obstacle::WriteLease:
        lease = std::make_unique<ForeignLease>(target);
        if (!lease->held())
            QSKIP("No write lease can be taken here");
        break;
    }

    RecordingObserver observer;
    QVERIFY(runsUnderDescriptorLimit(sources, destination, observer, u"Cannot open file "_s + target, before));
}

void JoinPathsTest::fifoSwappedInForASourceLetGoIsNeverOpened_data()
{
    QTest::addColumn<FifoSwap>("swap");

    QTest::newRow("before the copy pass") << FifoSwap::BeforeTheCopy;
    // Between a look at the path and an open of it, were they two calls.
    QTest::newRow("as the sizing pass opens it") << FifoSwap::AtTheSizingPassOpen;
    QTest::newRow("as the copy pass opens it again") << FifoSwap::AtTheCopyPassOpen;
}

// Holds promise 6.
void JoinPathsTest::fifoSwappedInForASourceLetGoIsNeverOpened()
{
    SKIP_FORKS_WITH_THREADS_UNDER_TSAN();
    QFETCH(FifoSwap, swap);

    // A source the sizing pass let go is opened again at its turn: by then
    // its path names a FIFO, a writer waiting at its other end.
    const QString fifo = path(u"fifo"_s);
    QVERIFY(::mkfifo(encoded(fifo).constData(), 0600) == 0);
    const QString alias = path(u"fifo-alias"_s);
    QVERIFY(::link(encoded(fifo).constData(), encoded(alias).constData()) == 0);
    FifoPartner other(fifo, FifoPartner::Role::Writer);
    QVERIFY2(other.waitUntilWaiting(), "the FIFO's partner never started waiting");

    const QString destination = path(u"out.bin"_s);
    QStringList sources;
    for (int i = 0; i < 400; ++i)
        sources.append(TestFiles::write(m_dir->path(), u"s%1"_s.arg(i), TestFiles::pattern(10, i)));
    const QString target = sources.at(350);
    const auto swapIn = [&] { return ::rename(encoded(alias).constData(), encoded(target).constData()) == 0; };
    if (swap == FifoSwap::BeforeTheCopy) {
        RecordingObserver observer;
        observer.onReport = [&](const JoinReport &report) {
            if (report.kind == JoinReport::Kind::TotalMeasured)
                QVERIFY(swapIn());
        };
        QVERIFY(
            runsUnderDescriptorLimit(sources, destination, observer, u"Cannot open file "_s + target, std::nullopt));
    } else {
        // The sizing pass opens the source first, its copy a second time.
        const int opens = swap == FifoSwap::AtTheSizingPassOpen ? 1 : 2;
        int seen = 0;
        const auto swapAtOpen = [&](const seccomp_data &call) {
            const auto name = std::bit_cast<const char *>(call.args[1]);
            return QFileInfo(QFile::decodeName(name)).fileName() == u"s350"_s && ++seen == opens && swapIn();
        };
        const ChildReport report = joinWithCallsStopped(SYS_openat, swapAtOpen, sources, destination, 400);
        if (!report.skipReason.isEmpty())
            QSKIP(qPrintable(u"the run's calls can't be stopped here: "_s + report.skipReason));
        QVERIFY(report.numbers.value(u"acted"_s));
        QCOMPARE(report.error, u"Cannot open file "_s + target);
    }

    // A partner woken by the run would be past its open by now.
    QThread::msleep(100);
    QVERIFY2(!other.opened(), "the run opened the FIFO and woke the process at its other end");
    QCOMPARE(other.meet({}), QByteArray(FifoPartner::kWritten));
}

void JoinPathsTest::inheritedDescriptorsLeaveTheJoinRoom()
{
    // Started with many descriptors open, as a launcher may leave them: the
    // join keeps open only what the limit leaves beside them.
    const QString destination = path(u"out.bin"_s);
    QStringList sources;
    QByteArray expected;
    for (int i = 0; i < 400; ++i) {
        const QByteArray bytes = TestFiles::pattern(20 + i, i);
        sources.append(TestFiles::write(m_dir->path(), u"s%1"_s.arg(i), bytes));
        expected += bytes;
    }

    RecordingObserver observer;
    QVERIFY(runsUnderDescriptorLimit(sources, destination, observer, {}, expected, 300));
}

// Runs the join under a hard descriptor limit of 400, in a child since the
// limit can't be raised again, with `inherited` descriptors open besides,
// and checks its error and, when given, what the destination holds
// afterwards. The observer's hook runs in the child.
bool JoinPathsTest::runsUnderDescriptorLimit(const QStringList &sources, const QString &destination,
                                             RecordingObserver &observer, const QString &error,
                                             const std::optional<QByteArray> &written, int inherited)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        struct rlimit limit = {400, 400};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
        for (int i = 0; i < inherited; ++i) {
            if (::open("/dev/null", O_RDONLY) < 0)
                ::_exit(4);
        }
        // A test's hook changes sources between the passes.
        const QString got = errorOf([&] { joinFiles(sources, destination, observer); });
        if (got != (error.isEmpty() ? kNoError : error)) {
            qWarning("the run in the child said: %s", qPrintable(got));
            ::_exit(1);
        }
        if (written && TestFiles::read(destination) != *written)
            ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QTEST_GUILESS_MAIN(JoinPathsTest)

#include "JoinPathsTest.moc"
