#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <sys/stat.h>

// Files as their folders list them. A file system that folds names (by case,
// by Unicode form, by dropping trailing dots and blanks) opens a file under
// spellings its folder does not list, and a user-space driver may give each
// spelling an inode number of its own, so that device and inode take two
// spellings of one file for two files. The listings tell them apart: a name
// that opens but is not listed exactly stands for the listed name it folds to.
//
// Listings are read once per folder and kept, so that resolving many files
// of one folder lists it once.
class ListedNames
{
public:
    // A file as the listings name it.
    struct Entry
    {
        // The absolute path with no links in it, each component spelt as its
        // folder lists it.
        QByteArray path;
        // False when some component matched no listed name, or several, or
        // its folder could not be listed: the path keeps that component as
        // it was given.
        bool certain = false;
        dev_t device = 0;
        off_t size = 0;
        struct timespec modified = {};
    };

    // `info` is what stat() found at `path`.
    Entry resolve(const QByteArray &path, const struct stat &info);

    // Whether two entries may be one file: the same listed path, or, where
    // either is uncertain, the same size and time of change on one device.
    static bool maySame(const Entry &a, const Entry &b);

private:
    struct Listing
    {
        bool read = false;
        // Each name with its type as the listing gives it (DT_*).
        QHash<QByteArray, unsigned char> types;
        // Made on the first name that is not listed exactly.
        QHash<QString, QList<QByteArray>> folded;
    };
    struct Folder
    {
        QByteArray path;
        bool certain = false;
    };
    struct Spelling
    {
        QByteArray name;
        bool certain = false;
        unsigned char type = 0;
    };

    Entry resolve(const QByteArray &path, const struct stat &info, int depth);
    const Folder &folder(const QByteArray &given);
    Listing &listing(const QByteArray &folder);
    Spelling spell(const QByteArray &folder, const QByteArray &name, ino_t inode);
    dev_t deviceOf(const QByteArray &path);

    QHash<QByteArray, Folder> m_folders;
    QHash<QByteArray, Listing> m_listings;
    QHash<QByteArray, dev_t> m_devices;
};
