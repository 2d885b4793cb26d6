#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Files named from outside the program's dialogs, as drag and drop names
// them: by URL.
namespace LocalFiles {

// The path a file: URL names on this machine, its bytes read as FileNames
// reads names, so a name that is not UTF-8 comes out as the file dialog
// gives it. Nothing for any other URL, a file: URL of another host included.
std::optional<QString> pathOf(const QUrl &url);

// Whether `path` names a regular file, or a link to one.
bool isRegularFile(const QString &path);

} // namespace LocalFiles
