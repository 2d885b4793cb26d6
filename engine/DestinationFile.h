#pragma once

#include "FileIdentity.h"

#include <QString>

#include <functional>

// The file the join writes. It is opened without being emptied and held
// under an exclusive lock for the whole run, so that the checks can still
// give up and leave it as it was found (discard); once they pass it is
// emptied (truncate), written by BlockCopy, and closed with its errors.
// The lock is an open-file-description lock: it holds against this run's
// own source opens as well as against other cooperating openers.
class DestinationFile
{
public:
    // Opens the file for reading and writing, creating it when it is missing
    // but never truncating it; refuses anything but a regular file. Throws
    // "Cannot create file %1".
    explicit DestinationFile(const QString &path);
    ~DestinationFile();
    Q_DISABLE_COPY_MOVE(DestinationFile)

    const QString &path() const { return m_path; }
    FileIdentity identity() const { return m_identity; }
    int descriptor() const { return m_fd; }

    // Empties the file and rewinds it. Throws "Stream write error".
    void truncate();

    // Gives up before a byte is written: removes the file when this run made
    // it, but only while the path still names it; an existing file is left
    // as it was found.
    void discard() noexcept;

    // Closes the file; an error the system reports on closing throws
    // "Stream write error", since written data may be lost with it.
    void close();

    // For tests: called with the path right after a destination has been
    // created and before it is locked, where another opener may come in.
    static void setCreationHookForTests(std::function<void(const QString &)> hook);

private:
    int m_fd = -1;
    QString m_path;
    bool m_created = false;
    FileIdentity m_identity;
};
