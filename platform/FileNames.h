#pragma once

#include <QByteArray>
#include <QString>

// File names as the system keeps them (bytes) and as the program shows them
// (text). Valid UTF-8 reads as text; every byte that is not part of valid
// UTF-8 becomes a lone surrogate, U+DC80 to U+DCFF, and turns back into the
// same byte, so any name on disk survives the trip through the list.
namespace FileNames {

QByteArray encode(const QString &name);
QString decode(const QByteArray &name);

// Qt's own file dialogs show a name that is not valid UTF-8 with U+FFFD in
// place of the odd bytes, and hand it back like that. Finds the entries on
// disk such a path stands for; a component that matches no entry, or more
// than one, stays as it came.
QString recover(const QString &pathFromQt);

} // namespace FileNames
