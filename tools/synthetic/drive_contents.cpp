/*
 * Gathers a drive's files in the order they are added, with a set of their paths beside them to
 * refuse repeats and answer holds(), until take() moves the content out.
 */
#include "synthetic/drive_contents.h"

#include <stdexcept>

namespace tvl::synthetic {

void drive_contents::add(std::string path, const std::vector<std::uint8_t>& bytes) {
    add(std::move(path), std::string(bytes.begin(), bytes.end()));
}

void drive_contents::add(std::string path, std::string bytes) {
    // The set copies the path, as the next line moves it away.
    if (!paths_.insert(path).second) throw std::logic_error("composed twice: " + path);
    content_.drive.push_back({std::move(path), std::move(bytes)});
}

void drive_contents::beside(std::string name, std::vector<std::uint8_t> bytes) {
    content_.beside.push_back({std::move(name), std::move(bytes)});
}

bool drive_contents::holds(std::string_view path) const {
    return paths_.find(path) != paths_.end();
}

game_content drive_contents::take() {
    paths_.clear();
    return std::move(content_);
}

}  // namespace tvl::synthetic
