#pragma once

#include <QString>

#include <atomic>

#include <sys/types.h>

// A stick for the join's tests: a small disk image made in a test's folder
// and mounted through a FUSE driver or one of the kernel's own file systems,
// in the mount namespace of the calling process. Call enterOwnMountNamespace
// first, in a forked child (ChildRun.h): nothing mounted shows outside it.
// Going away, the stick is unmounted, its driver ended and its loop device,
// if any, let go.
class TestStick
{
public:
    enum class Kind {
        ExfatFuse, // exFAT through exfat-fuse: folds case, an inode per spelling
        FuseFat, // FAT through fusefat: folds case, an inode per spelling
        Fuse2fs, // ext4 through fuse2fs: a served file system that keeps case
        KernelVfat, // the kernel's vfat
        KernelExfat, // the kernel's exfat
        Ext4Casefold, // a folder of the kernel's ext4 that folds case
        Ext4, // the kernel's ext4, on a loop device
    };

    TestStick(Kind kind, const QString &folder);
    ~TestStick();
    TestStick(const TestStick &) = delete;
    TestStick &operator=(const TestStick &) = delete;

    static QString nameOf(Kind kind);
    static bool isFuse(Kind kind);

    // Makes the image and mounts it. Empty on success, else why the stick
    // can't be had here.
    QString mount();
    // The same in a mount namespace of the calling child's own
    // (enterOwnMountNamespace first).
    QString mountInOwnNamespace();

    // Where the test's files go: the mount point, or the folding folder in it.
    QString root() const { return m_root; }

    // Takes the stick away under whatever uses it: a FUSE connection is
    // aborted, a kernel file system shut down without flushing its journal.
    // Empty on success, else why not.
    QString pull();

    // Ends a FUSE stick's driver with SIGKILL, as a crash would.
    QString killDriver();

    // Holds a FUSE stick's driver still, as a device that stops answering
    // for a while: whatever touches the stick meanwhile waits, until
    // resume(). Going away, the stick resumes its driver first. Empty on
    // success, else why not. Safe from any thread.
    QString pause();
    QString resume();

    // Has the kernel forget what it keeps in memory of the files at `paths`
    // on the stick, so that reading them asks the driver again, as reading
    // a real stick asks the device. Empty on success, else why not.
    static QString forgetCached(const QStringList &paths);

private:
    QString makeImage();
    QString attachLoopDevice();
    QString startDriver(const QStringList &arguments);
    QString waitForFuseMount();
    QString abortFuseConnection();

    Kind m_kind;
    QString m_folder;
    QString m_image;
    QString m_mountPoint;
    QString m_root;
    QString m_log;
    QString m_loopDevice;
    int m_loopFd = -1;
    pid_t m_driver = -1;
    pid_t m_keeper = -1;
    int m_keeperPipe = -1;
    bool m_mounted = false;
    std::atomic<bool> m_paused = false;
};
