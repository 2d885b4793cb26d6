#pragma once

#include <QString>
#include <QtGlobal>

// Another open of a file holding a lock on all of it, as a second copy of
// the program would: exclusive on a descriptor open for reading and
// writing, shared on one open for reading.
class ForeignLock final
{
public:
    ForeignLock(const QString &path, bool exclusive);
    ~ForeignLock();
    Q_DISABLE_COPY_MOVE(ForeignLock)

    bool locked() const { return m_locked; }
    // The open that holds the lock, for what the other copy does with it.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
