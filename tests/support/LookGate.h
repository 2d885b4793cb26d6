#pragma once

#include "ThreadedFileLooker.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// A look that does not come back until the test opens the gate, as a stat
// on a stalled network share does not. No FIFO or FUSE mount is needed: the
// looker's own thread waits here.
struct LookGate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered = false;

    void pass()
    {
        entered = true;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }

    void openIt()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }

    // Stops at the gate for `slowPath`, then looks at it as `then` does;
    // every other path is looked at by `then` at once.
    static ThreadedFileLooker::Look lookBehind(const std::shared_ptr<LookGate> &gate, const QString &slowPath,
                                               ThreadedFileLooker::Look then)
    {
        return [gate, slowPath, then = std::move(then)](const QString &path) {
            if (path == slowPath)
                gate->pass();
            return then(path);
        };
    }
};
