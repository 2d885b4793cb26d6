// The join against what its paths name: a FIFO is never opened, whoever
// waits at its other end; a destination the run made is removed on failure
// only while it is still the run's own; and a run of more sources than it
// may keep open reopens the rest, each still the file it measured.

#include "CommandErrors.h"
#include "ConcatenationRun.h"
#include "DestinationFile.h"
#include "FakeForm.h"
#include "TestFiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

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
    FifoPartner(const FifoPartner &) = delete;
    FifoPartner &operator=(const FifoPartner &) = delete;

    // True once the thread sleeps in its open, waiting for the other end.
    bool waitUntilWaiting() const
    {
        for (int i = 0; i < 500; ++i) {
            if (m_tid != 0) {
                QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(m_tid.load()));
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
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                got.append(buffer, n);
        } else {
            // What arrives is what the test compares; a short write shows there.
            [[maybe_unused]] const ssize_t written
                = ::write(fd, message.constData(), static_cast<size_t>(message.size()));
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
        if (m_role == Role::Writer) {
            [[maybe_unused]] const ssize_t written = ::write(fd, kWritten, sizeof kWritten - 1);
        } else {
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                m_read.append(buffer, n);
        }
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

// Another copy of the program holding the whole of a file exclusively.
bool lockExclusively(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

enum class Interference { AnotherRunLocksIt, ReplacedByAnotherFile };

} // namespace

Q_DECLARE_METATYPE(FifoPartner::Role)
Q_DECLARE_METATYPE(Interference)

class ConcatenationPathsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fifoIsNeverOpened_data();
    void fifoIsNeverOpened();
    void cleanUpLeavesWhatIsNotItsOwn_data();
    void cleanUpLeavesWhatIsNotItsOwn();
    void sourcesBeyondTheDescriptorLimitAreReopened_data();
    void sourcesBeyondTheDescriptorLimitAreReopened();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ConcatenationPathsTest::initTestCase()
{
    // A partner that was wrongly woken and then left alone must fail the
    // test, not kill it.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

void ConcatenationPathsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void ConcatenationPathsTest::cleanup()
{
    DestinationFile::setCreationHookForTests({});
    m_dir.reset();
}

void ConcatenationPathsTest::fifoIsNeverOpened_data()
{
    QTest::addColumn<FifoPartner::Role>("partner");
    QTest::addColumn<int>("position");

    QTest::newRow("only source, a writer waiting") << FifoPartner::Role::Writer << 0;
    QTest::newRow("second of three sources, a writer waiting") << FifoPartner::Role::Writer << 1;
    QTest::newRow("destination, a reader waiting") << FifoPartner::Role::Reader << -1;
}

void ConcatenationPathsTest::fifoIsNeverOpened()
{
    QFETCH(FifoPartner::Role, partner);
    QFETCH(int, position);

    const QString fifo = path(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(encoded(fifo).constData(), 0600) == 0);
    FifoPartner other(fifo, partner);
    QVERIFY2(other.waitUntilWaiting(), "the FIFO's partner never started waiting");

    FakeForm form;
    form.destination = path(QStringLiteral("out.bin"));
    for (int i = 0; i < (position == 0 ? 1 : 3); ++i) {
        form.entries.append(TestFiles::write(m_dir->path(), QStringLiteral("s%1").arg(i), TestFiles::pattern(100, i)));
    }
    QString expected;
    if (position >= 0) {
        form.entries[position] = fifo;
        expected = QStringLiteral("Cannot open file ") + fifo;
    } else {
        form.destination = fifo;
        expected = QStringLiteral("Cannot create file ") + fifo;
    }

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), expected);

    // A partner woken by the run would be past its open by now.
    QThread::msleep(100);
    QVERIFY2(!other.opened(), "the run opened the FIFO and woke the process at its other end");
    if (partner == FifoPartner::Role::Writer)
        QCOMPARE(other.meet({}), QByteArray(FifoPartner::kWritten));
    else
        QCOMPARE(other.meet("for the reader"), QByteArray("for the reader"));
}

void ConcatenationPathsTest::cleanUpLeavesWhatIsNotItsOwn_data()
{
    QTest::addColumn<Interference>("interference");

    QTest::newRow("another run opens and locks the new file first") << Interference::AnotherRunLocksIt;
    QTest::newRow("the new file is replaced before the run gives up") << Interference::ReplacedByAnotherFile;
}

void ConcatenationPathsTest::cleanUpLeavesWhatIsNotItsOwn()
{
    QFETCH(Interference, interference);

    const QString destination = path(QStringLiteral("out.bin"));
    const QByteArray theirs = TestFiles::pattern(300, 7);
    int theirDescriptor = -1;
    const auto closeTheirs = qScopeGuard([&] {
        if (theirDescriptor >= 0)
            ::close(theirDescriptor);
    });
    bool interfered = false;
    // Right after the run has made the destination, before it locks it.
    DestinationFile::setCreationHookForTests([&](const QString &created) {
        if (created != destination)
            return;
        if (interference == Interference::AnotherRunLocksIt) {
            theirDescriptor = ::open(encoded(created).constData(), O_RDWR | O_CLOEXEC);
            interfered = theirDescriptor >= 0 && lockExclusively(theirDescriptor)
                && ::write(theirDescriptor, theirs.constData(), static_cast<size_t>(theirs.size())) == theirs.size();
        } else {
            const QString other = TestFiles::write(m_dir->path(), QStringLiteral("other.bin"), theirs);
            interfered = ::rename(encoded(other).constData(), encoded(created).constData()) == 0;
        }
    });

    FakeForm form;
    form.destination = destination;
    form.entries = {TestFiles::write(m_dir->path(), QStringLiteral("a.bin"), TestFiles::pattern(500, 1))};
    QString expected = QStringLiteral("Cannot create file ") + destination;
    if (interference == Interference::ReplacedByAnotherFile) {
        // The run gets its lock, then gives up on a missing source.
        form.entries.append(path(QStringLiteral("missing.bin")));
        expected = QStringLiteral("Cannot open file ") + form.entries.last();
    }

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), expected);
    QVERIFY(interfered);
    QVERIFY2(QFile::exists(destination), "the run removed a file that was not its own");
    QCOMPARE(TestFiles::read(destination), theirs);
}

void ConcatenationPathsTest::sourcesBeyondTheDescriptorLimitAreReopened_data()
{
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("error");

    QTest::newRow("none changes") << -1 << QString();
    QTest::newRow("a kept source is replaced between the passes") << 3 << QStringLiteral("Cannot open file ");
    QTest::newRow("a reopened source is replaced between the passes") << 350 << QStringLiteral("Cannot open file ");
    QTest::newRow("a reopened source is removed between the passes") << -350 << QStringLiteral("Cannot open file ");
}

void ConcatenationPathsTest::sourcesBeyondTheDescriptorLimitAreReopened()
{
    QFETCH(int, changed);
    QFETCH(QString, error);

    // More sources than the run may keep open under a hard limit of 400.
    constexpr int kSources = 400;
    FakeForm form;
    form.destination = path(QStringLiteral("out.bin"));
    QByteArray expected;
    for (int i = 0; i < kSources; ++i) {
        const QByteArray bytes = TestFiles::pattern(37 + i, i);
        form.entries.append(TestFiles::write(m_dir->path(), QStringLiteral("s%1").arg(i), bytes));
        expected += bytes;
    }
    // A source is copied only while its path still names the file that was
    // checked, whether its descriptor was kept or it is opened again.
    const int index = changed < 0 ? -changed : changed;
    if (changed != -1)
        error += form.entries.at(index);
    form.onMaxValue = [&](Gauge gauge, qint64) {
        if (gauge != Gauge::ProgressioneTotale || changed == -1)
            return;
        const QByteArray name = encoded(form.entries.at(index));
        if (changed > 0) {
            const QString other = TestFiles::write(m_dir->path(), QStringLiteral("other"), "replacement");
            QVERIFY(::rename(encoded(other).constData(), name.constData()) == 0);
        } else {
            QVERIFY(::unlink(name.constData()) == 0);
        }
    };

    // The hard limit can't be raised again, so the run happens in a child.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        struct rlimit limit = {400, 400};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
        const QString got = errorOf([&] { Commands::Controlla(form, &form.entries, form.destination); });
        if (got != (error.isEmpty() ? kNoError : error)) {
            qWarning("the run in the child said: %s", qPrintable(got));
            ::_exit(1);
        }
        if (error.isEmpty() && TestFiles::read(form.destination) != expected)
            ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(ConcatenationPathsTest)

#include "ConcatenationPathsTest.moc"
