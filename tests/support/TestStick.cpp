/*
 * Makes a 64 MiB disk image, puts a file system on it and mounts it, then lets a test pull, freeze
 * or kill it. mount goes through the steps in order: the image first, then either a FUSE driver
 * started as a child process and waited for, or a loop device mounted by the kernel. Steps report
 * failure as a text, and an empty QString means success. The members record what has been set up
 * so far, which lets the destructor undo a mount that stopped halfway.
 */
#include "TestStick.h"

#include "ChildRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kImageSize = qint64 {64} << 20;
constexpr unsigned int kFuseMagic = 0x65735546;
// The shutdown ioctl of ext4 (and of xfs and f2fs under other names): with
// this flag, what the journal holds is dropped, as with a stick pulled.
constexpr unsigned long kShutdown = _IOR('X', 125, __u32);
constexpr __u32 kShutdownWithoutLogFlush = 2;
constexpr unsigned int kCasefoldFlag = 0x40000000;

// Searches PATH first, then the system folders that an ordinary user's PATH often leaves out. The
// result is empty when neither has the tool, and callers test for that.
QString findTool(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Starts `arguments` with its output in `log`.
pid_t spawn(const QStringList &arguments, const QString &log)
{
    // Everything that allocates is done before the fork. In a process with several threads the
    // child may make only async-signal-safe calls until it executes the new program.
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    // These pointers lead into the arrays held by bytes, so bytes must stay unchanged until the
    // child has executed the program.
    std::vector<char *> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);

    const pid_t child = ::fork();
    if (child == 0) {
        // Appending keeps what an earlier tool wrote, as the mkfs tool and the driver share one
        // log.
        const int out = ::open(logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    return child;
}

// Asks without waiting: a process still running makes waitpid return 0, and the answer is false. A
// true answer means the process has been reaped, so its number must not be waited for or signalled
// again.
bool exited(pid_t process, int &status)
{
    pid_t done;
    do {
        done = ::waitpid(process, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == process;
}

// Kills `driver` should this process end without unmounting its stick.
//
// A FUSE block device's driver must never be the last process of its mount
// namespace: ending, it would unmount the stick on its way out and wait for
// its own answer to the kernel's farewell, for ever, holding the file system
// (and any sync on the machine) with it. The keeper stays in the namespace,
// waits for the end of the pipe's other side (this process, however it ends),
// ends the driver, which aborts the connection, and waits until it is gone.
pid_t startKeeper(pid_t driver, int &pipeEnd)
{
    int ends[2];
    // Close-on-exec keeps the write end out of programs started later. A copy left open in one of
    // them would keep the keeper waiting after this process had ended.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        ::close(ends[1]);
        // A pidfd goes on naming this very process, whereas a bare number can pass to another one
        // once the driver has been reaped.
        const int watched = static_cast<int>(::syscall(SYS_pidfd_open, driver, 0));
        char byte;
        // Nothing is written to this pipe: the read returns 0 once the last copy of the write end
        // is closed.
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) { }
        ::syscall(SYS_pidfd_send_signal, watched, SIGKILL, nullptr, 0);
        // A pidfd becomes readable when its process ends. The wait is limited to 10000 ms, counted
        // afresh after an interrupting signal.
        struct pollfd gone = {watched, POLLIN, 0};
        while (watched >= 0 && ::poll(&gone, 1, 10000) < 0 && errno == EINTR) { }
        ::_exit(0);
    }
    ::close(ends[0]);
    pipeEnd = ends[1];
    return keeper;
}

// Waits for the command to end. An exit code other than 0, or an end by a signal, gives a text
// with the last 400 bytes of the log, where a tool's final error stands.
QString run(const QStringList &arguments, const QString &log)
{
    const pid_t process = spawn(arguments, log);
    int status = 0;
    while (::waitpid(process, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    QFile output(log);
    const QString said
        = output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll().right(400)) : QString();
    return QStringLiteral("%1 failed: %2").arg(arguments.join(QLatin1Char(' ')), said.trimmed());
}

bool kernelHas(const char *fileSystem)
{
    QFile list(QStringLiteral("/proc/filesystems"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : list.readAll().split('\n')) {
        // A line holds an optional "nodev", a tab and the name, so the name is whatever follows
        // the last tab. A file system in a module not yet loaded isn't listed, and counts as
        // missing.
        if (line.split('\t').last() == fileSystem)
            return true;
    }
    return false;
}

} // namespace

TestStick::TestStick(Kind kind, const QString &folder)
    : m_kind(kind)
    , m_folder(folder)
    , m_image(folder + QStringLiteral("/stick.img"))
    , m_mountPoint(folder + QStringLiteral("/stick"))
    , m_root(m_mountPoint)
    , m_log(folder + QStringLiteral("/stick.log"))
{ }

TestStick::~TestStick()
{
    // A driver held still would never answer the unmount.
    resume();
    // The plain unmount is tried first because it finishes the file system's writing before it
    // returns. It is refused while something still uses the mount; the lazy one then takes the
    // mount out of the folder tree at once and leaves the rest until the last user is gone.
    if (m_mounted) {
        const QByteArray point = QFile::encodeName(m_mountPoint);
        if (::umount2(point.constData(), 0) != 0)
            ::umount2(point.constData(), MNT_DETACH);
    }
    if (m_driver > 0) {
        // An unmounted driver ends by itself; one that hangs does not.
        int status = 0;
        bool gone = false;
        // 100 looks 20 ms apart give the driver about 2 seconds before it is killed.
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = exited(m_driver, status);
            if (!gone)
                QThread::msleep(20);
        }
        if (!gone) {
            ::kill(m_driver, SIGKILL);
            while (::waitpid(m_driver, &status, 0) < 0 && errno == EINTR) { }
        }
    }
    // The keeper comes after the driver, because closing the pipe makes it send SIGKILL, which
    // would cut short a driver still ending in order.
    if (m_keeper > 0) {
        ::close(m_keeperPipe);
        int status = 0;
        while (::waitpid(m_keeper, &status, 0) < 0 && errno == EINTR) { }
    }
    // Still open only when mount gave up after attaching the device; closing it then lets the
    // device detach by itself.
    if (m_loopFd >= 0)
        ::close(m_loopFd);
}

QString TestStick::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::ExfatFuse:
        return QStringLiteral("exfat-fuse");
    case Kind::FuseFat:
        return QStringLiteral("fusefat");
    case Kind::Fuse2fs:
        return QStringLiteral("fuse2fs");
    case Kind::KernelVfat:
        return QStringLiteral("kernel vfat");
    case Kind::KernelExfat:
        return QStringLiteral("kernel exfat");
    case Kind::Ext4Casefold:
        return QStringLiteral("ext4 casefold folder");
    case Kind::Ext4:
        return QStringLiteral("ext4 on a loop device");
    }
    return {};
}

bool TestStick::isFuse(Kind kind)
{
    return kind == Kind::ExfatFuse || kind == Kind::FuseFat || kind == Kind::Fuse2fs;
}

QString TestStick::mountInOwnNamespace()
{
    const QString refused = enterOwnMountNamespace();
    return refused.isEmpty() ? mount() : refused;
}

QString TestStick::mount()
{
    if (!QDir().mkpath(m_mountPoint))
        return QStringLiteral("can't make the mount point");
    QString made = makeImage();
    if (!made.isEmpty())
        return made;

    switch (m_kind) {
    case Kind::ExfatFuse: {
        // As root exfat-fuse mounts a block device only; a user namespace
        // can attach none.
        if (!mountsAsRoot())
            return QStringLiteral("exfat-fuse wants a loop device, which needs root");
        QString attached = attachLoopDevice();
        if (!attached.isEmpty())
            return attached;
        // -d here, like -f for the other two drivers, keeps the driver in the foreground. One that
        // went to the background would leave m_driver naming a process that had already ended.
        QString started = startDriver(
            {findTool(QStringLiteral("mount.exfat-fuse")), QStringLiteral("-d"), m_loopDevice, m_mountPoint});
        if (!started.isEmpty())
            return started;
        break;
    }
    case Kind::FuseFat: {
        QString started = startDriver({findTool(QStringLiteral("fusefat")), QStringLiteral("-f"), QStringLiteral("-o"),
                                       QStringLiteral("rw+"), m_image, m_mountPoint});
        if (!started.isEmpty())
            return started;
        break;
    }
    case Kind::Fuse2fs: {
        QString started = startDriver({findTool(QStringLiteral("fuse2fs")), QStringLiteral("-f"), m_image, m_mountPoint,
                                       QStringLiteral("-o"), QStringLiteral("fakeroot")});
        if (!started.isEmpty())
            return started;
        break;
    }
    case Kind::KernelVfat:
    case Kind::KernelExfat:
    case Kind::Ext4Casefold:
    case Kind::Ext4: {
        const char *type = m_kind == Kind::KernelVfat ? "vfat" : m_kind == Kind::KernelExfat ? "exfat" : "ext4";
        // Both conditions are tested before a loop device is attached, so a machine that can't do
        // the mount has no device taken.
        if (!kernelHas(type))
            return QStringLiteral("the kernel has no %1").arg(QString::fromLatin1(type));
        if (!mountsAsRoot())
            return QStringLiteral("the kernel's %1 on a loop device needs root").arg(QString::fromLatin1(type));
        QString attached = attachLoopDevice();
        if (!attached.isEmpty())
            return attached;
        if (::mount(QFile::encodeName(m_loopDevice).constData(), QFile::encodeName(m_mountPoint).constData(), type,
                    MS_NOSUID | MS_NODEV, nullptr)
            != 0)
            return systemError("mount");
        // Set at once, so that the destructor unmounts even if a later step fails.
        m_mounted = true;
        break;
    }
    }
    // A FUSE driver has only been started at this point. Returning before its mount is in place
    // would let a test write into the plain folder beneath it.
    if (isFuse(m_kind)) {
        QString mounted = waitForFuseMount();
        if (!mounted.isEmpty())
            return mounted;
    }
    // The mount holds the loop device now; letting ours go lets it go
    // with the mount.
    if (m_loopFd >= 0)
        ::close(std::exchange(m_loopFd, -1));

    // ext4 folds case folder by folder and accepts the flag only on an empty one. A new folder
    // therefore becomes the root, while names directly in the mount point stay case-sensitive.
    if (m_kind == Kind::Ext4Casefold) {
        m_root = m_mountPoint + QStringLiteral("/folded");
        if (!QDir().mkpath(m_root))
            return QStringLiteral("can't make the folding folder");
        const int dir = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        unsigned int flags = 0;
        // The present flags are read first, so that setting this one keeps the others. The comma
        // expression changes them only once the read has succeeded.
        const bool folded = dir >= 0 && ::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0
            && (flags |= kCasefoldFlag, ::ioctl(dir, FS_IOC_SETFLAGS, &flags) == 0);
        // Worded before close, which could overwrite errno; the text is dropped when the flag was
        // set.
        QString why = systemError("setting the casefold flag");
        if (dir >= 0)
            ::close(dir);
        if (!folded)
            return why;
    }
    return {};
}

QString TestStick::makeImage()
{
    QFile image(m_image);
    // The file gets its length without being filled, so where sparse files are supported it takes
    // little room until it is written to.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(kImageSize))
        return QStringLiteral("can't make a disk image of 64 MiB");
    image.close();

    QStringList mkfs;
    switch (m_kind) {
    case Kind::ExfatFuse:
    case Kind::KernelExfat:
        mkfs = {findTool(QStringLiteral("mkfs.exfat")), m_image};
        break;
    case Kind::FuseFat:
    case Kind::KernelVfat:
        mkfs = {findTool(QStringLiteral("mkfs.vfat")), m_image};
        break;
    case Kind::Fuse2fs:
        // fuse2fs writes no journal.
        mkfs = {findTool(QStringLiteral("mkfs.ext4")),
                QStringLiteral("-q"),
                QStringLiteral("-F"),
                QStringLiteral("-O"),
                QStringLiteral("^has_journal"),
                m_image};
        break;
    case Kind::Ext4Casefold:
        // Asked before the image is made, because a kernel without case folding refuses to mount
        // an ext4 that has the feature.
        if (!QFileInfo::exists(QStringLiteral("/sys/fs/ext4/features/casefold")))
            return QStringLiteral("the kernel's ext4 can't fold case");
        mkfs = {findTool(QStringLiteral("mkfs.ext4")),
                QStringLiteral("-q"),
                QStringLiteral("-F"),
                QStringLiteral("-O"),
                QStringLiteral("casefold"),
                m_image};
        break;
    case Kind::Ext4:
        mkfs = {findTool(QStringLiteral("mkfs.ext4")), QStringLiteral("-q"), QStringLiteral("-F"), m_image};
        break;
    }
    // An empty name here is findTool's sign that the tool isn't installed; caught now, it gives a
    // clearer text than a failed exec would.
    if (mkfs.first().isEmpty())
        return QStringLiteral("no tool to make the file system for %1").arg(nameOf(m_kind));
    return run(mkfs, m_log);
}

QString TestStick::attachLoopDevice()
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0)
        return systemError("opening /dev/loop-control");
    const int image = ::open(QFile::encodeName(m_image).constData(), O_RDWR | O_CLOEXEC);
    QString why;
    // Another process may take the free device first.
    for (int attempt = 0; attempt < 10 && m_loopFd < 0; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = systemError("LOOP_CTL_GET_FREE");
            break;
        }
        m_loopDevice = QStringLiteral("/dev/loop%1").arg(number);
        const int device = ::open(QFile::encodeName(m_loopDevice).constData(), O_RDWR | O_CLOEXEC);
        // LOOP_CONFIGURE sets the image and the flags in one step, so the device is never attached
        // without its autoclear flag.
        struct loop_config config = {};
        config.fd = static_cast<__u32>(image);
        // Detached by itself once the mount lets it go.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (device >= 0 && ::ioctl(device, LOOP_CONFIGURE, &config) == 0) {
            // Kept open until the mount has taken the device over: with autoclear, closing the
            // last descriptor earlier would detach the image again.
            m_loopFd = device;
        } else {
            why = systemError("attaching a loop device");
            if (device >= 0)
                ::close(device);
        }
    }
    ::close(image);
    ::close(control);
    // Success is judged by the descriptor, as why may still hold the error of an earlier attempt.
    return m_loopFd >= 0 ? QString() : why;
}

// Success means only that the driver and its keeper were started. Whether the driver gets as far
// as mounting is for waitForFuseMount to find out.
QString TestStick::startDriver(const QStringList &arguments)
{
    if (arguments.first().isEmpty())
        return QStringLiteral("%1 is not installed").arg(nameOf(m_kind));
    m_driver = spawn(arguments, m_log);
    if (m_driver <= 0)
        return systemError("fork");
    m_keeper = startKeeper(m_driver, m_keeperPipe);
    return m_keeper > 0 ? QString() : systemError("starting the driver's keeper");
}

QString TestStick::waitForFuseMount()
{
    const QByteArray point = QFile::encodeName(m_mountPoint);
    // 500 rounds of 20 ms make up the 10 seconds named in the last message.
    for (int i = 0; i < 500; ++i) {
        struct statfs fileSystem = {};
        // Until the driver has mounted, statfs succeeds on the plain folder beneath, so success
        // alone proves nothing and the file system's type has to decide.
        if (::statfs(point.constData(), &fileSystem) == 0
            && static_cast<unsigned int>(fileSystem.f_type) == kFuseMagic) {
            m_mounted = true;
            return {};
        }
        int status = 0;
        if (exited(m_driver, status)) {
            // exited has already reaped the driver. Clearing the number keeps the destructor from
            // waiting for it or signalling a process that has since been given it.
            m_driver = -1;
            QFile log(m_log);
            const QString said
                = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(400)) : QString();
            return QStringLiteral("%1 did not mount: %2").arg(nameOf(m_kind), said.trimmed());
        }
        QThread::msleep(20);
    }
    return QStringLiteral("%1 did not mount within 10 seconds").arg(nameOf(m_kind));
}

// A FUSE stick loses the connection to its driver; one mounted by the kernel is shut down through
// an ioctl. In both cases the mount itself stays in place and m_mounted stays true, so the
// destructor still unmounts it.
QString TestStick::pull()
{
    if (isFuse(m_kind))
        return abortFuseConnection();
    const int dir = ::open(QFile::encodeName(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    __u32 flags = kShutdownWithoutLogFlush;
    // The ioctl acts on the whole file system that holds the open folder. Where the file system
    // doesn't support it, the call fails and pull returns the reason.
    const bool down = dir >= 0 && ::ioctl(dir, kShutdown, &flags) == 0;
    QString why = systemError("shutting the file system down");
    if (dir >= 0)
        ::close(dir);
    return down ? QString() : why;
}

QString TestStick::abortFuseConnection()
{
    // A connection is named by the device number the kernel gave the mount.
    struct stat info = {};
    if (::stat(QFile::encodeName(m_mountPoint).constData(), &info) != 0)
        return systemError("stat of the mount point");
    const QString control = m_folder + QStringLiteral("/fusectl");
    if (!QDir().mkpath(control))
        return QStringLiteral("can't make a folder for the FUSE control file system");
    if (::mount("fusectl", QFile::encodeName(control).constData(), "fusectl", 0, nullptr) != 0)
        return systemError("mounting the FUSE control file system");
    // The major number goes above 20 bits of minor: device 0:53 gives connection 53, and 7:3 gives
    // 7 * 1048576 + 3 = 7340035.
    const quint64 connection = (quint64 {major(info.st_dev)} << 20) | minor(info.st_dev);
    QFile abort(QStringLiteral("%1/%2/abort").arg(control).arg(connection));
    const bool aborted = abort.open(QIODevice::WriteOnly) && abort.write("1") == 1;
    abort.close();
    QString why = abort.errorString();
    ::umount2(QFile::encodeName(control).constData(), MNT_DETACH);
    return aborted ? QString() : QStringLiteral("aborting the FUSE connection: ") + why;
}

QString TestStick::forgetCached(const QStringList &paths)
{
    for (const QString &path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return systemError("open");
        // Dropping cached pages passes over those not yet written, so fdatasync has to come first.
        // A length of 0 reaches to the end of the file.
        const bool forgotten = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        ::close(fd);
        if (!forgotten)
            return systemError("posix_fadvise");
    }
    return {};
}

// SIGSTOP can't be caught or ignored, so requests that need the driver wait until resume is
// called, including those this process makes.
QString TestStick::pause()
{
    if (!isFuse(m_kind) || m_driver <= 0)
        return QStringLiteral("no driver to hold still");
    if (::kill(m_driver, SIGSTOP) != 0)
        return systemError("kill(SIGSTOP)");
    // Set only once the signal has been sent, because resume acts on this flag alone.
    m_paused = true;
    return {};
}

QString TestStick::resume()
{
    // The exchange lets just one caller find the flag set and send SIGCONT. Further calls do
    // nothing and succeed, which is why the destructor can call this without asking first.
    if (!m_paused.exchange(false))
        return {};
    return ::kill(m_driver, SIGCONT) == 0 ? QString() : systemError("kill(SIGCONT)");
}

// SIGKILL ends a paused driver as well. The driver isn't reaped here and m_driver keeps its
// number, so the destructor still unmounts the stick and collects the process.
QString TestStick::killDriver()
{
    if (m_driver <= 0)
        return QStringLiteral("no driver to kill");
    return ::kill(m_driver, SIGKILL) == 0 ? QString() : systemError("kill");
}
