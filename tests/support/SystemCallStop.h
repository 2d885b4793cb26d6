#pragma once

#include <QString>

#include <functional>
#include <thread>

struct seccomp_data;

// Another program's move between two of the join's own system calls, made
// at the very moment it matters: from its making on, each call of one system
// call by this thread, and by the threads it starts later, waits while
// `meanwhile` runs on a thread of its own with the call's number and
// arguments (the call's memory is this process's), and then goes on as made.
// A seccomp filter does it, and stays for the process's life: make one in a
// forked child (ChildRun.h) only. Going away, it ends its thread; a stopped
// call made after that fails with ENOSYS.
class SystemCallStop final
{
public:
    SystemCallStop(long number, std::function<void(const seccomp_data &)> meanwhile);
    ~SystemCallStop();
    SystemCallStop(const SystemCallStop &) = delete;
    SystemCallStop &operator=(const SystemCallStop &) = delete;

    // Empty once the calls stop, else why they can't here.
    const QString &refused() const { return m_refused; }

private:
    void watch();

    std::function<void(const seccomp_data &)> m_meanwhile;
    QString m_refused;
    // Told the filter's listener, or -1 when there is none, then to stop.
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};
