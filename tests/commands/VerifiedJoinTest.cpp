// A join of pieces with the checksum files that travel with them, as the Vai
// command runs it: what the list is told it verified, the box that ends the
// run, and the destination a refusal leaves. How the engine hashes is tested
// on the engine (JoinVerificationTest); how checksum files read, in sets/.

#include "CommandErrors.h"
#include "ConcatenationRun.h"
#include "FakeForm.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Expected twice at the end of a successful run, as the last status and as the message box; a
// refused run must not log it as a message.
const QString kDone = u"Operazione completata"_s;

// Gives lower-case hex, the form in which the digest goes into the .sha256 file.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What travels with the pieces.
enum class Travels { Nothing, Sfv, WholeSha256, CrcWithSize };
// What happens to the pieces after their checksums were written.
enum class Damage { None, ThirdPieceByte, LastPieceCut };

} // namespace

// Data columns carry their values through QMetaType, which is how the enums get from the table to
// QFETCH.
Q_DECLARE_METATYPE(Travels)
Q_DECLARE_METATYPE(Damage)

class VerifiedJoinTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vaiTellsWhatWasVerified_data();
    void vaiTellsWhatWasVerified();
};

// An empty error means the run must succeed; otherwise it is the beginning of the message the run
// must end with. The verdicts are listed in the order the form receives them.
void VerifiedJoinTest::vaiTellsWhatWasVerified_data()
{
    QTest::addColumn<Travels>("travels");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("verdicts");

    const QStringList none;
    // Entries count from 0 but piece names from 001, so "2 matched" speaks of film.mkv.003.
    const QStringList allMatch = {u"0 matched"_s, u"1 matched"_s, u"2 matched"_s, u"3 matched"_s};
    QTest::newRow("nothing travels: a plain join") << Travels::Nothing << Damage::None << QString() << none;
    // With no checksum to compare against, the join completes and the destination holds the
    // damaged byte.
    QTest::newRow("nothing travels, a piece damaged: nobody can tell")
        << Travels::Nothing << Damage::ThirdPieceByte << QString() << none;
    QTest::newRow(".sfv, every piece matches") << Travels::Sfv << Damage::None << QString() << allMatch;
    // The run stops at the piece that differs, so entry 3 gets no verdict at all.
    QTest::newRow(".sfv, the third piece damaged by a byte")
        << Travels::Sfv << Damage::ThirdPieceByte << u"Il file film.mkv.003 non corrisponde a film.sfv: CRC32 atteso "_s
        << QStringList {u"0 matched"_s, u"1 matched"_s, u"2 differs"_s};
    QTest::newRow("whole-file .sha256, it matches") << Travels::WholeSha256 << Damage::None << QString() << allMatch;
    // A single digest covers the whole file, so a mismatch can't be pinned on one piece: all four
    // entries are marked as differing.
    QTest::newRow("whole-file .sha256, a piece damaged")
        << Travels::WholeSha256 << Damage::ThirdPieceByte
        << u"Il file film.mkv non corrisponde a film.mkv.sha256: SHA-256 atteso "_s
        << QStringList {u"0 differs"_s, u"1 differs"_s, u"2 differs"_s, u"3 differs"_s};
    // The pieces add up to 3 * 100000 + 30006 = 330006 bytes; cutting one byte off the last leaves
    // 330005. The run is refused on size alone, hence no verdicts.
    QTest::newRow(".crc stating another size: refused before the destination changes")
        << Travels::CrcWithSize << Damage::LastPieceCut
        << u"Il file film.mkv dovrebbe essere di 330006 byte secondo film.mkv.crc, ma le parti ne contano 330005"_s
        << none;
}

// Holds promises 15 and 17.
void VerifiedJoinTest::vaiTellsWhatWasVerified()
{
    QFETCH(Travels, travels);
    QFETCH(Damage, damage);
    QFETCH(QString, error);
    QFETCH(QStringList, verdicts);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Four pieces, large and small, as split makes them.
    const QList<qint64> sizes = {100000, 100000, 100000, 30006};
    QList<QByteArray> pieces;
    QStringList paths;
    QStringList sfv = {u"; made by hand for this test"_s};
    for (int i = 0; i < sizes.size(); ++i) {
        pieces.append(TestFiles::pattern(sizes.at(i), i + 1));
        // Padded to three digits: i = 0 gives film.mkv.001.
        const QString name = u"film.mkv.%1"_s.arg(i + 1, 3, 10, QLatin1Char('0'));
        sfv.append(name + u' ' + TestFiles::crc32Hex(pieces.last()).toUpper());
        paths.append(TestFiles::write(dir.path(), name, pieces.last()));
    }
    // Joined before any damage is done, so the checksum files written below describe the intact
    // pieces.
    const QByteArray whole = pieces.join();
    switch (travels) {
    case Travels::Nothing:
        break;
    case Travels::Sfv:
        TestFiles::write(dir.path(), u"film.sfv"_s, sfv.join(u"\r\n"_s).toUtf8());
        break;
    case Travels::WholeSha256:
        TestFiles::write(dir.path(), u"film.mkv.sha256"_s, (sha256Of(whole) + u"  film.mkv\n"_s).toUtf8());
        break;
    case Travels::CrcWithSize:
        TestFiles::write(
            dir.path(), u"film.mkv.crc"_s,
            u"filename=film.mkv\nsize=%1\ncrc32=%2\n"_s.arg(whole.size()).arg(TestFiles::crc32Hex(whole)).toUtf8());
        break;
    }
    // What a run that copies everything should write; it has to follow the damage wherever the
    // damaged bytes are expected in the destination.
    QByteArray joined = whole;
    switch (damage) {
    case Damage::None:
        break;
    case Damage::ThirdPieceByte:
        // Flips one bit and keeps the size, so only a checksum can tell. The byte lies at offset
        // 205000 of the joined file.
        pieces[2][5000] = static_cast<char>(pieces[2][5000] ^ 0x20);
        TestFiles::write(dir.path(), u"film.mkv.003"_s, pieces[2]);
        joined = pieces.join();
        break;
    // Leaves joined as it was: the one row with this damage expects the destination untouched and
    // never compares against it.
    case Damage::LastPieceCut:
        pieces[3].chop(1);
        TestFiles::write(dir.path(), u"film.mkv.004"_s, pieces[3]);
        break;
    }
    // The destination exists beforehand, so a refusal that comes before writing can be told from
    // one that comes after.
    const QByteArray before = "an earlier film";
    const QString destination = TestFiles::write(dir.path(), u"film.mkv"_s, before);

    FakeForm form;
    form.entries = paths;
    form.destination = destination;
    const QString thrown = errorOf([&] { Commands::VaiClick(form, form, form.desktop); });

    QStringList shown;
    for (const EntryVerdict &verdict : form.verdicts) {
        shown.append(u"%1 %2"_s.arg(verdict.entry).arg(verdict.matched ? u"matched"_s : u"differs"_s));
        // A verdict must name its checksum file and carry a digest whether it matched or not.
        QVERIFY(!verdict.checksumFile.isEmpty() && !verdict.digest.isEmpty());
    }
    QCOMPARE(shown, verdicts);
    if (error.isEmpty()) {
        QCOMPARE(thrown, kNoError);
        // Only the last two log entries are compared: the final status has to come before the box.
        QCOMPARE(form.log.mid(form.log.size() - 2), (QStringList {u"status: "_s + kDone, u"message: "_s + kDone}));
        QVERIFY(TestFiles::read(destination) == joined);
        return;
    }
    // Only the beginning is compared, because the checksum rows end just before the expected
    // digest.
    QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
    QVERIFY(!form.log.contains(u"message: "_s + kDone));
    if (travels == Travels::CrcWithSize) {
        QVERIFY(TestFiles::read(destination) == before);
    } else {
        // What was written stays, as after any failure while copying: up to
        // the piece that differs, or all of it.
        const qint64 upTo = travels == Travels::Sfv ? sizes.at(0) + sizes.at(1) + sizes.at(2) : whole.size();
        // The .sfv row expects 300000 bytes, the differing third piece included; the .sha256 row
        // expects all 330006, since its digest can be judged only once everything is read.
        QVERIFY(TestFiles::read(destination) == joined.left(upTo));
    }
}

QTEST_GUILESS_MAIN(VerifiedJoinTest)

#include "VerifiedJoinTest.moc"
