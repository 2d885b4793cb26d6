// A join that cannot fit its destination is refused before anything is
// touched, and only then: past FAT's largest file, or past the room a file
// system certainly has, free space and the old destination's blocks
// together; never where extents may be shared or data compressed, nor on a
// network share, where the figures do not bound what the join takes.

#include "DestinationRoom.h"
#include "ChildRun.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using DestinationRoom::Rules;

// The three texts are compared word for word with what DestinationRoom::refusal returns, so a
// change of wording there has to be made here as well.
const QString kTooLargeForFat = QStringLiteral("Il file di destinazione non può superare 4 GB su questo disco");
const QString kTooLargeForFuseFat = QStringLiteral("Il file di destinazione non può superare 2 GB su questo disco");
const QString kNoRoom = QStringLiteral("Non c'è abbastanza spazio sul disco di destinazione");
constexpr qint64 kKiB = 1024;
constexpr qint64 kGiB = kKiB * kKiB * kKiB;
// The size of the test's tmpfs, and its blocks.
constexpr qint64 kTmpfsSize = 1024 * kKiB;
// One page is the smallest step by which a tmpfs gives out room, so the whole size plus a page is
// the first amount that needs a block it does not have.
constexpr qint64 kPage = 4 * kKiB;

// FAT's size field has 32 bits: its largest file is 4 GiB less a byte.
// fusefat writes no file past 2 GiB.
constexpr qint64 kFatLargestFile = 4 * kGiB - 1;
// The limit itself still passes: refusalByFigures takes 2 GiB as fitting and refuses 2 GiB plus a
// byte.
constexpr qint64 kFuseFatLargestFile = 2 * kGiB;

// The first value is the largest file in bytes, where 0 means no limit. The second tells whether
// the room figure may be used to refuse. The two are independent: kFatNotExact refuses by size and
// says nothing about room.
const Rules kExact {0, true};
const Rules kFat {kFatLargestFile, true};
const Rules kFatNotExact {kFatLargestFile, false};
const Rules kFuseFat {kFuseFatLargestFile, false};
const Rules kNotExact {0, false};

// The refusal's text, or "none".
QString describe(const std::optional<QString> &refusal)
{
    // A refusal and its absence both become plain text, so a table row can hold either in one
    // QString column and a child's report can carry it.
    return refusal.value_or(QStringLiteral("none"));
}

// Opens `path` as the join opens its destination: made if missing, not
// truncated.
int openDestination(const QString &path)
{
    // Without O_TRUNC an old destination keeps its blocks while the room is asked for. Truncating
    // here would turn them into free space, and the rows that fit only by the old file's room
    // would prove nothing. The mode counts only when the file is made.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

} // namespace

// Rows store their values in QVariant, so Qt's type system has to know a type before a column can
// hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(Rules)
Q_DECLARE_METATYPE(TestStick::Kind)

class DestinationRoomTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. init and cleanup run around each data row, not once per
    // function, and a slot ending in _data fills the table for the slot named without that ending.
    void init();
    void cleanup();

    void rulesByFileSystem_data();
    void rulesByFileSystem();
    void mountByDevice_data();
    void mountByDevice();
    void whoMayUseRootsReserve_data();
    void whoMayUseRootsReserve();
    void refusalByFigures_data();
    void refusalByFigures();
    void roomOnATmpfs_data();
    void roomOnATmpfs();
    void largestFileOnAStick_data();
    void largestFileOnAStick();

private:
    // Held by pointer so that cleanup can destroy it, and the folder with it, between rows. A
    // mount point or stick left by one row is not there for the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void DestinationRoomTest::init()
{
    // Assigned before the check, since a folder that could not be made still gives an object, and
    // isValid is what tells the two apart.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void DestinationRoomTest::cleanup()
{
    m_dir.reset();
}

void DestinationRoomTest::rulesByFileSystem_data()
{
    // The magic is the number statfs reports for a file system. The two texts are what mountOf
    // finds for it, in the same order: type, then options.
    QTest::addColumn<qint64>("magic");
    QTest::addColumn<QByteArray>("mountType");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<Rules>("rules");

    // File systems on FUSE share this one magic, so the mount type is all that can tell fusefat,
    // which has a limit, from sshfs, which has none.
    constexpr qint64 fuse = 0x65735546;
    // The kernel's vfat and msdos share this magic, which is enough for the 4 GiB limit. Whether
    // the room is exact takes the mount's options too.
    constexpr qint64 msdos = 0x4d44;
    const QByteArray rw = "rw";
    QTest::newRow("ext4") << qint64 {0xEF53} << QByteArray("ext4") << rw << kExact;
    QTest::newRow("tmpfs") << qint64 {0x01021994} << QByteArray("tmpfs") << rw << kExact;
    QTest::newRow("kernel vfat") << msdos << QByteArray("vfat") << QByteArray("rw,fmask=0022,utf8") << kFat;
    QTest::newRow("kernel msdos") << msdos << QByteArray("msdos") << rw << kFat;
    // With usefree the driver believes the free count stored on the disk instead of counting, and
    // a stale count could refuse a join that fits. The size limit is not affected and stays.
    QTest::newRow("kernel vfat taking FAT32's stored free count on trust")
        << msdos << QByteArray("vfat") << QByteArray("rw,usefree,utf8") << kFatNotExact;
    // With no options to read, usefree can't be ruled out, so the room counts as not exact. The
    // limit still holds, because it follows from the magic alone.
    QTest::newRow("kernel vfat, mount not found") << msdos << QByteArray() << QByteArray() << kFatNotExact;
    // Despite the name, exFAT does not have FAT's 32-bit size field, so no size limit applies and
    // its room is used.
    QTest::newRow("kernel exfat") << qint64 {0x2011BAB0} << QByteArray("exfat") << rw << kExact;
    QTest::newRow("fusefat: FAT32's stored free count on trust")
        << fuse << QByteArray("fuse.fusefat") << rw << kFuseFat;
    QTest::newRow("fusefat on a block device") << fuse << QByteArray("fuseblk.fusefat") << rw << kFuseFat;
    QTest::newRow("sshfs") << fuse << QByteArray("fuse.sshfs") << rw << kNotExact;
    QTest::newRow("fuse2fs") << fuse << QByteArray("fuse.fuse2fs") << rw << kNotExact;
    // A bare fuseblk names no driver after a dot, so nothing says which one is behind it. The
    // cautious answer is no limit and no refusal for room.
    QTest::newRow("exfat-fuse or ntfs-3g: a bare fuseblk") << fuse << QByteArray("fuseblk") << rw << kNotExact;
    QTest::newRow("FUSE mount not found") << fuse << QByteArray() << QByteArray() << kNotExact;
    // The ending alone must not match: the part before the dot has to be a FUSE type as well, or
    // this mount would get fusefat's 2 GiB limit.
    QTest::newRow("a type named like fusefat on no FUSE") << fuse << QByteArray("notfuse.fusefat") << rw << kNotExact;
    // A block shared with another file is not freed when one of them is emptied, and compressed
    // data takes less room than its length. On such file systems free space plus old blocks does
    // not bound what a join needs.
    QTest::newRow("btrfs: clones and compresses") << qint64 {0x9123683E} << QByteArray("btrfs") << rw << kNotExact;
    QTest::newRow("xfs: clones") << qint64 {0x58465342} << QByteArray("xfs") << rw << kNotExact;
    QTest::newRow("zfs: compresses") << qint64 {0x2FC12FC1} << QByteArray("zfs") << rw << kNotExact;
    QTest::newRow("f2fs: compresses") << qint64 {0xF2F52010} << QByteArray("f2fs") << rw << kNotExact;
    QTest::newRow("nfs") << qint64 {0x6969} << QByteArray("nfs4") << rw << kNotExact;
    QTest::newRow("cifs") << qint64 {0xFF534D42} << QByteArray("cifs") << rw << kNotExact;
    QTest::newRow("smb3") << qint64 {0xFE534D42} << QByteArray("smb3") << rw << kNotExact;
    QTest::newRow("overlay") << qint64 {0x794C7630} << QByteArray("overlay") << rw << kNotExact;
}

void DestinationRoomTest::rulesByFileSystem()
{
    QFETCH(qint64, magic);
    QFETCH(QByteArray, mountType);
    QFETCH(QByteArray, options);
    QFETCH(Rules, rules);

    // Compared field by field, so a failure shows which of the two values is wrong.
    const Rules found = DestinationRoom::rulesFor(magic, {mountType, options});
    QCOMPARE(found.largestFile, rules.largestFile);
    QCOMPARE(found.exactRoom, rules.exactRoom);
}

void DestinationRoomTest::mountByDevice_data()
{
    QTest::addColumn<QByteArray>("mountinfo");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("options");

    // In a mountinfo line the third field is the device, then come root, mount point, the mount's
    // own options and any number of optional fields. A lone dash ends those, and after it stand
    // type, source and the file system's options. A blank in a path is written \040, so splitting
    // at blanks stays correct.
    const QByteArray mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "67 22 0:4 / /proc rw - proc proc rw\n"
                                 "68 22 0:41 / /media/a\\040stick rw,nosuid shared:7 master:2 - fuse.fusefat fusefat "
                                 "rw,user_id=0\n"
                                 "69 22 0:410 / /media/other rw - fuseblk.exfat /dev/sdb1 rw\n"
                                 "70 22 8:17 / /media/card rw - vfat /dev/sdb1 rw,usefree,utf8\n";
    // Two optional fields, shared:7 and master:2, stand before the dash here and none on the next
    // line, so the type can't be found by counting fields from the left. The expected options are
    // the last field, rw,user_id=0, not the mount's own rw,nosuid.
    QTest::newRow("FUSE mount with optional fields and a blank in its point")
        << mountinfo << 0U << 41U << QByteArray("fuse.fusefat") << QByteArray("rw,user_id=0");
    // 0:4 also begins 0:41 and 0:410, so the whole device field has to match and not just its
    // start.
    QTest::newRow("device whose number starts another's")
        << mountinfo << 0U << 4U << QByteArray("proc") << QByteArray("rw");
    QTest::newRow("block device") << mountinfo << 8U << 1U << QByteArray("ext4") << QByteArray("rw");
    // usefree stands among the file system's options, after the dash. This is the text from which
    // rulesByFileSystem expects the room to be called not exact.
    QTest::newRow("last line") << mountinfo << 8U << 17U << QByteArray("vfat") << QByteArray("rw,usefree,utf8");
    // Both texts come back empty, which is the input of the "mount not found" rows in
    // rulesByFileSystem.
    QTest::newRow("no mount from the device") << mountinfo << 0U << 42U << QByteArray() << QByteArray();
    QTest::newRow("empty mountinfo") << QByteArray() << 0U << 41U << QByteArray() << QByteArray();
}

void DestinationRoomTest::mountByDevice()
{
    QFETCH(QByteArray, mountinfo);
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, options);

    // makedev packs the two numbers into a dev_t, the form in which stat reports a file's device.
    const DestinationRoom::Mount mount = DestinationRoom::mountOf(mountinfo, makedev(major, minor));
    QCOMPARE(mount.type, type);
    QCOMPARE(mount.options, options);
}

void DestinationRoomTest::whoMayUseRootsReserve_data()
{
    // Some file systems keep back blocks that ordinary users can't fill. Whether they count as
    // room for the join depends on who runs it, so the rows vary the user, the groups and the
    // capability against the mount's options.
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<uint>("fsuid");
    QTest::addColumn<QList<uint>>("groups");
    QTest::addColumn<bool>("sysResource");
    QTest::addColumn<bool>("may");

    const QByteArray plain = "rw,relatime";
    // Without a resuid option user 0 is the one the reserve is for, and the capability is not
    // needed.
    QTest::newRow("root") << plain << 0U << QList<uint> {0} << false << true;
    QTest::newRow("a user") << plain << 1000U << QList<uint> {1000} << false << false;
    // Group 0 counts for nothing while no resgid option is given. Taking a missing resgid as a
    // match for group 0 would promise room that the kernel then denies.
    QTest::newRow("a user in the root group, which names no one")
        << plain << 1000U << QList<uint> {1000, 0} << false << false;
    QTest::newRow("a user with CAP_SYS_RESOURCE") << plain << 1000U << QList<uint> {1000} << true << true;
    QTest::newRow("the user resuid names")
        << QByteArray("rw,resuid=1000") << 1000U << QList<uint> {1000} << false << true;
    // The match is on the second entry: the whole list of groups has to be searched, not just the
    // user's main group.
    QTest::newRow("a user in the group resgid names")
        << QByteArray("rw,resgid=100") << 1000U << QList<uint> {1000, 100} << false << true;
    // resuid=1000 puts user 1000 in root's place, so being user 0 no longer helps. The capability
    // would, as it does for the user two rows up.
    QTest::newRow("root where resuid names another, without CAP_SYS_RESOURCE")
        << QByteArray("rw,resuid=1000") << 0U << QList<uint> {0} << false << false;
}

// Holds promise 4.
void DestinationRoomTest::whoMayUseRootsReserve()
{
    QFETCH(QByteArray, options);
    QFETCH(uint, fsuid);
    QFETCH(QList<uint>, groups);
    QFETCH(bool, sysResource);
    QFETCH(bool, may);

    QCOMPARE(DestinationRoom::mayUseReserve(options, {fsuid, groups, sysResource}), may);
}

void DestinationRoomTest::refusalByFigures_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<qint64>("total");
    // The room the join certainly has; -1 for not known.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QString>("refusal");

    const QString none = QStringLiteral("none");
    // Equal is enough: the comparison must be total greater than room, as the next row shows with
    // a single byte more.
    QTest::newRow("fits the room") << kExact << 100 * kKiB << 100 * kKiB << none;
    QTest::newRow("a byte past the room") << kExact << 100 * kKiB + 1 << 100 * kKiB << kNoRoom;
    // An unknown room must not be read as none, or every join would be refused wherever the
    // figures can't be had.
    QTest::newRow("room not known") << kExact << 100 * kGiB << qint64 {-1} << none;
    // The room is known and far too small, 1 KiB for 100 GiB, yet the rules say not to rely on it,
    // so nothing is refused.
    QTest::newRow("clones or compresses: never for room") << kNotExact << 100 * kGiB << kKiB << none;
    QTest::newRow("FAT: its largest file, with room") << kFat << kFatLargestFile << 8 * kGiB << none;
    QTest::newRow("FAT: 4 GiB, with room") << kFat << kFatLargestFile + 1 << 8 * kGiB << kTooLargeForFat;
    // Both reasons hold here, and the size limit has to be told first: freeing space would not
    // make the file fit on FAT.
    QTest::newRow("FAT: 4 GiB, without room either") << kFat << kFatLargestFile + 1 << kKiB << kTooLargeForFat;
    QTest::newRow("FAT: room not known") << kFat << 5 * kGiB << qint64 {-1} << kTooLargeForFat;
    QTest::newRow("fusefat: 2 GiB") << kFuseFat << 2 * kGiB << 8 * kGiB << none;
    QTest::newRow("fusefat: a byte past 2 GiB") << kFuseFat << 2 * kGiB + 1 << 8 * kGiB << kTooLargeForFuseFat;
    // A largest file of 0 has to be read as no limit. Compared as a plain number it would refuse
    // any join of a byte or more.
    QTest::newRow("no limit: 100 GiB with room") << kExact << 100 * kGiB << 200 * kGiB << none;
    QTest::newRow("nothing to join") << kExact << qint64 {0} << qint64 {0} << none;
}

// Holds promise 4.
void DestinationRoomTest::refusalByFigures()
{
    QFETCH(Rules, rules);
    QFETCH(qint64, total);
    QFETCH(qint64, room);
    QFETCH(QString, refusal);

    // A column can't hold "not known" as a plain number, so -1 stands for it and becomes an empty
    // optional here. A room of 0 stays a real figure.
    const std::optional<qint64> known = room < 0 ? std::nullopt : std::optional<qint64>(room);
    QCOMPARE(describe(DestinationRoom::refusal(rules, total, known)), refusal);
}

void DestinationRoomTest::roomOnATmpfs_data()
{
    // Bytes in the destination before the join, where 0 means that there is no such file yet.
    QTest::addColumn<qint64>("oldDestination");
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("refused");

    QTest::newRow("new destination, join fits") << qint64 {0} << false << kTmpfsSize << false;
    QTest::newRow("new destination, a page too many") << qint64 {0} << false << kTmpfsSize + kPage << true;
    // 768 KiB of the 1024 are taken, which leaves 256 free. The 900 fit because 256 + 768 = 1024
    // KiB come together once the old file is emptied.
    QTest::newRow("fits only by the old destination's room") << 768 * kKiB << false << 900 * kKiB << false;
    QTest::newRow("fits the old destination's room to the byte") << 768 * kKiB << false << kTmpfsSize << false;
    // 256 KiB free and 768 KiB from the old file make 1024 KiB exactly, so one byte more is
    // refused.
    QTest::newRow("past free space and the old destination's room") << 768 * kKiB << false << kTmpfsSize + 1 << true;
    // Emptied, a file frees its blocks whatever other names it has.
    QTest::newRow("old destination with a second name, fits only by its room")
        << 768 * kKiB << true << 900 * kKiB << false;
    QTest::newRow("old destination with a second name, past free space and its room")
        << 768 * kKiB << true << kTmpfsSize + 1 << true;
}

// Holds promise 4.
void DestinationRoomTest::roomOnATmpfs()
{
    QFETCH(qint64, oldDestination);
    QFETCH(bool, secondName);
    QFETCH(qint64, total);
    QFETCH(bool, refused);

    const QString mountPoint = m_dir->filePath(QStringLiteral("tmpfs"));
    QVERIFY(QDir().mkpath(mountPoint));
    // The checks are left to the parent: the child puts its findings into the report, and the
    // macros run on them after it has returned.
    const ChildReport report = inChild([&] {
        // A mount needs rights that the machine running the tests may not give. A refusal comes
        // back as a text and leads to a skip, not to a failure.
        const QString refusedHere = enterOwnMountNamespace();
        if (!refusedHere.isEmpty())
            return skipped(refusedHere);
        const QByteArray options = "size=" + QByteArray::number(kTmpfsSize);
        // The size option is in bytes, so the mount holds 1 MiB, or 256 pages of 4 KiB, and the
        // rows' sums come out exact.
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0)
            return skipped(systemError("mounting a tmpfs"));
        const QString destination = mountPoint + QStringLiteral("/uniti.bin");
        if (oldDestination > 0)
            TestFiles::write(mountPoint, QStringLiteral("uniti.bin"), TestFiles::pattern(oldDestination, 1));
        // The second name has to lie on the same tmpfs, since a hard link can't cross file
        // systems.
        if (secondName
            && ::link(QFile::encodeName(destination).constData(),
                      QFile::encodeName(mountPoint + QStringLiteral("/altro.bin")).constData())
                != 0)
            return skipped(systemError("link"));
        // Opened after the old destination is written and linked, so the descriptor stands for a
        // file that already holds its blocks, as it would in a real join.
        const int fd = openDestination(destination);
        if (fd < 0)
            return skipped(systemError("open"));
        ChildReport result;
        // This overload takes the open file and finds the figures itself, where refusalByFigures
        // hands them in.
        result.texts[QStringLiteral("refusal")] = describe(DestinationRoom::refusal(fd, total));
        // Read after the question was asked. For a new destination it is 0, the size
        // openDestination made it with.
        result.numbers[QStringLiteral("size")] = QFileInfo(destination).size();
        ::close(fd);
        return result;
    });
    // Looked at before the rest, because a child that skipped has put neither refusal nor size
    // into its report.
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a tmpfs of our own can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.texts.value(QStringLiteral("refusal")), refused ? kNoRoom : QStringLiteral("none"));
    // Asked before the truncation, it changed nothing.
    QCOMPARE(report.numbers.value(QStringLiteral("size")), oldDestination);
}

void DestinationRoomTest::largestFileOnAStick_data()
{
    // The kinds need different drivers, and one that can't be mounted here skips its own rows
    // while the others still run.
    QTest::addColumn<TestStick::Kind>("kind");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("refusal");

    // The sticks are images of 64 MiB: a join of 4 GiB finds no room on
    // any whose room is known, and FAT says first that it can't hold it.
    // exfat-fuse's room is not taken on trust: it mounts as ntfs-3g does.
    const QString none = QStringLiteral("none");
    // overLimit is the answer for 4 GiB, atLimit for one byte less. On the kernel's vfat 4 GiB
    // breaks the size limit, while a byte less passes it and then fails for room on 64 MiB.
    // fusefat gives the size message both times, since both are past 2 GiB. The kernel's exFAT has
    // no limit and fails for room twice.
    const struct
    {
        TestStick::Kind kind;
        QString overLimit;
        QString atLimit;
    } sticks[] = {
        {TestStick::Kind::FuseFat, kTooLargeForFuseFat, kTooLargeForFuseFat},
        {TestStick::Kind::KernelVfat, kTooLargeForFat, kNoRoom},
        {TestStick::Kind::KernelExfat, kNoRoom, kNoRoom},
        {TestStick::Kind::ExfatFuse, none, none},
    };
    for (const auto &stick : sticks) {
        const QByteArray name = TestStick::nameOf(stick.kind).toUtf8();
        QTest::newRow(name + ", 4 GiB") << stick.kind << kFatLargestFile + 1 << stick.overLimit;
        QTest::newRow(name + ", FAT's largest file") << stick.kind << kFatLargestFile << stick.atLimit;
        // 1 MiB is far below both limits and fits a 64 MiB stick, so a refusal here would stop a
        // join that works.
        QTest::newRow(name + ", 1 MiB") << stick.kind << kKiB * kKiB << none;
    }
    // fusefat's free count is not taken on trust.
    QTest::newRow("fusefat, 2 GiB") << TestStick::Kind::FuseFat << 2 * kGiB << none;
}

// Holds promise 4.
void DestinationRoomTest::largestFileOnAStick()
{
    QFETCH(TestStick::Kind, kind);
    QFETCH(qint64, total);
    QFETCH(QString, refusal);

    const ChildReport report = inChild([&] {
        // Made inside the child, so that its destructor runs there when the lambda returns, in the
        // process that did the mounting.
        TestStick stick(kind, m_dir->path());
        const QString refusedHere = enterOwnMountNamespace();
        // The mount is tried once the namespace has been entered. Otherwise the first refusal is
        // passed on, so one text holds the reason whichever step failed.
        const QString unmounted = refusedHere.isEmpty() ? stick.mount() : refusedHere;
        if (!unmounted.isEmpty())
            return skipped(unmounted);
        // The descriptor is closed before the lambda returns and so before the stick is destroyed:
        // an open file keeps its mount busy.
        const int fd = openDestination(stick.root() + QStringLiteral("/uniti.bin"));
        if (fd < 0)
            return skipped(systemError("open"));
        ChildReport result;
        result.texts[QStringLiteral("refusal")] = describe(DestinationRoom::refusal(fd, total));
        ::close(fd);
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.texts.value(QStringLiteral("refusal")), refusal);
}

// Makes a main with a QCoreApplication and no GUI, so no display is needed. The moc file is
// included after it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(DestinationRoomTest)
#include "DestinationRoomTest.moc"
