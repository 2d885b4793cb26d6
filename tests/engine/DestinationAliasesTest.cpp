// A source that is the destination under another spelling, told by the
// folders' listings. A folder here lists its names exactly as they were
// made, and a spelling that is not listed is handed over with the look of
// the file it stands for, as a folding file system would give it.

#include "DestinationAliases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

} // namespace

class DestinationAliasesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spellingsOfOneFile_data();
    void spellingsOfOneFile();
};

void DestinationAliasesTest::spellingsOfOneFile_data()
{
    // Files to make, each "name" or "name -> target" for a link; the paths
    // given for the destination and the source, and the files they stand for.
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("destinationFile");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("sourceFile");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("same");

    const QByteArrayList join = {"JOIN.BIN"};
    QTest::newRow("destination in another case") << join << utf8("join.bin") << utf8("JOIN.BIN") << utf8("JOIN.BIN")
                                                 << utf8("JOIN.BIN") << false << true << true;
    QTest::newRow("source in another case") << join << utf8("JOIN.BIN") << utf8("JOIN.BIN") << utf8("Join.Bin")
                                            << utf8("JOIN.BIN") << false << true << true;
    QTest::newRow("both in cases of their own") << join << utf8("join.bin") << utf8("JOIN.BIN") << utf8("Join.Bin")
                                                << utf8("JOIN.BIN") << false << true << true;
    QTest::newRow("decomposed accent against a composed one")
        << QByteArrayList {utf8("caf\xc3\xa9.txt")} << utf8("cafe\xcc\x81.txt") << utf8("caf\xc3\xa9.txt")
        << utf8("caf\xc3\xa9.txt") << utf8("caf\xc3\xa9.txt") << false << true << true;
    QTest::newRow("trailing dot and blank dropped")
        << QByteArrayList {"out.bin"} << utf8("out.bin. ") << utf8("out.bin") << utf8("out.bin") << utf8("out.bin")
        << false << true << true;
    QTest::newRow("two real files that differ in case")
        << QByteArrayList {"Part.001", "PART.001"} << utf8("PART.001") << utf8("PART.001") << utf8("Part.001")
        << utf8("Part.001") << false << true << false;
    QTest::newRow("a spelling of both, the file's own inode tells which")
        << QByteArrayList {"Part.001", "PART.001"} << utf8("part.001") << utf8("PART.001") << utf8("Part.001")
        << utf8("Part.001") << false << true << false;
    QTest::newRow("the same spelling of the other one")
        << QByteArrayList {"Part.001", "PART.001"} << utf8("part.001") << utf8("PART.001") << utf8("PART.001")
        << utf8("PART.001") << false << true << true;
    QTest::newRow("a link to the destination")
        << QByteArrayList {"JOIN.BIN", "link -> JOIN.BIN"} << utf8("JOIN.BIN") << utf8("JOIN.BIN") << utf8("link")
        << utf8("JOIN.BIN") << false << true << true;
    QTest::newRow("the destination through a linked folder")
        << QByteArrayList {"sub/JOIN.BIN", "here -> sub"} << utf8("here/join.bin") << utf8("sub/JOIN.BIN")
        << utf8("sub/JOIN.BIN") << utf8("sub/JOIN.BIN") << false << true << true;
    QTest::newRow("same name in two folders")
        << QByteArrayList {"a/JOIN.BIN", "b/JOIN.BIN"} << utf8("a/join.bin") << utf8("a/JOIN.BIN") << utf8("b/JOIN.BIN")
        << utf8("b/JOIN.BIN") << false << true << false;
    // A short name or another folding the listing can't follow: any source
    // that looks the same is taken for the destination, one that does not is not.
    QTest::newRow("no listed name to stand for, a source that looks the same")
        << join << utf8("JOIN~1.BIN") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << false << true
        << true;
    QTest::newRow("no listed name to stand for, a source that looks different")
        << QByteArrayList {"JOIN.BIN", "OTHER.BIN"} << utf8("JOIN~1.BIN") << utf8("JOIN.BIN") << utf8("OTHER.BIN")
        << utf8("OTHER.BIN") << false << true << false;
    QTest::newRow("destination just made: no spelling of a source")
        << join << utf8("join.bin") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << true << true
        << false;
    QTest::newRow("file system not served: inode numbers tell")
        << join << utf8("join.bin") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << utf8("JOIN.BIN") << false << false
        << false;
}

// Holds promise 3.
void DestinationAliasesTest::spellingsOfOneFile()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, destinationFile);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, sourceFile);
    QFETCH(bool, created);
    QFETCH(bool, served);
    QFETCH(bool, same);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    int seed = 0;
    for (const QByteArray &file : files) {
        const qsizetype arrow = file.indexOf(" -> ");
        const QByteArray name = arrow < 0 ? file : file.left(arrow);
        QVERIFY(QDir().mkpath(QFile::decodeName(root + name).section(QLatin1Char('/'), 0, -2)));
        if (arrow >= 0) {
            QCOMPARE(::symlink(file.mid(arrow + 4).constData(), (root + name).constData()), 0);
            continue;
        }
        // Each file a size of its own, and all made in one instant, so that
        // only size tells files apart by their look.
        QFile out(QFile::decodeName(root + name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        ++seed;
        QCOMPARE(out.write(QByteArray(seed, 'x')), qint64 {seed});
        out.close();
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, (root + name).constData(), times, 0), 0);
    }

    struct stat destinationInfo = {};
    struct stat sourceInfo = {};
    QCOMPARE(::stat((root + destinationFile).constData(), &destinationInfo), 0);
    QCOMPARE(::stat((root + sourceFile).constData(), &sourceInfo), 0);
    DestinationAliases aliases(root + destination, destinationInfo, created, served);
    QCOMPARE(aliases.isDestination(root + source, sourceInfo), same);
}

QTEST_APPLESS_MAIN(DestinationAliasesTest)

#include "DestinationAliasesTest.moc"
