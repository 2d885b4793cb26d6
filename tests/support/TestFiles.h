#pragma once

#include <QByteArray>
#include <QString>

// Files for tests, always made inside a folder the test owns.
namespace TestFiles {

// Bytes that differ from one seed to another and from one offset to the
// next, so a misplaced or repeated block shows.
QByteArray pattern(qint64 size, int seed);

// Writes `bytes` to `folder`/`name` and returns the path.
QString write(const QString &folder, const QString &name, const QByteArray &bytes);

QByteArray read(const QString &path);

} // namespace TestFiles
