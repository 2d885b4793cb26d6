#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct stat;

// The system calls the join's files share, each retried when a signal
// interrupts it.
namespace SystemCalls {

int open(const QByteArray &path, int flags, mode_t mode = 0);
// The same for `name` looked up from the open folder `folder` (or AT_FDCWD).
int openAt(int folder, const char *name, int flags, mode_t mode = 0);
void closeQuietly(int fd) noexcept;

// Opens `name` (looked up from `folder`, or AT_FDCWD) with `flags` only if it
// is a regular file, opening nothing else on the way: the file is looked at
// through a descriptor that opens nothing (O_PATH: a FIFO's waiting peer is
// not woken, a device not touched), and that very file is then opened again
// (reopen, which without /proc may open what was put in its place).
// Gives the descriptor, with `info` filled; -1 with errno set otherwise
// (EINVAL for anything but a regular file).
int openRegular(int folder, const char *name, int flags, struct stat &info);
// Opens the file that `fd` (O_PATH or not) stands for once more, with `flags`,
// whatever its name names now: through /proc/self/fd. Where /proc is not
// mounted, through `name` (from `folder`), kept only while it still leads to
// the same file (else -1 with ESTALE): there alone a FIFO put in its place
// meanwhile would be opened before it is found out.
int reopen(int fd, int folder, const char *name, int flags);

// Writes `size` bytes at the file's position, in as many calls as it takes.
// Gives how many were written: fewer only when a call failed (errno says
// why) or wrote nothing.
qint64 writeAll(int fd, const char *data, qint64 size);

// Takes a whole-file open-file-description lock (F_RDLCK or F_WRLCK) without
// waiting. Only a conflicting holder counts as failure: a file system that
// keeps no locks leaves the file unlocked.
bool lockWholeFile(int fd, short type);

// Notes why a call failed, with errno as it stands, for whoever reads a bug
// report; the user sees the program's own message.
void logFailure(const char *call, const QString &path);

} // namespace SystemCalls
