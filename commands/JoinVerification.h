#pragma once

#include "JoinChecks.h"
#include "JoinProgress.h"
#include "SourceList.h"

#include <QList>
#include <QString>
#include <QStringList>

// Between the checksum files that travel with the sources and the list that
// shows what they said: what a join is to verify, and what it verified,
// entry by entry.
namespace Commands {

// What the checksum files beside the sources let the join of `sources`
// into `destination` verify. Reads those files: call it on the join's
// thread, never the window's.
JoinChecks checksFor(const QStringList &sources, const QString &destination);

// Each entry's verdict as far as the join came: a source with a checksum of
// its own is judged by it, the others by the whole file's, where there is
// one. An entry the join did not come to judge has none.
QList<EntryVerdict> verdictsOf(const JoinChecks &checks, const JoinProgress::Snapshot &told, int entries);

// The words a notification adds to say that the file made was verified, or
// nothing where some entry was not.
QString verifiedPhrase(const QList<EntryVerdict> &verdicts, int entries);

} // namespace Commands
