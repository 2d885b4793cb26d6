#pragma once

#include "SourceList.h"

#include <QList>
#include <QString>
#include <QStringList>

class Desktop;
class StatusDisplay;

namespace Commands {

// The join: checks its inputs, measures every source, then copies them one
// after the other into the destination while the two gauges count bytes.
// A missing list (nullptr) counts as an empty one. Every failure throws.
// Where checksum files travel with the sources, the bytes are verified as
// they are copied, and `verdicts`, if given, says what matched, failure or
// not.
void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destination,
               QList<EntryVerdict> *verdicts = nullptr);

// The Vai command: runs the join on the window's list and destination and
// acknowledges it.
void VaiClick(SourceList &list, StatusDisplay &display, Desktop &desktop);

} // namespace Commands
