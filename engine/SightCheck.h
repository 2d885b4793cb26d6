#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <unordered_set>
#include <vector>

// What opening and locking a source would tell the sizing pass (that this
// process may read it and that no writer holds a lock on it), read off the
// look at its path where that can be told for sure: from its permission
// bits, and from the write locks the kernel lists at the time of the check.
// The sources beyond the descriptor allowance are checked this way, so that
// each is opened once, when its turn comes, instead of twice; a source it
// leaves in doubt is opened and locked as the others are.
class SightCheck
{
public:
    // Reads the process's identity and the kernel's list of locks.
    SightCheck();

    // True only when the permission bits let this process read the file and
    // no conflicting lock on a file with its inode number is listed.
    bool clearlyReadable(const struct stat &info) const;

private:
    bool m_locksKnown = false;
    std::unordered_set<ino_t> m_writeLocked;
    uid_t m_user;
    std::vector<gid_t> m_groups;
};
