#pragma once

#include "CommandErrors.h"
#include "RecordingObserver.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Joins run in a forked child, for what can't be undone in the test's own
// process: a mount or user namespace, a lowered limit, the destination's
// once-per-process signal setting. The child reports back what it saw.

// What a child saw of its run, sent back to the parent through a pipe.
struct ChildReport
{
    // Set when the child could not arrange its case on this machine.
    QString skipReason;
    QString error = kNoError;
    // What the join told, in order.
    QList<JoinReport> reports;
    // Where a command left the fake window's gauges and status text.
    qint64 currentProgress = 0;
    qint64 currentMax = 0;
    qint64 totalProgress = 0;
    qint64 totalMax = 0;
    QString totalText;
    QString status;
    qint64 messageBoxes = 0;
    // Whatever else a case wants to bring back, by name.
    QMap<QString, qint64> numbers;
    QMap<QString, QString> texts;
};

// A report that says why the case can't be arranged here.
ChildReport skipped(const QString &reason);

// Runs the join on this thread, told to `observer`, and brings back its
// error and what it told.
ChildReport runJoin(const QStringList &sources, const QString &destination, RecordingObserver &observer);

// Runs `body` in a forked child and brings its report back. A child that
// dies comes back as an error naming the signal or exit code. Under
// ThreadSanitizer the test runs traced (tests/sanitizers/traced-run.cpp),
// so that Qt Test starts no watchdog and the fork happens with no thread:
// the child's own threads are followed, and its races reported.
ChildReport inChild(const std::function<ChildReport()> &body);

// "what: the system's message for errno".
QString systemError(const char *what);

// In the child: a mount namespace of its own, where mounts made stay, owned
// by a user namespace of its own unless the process may mount already (then
// the real ids stay, and so do loop devices and the kernel's file systems).
// Empty on success, else why not.
QString enterOwnMountNamespace();

// Whether enterOwnMountNamespace() kept the real ids.
bool mountsAsRoot();

// In the child: a tmpfs of `bytes` over `folder`, in a mount namespace of
// its own, for a disk that fills. Empty on success, else why not.
QString mountSmallTmpfs(const QString &folder, qint64 bytes);

// In the child: files may grow to `limit` bytes, and SIGXFSZ has its default
// action, ending the process, as when the program starts: the destination
// file must turn it off itself. The limit goes with the child. Empty on
// success, else why not.
QString lowerFileSizeLimit(qint64 limit);

// A test that forks while a thread of its own runs (a FIFO's partner) can't
// be followed by ThreadSanitizer into the child, which inherits the record
// of a thread it doesn't have: such a test skips under it.
#ifdef __SANITIZE_THREAD__
#define SKIP_FORKS_WITH_THREADS_UNDER_TSAN() QSKIP("ThreadSanitizer can't follow a child forked beside a thread")
#else
#define SKIP_FORKS_WITH_THREADS_UNDER_TSAN() static_cast<void>(0)
#endif
