#pragma once

#include "ChecksumFiles.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What the list's notes need to know of a file.
struct FileFact
{
    QString path;
    // The size of a regular file (a link to one counts); -1 when the path is
    // no regular file, or is gone.
    qint64 size = -1;

    friend bool operator==(const FileFact &, const FileFact &) = default;
};

// Where the list's notes get what they need of the file system, so that the
// window's thread never waits on a folder: a question goes out with ask and
// returns at once; the facts come back later, in one batch or several, by
// `looked`, on the asker's thread. So does the checksum plan of the listed
// paths (askPlan, `planned`): the last one asked for is made, those asked
// for before it may be dropped. ThreadedFileLooker looks on a thread of its
// own; tests answer in its place when they choose.
class FileLooker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void ask(const QStringList &paths) = 0;
    virtual void askPlan(const QStringList &paths) = 0;

Q_SIGNALS:
    void looked(const QList<FileFact> &facts);
    // The plan for `paths`, by their index there.
    void planned(const QStringList &paths, const Checksums::Plan &plan);
};
