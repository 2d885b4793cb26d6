#include "DestinationRoom.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <limits>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace DestinationRoom {

namespace {

constexpr qint64 kGiB = qint64 {1} << 30;
// stat's st_blocks counts in these, whatever the file system's block.
constexpr qint64 kStatBlock = 512;

// statfs's magic numbers (linux/magic.h and the file systems' own).
enum Magic : quint32 {
    kExt = 0xEF53,
    kTmpfs = 0x01021994,
    kMsdos = 0x4d44,
    kExfat = 0x2011BAB0,
    kFuse = 0x65735546,
};

// FUSE drivers by the subtype mountinfo gives after "fuse." or "fuseblk.".
struct ServedFileSystem
{
    const char *subtype;
    Rules rules;
};

constexpr ServedFileSystem kServed[] = {
    {"fusefat", {kFuseFatLargestFile, false}},
};

Rules servedRules(const QByteArray &mountType)
{
    const qsizetype dot = mountType.indexOf('.');
    const QByteArray base = mountType.left(dot);
    if (dot < 0 || (base != "fuse" && base != "fuseblk"))
        return {};
    const QByteArray subtype = mountType.mid(dot + 1);
    for (const ServedFileSystem &served : kServed) {
        if (subtype == served.subtype)
            return served.rules;
    }
    return {};
}

qint64 saturatedProduct(quint64 count, quint64 size)
{
    quint64 product = 0;
    if (__builtin_mul_overflow(count, size, &product)
        || product > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(product);
}

qint64 saturatedSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The id the kernel knows by `id` of this process's user namespace, through
// that namespace's map ("inside outside count" lines); unmapped, an id the
// kernel gives no one.
uint kernelId(const QByteArray &map, uint id)
{
    for (const QByteArray &line : map.split('\n')) {
        const QList<QByteArray> range = line.simplified().split(' ');
        if (range.size() != 3)
            continue;
        const quint64 inside = range.at(0).toULongLong();
        if (id >= inside && id - inside < range.at(2).toULongLong())
            return static_cast<uint>(range.at(1).toULongLong() + (id - inside));
    }
    return std::numeric_limits<uint>::max();
}

// Whether this process may use the blocks ext2/3/4 keeps for root, mounted
// with `options`, by what /proc tells of it; where that can't be read, it may.
bool callerMayUseReserve(const QByteArray &options)
{
    // "Uid:\treal\teffective\tsaved\tfs", "Groups:\tg1 g2 ...", "CapEff:\thex".
    QMap<QByteArray, QList<QByteArray>> status;
    for (const QByteArray &line : readSmallFile(QStringLiteral("/proc/self/status")).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            status.insert(line.left(colon), line.mid(colon + 1).simplified().split(' '));
    }
    const QList<QByteArray> uids = status.value("Uid");
    const QList<QByteArray> gids = status.value("Gid");
    bool capabilitiesRead = false;
    const quint64 capabilities = status.value("CapEff").value(0).toULongLong(&capabilitiesRead, 16);
    const QString userNamespace = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/user"));
    if (uids.size() < 4 || gids.size() < 4 || !capabilitiesRead || userNamespace.isEmpty())
        return true;

    // The ids are the kernel's own, and a capability counts, only in the
    // first user namespace.
    constexpr uint kFirstUserNamespace = 0xEFFFFFFD;
    constexpr int kSysResource = 24;
    const bool first = userNamespace.endsWith(QStringLiteral("[%1]").arg(kFirstUserNamespace));
    const QByteArray uidMap = first ? QByteArray() : readSmallFile(QStringLiteral("/proc/self/uid_map"));
    const QByteArray gidMap = first ? QByteArray() : readSmallFile(QStringLiteral("/proc/self/gid_map"));
    const auto toKernel = [first](const QByteArray &map, const QByteArray &id) {
        return first ? id.toUInt() : kernelId(map, id.toUInt());
    };
    Caller caller;
    caller.fsuid = toKernel(uidMap, uids.at(3));
    caller.groups.append(toKernel(gidMap, gids.at(3)));
    for (const QByteArray &group : status.value("Groups")) {
        if (!group.isEmpty())
            caller.groups.append(toKernel(gidMap, group));
    }
    caller.sysResource = first && ((capabilities >> kSysResource) & 1U) != 0;
    return mayUseReserve(options, caller);
}

// The blocks ext4 keeps from everyone, for the metadata that delayed writes
// still need, on the device `device`: in clusters, so where a cluster holds
// more than a block (bigalloc) fewer than it keeps. Nothing where it can't
// be read (ext2's own driver keeps none, and no /sys names none).
std::optional<quint64> keptFromEveryone(dev_t device)
{
    const QString name
        = QFileInfo(QFile::symLinkTarget(QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device))))
              .fileName();
    bool read = false;
    const quint64 clusters
        = readSmallFile(QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(name)).trimmed().toULongLong(&read);
    if (name.isEmpty() || !read)
        return std::nullopt;
    return clusters;
}

// The blocks free to a join on ext2/3/4, from statfs's f_bavail (`available`)
// and f_bfree (`free`): those free to anyone, or to a caller who may use
// root's reserve every free block but those ext4 keeps from everyone
// (`keptFromEveryone`; all of them where that is not known).
quint64 extFreeBlocks(quint64 available, quint64 free, bool privileged, std::optional<quint64> keptFromEveryone)
{
    if (!privileged)
        return available;
    if (!keptFromEveryone)
        return free;
    return std::max(available, free > *keptFromEveryone ? free - *keptFromEveryone : 0);
}

bool hasOption(const QByteArray &options, const QByteArray &option)
{
    return options.split(',').contains(option);
}

QString largestFileText(qint64 largestFile)
{
    // 4 GiB less a byte reads as 4 GB, as 2 GiB does as 2 GB.
    return QStringLiteral("%1 GB").arg((largestFile + 1) / kGiB);
}

} // namespace

Rules rulesFor(qint64 magic, const Mount &mount)
{
    switch (static_cast<quint32>(magic)) {
    case kExt:
    case kTmpfs:
    case kExfat:
        return {0, true};
    case kMsdos:
        // The kernel counts FAT's free clusters itself, unless told to
        // take FAT32's stored count on trust or its options are not known.
        return {kFatLargestFile, !mount.type.isEmpty() && !hasOption(mount.options, "usefree")};
    case kFuse:
        return servedRules(mount.type);
    default:
        return {};
    }
}

Mount mountOf(const QByteArray &mountinfo, dev_t device)
{
    const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray &line : mountinfo.split('\n')) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != wanted)
            continue;
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (separator >= 0 && separator + 1 < fields.size())
            return {fields.at(separator + 1), fields.value(separator + 3)};
    }
    return {};
}

bool mayUseReserve(const QByteArray &options, const Caller &caller)
{
    // The kernel's own rule (ext4_has_free_clusters, ext2_has_free_blocks).
    const auto option = [&options](const QByteArray &name) {
        for (const QByteArray &field : options.split(',')) {
            if (field.startsWith(name + '='))
                return field.mid(name.size() + 1).toUInt();
        }
        return 0U;
    };
    const uint reservedGroup = option("resgid");
    return caller.sysResource || caller.fsuid == option("resuid")
        || (reservedGroup != 0 && caller.groups.contains(reservedGroup));
}

std::optional<QString> refusal(const Rules &rules, qint64 total, std::optional<qint64> room)
{
    if (rules.largestFile > 0 && total > rules.largestFile)
        return QStringLiteral("Il file di destinazione non può superare %1 su questo disco")
            .arg(largestFileText(rules.largestFile));
    if (rules.exactRoom && room && total > *room)
        return QStringLiteral("Non c'è abbastanza spazio sul disco di destinazione");
    return std::nullopt;
}

std::optional<QString> refusal(int destinationFd, qint64 total)
{
    struct statfs fileSystem = {};
    struct stat destination = {};
    if (::fstatfs(destinationFd, &fileSystem) != 0 || ::fstat(destinationFd, &destination) != 0)
        return std::nullopt;

    Mount mount;
    const quint32 magic = static_cast<quint32>(fileSystem.f_type);
    if (magic == kFuse || magic == kMsdos || magic == kExt) {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (mounts.open(QIODevice::ReadOnly))
            mount = mountOf(mounts.readAll(), destination.st_dev);
    }
    const Rules rules = rulesFor(static_cast<qint64>(fileSystem.f_type), mount);

    std::optional<qint64> room;
    if (rules.exactRoom && fileSystem.f_blocks > 0) {
        const quint64 blockSize = fileSystem.f_frsize > 0 ? static_cast<quint64>(fileSystem.f_frsize)
                                                          : static_cast<quint64>(fileSystem.f_bsize);
        // Elsewhere every free block is free to anyone.
        const quint64 freeBlocks = magic != kExt
            ? fileSystem.f_bavail
            : extFreeBlocks(fileSystem.f_bavail, fileSystem.f_bfree, callerMayUseReserve(mount.options),
                            keptFromEveryone(destination.st_dev));
        // Emptied, the file frees its blocks however many names it has: none
        // of these file systems shares them with another file.
        const qint64 givenBack = destination.st_blocks * kStatBlock;
        room = saturatedSum(saturatedProduct(freeBlocks, blockSize), givenBack);
    }
    return refusal(rules, total, room);
}

} // namespace DestinationRoom
