#pragma once

// The files of one drive as they are composed, folder by folder.

#include "synthetic/synthetic_game.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::synthetic {

class drive_contents {
public:
    // Adds a file; a second file of the same path is a composition error.
    void add(std::string path, const std::vector<std::uint8_t>& bytes);
    void add(std::string path, std::string bytes);
    void beside(std::string name, std::vector<std::uint8_t> bytes);

    bool holds(std::string_view path) const;
    game_content take();

private:
    game_content content_;
    std::set<std::string, std::less<>> paths_;
};

}  // namespace tvl::synthetic
