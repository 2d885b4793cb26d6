#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// File names as the system keeps them (bytes) and as the program shows them
// (text). Valid UTF-8 reads as text; every byte that is not part of valid
// UTF-8 becomes a lone surrogate, U+DC80 to U+DCFF, and turns back into the
// same byte, so any name on disk survives the trip through the list.
namespace FileNames {

QByteArray encode(const QString &name);
QString decode(const QByteArray &name);

// The desktop's file dialog (GTK's) lists a name that is not valid UTF-8,
// and Qt hands it back with U+FFFD in place of the odd bytes. Finds the
// entries on disk such a path stands for; a component that matches no entry
// stays as it came (a new name, or a name really written with U+FFFD).
// Nothing when a component matches more than one entry: which one was
// chosen cannot be told.
std::optional<QString> recover(const QString &pathFromQt);

} // namespace FileNames
