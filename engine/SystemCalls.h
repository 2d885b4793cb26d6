#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The system calls the join's files share, each retried when a signal
// interrupts it.
namespace SystemCalls {

int open(const QByteArray &path, int flags, mode_t mode = 0);
void closeQuietly(int fd) noexcept;

// Takes a whole-file open-file-description lock (F_RDLCK or F_WRLCK) without
// waiting. Only a conflicting holder counts as failure: a file system that
// keeps no locks leaves the file unlocked.
bool lockWholeFile(int fd, short type);

// Notes why a call failed, with errno as it stands, for whoever reads a bug
// report; the user sees the program's own message.
void logFailure(const char *call, const QString &path);

} // namespace SystemCalls
