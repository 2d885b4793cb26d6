// File names as bytes and as text: any name on disk turns into text and back
// into the same bytes, Qt's lossy names are traced back to the file on disk,
// and a join between names that are not UTF-8 reaches the right files.

#include "FileNames.h"
#include "ConcatenationRun.h"
#include "Exception.h"
#include "FakeForm.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text expected for a byte that is not part of valid UTF-8: a lone low surrogate, 0xDC00 plus
// the byte, so 0xE9 becomes U+DCE9. Well-formed UTF-8 never yields a surrogate on its own, so the
// escape cannot be mistaken for a real character.
QString escaped(unsigned char byte)
{
    return QString(QChar(static_cast<char16_t>(0xDC00 + byte)));
}

// The well-formed stretches of an expected text are decoded by Qt, so the expectation does not
// lean on the code under test.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The names in a folder, as the system keeps them.
QSet<QByteArray> rawNames(const QByteArray &folder)
{
    QSet<QByteArray> names;
    // The stream is closed on every way out. If the folder cannot be opened the pointer is null,
    // the loop ends at once and the result is an empty set.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), &::closedir);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    while (const dirent *entry = dir ? ::readdir(dir.get()) : nullptr) {
        const QByteArray name(entry->d_name);
        // Without this, removeContents would recurse into the folder itself and up into its
        // parent.
        if (name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

// Empties a folder depth first and leaves the folder itself in place; rmdir only takes an empty
// directory, so the contents have to go before it.
void removeContents(const QByteArray &folder)
{
    // The names are all collected before the first one is deleted, so the folder is not changed
    // while it is being read.
    const QSet<QByteArray> names = rawNames(folder);
    for (const QByteArray &name : names) {
        const QByteArray path = folder + '/' + name;
        struct stat info = {};
        // lstat does not follow links: a symbolic link to a folder is unlinked as a link, and what
        // it points to is left alone.
        if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            removeContents(path);
            ::rmdir(path.constData());
        } else {
            ::unlink(path.constData());
        }
    }
}

// A temporary folder that also removes what it holds under names that are
// not UTF-8, which QTemporaryDir cannot reach.
class RawFolder final
{
public:
    // Q_DISABLE_COPY_MOVE declares constructors, which suppresses the implicit default one.
    RawFolder() = default;
    Q_DISABLE_COPY_MOVE(RawFolder)
    ~RawFolder()
    {
        // This body runs before m_dir is destroyed, so QTemporaryDir then has an empty folder to
        // remove.
        if (m_dir.isValid())
            removeContents(path());
    }

    bool isValid() const { return m_dir.isValid(); }
    QString text() const { return m_dir.path(); }
    QByteArray path() const { return QFile::encodeName(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

} // namespace

// A slot with a partner ending in _data runs once for each row of that partner's table, fetching
// the columns by name.
class FileNamesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesSurviveTheRoundTrip_data();
    void bytesSurviveTheRoundTrip();
    void everyOddByteHasItsOwnSurrogate();

    void recoverFindsTheNameOnDisk_data();
    void recoverFindsTheNameOnDisk();
    void recoverFindsARelativeName();
    void recoverRefusesAnAmbiguousName_data();
    void recoverRefusesAnAmbiguousName();
    void recoverLeavesOtherPathsUnchanged_data();
    void recoverLeavesOtherPathsUnchanged();

    void joinReachesNamesThatAreNotUtf8();
};

void FileNamesTest::bytesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // For well-formed bytes the expected text is simply what Qt makes of them: nothing is to be
    // escaped.
    const auto valid
        = [](const char *name, const QByteArray &bytes) { QTest::newRow(name) << bytes << QString::fromUtf8(bytes); };
    valid("empty", QByteArray());
    valid("plain ASCII", "notes-2024_v1 (copy).txt");
    valid("two-byte UTF-8", "caff\xc3\xa8.txt");
    valid("three-byte UTF-8", "\xe6\x97\xa5\xe6\x9c\xac");
    valid("four-byte UTF-8, an emoji", "\xf0\x9f\x98\x80.txt");
    valid("the highest code point", "\xf4\x8f\xbf\xbf");
    // These three bytes are valid UTF-8 for U+FFFD, so they stay that character and are not
    // escaped. Such a name looks the same as one Qt has decoded with a loss, which is what makes
    // the ambiguous cases below possible.
    valid("U+FFFD written out in a name", "a\xef\xbf\xbd");
    // U+D7FF here and U+E000 in the next row sit on either side of the surrogate range, and both
    // have to pass as ordinary characters.
    valid("the last code point before the surrogates", "\xed\x9f\xbf");
    valid("the first code point after the surrogates", "\xee\x80\x80");

    // For malformed bytes the expected text is spelled out in each row, one escape for each odd
    // byte.
    const auto invalid
        = [](const char *name, const QByteArray &bytes, const QString &text) { QTest::newRow(name) << bytes << text; };
    invalid("Latin-1 accented letter", "caf\xe9", u"caf"_s + escaped(0xE9));
    invalid("lone 0xFF", "\xff", escaped(0xFF));
    invalid("lone continuation byte", "a\x80z", u"a"_s + escaped(0x80) + u"z"_s);
    // Each byte of a broken sequence gets its own escape, U+DCE2 then U+DC82. One mark for the
    // pair would lose what is needed to write both bytes back.
    invalid("truncated three-byte sequence", "\xe2\x82", escaped(0xE2) + escaped(0x82));
    invalid("truncated sequence before ASCII", "\xe2\x82x", escaped(0xE2) + escaped(0x82) + u"x"_s);
    // Decoding has to resume at 0xC3, which starts a valid character, and not swallow it as the
    // missing fourth byte.
    invalid("truncated four-byte sequence before a valid one", "\xf0\x9f\x98\xc3\xa8",
            escaped(0xF0) + escaped(0x9F) + escaped(0x98) + utf8("\xc3\xa8"));
    // Read leniently, these two bytes would give a slash and split the name into two path
    // components.
    invalid("overlong two-byte slash", "\xc0\xaf", escaped(0xC0) + escaped(0xAF));
    invalid("overlong three-byte slash", "\xe0\x80\xaf", escaped(0xE0) + escaped(0x80) + escaped(0xAF));
    invalid("encoded high surrogate", "\xed\xa0\x80", escaped(0xED) + escaped(0xA0) + escaped(0x80));
    // Read leniently, these bytes would give U+DCE9, the very escape that stands for the single
    // byte 0xE9. Two different names would then share one text, and encoding it could bring back
    // only one of them.
    invalid("encoded surrogate in the escape range", "\xed\xb3\xa9", escaped(0xED) + escaped(0xB3) + escaped(0xA9));
    // The bytes would stand for U+110000, one past the highest code point.
    invalid("code point above U+10FFFF", "\xf4\x90\x80\x80",
            escaped(0xF4) + escaped(0x90) + escaped(0x80) + escaped(0x80));
    invalid("lead byte 0xF5", "\xf5\x80\x80\x80", escaped(0xF5) + escaped(0x80) + escaped(0x80) + escaped(0x80));
    invalid("valid and invalid mixed", "caf\xe9 caff\xc3\xa8 \xff\xe6\x97\xa5",
            u"caf"_s + escaped(0xE9) + utf8(" caff\xc3\xa8 ") + escaped(0xFF) + utf8("\xe6\x97\xa5"));
    invalid("emoji after an odd byte", "\xe9\xf0\x9f\x98\x80", escaped(0xE9) + utf8("\xf0\x9f\x98\x80"));
}

void FileNamesTest::bytesSurviveTheRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const QString decoded = FileNames::decode(bytes);
    // The text is checked as well as the way back, since a round trip alone would also pass with
    // some other reversible escape.
    QCOMPARE(decoded, text);
    QCOMPARE(FileNames::encode(decoded), bytes);
}

void FileNamesTest::everyOddByteHasItsOwnSurrogate()
{
    // No byte from 0x80 up is valid UTF-8 on its own. The counter is an int because an unsigned
    // char could never pass 0xFF, and the loop would not end.
    for (int value = 0x80; value <= 0xFF; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const QByteArray bytes(1, static_cast<char>(byte));
        const QString decoded = FileNames::decode(bytes);
        QCOMPARE(decoded, escaped(byte));
        QCOMPARE(FileNames::encode(decoded), bytes);
    }
}

void FileNamesTest::recoverFindsTheNameOnDisk_data()
{
    // The folders are nested, outermost first, and the file goes into the innermost one.
    QTest::addColumn<QByteArrayList>("folders");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("Latin-1 accented letter") << QByteArrayList() << QByteArray("caf\xe9.txt");
    QTest::newRow("0xFF in the name") << QByteArrayList() << QByteArray("\xff-data");
    QTest::newRow("valid accent and an odd byte") << QByteArrayList() << QByteArray("perch\xc3\xa9-\xe9");
    QTest::newRow("truncated sequence") << QByteArrayList() << QByteArray("euro\xe2\x82.txt");
    // The loss is in the folder alone here, so looking only at the last part of the path would not
    // be enough.
    QTest::newRow("folder not UTF-8, file UTF-8") << QByteArrayList {"cartella-\xe9"} << QByteArray("a.txt");
    QTest::newRow("folder and file not UTF-8") << QByteArrayList {"cartella-\xe9", "\xff"} << QByteArray("f\xfe.txt");
}

void FileNamesTest::recoverFindsTheNameOnDisk()
{
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArray, name);

    RawFolder dir;
    QVERIFY(dir.isValid());
    QByteArray raw = dir.path();
    for (const QByteArray &folder : folders) {
        raw += '/' + folder;
        // mkdir makes one level at a time, so each folder is created as soon as its name has been
        // appended.
        QVERIFY(::mkdir(raw.constData(), 0755) == 0);
    }
    raw += '/' + name;
    QVERIFY(TestFiles::writeRaw(raw, "x"));

    const QString lossy = QFile::decodeName(raw);
    // Makes sure the path really lost a byte; otherwise recover could pass by handing back its
    // input.
    QVERIFY(lossy.contains(QChar::ReplacementCharacter));

    const std::optional<QString> recovered = FileNames::recover(lossy);
    QVERIFY(recovered);
    QCOMPARE(FileNames::encode(*recovered), raw);
}

void FileNamesTest::recoverFindsARelativeName()
{
    RawFolder dir;
    QVERIFY(dir.isValid());
    QVERIFY(::mkdir((dir.path() + "/dir\xe9").constData(), 0755) == 0);
    QVERIFY(TestFiles::writeRaw(dir.path() + "/dir\xe9/f\xff", "x"));

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.text()));
    // Declared after dir, so it runs first: the process is out of the folder before the folder is
    // removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

    const QByteArray raw = "dir\xe9/f\xff";
    const std::optional<QString> recovered = FileNames::recover(QFile::decodeName(raw));
    QVERIFY(recovered);
    // The whole path is compared, so the recovered name has to stay relative, with no folder put
    // in front.
    QCOMPARE(FileNames::encode(*recovered), raw);
}

void FileNamesTest::recoverRefusesAnAmbiguousName_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");

    QTest::newRow("two odd bytes in the same place") << QByteArray("a\xe9.txt") << QByteArray("a\xff.txt");
    QTest::newRow("an odd byte and U+FFFD written out") << QByteArray("a\xe9.txt") << QByteArray("a\xef\xbf\xbd.txt");
}

void FileNamesTest::recoverRefusesAnAmbiguousName()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);

    RawFolder dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestFiles::writeRaw(dir.path() + '/' + first, "1"));
    QVERIFY(TestFiles::writeRaw(dir.path() + '/' + second, "2"));

    const QString lossy = QFile::decodeName(dir.path() + '/' + first);
    // The premise of the test: both files on disk decode to the same text, for instance "a",
    // U+FFFD and ".txt".
    QCOMPARE(QFile::decodeName(dir.path() + '/' + second), lossy);

    // Neither file is taken for the other, the one written with U+FFFD included.
    QCOMPARE(FileNames::recover(lossy), std::nullopt);
}

void FileNamesTest::recoverLeavesOtherPathsUnchanged_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("ASCII path") << u"/no/such/folder/a.txt"_s;
    QTest::newRow("UTF-8 path") << utf8("/no/such/caff\xc3\xa8/\xe6\x97\xa5\xe6\x9c\xac.txt");
    // The odd bytes are already held as surrogates and there is no U+FFFD left to trace back.
    QTest::newRow("path already holding escaped bytes") << FileNames::decode("/no/such/caf\xe9/\xff");
    QTest::newRow("empty path") << QString();
    // No match gives the path back as it came; an empty optional is the answer for a name with
    // more than one candidate.
    QTest::newRow("U+FFFD matching nothing on disk") << utf8("/no/such/folder/caf\xef\xbf\xbd.txt");
    QTest::newRow("relative U+FFFD matching nothing") << utf8("no-such-\xef\xbf\xbd/x");
}

void FileNamesTest::recoverLeavesOtherPathsUnchanged()
{
    QFETCH(QString, path);

    QCOMPARE(FileNames::recover(path), std::optional<QString>(path));
}

void FileNamesTest::joinReachesNamesThatAreNotUtf8()
{
    RawFolder dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = dir.path();

    const QByteArray firstName = "sorgente-\xe9.txt";
    const QByteArray secondName = "caff\xc3\xa8-\xff\xfe";
    const QByteArray destinationName = "destinazione-\xe2\x82.txt";
    const QByteArray first = TestFiles::pattern(70000, 1);
    const QByteArray second = TestFiles::pattern(1234, 2);
    QVERIFY(TestFiles::writeRaw(folder + '/' + firstName, first));
    QVERIFY(TestFiles::writeRaw(folder + '/' + secondName, second));

    FakeForm form;
    // The paths go in as escaped text, the form that encode can turn back into the exact bytes on
    // disk.
    const QStringList sources {FileNames::decode(folder + '/' + firstName),
                               FileNames::decode(folder + '/' + secondName)};
    try {
        Commands::Controlla(form, &sources, FileNames::decode(folder + '/' + destinationName));
    } catch (const Exception &e) {
        QFAIL(qPrintable(u"the join failed: "_s + e.message()));
    }

    const std::optional<QByteArray> joined = TestFiles::readRaw(folder + '/' + destinationName);
    QVERIFY(joined.has_value());
    // The order counts: the first source's bytes come before the second's.
    QCOMPARE(*joined, first + second);
    // No other name was made on the way, and the sources are as they were.
    QCOMPARE(rawNames(folder), QSet<QByteArray>({firstName, secondName, destinationName}));
    QCOMPARE(TestFiles::readRaw(folder + '/' + firstName).value_or(QByteArray()), first);
    QCOMPARE(TestFiles::readRaw(folder + '/' + secondName).value_or(QByteArray()), second);
}

// Supplies main(). The .moc file has to be included below because the Q_OBJECT class is declared
// in a .cpp file.
QTEST_MAIN(FileNamesTest)
#include "FileNamesTest.moc"
