/*
 * Checks two steps of working with checksum files: turning a file's text into lines, and building
 * a plan of what a list of pieces is verified against. Both tests are table driven, and results
 * are turned into short strings so that a mismatch reads plainly. The parsing rows need no files.
 * Each planning row builds a temporary folder, fills in the digests it needs with the helpers
 * here, then compares the plan with the row. The digests are computed from the pieces' names, so a
 * row can refer to a piece that is never written to disk.
 */
#include "ChecksumFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Checksum files as they travel with split pieces, read line by line, and
// what a list of pieces gets checked against when they lie beside it. A
// FIFO or a folder named as a checksum file is never opened.
class ChecksumFilesTest final : public QObject
{
    Q_OBJECT

private:
    using Algorithm = Checksums::Algorithm;

    // Works bit by bit on the reflected CRC-32, from a register of all ones and with a final
    // complement, so empty input gives 0.
    static quint32 crc32Of(const QByteArray &bytes)
    {
        quint32 crc = 0xffffffffU;
        for (const char byte : bytes) {
            // The cast matters where char is signed: a byte 0xff would otherwise widen to
            // 0xffffffff and flip the upper 24 bits too.
            crc ^= static_cast<quint8>(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
        return ~crc;
    }

    // Inverts nameOf by trying each algorithm, so the placeholders must spell names as it does,
    // "SHA-256" and not "SHA256". An algorithm added later has to go into this list and into the
    // switch of digestOf.
    static Algorithm algorithmNamed(const QString &name)
    {
        for (const Algorithm algorithm :
             {Algorithm::Crc32, Algorithm::Md5, Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512}) {
            if (Checksums::nameOf(algorithm) == name)
                return algorithm;
        }
        // Ends the whole run: a misspelt name in a row is a mistake in the table, not a failed
        // check. It does not return, so no value is needed after it.
        qFatal("no algorithm %s", qPrintable(name));
    }

    // Returns raw bytes, not hex. Callers apply toHex themselves, both to fill in a checksum file
    // and to compare with a plan.
    static QByteArray digestOf(Algorithm algorithm, const QByteArray &bytes)
    {
        switch (algorithm) {
        case Algorithm::Crc32: {
            const quint32 crc = crc32Of(bytes);
            QByteArray bigEndian;
            // The cast keeps the low 8 bits of each shift, highest byte first: 0x0badf00d becomes
            // 0b ad f0 0d, so toHex gives the digits in the order an sfv writes them.
            for (const int shift : {24, 16, 8, 0})
                bigEndian.append(static_cast<char>(crc >> shift));
            return bigEndian;
        }
        case Algorithm::Md5:
            return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        case Algorithm::Sha1:
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        case Algorithm::Sha256:
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        case Algorithm::Sha512:
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha512);
        }
        return {};
    }

    // "name ALGORITHM hex [size]" in UTF-8, the hex in small letters.
    static QByteArrayList written(const QList<Checksums::Line> &lines)
    {
        QByteArrayList out;
        for (const Checksums::Line &line : lines) {
            // An empty digest shows as "-", which keeps the fields in place when a line has a size
            // but no checksum, as in "big.iso CRC32 - 5000000000".
            QByteArray text = line.name.toUtf8() + ' ' + Checksums::nameOf(line.algorithm).toLatin1() + ' '
                + (line.digest.isEmpty() ? QByteArray("-") : line.digest.toHex());
            if (line.size)
                text += ' ' + QByteArray::number(*line.size);
            out.append(text);
        }
        return out;
    }

    // A piece's bytes: its name over and over, a different length for each.
    static QByteArray contentsOf(const QString &name) { return name.toUtf8().repeated(name.size() + 3); }

private Q_SLOTS:
    // The expected lines are in the form that written() produces. The file name is part of the
    // input, because the same contents can be read differently under another name.
    void readsLinesAsTheyTravel_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArrayList>("lines");

        const QByteArray md5 = "d41d8cd98f00b204e9800998ecf8427e";
        // In capitals on purpose of the expectations below, which hold it in small letters: the
        // case of the hex in the file must not show in the result.
        const QByteArray sha1 = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
        const QByteArray sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        // The first half is wrapped in a QByteArray because two plain literals, being arrays of
        // char, cannot be added with +.
        const QByteArray sha512 = QByteArray("cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce")
            + "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";

        QTest::newRow("sfv with comments and CRLF")
            << "film.sfv"
            << QByteArray("; made by a tool\r\n;\r\nfilm.mkv.001 0BADF00D\r\nfilm.mkv.002 deadbeef\r\n\r\n")
            << QByteArrayList {"film.mkv.001 CRC32 0badf00d", "film.mkv.002 CRC32 deadbeef"};
        // A short CRC is filled up with zeros on the left, 1a2b to 00001a2b. The blank inside the
        // name must survive while the run of blanks or the tab before the hex is dropped; the last
        // line has no line end.
        QTest::newRow("sfv crc without leading zeros, name with blanks")
            << u"f.SFV"_s << QByteArray("my film.001   1a2b\nmy film.002\t00000000")
            << QByteArrayList {"my film.001 CRC32 00001a2b", "my film.002 CRC32 00000000"};
        QTest::newRow("sfv hex first, Windows folders")
            << u"f.sfv"_s << QByteArray("DEADBEEF a.001\nparts\\a.002 DEADBEEF")
            << QByteArrayList {"a.001 CRC32 deadbeef", "parts/a.002 CRC32 deadbeef"};
        // The literal is split after the BOM because a hex escape takes every hex digit that
        // follows: joined, \xBF would swallow the "caff" of the name.
        QTest::newRow("BOM and UTF-8 names") << "f.sfv"
                                             << QByteArray("\xEF\xBB\xBF"
                                                           "caff\xC3\xA8.001 12345678")
                                             << QByteArrayList {"caff\xC3\xA8.001 CRC32 12345678"};
        // Two blanks, a blank with an asterisk, and a single blank all separate digest and name. A
        // leading "./" goes, but the folder in "sub/a.003" stays.
        QTest::newRow("GNU text and binary marks, dot slash")
            << u"f.md5"_s << md5 + "  a.001\n" + md5.toUpper() + " *./a.002\n" + md5 + " ./sub/a.003\n"
            << QByteArrayList {"a.001 MD5 " + md5, "a.002 MD5 " + md5, "sub/a.003 MD5 " + md5};
        QTest::newRow("GNU escaped name") << "f.sha256"
                                          << "\\" + sha256 + "  new\\nline\\\\back.001\n\\" + sha256 + "  bad\\q.002\n"
                                          << QByteArrayList {"new\nline\\back.001 SHA-256 " + sha256};
        // The name "a (1).003" holds parentheses of its own, so it cannot end at the first closing
        // one. The tag may also touch the parenthesis, and a backslash before it marks an escaped
        // name here too.
        QTest::newRow("BSD tags") << "CHECKSUMS"
                                  << "MD5 (a.001) = " + md5 + "\nSHA1 (a.002) = " + sha1
                + "\nSHA256 (a (1).003) = " + sha256 + "\nSHA512 (a.004) = " + sha512
                + "\nCRC32 (a.005) = 1a2b\nSHA256(a.006)= " + sha256 + "\n\\SHA1 (a\\nb) = " + sha1 + "\n"
                                  << QByteArrayList {"a.001 MD5 " + md5,
                                                     "a.002 SHA-1 " + sha1.toLower(),
                                                     "a (1).003 SHA-256 " + sha256,
                                                     "a.004 SHA-512 " + sha512,
                                                     "a.005 CRC32 00001a2b",
                                                     "a.006 SHA-256 " + sha256,
                                                     "a\nb SHA-1 " + sha1.toLower()};
        QTest::newRow("a tag wins over the extension")
            << "f.md5"
            << "SHA1 (a.001) = " + sha1 << QByteArrayList {"a.001 SHA-1 " + sha1.toLower()};
        // With neither tag nor telling file name, 40 hex digits mean SHA-1, 8 mean CRC32 and 128
        // mean SHA-512. The 3 digits of "123" fit none and are not padded, unlike a short CRC in
        // an sfv or behind a CRC32 tag.
        QTest::newRow("the length tells where nothing else does")
            << u"CHECKSUMS"_s << sha1 + "  a.001\ndeadbeef  a.002\n" + sha512 + "  a.003\n123  a.004\n"
            << QByteArrayList {"a.001 SHA-1 " + sha1.toLower(), "a.002 CRC32 deadbeef", "a.003 SHA-512 " + sha512};
        // In an .md5 file only the 32 digits are taken: the 64 would pass for SHA-256 by length
        // alone, and 30 are too few.
        QTest::newRow("a length the extension denies")
            << u"f.md5"_s << sha256 + "  a.001\n" + md5 + "  a.002\n" + md5.left(30) + "  a.003\n"
            << QByteArrayList {"a.002 MD5 " + md5};
        // 128 digits would pass for SHA-512 by length, but the file's name speaks against it. A
        // line whose own tag names a known kind still counts.
        QTest::newRow("digests of other kinds")
            << u"B2SUMS"_s << sha512 + "  a.001\nBLAKE2b (a.002) = " + sha512 + "\nSHA256 (a.003) = " + sha256
            << QByteArrayList {"a.003 SHA-256 " + sha256};
        // An unknown tag must not fall back to the length: the 128 digits behind BLAKE2b would
        // otherwise be taken for SHA-512.
        QTest::newRow("unknown tag in a file of any kind")
            << "CHECKSUMS"
            << "BLAKE2b (a.001) = " + sha512 + "\nSHA384 (a.002) = " + sha512.left(96) << QByteArrayList {};
        // Three key lines make a single result, with the size as its last field.
        QTest::newRow("crc key=value") << "film.mkv.crc"
                                       << QByteArray("filename=film.mkv\r\nsize=1234\r\ncrc32=0A1B2C3D\r\n")
                                       << QByteArrayList {"film.mkv CRC32 0a1b2c3d 1234"};
        // Keys match in any case and with blanks around the equals sign. The size does not fit in
        // 32 bits, and it is kept although no checksum comes with it.
        QTest::newRow("crc keys in any case, crc32 short, size alone")
            << u"a.CRC"_s << QByteArray("FileName = big.iso\nSIZE=5000000000\n")
            << QByteArrayList {"big.iso CRC32 - 5000000000"};
        QTest::newRow("crc in lines") << u"a.crc"_s << QByteArray("a.001 1A2B3C4D\n")
                                      << QByteArrayList {"a.001 CRC32 1a2b3c4d"};
        // Nine hex digits are one too many for a CRC32, and the bare "=" and "()=" have neither
        // name nor digest.
        QTest::newRow("garbage") << u"f.sfv"_s
                                 << QByteArray("hello\nzzzz a.001\na.002 123456789\n\x01\x02\xff\n=\n()=\n")
                                 << QByteArrayList {};
        QTest::newRow("empty") << u"SHA256SUMS"_s << QByteArray() << QByteArrayList {};
    }

    void readsLinesAsTheyTravel()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArrayList, lines);

        QCOMPARE(written(Checksums::parse(contents, fileName)), lines);
    }

    void plansWhatToCheck_data()
    {
        // Files to make, "name: contents" with {ALGORITHM:name} for a listed
        // piece's digest in hex, {ALGORITHM:*} and {size:*} for those of the
        // whole list joined. "fifo name", "folder name" and
        // "unreadable name: contents" make what they say.
        QTest::addColumn<QStringList>("files");
        // Paths relative to the row's temporary folder, in the order in which the pieces are
        // joined.
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("destination");
        // Per listed piece: "ALGORITHM checksum-file", or "" for none;
        // an empty list when no piece has one.
        QTest::addColumn<QStringList>("pieces");
        // Written as "ALGORITHM checksum-file" like the pieces. The size has a column of its own,
        // holding just the file, since it is compared apart from the digest.
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("wholeSize");
        QTest::addColumn<QStringList>("missing");

        const QStringList film {u"film.mkv.001"_s, u"film.mkv.002"_s, u"film.mkv.003"_s};
        const QString sfv = u"film.sfv: film.mkv.001 {CRC32:film.mkv.001}\nfilm.mkv.002 {CRC32:film.mkv.002}\n"
                            u"film.mkv.003 {CRC32:film.mkv.003}\n"_s;

        QTest::newRow("no checksum file")
            << QStringList {} << film << u"out.mkv"_s << QStringList {} << u""_s << u""_s << QStringList {};
        QTest::newRow("a checksum file naming nothing listed")
            << QStringList {u"other.md5: {MD5:film.mkv.001}  other.bin\n"_s, u"CHECKSUMS: garbage\n"_s} << film
            << u"out.mkv"_s << QStringList {} << u""_s << u""_s << QStringList {};
        QTest::newRow("sfv for every piece")
            << QStringList {sfv} << film << u"out.mkv"_s
            << QStringList {u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s} << u""_s << u""_s
            << QStringList {};
        // The repeated piece gets its expectation at both positions. No folder x is made, so
        // "x/.." has to be resolved on the text of the path, not by looking at the disk.
        QTest::newRow("a piece listed twice, a name that steps out and back")
            << QStringList {u"film.sfv: film.mkv.001 {CRC32:film.mkv.001}\nx/../film.mkv.002 {CRC32:film.mkv.002}\n"_s}
            << QStringList {u"film.mkv.001"_s, u"film.mkv.002"_s, u"film.mkv.001"_s} << u"out.mkv"_s
            << QStringList {u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s} << QString() << QString()
            << QStringList {};
        // Piece 001 has CRC32 and MD5 and takes MD5; 002 also has SHA-256 and takes that. For 003
        // two files give a CRC32, and the one in z.sfv is that of piece 002, so choosing it would
        // fail the digest comparison as well as the name.
        QTest::newRow("several kinds in one folder, the stronger wins")
            << QStringList {sfv, u"zz.md5: {MD5:film.mkv.001}  film.mkv.001\n{MD5:film.mkv.002} *film.mkv.002\n"_s,
                            u"zz.sha256: {SHA-256:film.mkv.002}  ./film.mkv.002\n"_s,
                            u"z.sfv: film.mkv.003 {CRC32:film.mkv.002}\n"_s}
            << film << u"out.mkv"_s << QStringList {u"MD5 zz.md5"_s, u"SHA-256 zz.sha256"_s, u"CRC32 film.sfv"_s}
            << u""_s << u""_s << QStringList {};
        // The whole is found by the pieces' name without its number, film.mkv, although the
        // destination is called otherwise and its folder is never created.
        QTest::newRow("whole file named after the set")
            << QStringList {u"film.mkv.sha256: {SHA-256:*}  film.mkv\n"_s} << film << u"elsewhere/out.mkv"_s
            << QStringList {} << u"SHA-256 film.mkv.sha256"_s << u""_s << QStringList {};
        QTest::newRow("whole file named after the set, letters")
            << QStringList {u"SHA512SUMS: {SHA-512:*}  film.mkv\n"_s}
            << QStringList {u"film.mkv.aa"_s, u"film.mkv.ab"_s} << u"out.mkv"_s << QStringList {}
            << u"SHA-512 SHA512SUMS"_s << u""_s << QStringList {};
        // The digest does match all the listed bytes joined, yet no whole is expected: with
        // notes.txt in the list, the result is not the film.mkv that the checksum names.
        QTest::newRow("whole named after the set, list not all of it")
            << QStringList {u"film.mkv.sha256: {SHA-256:*}  film.mkv\n"_s}
            << QStringList {u"film.mkv.001"_s, u"film.mkv.002"_s, u"notes.txt"_s} << u"out.mkv"_s << QStringList {}
            << u""_s << u""_s << QStringList {};
        QTest::newRow("whole named after the set, one later piece alone")
            << QStringList {u"film.mkv.sha256: {SHA-256:*}  film.mkv\n"_s} << QStringList {u"film.mkv.002"_s}
            << u"out.mkv"_s << QStringList {} << u""_s << u""_s << QStringList {};
        // Names like xaa carry no name for the whole, so it is found by the destination's file
        // name, even with the destination in another folder. As one piece has a checksum, the
        // other two hold empty strings instead of the list being empty.
        QTest::newRow("split's pieces, whole named as the destination")
            << QStringList {u"MD5SUMS: {MD5:*}  disk.iso\n{MD5:xaa}  xaa\n"_s}
            << QStringList {u"xaa"_s, u"xab"_s, u"xac"_s} << u"out/disk.iso"_s
            << QStringList {u"MD5 MD5SUMS"_s, u""_s, u""_s} << u"MD5 MD5SUMS"_s << u""_s << QStringList {};
        // Each name has 12 characters and is repeated 15 times, 180 bytes, so {size:*} becomes 540
        // for the three pieces.
        QTest::newRow("crc with size")
            << QStringList {u"film.mkv.crc: filename=film.mkv\r\nsize={size:*}\r\ncrc32={CRC32:*}\r\n"_s} << film
            << u"out.mkv"_s << QStringList {} << u"CRC32 film.mkv.crc"_s << u"film.mkv.crc"_s << QStringList {};
        // Pieces 002 and 004 belong to the set and are told as missing, one from the middle and
        // one past the end. film.mkv.sub and other.001 are listed as well but are no numbered
        // pieces of this set, so they must not appear.
        QTest::newRow("a piece listed in the sfv, missing from the list")
            << QStringList {sfv + u"film.mkv.004 0badf00d\nfilm.mkv.sub 0badf00d\nother.001 0badf00d\n"_s}
            << QStringList {u"film.mkv.001"_s, u"film.mkv.003"_s} << u"out.mkv"_s
            << QStringList {u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s} << u""_s << u""_s
            << QStringList {u"film.mkv.002"_s, u"film.mkv.004"_s};
        // Opening a FIFO to read waits for a writer, and none ever comes here, so a plan that
        // opened it would hang the test.
        QTest::newRow("FIFO and folder named as checksum files")
            << QStringList {u"fifo x.sfv"_s, u"folder y.md5"_s, sfv} << film << u"out.mkv"_s
            << QStringList {u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s} << u""_s << u""_s
            << QStringList {};
        // The SHA-512 would win over the CRC32 for piece 001 if it could be read; the row expects
        // the plan to go on with the sfv.
        QTest::newRow("an unreadable checksum file")
            << QStringList {u"unreadable film.sha512: {SHA-512:film.mkv.001}  film.mkv.001\n"_s, sfv} << film
            << u"out.mkv"_s << QStringList {u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s, u"CRC32 film.sfv"_s} << u""_s
            << u""_s << QStringList {};
        // Inside a checksum file the names are relative to its own folder, while the placeholders
        // need the name as listed, "a/one.001", because the contents are made from that.
        QTest::newRow("pieces from two folders, each with its own")
            << QStringList {u"a/a.sfv: one.001 {CRC32:a/one.001}\n"_s, u"b/b.md5: {MD5:b/two.001}  two.001\n"_s}
            << QStringList {u"a/one.001"_s, u"b/two.001"_s} << u"out"_s
            << QStringList {u"CRC32 a/a.sfv"_s, u"MD5 b/b.md5"_s} << u""_s << u""_s << QStringList {};
        QTest::newRow("a name in a subfolder of the checksum file's")
            << QStringList {u"all.sfv: a.001 {CRC32:a.001}\nsub/b.001 {CRC32:sub/b.001}\n"_s}
            << QStringList {u"a.001"_s, u"sub/b.001"_s} << u"out"_s
            << QStringList {u"CRC32 all.sfv"_s, u"CRC32 all.sfv"_s} << u""_s << u""_s << QStringList {};
    }

    // Holds promise 6.
    void plansWhatToCheck()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        QFETCH(QString, destination);
        QFETCH(QStringList, pieces);
        QFETCH(QString, whole);
        QFETCH(QString, wholeSize);
        QFETCH(QStringList, missing);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        QByteArray joined;
        QStringList paths;
        // The pieces come before the checksum files because {ALGORITHM:*} and {size:*} need the
        // joined bytes complete. A piece listed twice is rewritten with the same bytes but counts
        // twice in the joined ones.
        for (const QString &name : std::as_const(listed)) {
            const QString path = root.filePath(name);
            QVERIFY(root.mkpath(QFileInfo(path).path()));
            QFile piece(path);
            QVERIFY(piece.open(QIODevice::WriteOnly));
            piece.write(contentsOf(name));
            joined += contentsOf(name);
            paths.append(path);
        }
        const QRegularExpression placeholder(QStringLiteral("\\{([^:}]+):([^}]+)\\}"));
        for (const QString &file : std::as_const(files)) {
            // Only the first colon with a blank divides name from contents, so the contents may
            // hold more of them.
            const qsizetype colon = file.indexOf(QStringLiteral(": "));
            QString name = colon < 0 ? file : file.left(colon);
            QString contents = colon < 0 ? QString() : file.mid(colon + 2);
            const QString kind = name.contains(u' ') ? name.section(u' ', 0, 0) : QString();
            // Takes the last word, which drops a kind such as "fifo". A file name in a row
            // therefore cannot contain a blank.
            name = name.section(u' ', -1);
            const QString path = root.filePath(name);
            if (kind == u"fifo") {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                // Has to leave before the file is opened below: opening the FIFO to write would
                // wait for a reader.
                continue;
            }
            if (kind == u"folder") {
                QVERIFY(root.mkpath(name));
                continue;
            }
            // Searches from the start again after each replacement, since the positions shift. It
            // comes to an end because the values put in are hex or decimal digits and never form a
            // new placeholder.
            for (auto match = placeholder.match(contents); match.hasMatch(); match = placeholder.match(contents)) {
                const QString of = match.captured(2);
                const QByteArray bytes = of == u"*" ? joined : contentsOf(of);
                const QString value = match.captured(1) == u"size"
                    ? QString::number(bytes.size())
                    : QString::fromLatin1(digestOf(algorithmNamed(match.captured(1)), bytes).toHex());
                contents.replace(match.capturedStart(), match.capturedLength(), value);
            }
            QVERIFY(root.mkpath(QFileInfo(path).path()));
            QFile checksums(path);
            QVERIFY(checksums.open(QIODevice::WriteOnly));
            checksums.write(contents.toUtf8());
            // Flushes the contents to disk, so that planFor reads the whole file.
            checksums.close();
            if (kind == u"unreadable") {
                QVERIFY(checksums.setPermissions({}));
                // Root can read a file whatever its permissions. The probe finds that out and
                // skips the row, which would otherwise expect the wrong plan.
                if (QFile probe(path); probe.open(QIODevice::ReadOnly))
                    QSKIP("chmod does not keep this user out of a file (root?)");
            }
        }

        // Takes full paths in list order; plan.pieces is then matched to the list by index.
        const Checksums::Plan plan = Checksums::planFor(paths, root.filePath(destination));

        QStringList gotPieces;
        for (qsizetype i = 0; i < plan.pieces.size(); ++i) {
            const auto &expected = plan.pieces.at(i);
            gotPieces.append(expected ? Checksums::nameOf(expected->algorithm) + u' '
                                     + root.relativeFilePath(expected->checksumFile)
                                      : QString());
            // Compares the digest too, since naming the right checksum file does not prove that
            // the right line in it was used.
            if (expected)
                QCOMPARE(expected->digest.toHex(), digestOf(expected->algorithm, contentsOf(listed.at(i))).toHex());
        }
        QCOMPARE(gotPieces, pieces);
        QCOMPARE(plan.whole
                     ? Checksums::nameOf(plan.whole->algorithm) + u' ' + root.relativeFilePath(plan.whole->checksumFile)
                     : QString(),
                 whole);
        if (plan.whole)
            QCOMPARE(plan.whole->digest.toHex(), digestOf(plan.whole->algorithm, joined).toHex());
        QCOMPARE(plan.wholeSize ? root.relativeFilePath(plan.wholeSizeFile) : QString(), wholeSize);
        if (plan.wholeSize)
            QCOMPARE(*plan.wholeSize, qint64 {joined.size()});
        QStringList gotMissing;
        for (const QString &path : plan.missing)
            gotMissing.append(root.relativeFilePath(path));
        QCOMPARE(gotMissing, missing);
        // The plan may call itself empty only when pieces, whole, size and missing are all without
        // entries; a size or a missing piece alone makes it count.
        QCOMPARE(plan.isEmpty(), pieces.isEmpty() && whole.isEmpty() && wholeSize.isEmpty() && missing.isEmpty());
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is there because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(ChecksumFilesTest)

#include "ChecksumFilesTest.moc"
