/*
 * Cuts a child process off at a chosen system call. The forked child prepares untraced, asks to be
 * traced and stops itself; the parent then resumes it from one system call stop to the next,
 * counting entries until the wanted one. Failures inside the child travel back as exit statuses,
 * which the parent turns into exception text.
 */
#include "support/system_call_kill.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvl::test {

namespace {

// Exit statuses by which the child tells the parent what failed; 0 is kept for work that returned.
enum : int { prepare_threw = 3, cannot_trace = 4, work_threw = 5 };

// Runs `step` in the child; any exception ends the child with `status`.
void run_or_exit(const std::function<void()>& step, int status) {
    try {
        step();
    } catch (...) {
        ::_exit(status);
    }
}

std::string describe(int status) {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case prepare_threw: return "the child's preparation threw";
            case cannot_trace: return "the child could not be traced";
            case work_threw: return "the child's work threw";
            default: return fmt::format("the child ended with status {}", WEXITSTATUS(status));
        }
    }
    if (WIFSIGNALED(status)) return fmt::format("the child died of signal {}", WTERMSIG(status));
    return fmt::format("the child stopped unexpectedly (status {:#x})", status);
}

// Kills and reaps the child before throwing, so a stopped child is not left behind. Callers' texts
// are built before the kill, while errno and the wait status still hold the cause.
[[noreturn]] void fail(pid_t child, const std::string& what) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    throw std::runtime_error(what);
}

}  // namespace

kill_outcome kill_at_system_call(const std::function<void()>& prepare, const std::function<void()>& work,
                                 std::size_t n) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(fmt::format("fork: {}", std::strerror(errno)));
    if (child == 0) {
        // Runs before PTRACE_TRACEME, so the system calls of the preparation are not counted.
        run_or_exit(prepare, prepare_threw);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(cannot_trace);
        // Waits here for the tracer.
        ::raise(SIGSTOP);
        run_or_exit(work, work_threw);
        ::_exit(0);
    }

    int status = 0;
    if (::waitpid(child, &status, 0) != child) fail(child, "waitpid failed");
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) fail(child, describe(status));
    // TRACESYSGOOD marks system call stops with bit 0x80, which tells them from a real SIGTRAP;
    // EXITKILL ends the child if the tracing process dies.
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        fail(child, fmt::format("ptrace: {}", std::strerror(errno)));

    std::size_t entered = 0;
    int deliver = 0;  // the SIGSTOP that stopped it is not delivered
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, deliver) != 0)
            fail(child, fmt::format("ptrace: {}", std::strerror(errno)));
        deliver = 0;
        if (::waitpid(child, &status, 0) != child) fail(child, "waitpid failed");
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return kill_outcome::ended;
        // The child has ended and this wait has reaped it, so there is nothing left to kill.
        if (!WIFSTOPPED(status)) throw std::runtime_error(describe(status));
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);  // the child's own signal, passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            fail(child, fmt::format("ptrace: {}", std::strerror(errno)));
        // A call that returns stops the child twice, on entry and on exit; only entries count.
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        // With n = 2 the entries numbered 0 and 1 go on and the third ends here, before the kernel
        // carries that call out. The child's closing _exit(0) is an entry too.
        if (entered++ == n) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return kill_outcome::killed;
        }
    }
}

}  // namespace tvl::test
