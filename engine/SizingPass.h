#pragma once

#include "SourceFile.h"

#include <QStringList>

#include <vector>

class DestinationFile;
class JoinObserver;

// The sizing pass: every source looked at, and opened and locked, or judged
// by sight beyond the first `kept` (SourceFile). A long list is shared with
// a helper thread: each source costs a few system calls of a microsecond or
// so, and a second core takes half of them. What it gives, and what it
// throws, are those of a pass in list order: the sources in their order, or
// the failure of the first source in the list that fails.
//
// `observer` hears stillWorking() as the sources are measured.
std::vector<SourceFile> measureSources(const QStringList &sources, DestinationFile &destination, qsizetype kept,
                                       JoinObserver &observer);
