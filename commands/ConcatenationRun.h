#pragma once

#include <QString>
#include <QStringList>

class Desktop;
class StatusDisplay;
class SourceList;

namespace Commands {

// The join: checks its inputs, measures every source, then copies them one
// after the other into the destination while the two gauges count bytes.
// A missing list (nullptr) counts as an empty one. Every failure throws.
void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destination);

// The Vai command: runs the join on the window's list and destination and
// acknowledges it.
void VaiClick(SourceList &list, StatusDisplay &display, Desktop &desktop);

} // namespace Commands
