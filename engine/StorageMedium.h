#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Where a file's bytes go once the page cache lets them go: to a medium that
// can be taken away while the cache still holds writes for it, or to one of
// the machine's own fixed disks. A medium counts as detachable when it is
//  - a block device the kernel calls removable, or one on USB, FireWire or a
//    memory stick, an SD card (a soldered eMMC chip is fixed), or one behind
//    a port the firmware calls removable (Thunderbolt, ExpressCard);
//  - a network block device (nbd, rbd), or a disk image attached as a loop
//    device;
//  - a device-mapper or RAID device over any of these;
//  - a file system served by a user-space driver (FUSE) or over a network
//    (NFS, SMB, 9P, Ceph, AFS, Coda), whatever lies behind it.
// Anything that can't be told is taken for fixed.
namespace StorageMedium {

// True for a file system whose driver runs in user space or across a
// network, by the magic number statfs() gives.
bool isServed(qint64 magic);

// True when the block device `device` is detachable, judged from the sysfs
// tree rooted at `sysfs` ("/sys" on a running system).
bool isDetachableBlockDevice(const QString &sysfs, dev_t device);

// The source of the file system mounted at the longest mount point that
// holds `path` (an absolute path with no links in it), as the text of
// /proc/self/mountinfo, `mountinfo`, names it: a device node for a file
// system on a block device. Empty when no mount holds the path.
QByteArray mountSource(const QByteArray &mountinfo, const QByteArray &path);

// The whole judgment for an open file, on the running system.
bool isDetachable(int fd);
// The same, for an open file whose file system's magic number and device
// (statfs's f_type, stat's st_dev) are known already.
bool isDetachable(int fd, qint64 magic, dev_t device);

} // namespace StorageMedium
