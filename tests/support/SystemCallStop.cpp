/*
 * Holds the calls of one system call while a callback runs, using a seccomp filter that notifies a
 * listener. The constructor makes a pipe, starts the watching thread, installs the filter and
 * sends the listener's descriptor, or -1, through the pipe. watch blocks on that first message,
 * then serves one notification after another until the destructor's message ends it.
 */
#include "SystemCallStop.h"

#include "ChildRun.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

sock_filter statement(quint16 code, quint32 value)
{
    return {code, 0, 0, value};
}

// The two offsets count instructions to skip: with 0 and 1, a match falls through to the next
// return and anything else steps over it to the one after.
sock_filter jumpIfEqual(quint32 value, quint8 ifEqual, quint8 otherwise)
{
    return {BPF_JMP | BPF_JEQ | BPF_K, ifEqual, otherwise, value};
}

// Sends the handshake byte, or -1 for none, through the pipe's write end.
void tell(int fd, int value)
{
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) { }
}

} // namespace

SystemCallStop::SystemCallStop(long number, std::function<void(const seccomp_data &)> meanwhile)
    : m_meanwhile(std::move(meanwhile))
{
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_refused = systemError("pipe2");
        return;
    }
    // Started before the filter, so that its own calls never wait on it.
    m_thread = std::thread([this] { watch(); });

    std::array program = {
        statement(BPF_LD | BPF_W | BPF_ABS, static_cast<quint32>(offsetof(seccomp_data, nr))),
        jumpIfEqual(static_cast<quint32>(number), 0, 1),
        statement(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    int listener = -1;
    // Without this, the kernel lets only a privileged process install a filter.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        m_refused = systemError("prctl(PR_SET_NO_NEW_PRIVS)");
    else if ((listener = static_cast<int>(
                  ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter)))
             < 0)
        m_refused = systemError("seccomp(SECCOMP_FILTER_FLAG_NEW_LISTENER)");
    m_listener = listener;
    // Sent after a failure too: the -1 lets the waiting thread return at once.
    tell(m_wake[1], listener);
}

SystemCallStop::~SystemCallStop()
{
    if (m_thread.joinable()) {
        tell(m_wake[1], -1);
        // Joined before the descriptors are closed, as the thread still polls them.
        m_thread.join();
    }
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SystemCallStop::watch()
{
    int listener = -1;
    while (::read(m_wake[0], &listener, sizeof listener) < 0 && errno == EINTR) { }
    if (listener < 0)
        return;
    for (;;) {
        // The poll has no time limit, so the pipe is watched as well to let the destructor end it.
        std::array<pollfd, 2> waits = {pollfd {listener, POLLIN, 0}, pollfd {m_wake[0], POLLIN, 0}};
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return;
        // The kernel refuses a receive buffer that isn't zeroed.
        seccomp_notif call = {};
        // Receiving fails when the caller was interrupted or killed after the poll; the loop then
        // waits for the next call.
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
            continue;
        m_meanwhile(call.data);
        seccomp_notif_resp answer = {};
        answer.id = call.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        // A caller gone meanwhile is no matter.
        static_cast<void>(::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer));
    }
}
