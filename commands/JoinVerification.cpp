/*
 * Turns what the checksum files say into the checks a join runs, and what the join reports back
 * into verdicts for the list. checksFor() converts the checksum plan into the join's own digest
 * types. The same checks then go to verdictsOf() with the join's progress, and its verdicts to
 * verifiedPhrase(), which words them only if every entry matched.
 */
#include "JoinVerification.h"

#include "ChecksumFiles.h"

#include <QFileInfo>

#include <algorithm>

namespace {

DigestKind kindOf(Checksums::Algorithm algorithm)
{
    switch (algorithm) {
    case Checksums::Algorithm::Crc32:
        return DigestKind::Crc32;
    case Checksums::Algorithm::Md5:
        return DigestKind::Md5;
    case Checksums::Algorithm::Sha1:
        return DigestKind::Sha1;
    case Checksums::Algorithm::Sha256:
        return DigestKind::Sha256;
    case Checksums::Algorithm::Sha512:
        return DigestKind::Sha512;
    }
    // Reached only by a value outside the enumerators; every named algorithm has returned above.
    return DigestKind::Crc32;
}

std::optional<ExpectedDigest> digestOf(const std::optional<Checksums::Expected> &expected)
{
    if (!expected)
        return std::nullopt;
    return ExpectedDigest {kindOf(expected->algorithm), expected->digest, expected->checksumFile};
}

EntryVerdict verdictOf(int entry, bool matched, const ExpectedDigest &expected)
{
    return {entry, matched, QFileInfo(expected.checksumFile).fileName(), digestName(expected.kind)};
}

} // namespace

namespace Commands {

JoinChecks checksFor(const QStringList &sources, const QString &destination)
{
    const Checksums::Plan plan = Checksums::planFor(sources, destination);
    JoinChecks checks;
    checks.pieces.reserve(plan.pieces.size());
    for (const std::optional<Checksums::Expected> &piece : plan.pieces)
        checks.pieces.append(digestOf(piece));
    checks.whole = digestOf(plan.whole);
    checks.wholeSize = plan.wholeSize;
    checks.wholeSizeFile = plan.wholeSizeFile;
    return checks;
}

QList<EntryVerdict> verdictsOf(const JoinChecks &checks, const JoinProgress::Snapshot &told, int entries)
{
    QList<EntryVerdict> verdicts;
    // Here -1 stands for the whole file, so it can't equal an entry's index, which starts at 0.
    const bool wholeMismatched = told.mismatched == qsizetype {-1};
    for (int entry = 0; entry < entries; ++entry) {
        // The bound is tested before at(), so entries beyond the pieces simply have no checksum of
        // their own.
        const std::optional<ExpectedDigest> *own
            = entry < checks.pieces.size() && checks.pieces.at(entry) ? &checks.pieces.at(entry) : nullptr;
        if (own) {
            if (told.piecesMatched.contains(entry))
                verdicts.append(verdictOf(entry, true, **own));
            else if (told.mismatched == entry)
                verdicts.append(verdictOf(entry, false, **own));
        } else if (checks.whole && (told.wholeMatched || wholeMismatched)) {
            // The one result for the whole file is repeated for each entry without a checksum of
            // its own.
            verdicts.append(verdictOf(entry, told.wholeMatched, *checks.whole));
        }
    }
    return verdicts;
}

QString verifiedPhrase(const QList<EntryVerdict> &verdicts, int entries)
{
    // Three entries with two verdicts give no phrase, as one was not judged. Zero entries need
    // their own test, since all_of() is true of an empty list.
    if (verdicts.size() != entries || entries == 0
        || !std::all_of(verdicts.begin(), verdicts.end(), [](const EntryVerdict &v) { return v.matched; }))
        return {};
    QStringList files;
    for (const EntryVerdict &verdict : verdicts) {
        if (!files.contains(verdict.checksumFile))
            files.append(verdict.checksumFile);
    }
    return QStringLiteral("verificato con %1").arg(files.join(QStringLiteral(", ")));
}

} // namespace Commands
