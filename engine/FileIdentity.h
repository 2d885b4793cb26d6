#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Which file a path or a descriptor leads to, whatever the name it was reached by.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const struct stat &info) { return {info.st_dev, info.st_ino}; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
