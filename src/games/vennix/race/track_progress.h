#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/draw_lists.h"
#include "runtime/game_math.h"

namespace tvl {

// Where a car is on the track by name, and its progress extremes.
struct place_name_record {
    std::string_view name;  // empty outside named regions
    std::string_view note;
    std::int32_t note_colour = -1;    // RGBA of the colour cycle in track 2's high jump
    std::int32_t record_colour = -1;  // while height_record is above 97
    std::int32_t region = 0;          // 0 none
    float height_record = 0.0f;
    float max_progress = 0.0f;
    float min_progress = 0.0f;
    float progress = 0.0f;
    // While the clock is below it, max_progress follows progress; 0 none.
    std::int64_t hold_until = 0;
    std::uint8_t jump_state = 0;  // 1 in a jump region, 2 in track 2's park jump
    std::uint8_t special = 0;     // 1 in a special region
};

// Progress of a point (drawing axes) on the current track, or no_progress
// outside its progress area; names the place in the record.
using region_function = float (*)(place_name_record& place, const vector3& point, std::int64_t now_ms);

// progress.rom: half-planes, points (not used) and regions of a track.
struct progress_line {
    float a = 0.0f, b = 0.0f, c = 0.0f;  // a X + b Z + c <= 0
};

struct progress_region {
    float x_min = 0.0f, z_min = 0.0f, x_max = 0.0f, z_max = 0.0f;
    std::array<std::int16_t, 4> line{};
    std::array<std::uint8_t, 4> side{};
    float cx = 0.0f, cz = 0.0f;  // arc centre, or a straight region's direction
    float offset = 0.0f;
    float rx = 0.0f, rz = 0.0f;  // an arc's reference point
    float base = 0.0f;
    float scale = 0.0f;
    std::uint8_t kind = 0;   // 0 arc, else straight
    std::uint8_t tests = 0;  // line tests, 0-4
};

struct progress_tables {
    std::vector<progress_line> lines;
    std::vector<vector3> points;
    std::vector<progress_region> regions;
    float lap_length = 0.0f;
};

inline constexpr std::size_t progress_line_limit = 1024;
inline constexpr std::size_t progress_point_limit = 1024;
inline constexpr std::size_t progress_region_limit = 256;

// Parses progress.rom. A version other than 2 gives empty tables; counts
// above 1024 lines, 1024 points or 256 regions, a line index outside the
// lines, more than four tests, a value that is not a finite number or a
// short file throw track_file_error.
progress_tables parse_progress_file(std::span<const std::uint8_t> bytes);

// One player's lap bookkeeping.
struct player_progress {
    float progress = 0.0f;
    float previous_progress = 0.0f;
    std::int64_t time = 0;
    std::int64_t previous_time = 0;
    std::int8_t lap_count = 0;
    std::uint8_t resync = 1;  // the next value is taken without jump checks
    std::uint64_t last_frame = ~std::uint64_t{0};
};

// The race progress of the current track. Main thread only.
struct track_progress_state {
    int track = 0;
    region_function region = nullptr;
    progress_tables tables;
    float lap_length = 0.0f;
    float start_progress = 0.0f;
    std::array<place_name_record, 8> places{};
    // Used while loading and by the scene's draw order.
    place_name_record scratch{};
    std::array<player_progress, 8> players{};
};

inline track_progress_state vennix_progress;

// The built-in lap lengths: tracks 0-4 12600, 18000, 17000, 15900, 19700;
// 5-7 none (their files give one); 8 3200.
float default_lap_length(int track);
// The first start position of each track (drawing axes).
vector3 track_start_point(int track);
// The direction of travel there (drawing x and z, a unit vector).
std::array<float, 2> track_start_heading(int track);

// "TRACKS/TRACK<n>".
std::string track_data_name(int n);

// Selects the track's region function, reads its progress.rom from
// <data_folder>/TRACKS/TRACK<track + 1> (a damaged file is logged and left
// unused) and seeds every player at the start point.
void load_track_progress(const std::filesystem::path& data_folder, int track, std::int64_t now_ms);
// Every player's progress back to the start point's (the race load calls it
// again once the progress path exists).
void seed_player_progress(std::int64_t now_ms);

// Whether the track maps positions to progress (a built-in function, or
// regions from its file).
bool track_has_region_function();
// The region function's value, or no_progress without one.
float region_progress(place_name_record& place, const vector3& point, std::int64_t now_ms);
// The regions of progress.rom.
float data_region_progress(place_name_record& place, const vector3& point, std::int64_t now_ms);
// Into (-L/2, L/2] for the lap length L (no_progress stays).
float wrap_progress(float value);
// A point's progress: the first progress-path zpath that holds it, else the
// region function (which names the place either way).
float point_progress(place_name_record& place, const vector3& point, std::int64_t now_ms, bool wrap);

struct path_lookup_result {
    std::int32_t sample = -1;
    float progress = no_progress;
};
// The progress inside zpath j + 1 of the progress path; no_progress outside it.
path_lookup_result progress_path_lookup(std::int32_t j, const vector3& point);

// Player p's race progress with laps, evaluated once per game frame; 0 outside
// the race states. Publishes what it accepts for the simulation thread.
float track_progress_of(int p);
// Marks player p's car for a reset (its crashed byte) when the race allows it.
void request_car_reset(int p);

// Days of the game calendar (12 months of 31 days from 1 January 1999, day 1).
struct game_day {
    std::int32_t day = 0;
    std::int32_t month = 0;  // years since 1900 (at least 99) x 12 + month
};
game_day day_number(const std::tm& local);
game_day day_number();

}  // namespace tvl
