#pragma once

#include "SourceFile.h"

#include <QStringList>

#include <vector>

class DestinationFile;

// The sizing pass: every source looked at, opened and locked, then kept
// open for the copy, the first `kept` of them, or closed again (SourceFile).
// A long list is shared with one helper thread, which takes runs of sources
// in turn with this one: each source costs a few system calls of a
// microsecond or so, and a second core takes half of them. The helper is
// started and joined here, on every path (OwnedThread.h). What the pass gives, and what it
// throws, are those of a pass in list order: the sources in their order, or
// the failure of the first source in the list that fails.
std::vector<SourceFile> measureSources(const QStringList &sources, DestinationFile &destination, qsizetype kept);
