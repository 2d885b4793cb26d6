#include "ChecksumFiles.h"

#include "FileNames.h"
#include "NumberedParts.h"

#include <QByteArrayView>
#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Checksums {

namespace {

Q_LOGGING_CATEGORY(lcChecksums, "grelisto.checksums", QtWarningMsg)

// A .sfv of a hundred thousand pieces takes about 3 MiB, their SHA-512s
// about 15; a larger "checksum file" is something else.
constexpr qint64 kLargestFile = qint64 {16} * 1024 * 1024;
// All the checksum files of a list together: a folder of downloads with a
// .md5 beside each file must not keep the list waiting.
constexpr qint64 kMostBytesInAll = qint64 {64} * 1024 * 1024;

constexpr const char *kExtensions[] = {"sfv", "crc", "md5", "sha1", "sha256", "sha512"};

qsizetype hexLengthOf(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Crc32:
        return 8;
    case Algorithm::Md5:
        return 32;
    case Algorithm::Sha1:
        return 40;
    case Algorithm::Sha256:
        return 64;
    case Algorithm::Sha512:
        return 128;
    }
    return 0;
}

std::optional<Algorithm> algorithmOfLength(qsizetype hexLength)
{
    for (const Algorithm algorithm :
         {Algorithm::Crc32, Algorithm::Md5, Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512}) {
        if (hexLengthOf(algorithm) == hexLength)
            return algorithm;
    }
    return std::nullopt;
}

// What a checksum file's name says about the lines in it.
struct FileKind
{
    std::optional<Algorithm> algorithm;
    // Lines without a tag are read (by the length of their hex where the
    // name tells no algorithm). Not so in B2SUMS and the like: their digests
    // are as long as ours and are not ours.
    bool untagged = true;
    // "name hex" comes first, and Windows' "\" parts a path.
    bool sfv = false;
    // The key=value lines of file managers.
    bool crc = false;
};

std::optional<Algorithm> algorithmNamed(QStringView word)
{
    QString name = word.toString().toUpper();
    name.remove(u'-');
    if (name == u"CRC32")
        return Algorithm::Crc32;
    if (name == u"MD5")
        return Algorithm::Md5;
    if (name == u"SHA1")
        return Algorithm::Sha1;
    if (name == u"SHA256" || name == u"SHA2256")
        return Algorithm::Sha256;
    if (name == u"SHA512" || name == u"SHA2512")
        return Algorithm::Sha512;
    return std::nullopt;
}

// Nothing for a name that is no checksum file's.
std::optional<FileKind> kindOf(QStringView fileName)
{
    const QStringView name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        const QStringView extension = name.mid(dot + 1);
        const auto is = [&](QStringView wanted) { return extension.compare(wanted, Qt::CaseInsensitive) == 0; };
        if (is(u"sfv"))
            return FileKind {Algorithm::Crc32, true, true, false};
        if (is(u"crc"))
            return FileKind {Algorithm::Crc32, true, false, true};
        for (const auto &[written, algorithm] :
             {std::pair {u"md5", Algorithm::Md5}, std::pair {u"sha1", Algorithm::Sha1},
              std::pair {u"sha256", Algorithm::Sha256}, std::pair {u"sha512", Algorithm::Sha512}}) {
            if (is(written))
                return FileKind {algorithm, true, false, false};
        }
        return std::nullopt;
    }
    if (dot < 0 && name.endsWith(u"sums", Qt::CaseInsensitive)) {
        const QStringView prefix = name.chopped(4);
        if (prefix.isEmpty() || prefix.compare(u"check", Qt::CaseInsensitive) == 0)
            return FileKind {};
        const auto algorithm = algorithmNamed(prefix);
        return FileKind {algorithm, algorithm.has_value(), false, false};
    }
    return std::nullopt;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// A CRC32 may come without its leading zeros.
std::optional<QByteArray> digestOf(QByteArrayView hex, Algorithm algorithm)
{
    const qsizetype length = hexLengthOf(algorithm);
    if (hex.isEmpty() || hex.size() > length || (hex.size() < length && algorithm != Algorithm::Crc32)
        || !std::all_of(hex.begin(), hex.end(), isHex))
        return std::nullopt;
    QByteArray digest(length / 2, '\0');
    // From the last digit back, two to a byte.
    for (qsizetype i = 0; i < hex.size(); ++i) {
        const qsizetype fromEnd = hex.size() - 1 - i;
        const qsizetype byte = digest.size() - 1 - fromEnd / 2;
        const int shift = fromEnd % 2 == 0 ? 0 : 4;
        digest[byte] = static_cast<char>(digest.at(byte) | (hexValue(hex.at(i)) << shift));
    }
    return digest;
}

// Names are mostly ASCII, which needs no look at UTF-8.
QString nameFrom(QByteArrayView bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    return FileNames::decode(bytes.toByteArray());
}

// A tag wins over the file's name, the file's name over the length.
std::optional<Line> lineFrom(QByteArrayView name, QByteArrayView hex, std::optional<Algorithm> algorithm)
{
    if (!algorithm)
        algorithm = algorithmOfLength(hex.size());
    if (!algorithm || name.isEmpty())
        return std::nullopt;
    const auto digest = digestOf(hex, *algorithm);
    if (!digest)
        return std::nullopt;
    return Line {nameFrom(name), *algorithm, *digest, std::nullopt};
}

// GNU's escapes, of a line that begins with "\".
std::optional<QByteArray> unescaped(QByteArrayView name)
{
    QByteArray plain;
    plain.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) != '\\') {
            plain.append(name.at(i));
            continue;
        }
        if (++i == name.size())
            return std::nullopt;
        switch (name.at(i)) {
        case '\\':
            plain.append('\\');
            break;
        case 'n':
            plain.append('\n');
            break;
        case 'r':
            plain.append('\r');
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

QByteArrayView rightTrimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The fields of a line: its name as written, its hex and, from a tag, its
// algorithm.
struct Fields
{
    QByteArrayView name;
    QByteArrayView hex;
    std::optional<Algorithm> algorithm;
};

bool isTagCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "SHA256 (name) = hex", or OpenSSL's "SHA256(name)= hex". Nothing when the
// line has another shape; `known` false when its tag is none of ours.
std::optional<Fields> tagged(QByteArrayView text, bool &known)
{
    known = true;
    const qsizetype open = text.indexOf('(');
    const qsizetype equals = text.lastIndexOf('=');
    if (open <= 0 || equals < open)
        return std::nullopt;
    const QByteArrayView tag = rightTrimmed(text.first(open));
    const QByteArrayView beforeEquals = rightTrimmed(text.first(equals));
    const QByteArrayView hex = text.sliced(equals + 1).trimmed();
    if (tag.isEmpty() || !std::all_of(tag.begin(), tag.end(), isTagCharacter) || !beforeEquals.endsWith(')')
        || beforeEquals.size() <= open + 1 || hex.isEmpty() || !std::all_of(hex.begin(), hex.end(), isHex))
        return std::nullopt;
    const auto algorithm = algorithmNamed(QString::fromLatin1(tag));
    known = algorithm.has_value();
    if (!known)
        return std::nullopt;
    return Fields {beforeEquals.sliced(open + 1, beforeEquals.size() - open - 2), hex, algorithm};
}

// "hex  name", "hex *name" (binary), or "hex name".
std::optional<Fields> hexFirst(QByteArrayView text)
{
    qsizetype end = 0;
    while (end < text.size() && !isBlank(text.at(end)))
        ++end;
    if (end + 1 >= text.size())
        return std::nullopt;
    QByteArrayView name = text.sliced(end + 1);
    if (name.startsWith(' ') || name.startsWith('*'))
        name = name.sliced(1);
    return Fields {name, text.first(end), std::nullopt};
}

// "name hex".
std::optional<Fields> hexLast(QByteArrayView text)
{
    text = rightTrimmed(text);
    qsizetype start = text.size();
    while (start > 0 && !isBlank(text.at(start - 1)))
        --start;
    if (start == 0)
        return std::nullopt;
    return Fields {rightTrimmed(text.first(start)), text.sliced(start), std::nullopt};
}

QByteArrayView withoutDotSlash(QByteArrayView name)
{
    while (name.startsWith("./"))
        name = name.sliced(2);
    return name;
}

std::optional<Line> lineOf(QByteArrayView text, const FileKind &kind)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
        return std::nullopt;
    const bool escaped = text.startsWith('\\');
    if (escaped)
        text = text.sliced(1);

    // The name as it is to be read: escapes undone, Windows' folders made ours.
    const auto read = [&](const Fields &fields) -> std::optional<Line> {
        const std::optional<Algorithm> algorithm = fields.algorithm ? fields.algorithm : kind.algorithm;
        if (!escaped && !(kind.sfv && fields.name.contains('\\')))
            return lineFrom(withoutDotSlash(fields.name), fields.hex, algorithm);
        const auto name = escaped ? unescaped(fields.name)
                                  : std::optional<QByteArray>(fields.name.toByteArray().replace('\\', '/'));
        if (!name)
            return std::nullopt;
        return lineFrom(withoutDotSlash(*name), fields.hex, algorithm);
    };

    bool known = true;
    if (const auto fields = tagged(text, known))
        return read(*fields);
    if (!known || !kind.untagged)
        return std::nullopt;
    // Either order in either kind of file, the usual one first.
    const auto first = kind.sfv ? hexLast(text) : hexFirst(text);
    if (first) {
        if (auto line = read(*first))
            return line;
    }
    const auto second = kind.sfv ? hexFirst(text) : hexLast(text);
    return second ? read(*second) : std::nullopt;
}

// The key=value form: "filename=", "size=", "crc32=". Nothing when the
// contents have no "filename=".
std::optional<Line> keyValueLine(const QList<QByteArrayView> &lines)
{
    std::optional<QByteArrayView> name;
    std::optional<QByteArrayView> size;
    std::optional<QByteArrayView> crc;
    for (const QByteArrayView line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArrayView key = line.first(equals).trimmed();
        const QByteArrayView value = line.sliced(equals + 1).trimmed();
        const auto keep = [&](std::optional<QByteArrayView> &held, QByteArrayView wanted) {
            if (!held && key.compare(wanted, Qt::CaseInsensitive) == 0)
                held = value;
        };
        keep(name, "filename");
        keep(size, "size");
        keep(crc, "crc32");
    }
    if (!name || name->isEmpty())
        return std::nullopt;
    Line line;
    QByteArray written = name->toByteArray();
    written.replace('\\', '/');
    line.name = nameFrom(withoutDotSlash(written));
    line.algorithm = Algorithm::Crc32;
    if (crc) {
        const auto digest = digestOf(*crc, Algorithm::Crc32);
        if (!digest)
            return std::nullopt;
        line.digest = *digest;
    }
    if (size) {
        bool ok = false;
        const qint64 bytes = size->toLongLong(&ok);
        if (ok && bytes >= 0)
            line.size = bytes;
    }
    if (line.digest.isEmpty() && !line.size)
        return std::nullopt;
    return line;
}

} // namespace

QString nameOf(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Crc32:
        return QStringLiteral("CRC32");
    case Algorithm::Md5:
        return QStringLiteral("MD5");
    case Algorithm::Sha1:
        return QStringLiteral("SHA-1");
    case Algorithm::Sha256:
        return QStringLiteral("SHA-256");
    case Algorithm::Sha512:
        return QStringLiteral("SHA-512");
    }
    return {};
}

bool Plan::isEmpty() const
{
    return pieces.isEmpty() && !whole && !wholeSize && missing.isEmpty();
}

QList<Line> parse(const QByteArray &contents, const QString &fileName)
{
    QByteArrayView text(contents);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QList<QByteArrayView> rows;
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        if (end < 0)
            end = text.size();
        QByteArrayView row = text.first(end);
        if (row.endsWith('\r'))
            row.chop(1);
        rows.append(row);
        text = text.sliced(std::min(end + 1, text.size()));
    }

    const FileKind kind = kindOf(fileName).value_or(FileKind {});
    if (kind.crc) {
        if (auto line = keyValueLine(rows))
            return {*line};
    }
    QList<Line> lines;
    for (const QByteArrayView row : std::as_const(rows)) {
        if (auto line = lineOf(row, kind))
            lines.append(std::move(*line));
    }
    return lines;
}

namespace {

class OpenFile
{
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    { }
    ~OpenFile() { ::close(m_fd); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

private:
    int m_fd;
};

struct ClosedFolder
{
    void operator()(DIR *folder) const { ::closedir(folder); }
};

// The contents of `name` in the open folder, when it is a regular file no
// larger than kLargestFile and `budget` allows. A FIFO, a device or a
// folder is never opened: what the folder's listing or a stat says it is
// comes first, and an open that finds something else all the same (the
// name changed meanwhile) reads nothing, as it does not wait.
std::optional<QByteArray> readRegular(int folder, const char *name, unsigned char type, qint64 &budget)
{
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        return std::nullopt;
    struct stat info = {};
    if (type != DT_REG && (::fstatat(folder, name, &info, 0) != 0 || !S_ISREG(info.st_mode)))
        return std::nullopt;
    int fd = -1;
    do {
        fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    const OpenFile closer(fd);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestFile || info.st_size > budget)
        return std::nullopt;
    QByteArray contents(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t got = ::read(fd, contents.data() + done, static_cast<size_t>(contents.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    contents.truncate(done);
    budget -= done;
    return contents;
}

// Most names in a folder are the pieces': their last bytes rule them out
// before any is decoded.
bool looksLikeChecksumFile(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return name.size() >= 4 && name.last(4).compare("sums", Qt::CaseInsensitive) == 0;
    const QByteArrayView extension = name.sliced(dot + 1);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char *known) { return extension.compare(known, Qt::CaseInsensitive) == 0; });
}

// The names of the checksum files in `folder`, in order, so that the same
// files give the same plan whatever order the folder lists them in.
QList<std::pair<QByteArray, unsigned char>> checksumFilesIn(DIR *folder)
{
    QList<std::pair<QByteArray, unsigned char>> found;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArrayView name(entry->d_name);
        if (looksLikeChecksumFile(name) && kindOf(nameFrom(name)))
            found.append({name.toByteArray(), entry->d_type});
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Whether cleaning would leave `path` as it is: no empty, "." or ".."
// step, no "/" at the end. Most are, and a look costs less than a cleaning.
bool isClean(QStringView path)
{
    if (path.isEmpty() || (path.size() > 1 && path.endsWith(u'/')))
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/')
            continue;
        const QStringView step = path.sliced(start, i - start);
        if ((step.isEmpty() && start != 0 && i < path.size()) || step == u"." || step == u"..")
            return false;
        start = i + 1;
    }
    return true;
}

QString cleaned(const QString &path)
{
    return isClean(path) ? path : QDir::cleanPath(path);
}

QStringView folderOf(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u".";
    return slash == 0 ? path.first(1) : path.first(slash);
}

QStringView fileNameOf(QStringView path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString resolved(const QString &folder, const QString &name)
{
    if (name.startsWith(u'/'))
        return cleaned(name);
    return cleaned(folder == u"/" ? folder + name : folder + u'/' + name);
}

// The file a set of pieces stands for: film.mkv for film.mkv.001 or
// film.mkv.aa. Split's own xaa names none.
struct Whole
{
    QString path;
    bool letters = false;
    qsizetype width = 0;
    bool first = false;
};

std::optional<Whole> wholeOf(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    qsizetype start = path.size();
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto isSmall = [](QChar c) { return c >= u'a' && c <= u'z'; };
    const bool letters = start > nameStart && !isDigit(path.at(start - 1));
    const auto inToken = letters ? +isSmall : +isDigit;
    while (start > nameStart && inToken(path.at(start - 1)))
        --start;
    const qsizetype width = path.size() - start;
    if (width == 0 || (letters && width < 2) || start - 1 <= nameStart || path.at(start - 1) != u'.')
        return std::nullopt;
    const QStringView token = QStringView(path).sliced(start);
    bool ok = false;
    const bool first = letters ? std::all_of(token.begin(), token.end(), [](QChar c) { return c == u'a'; })
                               : token.toULongLong(&ok) <= 1 && ok;
    return Whole {path.left(start - 1), letters, width, first};
}

// The whole file of the list when every entry is a piece of one set. A
// single entry counts as a set only when it is the set's first piece.
QString wholeOfList(const QStringList &cleanPaths)
{
    std::optional<Whole> set;
    for (const QString &path : cleanPaths) {
        const auto whole = wholeOf(path);
        if (!whole)
            return {};
        if (!set)
            set = whole;
        else if (whole->path != set->path || whole->letters != set->letters
                 || (whole->letters && whole->width != set->width))
            return {};
    }
    if (!set || (cleanPaths.size() == 1 && !set->first))
        return {};
    return set->path;
}

// Where two checksum files give one file, the stronger algorithm wins (the
// enumeration's order): a match of its digest says more. Of two of equal
// strength, the first read stays.
void keepStronger(std::optional<Expected> &held, Expected found)
{
    if (!held || found.algorithm > held->algorithm)
        held = std::move(found);
}

} // namespace

Plan planFor(const QStringList &paths, const QString &destination)
{
    Plan plan;
    // Each listed path and where it first stands; the places of one listed
    // twice or more.
    QStringList cleanPaths;
    cleanPaths.reserve(paths.size());
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(paths.size());
    QList<std::pair<qsizetype, qsizetype>> again;
    QStringList folders;
    QSet<QString> seenFolders;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = cleaned(paths.at(i));
        cleanPaths.append(path);
        if (const auto first = indexOf.constFind(path); first != indexOf.constEnd())
            again.append({i, *first});
        else
            indexOf.insert(path, i);
        const QStringView folder = folderOf(path);
        if ((folders.isEmpty() || folders.constLast() != folder) && !seenFolders.contains(folder.toString())) {
            seenFolders.insert(folder.toString());
            folders.append(folder.toString());
        }
    }
    const QString wholePath = wholeOfList(cleanPaths);
    const QString destinationName = destination.isEmpty() ? QString() : fileNameOf(cleaned(destination)).toString();

    QSet<QString> missing;
    qint64 budget = kMostBytesInAll;
    for (const QString &folder : std::as_const(folders)) {
        const QByteArray encodedFolder = FileNames::encode(folder);
        int folderFd = -1;
        do {
            folderFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (folderFd < 0 && errno == EINTR);
        if (folderFd < 0)
            continue;
        const std::unique_ptr<DIR, ClosedFolder> listing(::fdopendir(folderFd));
        if (!listing) {
            ::close(folderFd);
            continue;
        }
        for (const auto &[name, type] : checksumFilesIn(listing.get())) {
            const auto contents = readRegular(folderFd, name.constData(), type, budget);
            const QString checksumFile = resolved(folder, nameFrom(name));
            if (!contents) {
                qCDebug(lcChecksums) << "not read:" << checksumFile;
                continue;
            }
            const QList<Line> lines = parse(*contents, checksumFile);
            qCDebug(lcChecksums) << "read:" << checksumFile << lines.size() << "lines";

            QList<qsizetype> named;
            QStringList unlisted;
            for (const Line &line : lines) {
                const QString path = resolved(folder, line.name);
                Expected expected {line.algorithm, line.digest, checksumFile};
                if (const auto listed = indexOf.constFind(path); listed != indexOf.constEnd()) {
                    named.append(*listed);
                    if (line.digest.isEmpty())
                        continue;
                    if (plan.pieces.isEmpty())
                        plan.pieces.resize(paths.size());
                    keepStronger(plan.pieces[*listed], std::move(expected));
                } else if (path == wholePath || (!destinationName.isEmpty() && fileNameOf(path) == destinationName)) {
                    if (!line.digest.isEmpty())
                        keepStronger(plan.whole, std::move(expected));
                    if (line.size && !plan.wholeSize) {
                        plan.wholeSize = line.size;
                        plan.wholeSizeFile = checksumFile;
                    }
                } else {
                    unlisted.append(path);
                }
            }
            if (unlisted.isEmpty() || named.isEmpty())
                continue;
            QSet<size_t> setsNamed;
            for (const qsizetype index : std::as_const(named)) {
                if (const size_t key = NumberedParts::partOf(cleanPaths.at(index)).key; key != 0)
                    setsNamed.insert(key);
            }
            for (const QString &path : std::as_const(unlisted)) {
                if (setsNamed.contains(NumberedParts::partOf(path).key) && !missing.contains(path)) {
                    missing.insert(path);
                    plan.missing.append(path);
                }
            }
        }
    }

    if (!plan.pieces.isEmpty()) {
        for (const auto &[index, first] : std::as_const(again))
            plan.pieces[index] = plan.pieces.at(first);
    }
    return plan;
}

} // namespace Checksums
