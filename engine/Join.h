#pragma once

#include "JoinChecks.h"
#include "JoinObserver.h"

#include <QString>
#include <QStringList>

// Writes `destination` as the bytes of every source, one after the other in
// list order, with nothing added, and tells `observer` as it goes.
//
// What this promises the user is in `man grelisto`, PROMISES: in short,
// every source is opened and measured, and the room and the checks' sizes
// judged, before the destination changes.
// Every failure throws Exception with the message the user sees.
//
// One rule for a source that changes: each is copied at the size it has as
// its own copy starts. A large source's copy starts once every source before
// it is in the destination; a small one's (SourceGather::takes) when it is
// read whole, which may come before the small sources ahead of it are
// written, never before a large one ahead of it is in. What a source grows
// by after that is not copied; if it ends short of that size, the join
// fails with "Stream read error"; if its path no longer leads to the file
// the sizing pass measured (removed, renamed away or replaced, as log
// rotation does), with "Cannot open file", whether the source was held
// open since the sizing pass or let go and opened again. The gauges' total
// is the sum the sizing pass measured.
//
// Threads. joinFiles() runs on whatever thread calls it, and returns once
// every thread it started has ended, on every path:
// - the sizing pass shares a long list with one helper (SizingPass.h);
// - the copy pass has up to two helpers that, in list order and a bounded
//   window ahead, open again the sources the sizing pass had to close and
//   read the small ones (ReadAhead.h); every write, and every read of a
//   large source, is made by the calling thread.
// - with checks to verify, one more hashes the bytes beside the copy
//   (JoinVerifier.h).
// The observer is called on the calling thread only.
//
// Checks. Each byte a check covers is hashed as it is copied, never read
// again (JoinVerifier.h); without checks the copy is the plain one.
void joinFiles(const QStringList &sources, const QString &destination, JoinObserver &observer,
               const JoinChecks &checks = {});
