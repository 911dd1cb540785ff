#pragma once

#include "setup/setup_result_queue.h"

#include <cstdint>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvl {

struct save_data_import;

// A source file that a validation job accepted for an asset slot.
struct validated_source {
    std::filesystem::path source_path;
    std::string entry_name;  // the entry inside a ZIP archive; empty otherwise
    std::uint64_t needed_bytes = 0;
    // Player save files of the second game's editions, by drive path.
    std::unordered_map<std::string, std::vector<std::uint8_t>> save_files;
};

// What the setup jobs share with the wizard: the accepted sources, under the
// reader-writer lock (write mode for changes), and the result queue.
struct setup_state {
    std::shared_mutex lock;
    std::unordered_map<std::int16_t, validated_source> validated_sources;
    setup_result_queue results;
    // The second game's save-data import that validation refreshes from the
    // accepted drives; null when nobody wants it. Changed under `lock` in
    // write mode, so that jobs of several slots take turns.
    save_data_import* save_import = nullptr;
};

}  // namespace tvl
