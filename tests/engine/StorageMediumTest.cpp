// Which media the join waits for: detachable block devices, told apart from
// fixed ones in a sysfs tree made here to the kernel's layout; file systems
// served by a user-space driver or a network; the device a mount stands on.

#include "StorageMedium.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A sysfs tree in a test's folder. A device is described by its path below
// devices/, where a component may say its subsystem in brackets and its
// attribute files in braces: "usb2[usb]/2-1[usb]/block/sdb{removable=1}".
// An attribute "slave=N" links the device's slaves/ to device N, made before.
class FakeSysfs
{
public:
    // `root` plays the part of /sys; devices/, bus/ and dev/block/ are created below it as add()
    // needs them.
    explicit FakeSysfs(const QString &root)
        : m_root(root)
    { }

    // Makes device `index` and its link in dev/block/; gives its number.
    dev_t add(int index, const QString &description)
    {
        // Captures the name, the subsystem and the attributes, the last two optional:
        // "sdb{removable=1}" gives "sdb", nothing and "removable=1".
        static const QRegularExpression component(QStringLiteral(R"(^([^\[{]+)(?:\[([^\]]*)\])?(?:\{([^}]*)\})?$)"));
        // Slashes inside braces belong to an attribute.
        static const QRegularExpression separator(QStringLiteral("/(?![^{]*})"));
        QString path = m_root + QStringLiteral("/devices");
        // The lookahead refuses a slash that has a closing brace ahead with no opening one before
        // it, so "loop3{removable=0,loop/backing_file=/srv/disk.img}" stays one part.
        for (const QString &part : description.split(separator)) {
            const QRegularExpressionMatch match = component.match(part);
            Q_ASSERT(match.hasMatch());
            path += QLatin1Char('/') + match.captured(1);
            // Devices may share parent folders; mkpath also succeeds where the folder is already
            // there.
            QDir().mkpath(path);
            if (!match.captured(2).isEmpty()) {
                const QString bus = m_root + QStringLiteral("/bus/") + match.captured(2);
                QDir().mkpath(bus);
                link(bus, path + QStringLiteral("/subsystem"));
            }
            const QStringList attributes = match.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            // The name ends at the first '=', and the value is all that follows, later '=' signs
            // included.
            for (const QString &attribute : attributes)
                setAttribute(path, attribute.section(QLatin1Char('='), 0, 0), attribute.section(QLatin1Char('='), 1));
        }
        // Each index gets its own number whatever the kind of device: index 1 becomes 8:16 and
        // index 2 becomes 8:32.
        const dev_t device = makedev(8, static_cast<unsigned>(16 * index));
        QDir().mkpath(m_root + QStringLiteral("/dev/block"));
        link(path, QStringLiteral("%1/dev/block/%2:%3").arg(m_root).arg(major(device)).arg(minor(device)));
        // A later "slave=N" looks its target up here, so device N must have been added before the
        // device that names it.
        m_devices.insert(index, path);
        return device;
    }

private:
    void setAttribute(const QString &device, const QString &name, const QString &value)
    {
        // The value is an index given to add(), not a device name, and it makes a link instead of
        // an attribute file.
        if (name == QLatin1String("slave")) {
            const QString slave = m_devices.value(value.toInt());
            QDir().mkpath(device + QStringLiteral("/slaves"));
            link(slave, device + QStringLiteral("/slaves/") + QFileInfo(slave).fileName());
            return;
        }
        const QString file = device + QLatin1Char('/') + name;
        // A name such as loop/backing_file needs its folder made first.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        // On failure QVERIFY leaves only this helper, and add() goes on; blockDevices() therefore
        // asks currentTestFailed() after each device.
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Sysfs ends its values with a newline too, so the code under test has to cope with one.
        out.write(value.toUtf8() + '\n');
    }

    // Relative, as the kernel makes them.
    static void link(const QString &target, const QString &name)
    {
        // The path is taken from the folder that holds the link: from dev/block/ it begins with
        // ../../devices/.
        const QString relative = QDir(QFileInfo(name).path()).relativeFilePath(target);
        QCOMPARE(::symlink(QFile::encodeName(relative).constData(), QFile::encodeName(name).constData()), 0);
    }

    QString m_root;
    // Maps the index given to add() to the device's folder below devices/.
    QMap<int, QString> m_devices;
};

// Stops short of the disk itself; the rows append /block/ and a name. kSata, in contrast, already
// ends in its disk.
const QString kUsbStorage = QStringLiteral(
    "pci0000:00/0000:00:14.0[pci]/usb2[usb]/2-1[usb]/2-1:1.0[usb]/host6[scsi]/target6:0:0[scsi]/6:0:0:0[scsi]");
const QString kSata = QStringLiteral(
    "pci0000:00/0000:00:17.0[pci]/ata1/host0[scsi]/target0:0:0[scsi]/0:0:0:0[scsi]/block/sda{removable=0}");
// The placeholder is the card's type, the one thing in which the SD and eMMC disks differ.
const QString kSdCard = QStringLiteral("platform/soc/mmc_host/mmc0/mmc0:aaaa[mmc]{type=%1}/block/mmcblk0{removable=0}");

} // namespace

class StorageMediumTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockDevices_data();
    void blockDevices();
    void servedFileSystems_data();
    void servedFileSystems();
    void mountSources_data();
    void mountSources();
};

void StorageMediumTest::blockDevices_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("detachable");

    // The first device is the one asked about; the others lie below it.
    const QString usbStick = kUsbStorage + QStringLiteral("/block/sdb{removable=1}/sdb1{partition=1}");
    QTest::newRow("partition of a USB stick") << QStringList {usbStick} << true;
    // The disk says removable=0 and still counts as detachable, so that attribute alone can't
    // decide.
    QTest::newRow("USB disk the kernel calls fixed")
        << QStringList {kUsbStorage + QStringLiteral("/block/sdc{removable=0}/sdc1{partition=1}")} << true;
    QTest::newRow("SATA disk") << QStringList {kSata} << false;
    QTest::newRow("partition of a SATA disk") << QStringList {kSata + QStringLiteral("/sda2{partition=1}")} << false;
    QTest::newRow("virtio disk") << QStringList {QStringLiteral(
        "pci0000:00/0000:00:02.0[pci]/virtio1[virtio]/block/vda{removable=0}")}
                                 << false;
    // The placeholder sits on the PCI device above the disk. The disk's own removable=0 is the
    // same in both rows, so the answer has to come from further up.
    const QString nvme = QStringLiteral(
        "pci0000:00/0000:00:1d.0[pci]/0000:3c:00.0[pci]{removable=%1}/nvme/nvme0[nvme]/nvme0n1{removable=0}");
    QTest::newRow("NVMe disk inside") << QStringList {nvme.arg(QStringLiteral("fixed"))} << false;
    QTest::newRow("NVMe disk behind an outside port") << QStringList {nvme.arg(QStringLiteral("removable"))} << true;
    QTest::newRow("SD card") << QStringList {kSdCard.arg(QStringLiteral("SD"))
                                             + QStringLiteral("/mmcblk0p1{partition=1}")}
                             << true;
    QTest::newRow("eMMC chip") << QStringList {kSdCard.arg(QStringLiteral("MMC"))} << false;
    QTest::newRow("disk image on a loop device")
        << QStringList {QStringLiteral("virtual/block/loop3{removable=0,loop/backing_file=/srv/disk.img}")} << true;
    // Differs from the bound loop device in having no loop/backing_file.
    QTest::newRow("unbound loop device") << QStringList {QStringLiteral("virtual/block/loop4{removable=0}")} << false;
    // Has the same shape as the unbound loop device, with no subsystem, slave or backing file;
    // only the name nbd0 sets it apart.
    QTest::newRow("network block device") << QStringList {QStringLiteral("virtual/block/nbd0{removable=0}")} << true;
    // slave=1 means the second entry of this list, the stick. The volume's own folder is under
    // virtual/ and says nothing of USB.
    QTest::newRow("encrypted volume on a USB stick")
        << QStringList {QStringLiteral("virtual/block/dm-0{removable=0,slave=1}"), usbStick} << true;
    QTest::newRow("encrypted volume on a SATA disk")
        << QStringList {QStringLiteral("virtual/block/dm-1{removable=0,slave=1}"), kSata} << false;
    // One detachable member is enough, even when a fixed one is listed before it.
    QTest::newRow("mirror of a SATA disk and a USB stick")
        << QStringList {QStringLiteral("virtual/block/md0{removable=0,slave=1,slave=2}"), kSata, usbStick} << true;
    QTest::newRow("device sysfs does not know") << QStringList {} << false;
}

void StorageMediumTest::blockDevices()
{
    QFETCH(QStringList, devices);
    QFETCH(bool, detachable);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    FakeSysfs sysfs(root.path());
    // Made from the bottom of the stack up, so that links find their targets;
    // a number no device has when there is none.
    dev_t asked = makedev(259, 7);
    // Index 0 comes last, so `asked` ends as the first device. For the mirror the order is the
    // stick 8:32, the SATA disk 8:16, then md0 8:0.
    for (int i = static_cast<int>(devices.size()) - 1; i >= 0; --i) {
        asked = sysfs.add(i, devices.at(i));
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(StorageMedium::isDetachableBlockDevice(root.path(), asked), detachable);
}

void StorageMediumTest::servedFileSystems_data()
{
    QTest::addColumn<qint64>("magic");
    QTest::addColumn<bool>("served");

    QTest::newRow("FUSE") << qint64 {0x65735546} << true;
    QTest::newRow("NFS") << qint64 {0x6969} << true;
    QTest::newRow("SMB2") << qint64 {0xFE534D42} << true;
    // The cast makes the value -11317950, and widening to 64 bits fills the upper half with ones.
    // It must still be recognised, as a signed field may deliver it that way.
    QTest::newRow("CIFS, as a negative 32-bit word") << qint64 {static_cast<qint32>(0xFF534D42)} << true;
    QTest::newRow("9P") << qint64 {0x01021997} << true;
    // One hex digit away from 9P, so a near match must not pass.
    QTest::newRow("tmpfs, next to 9P") << qint64 {0x01021994} << false;
    QTest::newRow("ext4") << qint64 {0xEF53} << false;
    QTest::newRow("btrfs") << qint64 {0x9123683E} << false;
    QTest::newRow("vfat") << qint64 {0x4D44} << false;
}

void StorageMediumTest::servedFileSystems()
{
    QFETCH(qint64, magic);
    QFETCH(bool, served);

    QCOMPARE(StorageMedium::isServed(magic), served);
}

void StorageMediumTest::mountSources_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("source");

    QTest::newRow("file on the root") << QByteArray("/home/anna/out.bin") << QByteArray("/dev/vda1");
    QTest::newRow("file on a stick") << QByteArray("/media/anna/STICK/out.bin") << QByteArray("/dev/sdb1");
    QTest::newRow("the mount point itself") << QByteArray("/media/anna/STICK") << QByteArray("/dev/sdb1");
    // A mount point has to match up to a slash or the end of the path; as a plain prefix, STICK
    // would claim STICK2 as well.
    QTest::newRow("a name that only begins like a mount point")
        << QByteArray("/media/anna/STICK2/out.bin") << QByteArray("/dev/vda1");
    // The table writes the blank as \040, its octal code, which must be decoded before comparing
    // with the path.
    QTest::newRow("a mount point with a blank, escaped")
        << QByteArray("/media/anna/MY DISK/a") << QByteArray("/dev/sdc1");
    // Two entries share /mnt, sde1 and then sdd1; the later one hides the earlier.
    QTest::newRow("a later mount over an earlier one") << QByteArray("/mnt/out.bin") << QByteArray("/dev/sdd1");
    // The mount points /, /home and /home/anna/tmp all contain this path, and the deepest one
    // wins.
    QTest::newRow("a tmpfs inside a btrfs subvolume") << QByteArray("/home/anna/tmp/x") << QByteArray("tmpfs");
}

void StorageMediumTest::mountSources()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, source);

    // The source is the second field after the lone dash. The number of fields before the dash
    // varies, since some lines have no shared:N, so counting from the start of a line would go
    // wrong.
    const QByteArray mountinfo
        = "22 1 0:21 / / rw,relatime shared:1 - btrfs /dev/vda1 rw,subvol=/root\n"
          "23 22 0:33 /home /home rw,relatime shared:2 - btrfs /dev/vda1 rw,subvol=/home\n"
          "40 23 0:45 / /home/anna/tmp rw - tmpfs tmpfs rw\n"
          "51 22 8:17 / /media/anna/STICK rw,nosuid,nodev shared:30 - vfat /dev/sdb1 rw,uid=1000\n"
          "52 22 8:33 / /media/anna/MY\\040DISK rw,nosuid,nodev shared:31 - exfat /dev/sdc1 rw\n"
          "53 22 8:49 / /mnt rw - ext4 /dev/sde1 rw\n"
          "54 53 8:65 / /mnt rw - ext4 /dev/sdd1 rw\n";
    QCOMPARE(StorageMedium::mountSource(mountinfo, path), source);
}

QTEST_APPLESS_MAIN(StorageMediumTest)

#include "StorageMediumTest.moc"
