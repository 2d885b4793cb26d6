// grelisto_verify_bench: times one join that verifies checksums as it
// copies, driving the engine's joinFiles directly with the checks a
// checksum file gives (the window does not hand them over yet), and the same
// join without checks, for bench/run to set beside cat and a checksum tool.
//
//   grelisto_verify_bench plain LIST DEST
//   grelisto_verify_bench sfv FILE LIST DEST      (CRC32 of each piece, by name)
//   grelisto_verify_bench sha256 FILE LIST DEST   (SHA-256 of the whole file)
//
// LIST holds one source path a line. On success it prints one line:
//   RESULT seconds=S bytes=B checked=N
// where S is the time of joinFiles alone and N the verdicts it told, every
// one a match (a mismatch fails the run).

#include "FileNames.h"
#include "Join.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Counts the verdicts, and notes a mismatch.
class Verdicts final : public JoinObserver
{
public:
    void totalMeasured(qint64 total) override { bytes = total; }
    void sourceStarted(qint64) override { }
    void bytesCopied(qint64) override { }
    void waitingForDevice() override { }
    void checked(qsizetype, bool matched) override
    {
        ++told;
        differs = differs || !matched;
    }

    qint64 bytes = 0;
    int told = 0;
    bool differs = false;
};

std::optional<QByteArray> contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The lines of a text file, without their ends and blank ones.
QList<QByteArray> linesOf(const QByteArray &contents)
{
    QList<QByteArray> lines;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// A .sfv: "name CRC32" a line, ";" comments. Each listed piece whose file
// name it holds gets its CRC32.
JoinChecks sfvChecks(const QString &path, const QByteArray &contents, const QStringList &sources)
{
    QHash<QString, QByteArray> crcs;
    for (const QByteArray &line : linesOf(contents)) {
        const qsizetype blank = line.lastIndexOf(' ');
        if (line.startsWith(';') || blank < 0)
            continue;
        crcs.insert(FileNames::decode(line.left(blank).trimmed()), QByteArray::fromHex(line.mid(blank + 1)));
    }
    JoinChecks checks;
    for (const QString &source : sources) {
        const auto crc = crcs.constFind(QFileInfo(source).fileName());
        checks.pieces.append(crc == crcs.cend() ? std::nullopt
                                                : std::optional(ExpectedDigest {DigestKind::Crc32, *crc, path}));
    }
    return checks;
}

// A sha256sum line, "digest  name": the whole file's.
JoinChecks sha256Checks(const QString &path, const QByteArray &contents)
{
    JoinChecks checks;
    const QList<QByteArray> lines = linesOf(contents);
    if (!lines.isEmpty())
        checks.whole = ExpectedDigest {DigestKind::Sha256, QByteArray::fromHex(lines.first().left(64)), path};
    return checks;
}

int fail(const char *what)
{
    static_cast<void>(std::fprintf(stderr, "grelisto_verify_bench: %s\n", what));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(FileNames::decode(QByteArray(argv[i])));
    const bool plain = args.size() == 3 && args.first() == QStringLiteral("plain");
    const bool withFile
        = args.size() == 4 && (args.first() == QStringLiteral("sfv") || args.first() == QStringLiteral("sha256"));
    if (!plain && !withFile) {
        static_cast<void>(std::fputs("usage: grelisto_verify_bench plain LIST DEST\n"
                                     "       grelisto_verify_bench sfv|sha256 FILE LIST DEST\n",
                                     stderr));
        return 2;
    }
    const std::optional<QByteArray> list = contentsOf(args.at(args.size() - 2));
    if (!list)
        return fail("cannot read the list");
    QStringList sources;
    for (const QByteArray &line : linesOf(*list))
        sources.append(FileNames::decode(line));

    JoinChecks checks;
    if (withFile) {
        const std::optional<QByteArray> contents = contentsOf(args.at(1));
        if (!contents)
            return fail("cannot read the checksum file");
        checks = args.first() == QStringLiteral("sfv") ? sfvChecks(args.at(1), *contents, sources)
                                                       : sha256Checks(args.at(1), *contents);
        if (checks.isEmpty())
            return fail("the checksum file checks nothing");
    }

    Verdicts verdicts;
    QElapsedTimer clock;
    clock.start();
    try {
        joinFiles(sources, args.last(), verdicts, checks);
    } catch (const std::exception &failure) {
        return fail(failure.what());
    }
    const qint64 ns = clock.nsecsElapsed();
    if (verdicts.differs)
        return fail("a check did not match");
    const int printed = std::printf("RESULT seconds=%.6f bytes=%lld checked=%d\n", static_cast<double>(ns) / 1e9,
                                    static_cast<long long>(verdicts.bytes), verdicts.told);
    return printed < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
