#include "StorageMedium.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <array>
#include <cstdint>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace StorageMedium {

namespace {

// Device-mapper and RAID devices stack; a deeper stack than this is a loop
// in a broken tree, not a real device.
constexpr int kMaxStackDepth = 8;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

// The bus or class a sysfs device belongs to: the name its "subsystem" link
// points at.
QString subsystemOf(const QString &device)
{
    const QString target = QFileInfo(device + QStringLiteral("/subsystem")).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

bool isDetachableBus(const QString &device)
{
    const QString subsystem = subsystemOf(device);
    if (subsystem == QLatin1String("usb") || subsystem == QLatin1String("firewire")
        || subsystem == QLatin1String("ieee1394") || subsystem == QLatin1String("memstick"))
        return true;
    // A card reader's SD card, not the eMMC chip a board may carry on the
    // same bus.
    if (subsystem == QLatin1String("mmc"))
        return readSmallFile(device + QStringLiteral("/type")) == "SD";
    // PCI and USB ports the firmware marks as facing outside.
    return readSmallFile(device + QStringLiteral("/removable")) == "removable";
}

bool isDetachableDisk(const QString &sysfs, QString disk, int depth)
{
    if (disk.isEmpty() || depth > kMaxStackDepth)
        return false;
    if (QFileInfo::exists(disk + QStringLiteral("/partition")))
        disk = QFileInfo(disk).path();

    if (readSmallFile(disk + QStringLiteral("/removable")) == "1" || QFileInfo::exists(disk + QStringLiteral("/loop")))
        return true;
    const QString name = QFileInfo(disk).fileName();
    if (name.startsWith(QLatin1String("nbd")) || name.startsWith(QLatin1String("rbd")))
        return true;

    const QDir slaves(disk + QStringLiteral("/slaves"));
    const QStringList below = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &slave : below) {
        if (isDetachableDisk(sysfs, QFileInfo(slaves.filePath(slave)).canonicalFilePath(), depth + 1))
            return true;
    }

    // The devices the disk hangs from, up to the root of the device tree.
    const QString devices = QFileInfo(sysfs + QStringLiteral("/devices")).canonicalFilePath();
    for (QString device = QFileInfo(disk).path(); device.startsWith(devices + QLatin1Char('/'));
         device = QFileInfo(device).path()) {
        if (isDetachableBus(device))
            return true;
    }
    return false;
}

// Mount points in mountinfo write blanks, tabs, newlines and backslashes as
// octal escapes.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' && field.at(i + 1) <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

bool holds(const QByteArray &mountPoint, const QByteArray &path)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == '/');
}

QByteArray readMountinfo()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool isServed(qint64 magic)
{
    static constexpr std::array<std::uint32_t, 11> kServed = {
        0x65735546, // FUSE
        0x6969, // NFS
        0x517B, // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x73757245, // Coda
        0x564C, // NCP
    };
    const auto value = static_cast<std::uint32_t>(magic);
    for (const std::uint32_t served : kServed) {
        if (value == served)
            return true;
    }
    return false;
}

bool isDetachableBlockDevice(const QString &sysfs, dev_t device)
{
    const QString link = QStringLiteral("%1/dev/block/%2:%3").arg(sysfs).arg(major(device)).arg(minor(device));
    return isDetachableDisk(sysfs, QFileInfo(link).canonicalFilePath(), 0);
}

QByteArray mountSource(const QByteArray &mountinfo, const QByteArray &path)
{
    QByteArray source;
    qsizetype longest = -1;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [tags...] - type source options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 5 || separator + 2 >= fields.size())
            continue;
        const QByteArray mountPoint = unescapeMountField(fields.at(4));
        // A later mount on the same point covers an earlier one.
        if (mountPoint.size() >= longest && holds(mountPoint, path)) {
            longest = mountPoint.size();
            source = unescapeMountField(fields.at(separator + 2));
        }
    }
    return source;
}

bool isDetachable(int fd)
{
    struct statfs fileSystem = {};
    struct stat info = {};
    if (::fstatfs(fd, &fileSystem) != 0 || ::fstat(fd, &info) != 0)
        return false;
    return isDetachable(fd, static_cast<qint64>(fileSystem.f_type), info.st_dev);
}

bool isDetachable(int fd, qint64 magic, dev_t device)
{
    if (isServed(magic))
        return true;
    // Btrfs, among others, numbers its devices apart from the block device
    // it lies on: its mount tells which that is.
    if (major(device) == 0) {
        const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
            return false;
        const QByteArray source = mountSource(readMountinfo(), QByteArray(target, length));
        struct stat node = {};
        if (source.isEmpty() || ::stat(source.constData(), &node) != 0 || !S_ISBLK(node.st_mode))
            return false;
        device = node.st_rdev;
    }
    return isDetachableBlockDevice(QStringLiteral("/sys"), device);
}

} // namespace StorageMedium
