/*
 * Runs a test's body in a forked child and carries what it saw back to the parent as a
 * ChildReport, written with QDataStream over a pipe. The parent reads the pipe to its end, then
 * collects the child's exit status, and a child that died yields an error in place of its report.
 * The namespace and limit functions change the calling process for good, so they belong inside the
 * body given to inChild. They return an empty string on success, else a reason fit for skipped().
 */
#include "ChildRun.h"

#include "CommandErrors.h"
#include "Join.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A report of the join, across the pipe: found by QList's own operators.
static QDataStream &operator<<(QDataStream &out, const JoinReport &report)
{
    return out << static_cast<int>(report.kind) << report.value;
}

// Both ends are the same program, forked, so the number stands for the same kind on either side.
static QDataStream &operator>>(QDataStream &in, JoinReport &report)
{
    int kind = 0;
    in >> kind >> report.value;
    report.kind = static_cast<JoinReport::Kind>(kind);
    return in;
}

namespace {

// Set in the child by enterOwnMountNamespace(); the parent's copy doesn't change with it.
bool g_mountsAsRoot = false;

QDataStream &operator<<(QDataStream &out, const ChildReport &r)
{
    return out << r.skipReason << r.error << r.reports << r.currentProgress << r.currentMax << r.totalProgress
               << r.totalMax << r.totalText << r.status << r.messageBoxes << r.numbers << r.texts;
}

// Nothing on the wire names the fields: a field added to ChildReport must go into both operators,
// at the same place.
QDataStream &operator>>(QDataStream &in, ChildReport &r)
{
    return in >> r.skipReason >> r.error >> r.reports >> r.currentProgress >> r.currentMax >> r.totalProgress
        >> r.totalMax >> r.totalText >> r.status >> r.messageBoxes >> r.numbers >> r.texts;
}

// Opens without O_CREAT, so the path must exist already, as the files under /proc do.
bool writeSmallFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = TestFiles::writeAll(fd, text);
    // close comes first in the test, so the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

} // namespace

ChildReport skipped(const QString &reason)
{
    ChildReport report;
    report.skipReason = reason;
    return report;
}

// The observer's reports are kept also when the join throws an Exception, as errorOf turns that
// into text. Anything else thrown passes through, and inChild names it.
ChildReport runJoin(const QStringList &sources, const QString &destination, RecordingObserver &observer)
{
    ChildReport report;
    report.error = errorOf([&] { joinFiles(sources, destination, observer); });
    report.reports = observer.reports;
    return report;
}

ChildReport inChild(const std::function<ChildReport()> &body)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        qFatal("pipe2: %s", std::generic_category().message(errno).c_str());
    // Text still buffered at the fork would be in both processes, and could be printed twice.
    static_cast<void>(std::fflush(stdout));
    static_cast<void>(std::fflush(stderr));
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("fork: %s", std::generic_category().message(errno).c_str());
    if (child == 0) {
        // A parent stopped by its watchdog takes its child along.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipeEnds[0]);
        ChildReport report;
        // Nothing thrown may leave this branch, or the child would go on running the parent's
        // tests.
        try {
            report = body();
        } catch (const std::exception &error) {
            report.error = QStringLiteral("child threw: ") + QString::fromUtf8(error.what());
        } catch (...) {
            report.error = QStringLiteral("child threw something");
        }
        // The report is sent whole once the body is over. _exit then skips the exit handlers and
        // static destructors inherited from the parent; status 3 means the report couldn't be
        // written.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << report;
        ::_exit(TestFiles::writeAll(pipeEnds[1], bytes) ? 0 : 3);
    }

    ::close(pipeEnds[1]);
    QByteArray bytes;
    char buffer[4096];
    // Read before waiting: a child with more to say than the pipe holds would block in its write
    // while the parent blocked in waitpid. The end of file comes once no process holds the write
    // end, hence the parent's own close above.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }

    ChildReport report;
    // What a dying child had already sent is dropped, and only the error is filled in.
    if (WIFSIGNALED(status)) {
        report.error = QStringLiteral("child killed by signal %1 (%2)")
                           .arg(WTERMSIG(status))
                           .arg(QString::fromUtf8(::sigdescr_np(WTERMSIG(status))));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report.error = QStringLiteral("child exited with status %1").arg(WEXITSTATUS(status));
    } else {
        QDataStream in(bytes);
        in >> report;
    }
    return report;
}

// To be called right after the failure, before another call can change errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromStdString(std::generic_category().message(errno)));
}

// Tries a mount namespace alone, which needs the right to mount, then one inside a new user
// namespace. The kernel refuses the latter to a process with several threads; a forked child
// starts with one.
QString enterOwnMountNamespace()
{
    g_mountsAsRoot = ::unshare(CLONE_NEWNS) == 0;
    if (!g_mountsAsRoot) {
        // Read before unshare, since the new user namespace shows unmapped ids until the maps are
        // written. For uid 1000 the map is "0 1000 1": id 0 inside is 1000 outside, for one id. An
        // unprivileged process must deny setgroups before it may write gid_map.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return systemError("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        // Our own ids inside, so files on what we mount can be made.
        if (!writeSmallFile("/proc/self/setgroups", "deny")
            || !writeSmallFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeSmallFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return systemError("writing the id maps");
    }
    // Nothing mounted here may show in the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("making mounts private");
    return {};
}

bool mountsAsRoot()
{
    return g_mountsAsRoot;
}

QString mountSmallTmpfs(const QString &folder, qint64 bytes)
{
    QString refused = enterOwnMountNamespace();
    if (!refused.isEmpty())
        return refused;
    // The kernel rounds the size up to whole pages: 5000 bytes become 8192 with pages of 4096.
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0)
        return systemError("mounting a tmpfs");
    return {};
}

QString lowerFileSizeLimit(qint64 limit)
{
    // An ignored signal stays ignored across fork, so a setting made earlier in the parent would
    // otherwise hold here too.
    static_cast<void>(std::signal(SIGXFSZ, SIG_DFL));
    struct rlimit fileSize = {};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    // Only the soft limit moves; the hard one goes back as read, and a `limit` above it makes
    // setrlimit fail.
    fileSize.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return systemError("setrlimit(RLIMIT_FSIZE)");
    return {};
}
