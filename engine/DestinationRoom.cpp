#include "DestinationRoom.h"

#include <QFile>

#include <limits>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

QString largestFileText(qint64 largestFile)
{
    // 4 GiB less a byte reads as 4 GB, as 2 GiB does as 2 GB.
    return QStringLiteral("%1 GB").arg((largestFile + 1) / kGiB);
}

} // namespace

bool hasOption(const QByteArray &options, const QByteArray &option)
{
    return options.split(',').contains(option);
}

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
    if (magic == kFuse || magic == kMsdos) {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (mounts.open(QIODevice::ReadOnly))
            mount = mountOf(mounts.readAll(), destination.st_dev);
    }
    const Rules rules = rulesFor(static_cast<qint64>(fileSystem.f_type), mount);

    std::optional<qint64> room;
    if (rules.exactRoom && fileSystem.f_blocks > 0) {
        const quint64 blockSize = fileSystem.f_frsize > 0 ? static_cast<quint64>(fileSystem.f_frsize)
                                                          : static_cast<quint64>(fileSystem.f_bsize);
        const quint64 freeBlocks = ::geteuid() == 0 ? fileSystem.f_bfree : fileSystem.f_bavail;
        // Emptied, the file frees its blocks however many names it has: none
        // of these file systems shares them with another file.
        const qint64 givenBack = destination.st_blocks * kStatBlock;
        room = saturatedSum(saturatedProduct(freeBlocks, blockSize), givenBack);
    }
    return refusal(rules, total, room);
}

} // namespace DestinationRoom
