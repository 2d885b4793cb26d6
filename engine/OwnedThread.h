#pragma once

#include <system_error>
#include <thread>
#include <utility>

// How a thread is owned wherever the join starts one (the run's own thread in
// the commands, the sizing pass's helper): by a std::jthread, declared after
// everything the thread uses, so that every way out of the scope that
// started it, an exception included, waits for the thread's end before
// anything it uses goes away. No thread here takes a stop request: it ends
// when its work does, or sooner when the work's own flag tells it to (the
// sizing pass's stop()), set before the owner goes. Where no thread can be
// had, the owner comes back empty and the caller does the work itself.
// ReadAhead keeps its helpers in a vector of its own, and JoinVerifier its
// hasher in a std::thread; each joins them in its destructor, after setting
// its stop flag, to the same effect.
template<class Work> std::jthread startOwnedThread(Work &&work)
{
    try {
        return std::jthread(std::forward<Work>(work));
    } catch (const std::system_error &) {
        return {};
    }
}
