#include "ListedNames.h"

#include "FileNames.h"

#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// A link resolved leads to a path with no links in it: one step is enough,
// the bound only guards against a tree that changes while it is read.
constexpr int kMaxLinkSteps = 2;

// The text two spellings share when a file system takes them for one name:
// the same letters in any case, composed or decomposed, with trailing dots
// and blanks dropped as Windows' file systems drop them.
QString folded(const QByteArray &name)
{
    QString text = FileNames::decode(name).normalized(QString::NormalizationForm_C).toCaseFolded();
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QByteArray realPath(const QByteArray &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool ListedNames::maySame(const Entry &a, const Entry &b)
{
    if (a.device != b.device)
        return false;
    if (a.certain && b.certain)
        return a.path == b.path;
    return a.size == b.size && sameTime(a.modified, b.modified);
}

ListedNames::Entry ListedNames::resolve(const QByteArray &path, const struct stat &info)
{
    return resolve(path, info, 0);
}

ListedNames::Entry ListedNames::resolve(const QByteArray &path, const struct stat &info, int depth)
{
    Entry entry;
    entry.device = info.st_dev;
    entry.size = info.st_size;
    entry.modified = info.st_mtim;

    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray given = slash < 0 ? QByteArrayLiteral(".")
        : slash == 0                   ? QByteArrayLiteral("/")
                                       : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    const Folder &where = folder(given);
    const Spelling spelt = spell(where.path, name, info.st_ino);

    // A link leads elsewhere: the file is where it points.
    bool link = spelt.type == DT_LNK;
    if (spelt.certain && spelt.type == DT_UNKNOWN) {
        struct stat looked = {};
        link = ::lstat(joined(where.path, spelt.name).constData(), &looked) == 0 && S_ISLNK(looked.st_mode);
    }
    if (link && depth < kMaxLinkSteps) {
        const QByteArray target = realPath(joined(where.path, spelt.name));
        if (!target.isEmpty())
            return resolve(target, info, depth + 1);
    }
    entry.path = joined(where.path, spelt.name);
    entry.certain = where.certain && spelt.certain && !link;
    return entry;
}

const ListedNames::Folder &ListedNames::folder(const QByteArray &given)
{
    const auto known = m_folders.constFind(given);
    if (known != m_folders.cend())
        return *known;

    Folder made;
    const QByteArray real = realPath(given);
    if (real.isEmpty()) {
        made.path = given;
        return *m_folders.insert(given, made);
    }
    // Only names the folder's own file system keeps are spelt anew: the
    // folders above its mount point belong to others.
    const dev_t device = deviceOf(real);
    made.path = QByteArrayLiteral("/");
    made.certain = true;
    for (const QByteArray &component : real.split('/')) {
        if (component.isEmpty())
            continue;
        QByteArray name = component;
        if (deviceOf(joined(made.path, component)) == device && deviceOf(made.path) == device) {
            const Spelling spelt = spell(made.path, component, 0);
            made.certain = made.certain && spelt.certain;
            name = spelt.name;
        }
        made.path = joined(made.path, name);
    }
    return *m_folders.insert(given, made);
}

ListedNames::Listing &ListedNames::listing(const QByteArray &folder)
{
    Listing &listed = m_listings[folder];
    if (listed.read)
        return listed;
    listed.read = true;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), &::closedir);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    while (const dirent *entry = dir ? ::readdir(dir.get()) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            listed.types.insert(name, entry->d_type);
    }
    if (!dir)
        listed.read = false;
    return listed;
}

ListedNames::Spelling ListedNames::spell(const QByteArray &folder, const QByteArray &name, ino_t inode)
{
    Listing &listed = listing(folder);
    if (!listed.read)
        return {name, false, DT_UNKNOWN};
    const auto exact = listed.types.constFind(name);
    if (exact != listed.types.cend())
        return {name, true, *exact};

    if (listed.folded.isEmpty()) {
        for (auto each = listed.types.cbegin(); each != listed.types.cend(); ++each)
            listed.folded[folded(each.key())].append(each.key());
    }
    const QList<QByteArray> found = listed.folded.value(folded(name));
    if (found.size() == 1)
        return {found.first(), true, listed.types.value(found.first())};
    // Several names fold alike only where the folding is not the file
    // system's: the one with the file's inode, if any, is the one meant.
    for (const QByteArray &candidate : found) {
        struct stat info = {};
        if (inode != 0 && ::stat(joined(folder, candidate).constData(), &info) == 0 && info.st_ino == inode)
            return {candidate, true, listed.types.value(candidate)};
    }
    return {name, false, DT_UNKNOWN};
}

dev_t ListedNames::deviceOf(const QByteArray &path)
{
    const auto known = m_devices.constFind(path);
    if (known != m_devices.cend())
        return *known;
    struct stat info = {};
    const dev_t device = ::stat(path.constData(), &info) == 0 ? info.st_dev : 0;
    m_devices.insert(path, device);
    return device;
}
