#pragma once

#include <QString>
#include <QStringList>

class Desktop;
class StatusDisplay;
class SourceList;

// What several commands share.
namespace Commands {

// Every entry of the source list, in order.
QStringList sourceEntries(const SourceList &list);

// Makes the dependent controls available or unavailable, in their order.
void setDependentControlsEnabled(SourceList &list, bool enabled);

// The reset, run when the window is created and when the list is emptied:
// the dependent controls become unavailable. Nothing else changes.
void FormCreate(SourceList &list);

// Acknowledges a command: the default beep, then the text in the status bar.
void report(Desktop &desktop, StatusDisplay &display, const QString &text);

// The file types the open and save dialogs offer.
inline const QString kFileFilter = QStringLiteral("Solo testo (*.txt)|*.txt|Tutti i files (*.*)|*.*");

} // namespace Commands
