#pragma once

#include <filesystem>
#include <string_view>

namespace tvl::test {

// A track folder written by flat_tracks.py ("flat" or "crash"), once per run.
std::filesystem::path flat_track_folder(std::string_view name);

}  // namespace tvl::test
