#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tvl::test {

// Runs `work` in a child process to which file permissions apply: root reads
// every file whatever its mode, so a child of root first becomes the
// unprivileged user "nobody". Gives what `work` returned (or the text of what
// it threw); nothing when no such user can be taken (root of a user namespace
// that maps no other user), where permissions cannot be tested.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& work);

}  // namespace tvl::test
