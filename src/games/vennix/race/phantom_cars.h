#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "games/vennix/players/save_file.h"
#include "games/vennix/race/zpath_set.h"

namespace tvl {

// The roles of ghost-car runs.
enum phantom_kind : std::uint8_t {
    phantom_free = 1,       // "Free": the run raced against, stretched to the target time
    phantom_best = 2,       // the player's best run (by time per lap)
    phantom_second = 3,     // the player's second run
    phantom_recent = 5,     // recent runs that ranked nowhere, newest first
    phantom_clamp = 6,      // "Clamp": the reference run of the game data
    phantom_qualify = 7,    // "Qualify": best trial run outside the top five
    phantom_trial_first = 8,  // 8 to 12: the trial top five, fastest first
    phantom_trial_last = 12,
};

// One ghost car: a recorded run and how it is played back.
struct phantom_slot {
    std::uint8_t laps = 0;
    std::uint32_t race_time = 0;  // ms
    std::uint32_t day = 0;        // day_number of the recording
    zpath_set path;
    std::uint8_t car = 0;
    std::uint8_t colour1 = 0;
    std::uint8_t colour2 = 0;
    // Frame counter of the last sampling and what it found.
    std::uint64_t sampled_frame = ~std::uint64_t{0};
    bool found = false;
    vector3 position{};
    matrix3 orientation{};
    float progress = 0.0f;
    // Bit 0: plays along the reference run's path with its own timing.
    std::uint32_t follow_flags = 0;
    float rate = 1.0f;
    float inverse_rate = 1.0f;
    std::int32_t target_time = 0;
    float time_offset = 0.0f;
    std::array<char, 13> name{};  // NUL-terminated at the last byte
    std::uint8_t kind = 0;
    std::uint8_t hidden = 0;
    std::array<char, 13> label{};

    std::string_view name_text() const;
    std::string_view label_text() const;
    // The label of the slot's kind: "Qualify", "Clamp", "Free", else the name.
    void set_label_from_kind();
    // No paths, no samples, width 900, rates 1.0.
    void empty();
};

inline constexpr std::size_t phantom_slot_count = 9;
inline constexpr std::uint32_t phantom_record_version = 8;
// Bytes of a record before its zpath block.
inline constexpr std::size_t phantom_header_bytes = 38;
inline constexpr std::size_t phantom_check_bytes = 8;

// The ghost cars of the race being run: nine slots and the recorder, made
// anew by each race load. Main thread only.
struct phantom_state {
    std::array<std::unique_ptr<phantom_slot>, phantom_slot_count> slots;
    std::size_t loaded = 0;
    int reference = -1;  // the first "Clamp" slot
    std::array<int, 5> trial_slots{-1, -1, -1, -1, -1};
    std::array<std::int32_t, 2> timing_points{};
    bool timing_known = false;
    int track = 0;
    bool recording = false;
    // The ghost flag the ghost button flips (1: hidden), which every ghost
    // but the reference run then takes; it outlives the race.
    std::uint8_t ghosts_hidden = 0;
    std::unique_ptr<phantom_slot> recorder;
    // The player's ghost-car file of this race as it was read; a file that
    // exists but could not be read is not overwritten.
    std::optional<save_file> file;

    phantom_slot* slot(std::size_t index) { return index < loaded ? slots[index].get() : nullptr; }
    phantom_slot* reference_slot() { return reference >= 0 ? slots[static_cast<std::size_t>(reference)].get() : nullptr; }
};

inline phantom_state phantoms;

// --- Files ---

// The "PHAN" folder of the second game below the save folder, created with
// its parents when missing.
std::filesystem::path ensure_phantom_folder(const std::filesystem::path& save_folder);
// "[t]phan<track + 1>_<laps clamped to 1..9>.rom" of the current track and
// race laps in that folder.
std::filesystem::path phantom_file_path(const std::filesystem::path& save_folder);
std::string phantom_file_name(bool trial, int track, int laps);

// The record's check value: the seed 01..08 XOR the folds of its header
// image, its count image (with the given sample kind), its path starts and
// its samples.
std::array<std::uint8_t, 8> phantom_check_value(const phantom_slot& slot, std::uint8_t sample_kind);
std::array<std::uint8_t, 8> phantom_check_value(const phantom_slot& slot);

// Appends one record (header, check value, version-8 block of 40-byte
// samples); nothing for a missing slot.
void write_phantom(const phantom_slot* slot, std::vector<std::uint8_t>& out);
// A file of one record with no paths and no samples (kind 0, zero header).
// Failures are logged and thrown.
void write_empty_phantom(const std::filesystem::path& file);

// What decides whether a record read stays loaded.
struct phantom_read_rules {
    std::uint8_t race_laps = 0;
    bool free_ghost_enabled = false;
};
// Reads records of a ghost-car file into the next free slots of `state`
// until nine are loaded, the bytes end, or a record is damaged (earlier
// records stay). Returns the records kept.
std::size_t read_phantom_records(std::span<const std::uint8_t> bytes, phantom_state& state,
                                 const phantom_read_rules& rules);
// The same from a file (missing or unreadable: nothing), with the current
// race's rules.
void read_phantom_file(const std::filesystem::path& path);
// The player's ghost-car file of the current track and laps, through the
// state's save file.
void read_player_phantoms(const std::filesystem::path& save_folder);

// --- Playback ---

// The reference run's time for the race's lap count (from the two timing points).
std::int32_t reference_race_time(const phantom_state& state, unsigned laps);
// Finds the timing points on the reference run from the first active
// checkpoint, then sets the playback rates of the runs that follow it.
void set_phantom_playback_rates();
// Slot n's pose at race time `time` (ms), sampled once per game frame.
bool sample_phantom(std::size_t n, float time, vector3& position, matrix3& orientation, float& progress);

// --- Recording ---

// One frame of the player's car as the recorder takes it.
struct phantom_recorder_input {
    bool resetting = false;  // the car is being reset or respawned
    vector3 position{};      // drawing axes
    matrix3 orientation{};
    std::int32_t race_time = 0;  // ms since the race start
    float progress = 0.0f;
    std::uint32_t damage = 0;  // car 0's damage bits
};
// Appends a sample every 30 units while recording is on; a reset closes the
// current zpath.
void record_phantom_frame(const phantom_recorder_input& input);
// Keeps a zpath of 3 or more samples (tagged with the damage bits, its
// quaternions made continuous) and drops a shorter one.
void close_recorded_zpath(phantom_slot& recorder, std::uint32_t damage);
// The race's end: ranks the recorded run against the stored ones and
// rewrites the track's ghost-car file.
void record_phantom(const std::filesystem::path& save_folder, std::uint32_t race_time, std::uint8_t laps);

}  // namespace tvl
