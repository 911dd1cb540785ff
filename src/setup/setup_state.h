#pragma once

#include "setup/asset_slot.h"
#include "setup/setup_result_queue.h"

#include <array>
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

    // Each check of chosen files gets the next serial number when it is
    // posted, and each slot keeps the number at which its row was last
    // cleared. What a check finds for a slot cleared after it began is about
    // files the user has since replaced: it is neither recorded nor shown.
    // Under `lock` (write mode for changes).
    std::uint64_t last_serial = 0;
    std::array<std::uint64_t, asset_slot_count> cleared_at{};

    std::uint64_t next_serial() { return ++last_serial; }
    void mark_cleared(asset_slot slot) {
        if (slot >= 0 && slot < asset_slot_count) cleared_at[static_cast<std::size_t>(slot)] = next_serial();
    }
    // Whether the check numbered `job` began before `slot` was last cleared.
    bool outdated(std::uint64_t job, asset_slot slot) const {
        return slot >= 0 && slot < asset_slot_count && cleared_at[static_cast<std::size_t>(slot)] > job;
    }
    // Queues `record` as posted by the check numbered `job`.
    void post(std::uint64_t job, setup_result record) {
        record.job = job;
        results.push(record);
    }
};

}  // namespace tvl
