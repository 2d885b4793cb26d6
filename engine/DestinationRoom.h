#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// Whether a join can fit its destination, asked once the destination is open
// and locked and the sources are measured, before it is truncated: a join
// that cannot fit is refused while nothing has changed on disk, instead of
// failing part way with the destination emptied.
//
// Two things are checked, each only where the file system lets us know it for
// certain, so that a join that would fit is never refused:
//
// - The largest file the file system can hold. FAT keeps a file's size in 32
//   bits: 4 GiB less a byte through the kernel's vfat or msdos. fusefat
//   refuses a write past 2 GiB (the file then holds exactly 2 GiB), so
//   through it the limit is that. Other limits are not checked, and such a
//   join fails as it writes: ext2/3, and ext4 files without extents, hold
//   16 GiB with blocks of 1 KiB (256 GiB with 2 KiB, 2 TiB with 4 KiB).
// - The room: the free space this process may fill, and the blocks the old
//   destination gives back as it is truncated. On ext2/3/4 the free space is
//   the blocks free to anyone, or, for a process the kernel lets into the
//   reserve kept for root (the mount's resuid or resgid, CAP_SYS_RESOURCE),
//   every free block but those ext4 keeps from everyone for its metadata
//   (all of them where that figure can't be read, which may let a join in
//   that then fails). The figure is exact on
//     ext2/3/4, tmpfs, and the kernel's vfat, msdos and exfat, which count
//     the free clusters themselves (but vfat mounted with "usefree", which
//     takes FAT32's stored count on trust, stale after a careless unmount);
//   and not exact, so never grounds for a refusal, on
//     btrfs, xfs, ocfs2, bcachefs and any file system that may clone a
//     source's extents into the destination (copy_file_range does where it
//     can), so that the join takes less than its size;
//     btrfs, zfs, f2fs, ntfs3 and the others that may compress what they
//     write;
//     network shares (NFS, SMB/CIFS, Ceph, 9P, AFS, Coda, sshfs), whose free
//     space is the server's estimate, shared with its other clients;
//     overlayfs, which tells its upper layer's figures;
//     FAT served by fusefat, which takes FAT32's stored count on trust;
//     every other FUSE file system and anything else not named here, whose
//     figures are whatever their driver makes of them (exfat-fuse counts
//     exactly, but it mounts as a bare "fuseblk", as ntfs-3g does).
//   Exact, it bounds the join's bytes, not the blocks a file system adds for
//   its own bookkeeping (ext2/3's indirect blocks, an extent tree, an old
//   destination's block of extended attributes, which stays): a join that
//   fits to within those may still fail as it writes.
//   The old destination's blocks count whatever other names it has: the
//   truncation frees them all, since none of the file systems above shares
//   them with another file. A file system that reports no blocks at all (a
//   tmpfs mounted with size=0, which has no limit) has no room to judge.
namespace DestinationRoom {

// The largest file FAT holds: its size field has 32 bits.
constexpr qint64 kFatLargestFile = 4294967295;
// The largest file fusefat writes.
constexpr qint64 kFuseFatLargestFile = qint64 {2} << 30;

// What a file system tells for certain.
struct Rules
{
    // The largest file it holds; 0 for no limit a join could reach.
    qint64 largestFile = 0;
    // Whether its free space and a file's allocated blocks are the room a
    // join certainly has.
    bool exactRoom = false;
};

// A file system as /proc/self/mountinfo tells it.
struct Mount
{
    // Its type, as "ext4" or "fuse.fusefat".
    QByteArray type;
    // Its own options, as "rw,usefree".
    QByteArray options;
};

// The rules of the file system with the magic number statfs() gives
// (f_type), mounted as `mount` says.
Rules rulesFor(qint64 magic, const Mount &mount);

// The file system mounted from device `device` (stat's st_dev), as the text
// of /proc/self/mountinfo, `mountinfo`, tells it; empty when no mount is
// from that device.
Mount mountOf(const QByteArray &mountinfo, dev_t device);

// Who asks for room on ext2/3/4, as the kernel knows them.
struct Caller
{
    // The user whose rights files are made with.
    uint fsuid = 0;
    // The group files are made with, and the others it is in.
    QList<uint> groups;
    // Whether it holds CAP_SYS_RESOURCE in the first user namespace.
    bool sysResource = false;
};

// Whether `caller` may use the blocks ext2/3/4 keeps for root, mounted with
// `options` (resuid and resgid name who, else root alone), as the kernel
// rules.
bool mayUseReserve(const QByteArray &options, const Caller &caller);

// The refusal of a join of `total` bytes under `rules`, with `room` the room
// it certainly has, or nothing when that is not known; nothing when it may
// fit.
std::optional<QString> refusal(const Rules &rules, qint64 total, std::optional<qint64> room);

// The whole judgment for the open destination `destinationFd` (a file just
// made empty or an existing one, not yet truncated) and a join of the
// sources' `total` bytes, on the running system: the message to refuse the
// join with, in the program's words and without a full stop, or nothing. A
// figure that can't be read refuses nothing.
std::optional<QString> refusal(int destinationFd, qint64 total);

} // namespace DestinationRoom
