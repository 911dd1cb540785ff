#pragma once

#include <cstddef>
#include <functional>
#include <limits>

namespace tvl::test {

// What became of a child process run by kill_at_system_call.
enum class kill_outcome {
    killed,  // it was killed where asked
    ended,   // `work` made fewer system calls and returned
};

// Runs `prepare` and then `work` in a child process, and kills the child
// with SIGKILL as it enters its `n`th system call (from 0) inside `work`:
// every system call before that one has happened, none after. Run with
// n = 0, 1, 2, ... until the child ends by itself, this cuts `work` off at
// every point where it could leave a trace on disk. The child is traced
// through ptrace; throws std::runtime_error when it cannot be (tracing not
// allowed here), or when `prepare` or `work` threw or the child died
// otherwise.
kill_outcome kill_at_system_call(const std::function<void()>& prepare, const std::function<void()>& work,
                                 std::size_t n);

inline constexpr std::size_t never_kill = std::numeric_limits<std::size_t>::max();

}  // namespace tvl::test
