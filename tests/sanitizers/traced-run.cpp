// Runs a command as its tracer, as a debugger would, and exits as it does.
//
// The ThreadSanitizer build runs its tests this way: Qt Test starts no
// watchdog thread in a traced process, so a test has no thread of its own
// when it forks a child that runs a join. A child forked from a process with
// threads can't be followed: it inherits the sanitizer's record of threads
// it doesn't have, a thread it starts may take a dead one's id and stop it,
// and nothing it does is reported. Time limits stay with CTest.

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        static_cast<void>(std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]\n", argv[0]));
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            std::perror("ptrace");
            ::_exit(127);
        }
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        ::_exit(127);
    }

    bool started = false;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("waitpid");
            return 2;
        }
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        // The first stop is the exec's own trap: from then on the command
        // dies with this tracer. Every other signal goes on to the command.
        int signal = WSTOPSIG(status);
        if (!started && signal == SIGTRAP) {
            started = true;
            signal = 0;
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_EXITKILL);
        }
        ::ptrace(PTRACE_CONT, child, nullptr, signal);
    }
}
