// The join verifying what it copies: digests of each source and of the
// whole destination, matched or not, and a size the sources don't add up to.
// The expected digests are worked out here, with Qt's hashes and zlib's
// CRC32, from the bytes each file holds.

#include "CommandErrors.h"
#include "Join.h"
#include "JoinProgress.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <numeric>
#include <optional>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs joinFiles once per data row over sources written to a temporary folder, and compares the
// outcome with one worked out separately from the same bytes. A row picks the source sizes, the
// digests to supply, which of them is wrong and the size claimed for the whole. verification()
// turns the row into JoinChecks, then derives the expected message, destination, reports and
// number of sources started, and only then calls the join. BothObservers feeds the same callbacks
// to a recorder and to a JoinProgress, so one run yields both the reports and the snapshot to
// compare.
constexpr qint64 KiB = 1024;
// Source indices start at 0, so -1 can't be mistaken for one; the int columns use it where a
// digest or a differing source is absent.
constexpr int kNone = -1;

// The digest of `bytes`, as a checksum file writes it, raw.
QByteArray digestOf(DigestKind kind, const QByteArray &bytes)
{
    switch (kind) {
    case DigestKind::Crc32: {
        // Zlib takes the length as a uInt; the largest input here, all five sources of `five`
        // together, is 3324945 bytes and fits. An empty source gives a CRC of 0, so four zero
        // bytes.
        const auto crc = static_cast<quint32>(
            ::crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(bytes.size())));
        QByteArray raw(4, Qt::Uninitialized);
        // The most significant byte goes first, so that toHex() reads like the number: 0x1A2B3C4D
        // becomes "1a2b3c4d" on any machine. All four uninitialized bytes are overwritten.
        qToBigEndian(crc, raw.data());
        return raw;
    }
    case DigestKind::Md5:
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    case DigestKind::Sha1:
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    case DigestKind::Sha256:
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    case DigestKind::Sha512:
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha512);
    }
    return {};
}

QString nameOf(DigestKind kind)
{
    const char *names[] = {"CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512"};
    // The enum's value is the index, so the names must stand in the order of DigestKind, and a new
    // kind needs its name at the matching place.
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

// Bytes that differ from `bytes` in one place, or are one byte long where
// `bytes` has none: what a checksum file of a damaged copy would describe.
QByteArray damaged(QByteArray bytes)
{
    // There is no byte to flip here, and index 0 would lie past the end.
    if (bytes.isEmpty())
        return QByteArray(1, 'x');
    // XOR with 0x20 flips one bit, so the byte is sure to change while the length stays: three
    // bytes "aAa" become "aaa". Only the digest can then tell the two apart.
    bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) ^ 0x20);
    return bytes;
}

// Tells a recording and a JoinProgress alike: what the test reads and what
// the window would.
class BothObservers final : public JoinObserver
{
public:
    void totalMeasured(qint64 total) override
    {
        recording.totalMeasured(total);
        progress.totalMeasured(total);
    }
    void sourceStarted(qint64 size) override
    {
        recording.sourceStarted(size);
        progress.sourceStarted(size);
    }
    void bytesCopied(qint64 bytes) override
    {
        recording.bytesCopied(bytes);
        progress.bytesCopied(bytes);
    }
    void waitingForDevice() override
    {
        recording.waitingForDevice();
        progress.waitingForDevice();
    }
    void checked(qsizetype piece, bool matched) override
    {
        recording.checked(piece, matched);
        progress.checked(piece, matched);
    }

    // Public because verification() reads both after the join: the recording for reports, source
    // sizes and order faults, the progress for its snapshot.
    RecordingObserver recording;
    JoinProgress progress;
};

} // namespace

class JoinVerificationTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first, then calls verification() once for each row it adds.
    void verification_data();
    void verification();
};

void JoinVerificationTest::verification_data()
{
    // QFETCH finds the columns by name and expects the same type, so a change here needs the same
    // change in verification().
    QTest::addColumn<QList<qint64>>("sizes");
    // The kind of each source's digest, kNone for no check of its own.
    QTest::addColumn<int>("pieceKind");
    // The source whose checksum file describes other bytes, or kNone.
    QTest::addColumn<int>("differs");
    // The kind of the whole destination's digest, or kNone.
    QTest::addColumn<int>("wholeKind");
    // Has an effect only where wholeKind is set.
    QTest::addColumn<bool>("wholeDiffers");
    // The size a checksum file gives the whole destination, as the bytes
    // more than the sources hold; nothing for none.
    QTest::addColumn<std::optional<qint64>>("sizeOver");

    // The third source is 3145745 bytes; the added 17 keep its length off a whole number of KiB.
    const QList<qint64> five = {100 * KiB, 3 * KiB, 3 * KiB * 1024 + 17, 2 * KiB, 70 * KiB};
    const QList<qint64> largeThird = {100 * KiB, 3 * KiB, 200 * KiB + 5, 2 * KiB, 70 * KiB};
    const QList<qint64> smallThird = {100 * KiB, 3 * KiB, 5 * KiB + 3, 2 * KiB, 70 * KiB};
    const auto crc = static_cast<int>(DigestKind::Crc32);
    const auto sha256 = static_cast<int>(DigestKind::Sha256);
    // Empty means that no size is claimed. That is not the same as 0, which claims exactly the
    // sources' sum and has the join check it.
    const std::optional<qint64> noSize;

    QTest::newRow("no checks: the plain join") << five << kNone << kNone << kNone << false << noSize;
    QTest::newRow("each source, CRC32, all match") << five << crc << kNone << kNone << false << noSize;
    QTest::newRow("each source, SHA-256, all match") << five << sha256 << kNone << kNone << false << noSize;
    // `differs` counts from 0, so 2 is the third source. The destination should end up with the
    // first three: 102400 + 3072 + 204805 = 310277 bytes.
    QTest::newRow("each source, CRC32, the third of five differs, large")
        << largeThird << crc << 2 << kNone << false << noSize;
    QTest::newRow("each source, CRC32, the third of five differs, small")
        << smallThird << crc << 2 << kNone << false << noSize;
    QTest::newRow("each source, SHA-256, the third of five differs, large")
        << largeThird << sha256 << 2 << kNone << false << noSize;
    QTest::newRow("each source, SHA-256, the third of five differs, small")
        << smallThird << sha256 << 2 << kNone << false << noSize;
    QTest::newRow("whole file, SHA-256, matches") << five << kNone << kNone << sha256 << false << noSize;
    QTest::newRow("whole file, MD5, differs")
        << five << kNone << kNone << static_cast<int>(DigestKind::Md5) << true << noSize;
    QTest::newRow("whole file, SHA-512, and each source, CRC32, all match")
        << five << crc << kNone << static_cast<int>(DigestKind::Sha512) << false << noSize;
    QTest::newRow("whole file, SHA-1, differs, each source, CRC32, matches")
        << smallThird << crc << kNone << static_cast<int>(DigestKind::Sha1) << true << noSize;
    QTest::newRow("a source of 0 bytes, CRC32")
        << QList<qint64> {70 * KiB, 0, 3 * KiB} << crc << kNone << kNone << false << noSize;
    // The described bytes are a single 'x', so the empty source fails its check; the 71680 bytes
    // of the first source are already in the destination.
    QTest::newRow("a source of 0 bytes, SHA-256, differs")
        << QList<qint64> {70 * KiB, 0, 3 * KiB} << sha256 << 1 << kNone << false << noSize;
    QTest::newRow("the size the sources add up to")
        << five << kNone << kNone << kNone << false << std::optional<qint64>(0);
    QTest::newRow("a size a byte more than the sources: refused")
        << five << kNone << kNone << kNone << false << std::optional<qint64>(1);
    // Digests that would fail are supplied too, to show that the size is judged first: the claim
    // is 384004 bytes against 384005, and no digest gets reported.
    QTest::newRow("a size a byte less than the sources, with digests: refused")
        << largeThird << crc << 2 << sha256 << true << std::optional<qint64>(-1);
}

// Holds promise 15.
void JoinVerificationTest::verification()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, pieceKind);
    QFETCH(int, differs);
    QFETCH(int, wholeKind);
    QFETCH(bool, wholeDiffers);
    QFETCH(std::optional<qint64>, sizeOver);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList sources;
    QList<QByteArray> contents;
    QByteArray all;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        contents.append(TestFiles::pattern(sizes.at(i), static_cast<int>(i) + 1));
        // The number is padded to three digits: film.mkv.001, film.mkv.002 and so on.
        sources.append(TestFiles::write(dir.path(), u"film.mkv.%1"_s.arg(i + 1, 3, 10, '0'_L1), contents.last()));
        all += contents.last();
    }
    // An existing destination, which a refusal must leave as it is.
    const QByteArray old = TestFiles::pattern(5000, 99);
    const QString destination = TestFiles::write(dir.path(), u"film.mkv"_s, old);

    JoinChecks checks;
    // Neither checksum file is written. The digests are handed over directly, and the paths serve
    // to name the file in the messages.
    const QString sfv = dir.filePath(u"film.sfv"_s);
    const QString wholeFile = dir.filePath(u"film.mkv.sha"_s);
    if (pieceKind != kNone) {
        const auto kind = static_cast<DigestKind>(pieceKind);
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // With `differs` at -1 no index is equal to it, so every piece gets its true digest.
            const QByteArray described = i == differs ? damaged(contents.at(i)) : contents.at(i);
            checks.pieces.append(ExpectedDigest {kind, digestOf(kind, described), sfv});
        }
    }
    if (wholeKind != kNone) {
        const auto kind = static_cast<DigestKind>(wholeKind);
        checks.whole = ExpectedDigest {kind, digestOf(kind, wholeDiffers ? damaged(all) : all), wholeFile};
    }
    if (sizeOver) {
        // A difference of 0 still sets wholeSize, so the check is made and has to pass.
        checks.wholeSize = all.size() + *sizeOver;
        checks.wholeSizeFile = wholeFile;
    }

    // What the join should do, worked out from the files.
    QString message = kNoError;
    QByteArray expected = all;
    QList<JoinReport> expectedChecks;
    // `piece` is the index of a source, or -1 for the whole destination.
    const auto check = [](qint64 piece, bool matched) {
        return JoinReport {JoinReport::Kind::Checked, piece, matched};
    };
    qsizetype sourcesStarted = sizes.size();
    // A wrong size is expected to stop the join before it starts a source or touches the old
    // destination, so this case comes before the digests.
    if (sizeOver && *sizeOver != 0) {
        message = u"Il file film.mkv dovrebbe essere di %1 byte secondo film.mkv.sha, ma le parti ne contano %2"_s.arg(
            QString::number(all.size() + *sizeOver), QString::number(all.size()));
        expected = old;
        sourcesStarted = 0;
    } else {
        // Reports end with the first mismatch: if source 2 differs, they are 0 matched, 1 matched,
        // 2 not matched, and nothing for 3 and 4.
        const qsizetype last = differs == kNone ? sizes.size() - 1 : differs;
        if (pieceKind != kNone) {
            for (qsizetype i = 0; i <= last; ++i)
                expectedChecks.append(check(i, i != differs));
        }
        if (differs != kNone) {
            // A row that sets `differs` must set pieceKind too; otherwise `pieces` is empty and
            // has no entry to look up.
            const ExpectedDigest &told = *checks.pieces.at(differs);
            message = u"Il file %1 non corrisponde a film.sfv: %2 atteso %3, trovato %4"_s.arg(
                QFileInfo(sources.at(differs)).fileName(), nameOf(told.kind), QString::fromLatin1(told.digest.toHex()),
                QString::fromLatin1(digestOf(told.kind, contents.at(differs)).toHex()));
            // The source that failed stays in the destination, hence the + 1. The qint64 start
            // value makes the sum a qint64 as well.
            expected = all.left(std::accumulate(sizes.cbegin(), sizes.cbegin() + differs + 1, qint64 {0}));
            sourcesStarted = differs + 1;
        } else if (checks.whole) {
            // The verdict on the whole comes after those on the pieces. If it fails, `expected` is
            // still all the bytes: the finished copy is kept.
            expectedChecks.append(check(-1, !wholeDiffers));
            if (wholeDiffers) {
                message = u"Il file film.mkv non corrisponde a film.mkv.sha: %1 atteso %2, trovato %3"_s.arg(
                    nameOf(checks.whole->kind), QString::fromLatin1(checks.whole->digest.toHex()),
                    QString::fromLatin1(digestOf(checks.whole->kind, all).toHex()));
            }
        }
    }

    BothObservers observers;
    const RecordingObserver &observer = observers.recording;
    QCOMPARE(errorOf([&] { joinFiles(sources, destination, observers, checks); }), message);
    const QByteArray written = TestFiles::read(destination);
    // Sizes are compared first for a readable failure; QVERIFY then compares the contents without
    // printing them.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    QCOMPARE(observer.checks(), expectedChecks);
    QCOMPARE(observer.sourceSizes().size(), sourcesStarted);
    QCOMPARE(observer.orderFaults(), QStringList());

    // What the window would read of the same verdicts.
    QList<qsizetype> piecesMatched;
    // Holds the index of the failed source, -1 for the whole, or nothing when all checks matched.
    std::optional<qsizetype> mismatched;
    for (const JoinReport &told : std::as_const(expectedChecks)) {
        if (!told.matched)
            mismatched = told.value;
        else if (told.value >= 0)
            piecesMatched.append(told.value);
    }
    const JoinProgress::Snapshot seen = observers.progress.snapshot();
    QCOMPARE(seen.piecesMatched, piecesMatched);
    QCOMPARE(seen.mismatched, mismatched);
    // The message term rules out runs that stopped at a piece or at the size, where the whole was
    // never verified.
    QCOMPARE(seen.wholeMatched, checks.whole && !wholeDiffers && message == kNoError);
}

QTEST_GUILESS_MAIN(JoinVerificationTest)
#include "JoinVerificationTest.moc"
