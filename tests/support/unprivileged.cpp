/*
 * Runs a function in a forked child that has given up root, and brings its text back through a
 * pipe. The exit status tells a child that could not change user from one that has a result.
 */
#include "support/unprivileged.h"

#include <exception>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvl::test {

namespace {

constexpr uid_t nobody_id = 65534;
constexpr int cannot_drop_status = 3;

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string> run_unprivileged(const std::function<std::string()>& work) {
    int pipe_fds[2];
    // Set-up failures come back as text, like a result, because an empty optional means only that
    // the user could not be changed.
    if (::pipe(pipe_fds) != 0) return "no pipe to the child process";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return "no child process";
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        // The order matters: groups and group id go first, since after setuid the process no
        // longer has the right to change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody_id) != 0 || ::setuid(nobody_id) != 0)) {
            ::_exit(cannot_drop_status);
        }
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = error.what();
        } catch (...) {
            result = "unknown exception";
        }
        write_all(pipe_fds[1], result);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // Reads to the end before waiting, as a child with a text larger than the pipe holds would
    // block in write and not exit. The end is seen only because the parent has closed its own
    // write end.
    std::string result;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child process did not end normally";
    if (WEXITSTATUS(status) == cannot_drop_status) return std::nullopt;
    return result;
}

}  // namespace tvl::test
