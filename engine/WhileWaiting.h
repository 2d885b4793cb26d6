#pragma once

#include "Measures.h"

#include <functional>
#include <future>
#include <system_error>

// Runs a call that may block for long, such as a wait for a slow device, on
// a thread of its own, and calls `meanwhile` on this one every quarter of a
// frame until it returns: whoever shows the run can keep the window painted
// and answering the desktop while the device takes its time. Returns what
// the call returned. Where no thread can be had, the call runs here, as it
// would have without this.
template<typename Call> auto whileWaiting(const Call &call, const std::function<void()> &meanwhile)
{
    std::future<decltype(call())> result;
    try {
        result = std::async(std::launch::async, call);
    } catch (const std::system_error &) {
        return call();
    }
    while (result.wait_for(kFrame / 4) == std::future_status::timeout)
        meanwhile();
    return result.get();
}
