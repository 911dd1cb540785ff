/*
 * Turns a car's position into progress along the track and keeps its lap count from that.
 * load_track_progress picks the track's region function, reads the track's progress file into
 * shared state and seeds the players, so it has to run before track_progress_of. For each new
 * sample track_progress_of calls point_progress, which asks the region function first and lets a
 * hit on the progress path replace its value. The result is unwrapped into a running total over
 * the laps, checked for impossible jumps, and then stored and published. Car records are touched
 * only under the race cars' lock.
 */
#include "games/vennix/race/track_progress.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "games/vennix/players/game_calendar.h"
#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_regions.h"
#include "runtime/car_physics/published_progress.h"
#include "runtime/car_state.h"
#include "runtime/drawing_axes.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint32_t progress_file_version = 2;
// The 16 bytes are the version and the three counts, the last 4 the lap length.
constexpr std::size_t progress_file_max_bytes =
    16 + progress_line_limit * 20 + progress_point_limit * 12 + progress_region_limit * 68 + 4;
// A jump larger than the frame time plus this (ms of progress) is refused.
constexpr float progress_jump_slack = 300.0f;

// A zero leaves the length to the track's data file. If that gives none either, progress is not
// wrapped and track_progress_of returns the race distance.
constexpr std::array<float, 9> lap_length_defaults = {12600, 18000, 17000, 15900, 19700, 0, 0, 0, 3200};
constexpr std::array<vector3, 8> start_points = {{{1823, 532, 1868},
                                                  {2500, 150, -2800},
                                                  {0, 200, 350},
                                                  {-766, 30, -527},
                                                  {5995, 0, -45},
                                                  {1449, 0, -1805},
                                                  {1700, 108, 7253},
                                                  {-420, 0, -300}}};
// The direction of travel at each start point (drawing x, z, unit): where the
// built-in progress function of tracks 0 to 4 grows from there; tracks 5 to 7
// measure progress by their data files and start facing along z.
constexpr std::array<std::array<float, 2>, 8> start_headings = {{{-1, 0},
                                                                 {-0.749838f, 0.661622f},
                                                                 {0.049938f, 0.998752f},
                                                                 {0, -1},
                                                                 {-0.999978f, -0.006622f},
                                                                 {0, 1},
                                                                 {0, 1},
                                                                 {0, 1}}};

float finite_progress_value(float value) {
    if (!std::isfinite(value)) throw track_file_error("a progress value is not a finite number");
    return value;
}

// Checks a count before the caller sizes a table by it, against both the table limit and the bytes
// left. The product is taken in 64 bits so that a huge count cannot wrap; 3 regions of 68 bytes
// need 204 bytes still to come.
std::size_t checked_progress_count(byte_cursor& in, std::size_t limit, std::size_t record_bytes, const char* what) {
    const std::uint32_t count = in.u32();
    if (count > limit) throw track_file_error(fmt::format("{} {} above the {} the tables hold", count, what, limit));
    if (std::uint64_t{count} * record_bytes > in.remaining()) throw track_file_error("the file ends early");
    return count;
}

// The test passes when the inside flag differs from the side: side 0 wants a value of zero or
// less, side 1 a positive one. With a = 1, b = 0, c = -10, a point at x = 4 gives -6 and passes
// for side 0 only.
bool region_line_test(const progress_line& line, std::uint8_t side, float x, float z) {
    const bool inside = line.a * x + line.b * z + line.c <= 0.0f;
    return static_cast<std::uint8_t>(inside ? 1 : 0) != side;
}

// The car fields the lap count reads, taken under the game mutex.
struct progress_car_view {
    bool counts_backwards = false;  // player 0 or a drone
    bool racing = false;            // car_status -1
};

// Returns copies, so the lock is already released when the caller goes on to request a reset,
// which takes the same lock itself.
progress_car_view view_progress_car(int p) {
    const auto lock = lock_vennix_race_cars();
    const car_state& car = car_states[static_cast<std::size_t>(p)];
    return {p == 0 || car.drone_flag != 0, car.car_status == -1};
}

// The caller must hold the race cars' lock. Only player 0 and drones can be reset here, and only
// while racing; asking again changes nothing once crashed is set.
void request_car_reset_locked(int p) {
    if (race_globals.game_mode.load() != game_mode_race) return;
    car_state& car = car_states[static_cast<std::size_t>(p)];
    if (p != 0 && car.drone_flag == 0) return;
    if (car.car_status != -1) return;
    if (p == 0 && vennix_race_setup.player_reset_blocked != 0) return;
    // A crash of the surface (2) keeps its own value.
    if (car.crashed == 0) car.crashed = 1;
}

}  // namespace

// With built_paths at zero, progress_path_lookup refuses every index until paths are built again.
void track_progress_path::reset() {
    path = zpath_set(true);
    records.fill({});
    built_paths = 0;
}

float default_lap_length(int track) {
    return track >= 0 && static_cast<std::size_t>(track) < lap_length_defaults.size()
               ? lap_length_defaults[static_cast<std::size_t>(track)]
               : 0.0f;
}

vector3 track_start_point(int track) {
    return track >= 0 && static_cast<std::size_t>(track) < start_points.size()
               ? start_points[static_cast<std::size_t>(track)]
               : vector3{};
}

std::array<float, 2> track_start_heading(int track) {
    return track >= 0 && static_cast<std::size_t>(track) < start_headings.size()
               ? start_headings[static_cast<std::size_t>(track)]
               : std::array<float, 2>{0, 1};
}

// Folder numbers start at 1 while track indices start at 0: load_track_progress passes track + 1,
// so track 0 reads TRACKS/TRACK1.
std::string track_data_name(int n) { return fmt::format("TRACKS/TRACK{:d}", n); }

// Another version gives untouched tables without an error, while a malformed file throws. The line
// numbers are checked here because data_region_progress indexes the lines without checking.
progress_tables parse_progress_file(std::span<const std::uint8_t> bytes) {
    progress_tables tables;
    byte_cursor in(bytes);
    if (in.u32() != progress_file_version) return tables;
    const std::size_t lines = checked_progress_count(in, progress_line_limit, 20, "lines");
    tables.lines.resize(lines);
    for (auto& line : tables.lines) {
        // A line record is 20 bytes: eight that are passed over, then three floats.
        in.skip(8);
        line.a = finite_progress_value(in.f32());
        line.b = finite_progress_value(in.f32());
        line.c = finite_progress_value(in.f32());
    }
    const std::size_t points = checked_progress_count(in, progress_point_limit, 12, "points");
    tables.points.resize(points);
    for (auto& point : tables.points) {
        for (float& v : point) v = in.f32();
    }
    const std::size_t regions = checked_progress_count(in, progress_region_limit, 68, "regions");
    tables.regions.resize(regions);
    for (auto& r : tables.regions) {
        r.x_min = finite_progress_value(in.f32());
        r.z_min = finite_progress_value(in.f32());
        r.x_max = finite_progress_value(in.f32());
        r.z_max = finite_progress_value(in.f32());
        for (auto& line : r.line) line = in.i16();
        for (auto& side : r.side) side = in.u8();
        r.cx = finite_progress_value(in.f32());
        r.cz = finite_progress_value(in.f32());
        r.offset = finite_progress_value(in.f32());
        r.rx = finite_progress_value(in.f32());
        r.rz = finite_progress_value(in.f32());
        r.base = finite_progress_value(in.f32());
        in.skip(4);
        r.scale = finite_progress_value(in.f32());
        in.skip(4);
        r.kind = in.u8();
        r.tests = in.u8();
        in.skip(2);
        if (r.tests > r.line.size()) throw track_file_error(fmt::format("a region has {} line tests", r.tests));
        // Only the first r.tests entries are ever used, so the rest may hold any number.
        for (std::size_t k = 0; k < r.tests; ++k) {
            if (r.line[k] < 0 || static_cast<std::size_t>(r.line[k]) >= lines) {
                throw track_file_error(fmt::format("a region tests line {} of {}", r.line[k], lines));
            }
        }
    }
    tables.lap_length = finite_progress_value(in.f32());
    if (tables.lap_length < 0.0f) throw track_file_error("the lap length is negative");
    return tables;
}

// The region function, tables and lap length must all be in place before the seeding at the end,
// which measures the start point with them.
void load_track_progress(const std::filesystem::path& data_folder, int track, std::int64_t now_ms) {
    track_progress_state& state = vennix_progress;
    state.track = track;
    state.region = track >= 0 && track <= 6 ? builtin_region_function(track) : data_region_progress;
    state.tables = progress_tables{};
    state.lap_length = default_lap_length(track);

    const auto file = data_folder / track_data_name(track + 1) / "progress.rom";
    if (const auto bytes = read_track_file(file, progress_file_max_bytes)) {
        try {
            state.tables = parse_progress_file(*bytes);
        } catch (const std::exception& e) {
            // The built-in functions and lap lengths still serve.
            state.tables = progress_tables{};
            spdlog::error("Assets: \"{}\" is damaged ({}); its progress regions are not used", file.string(), e.what());
        }
    }
    // A length of zero in the file, or no usable file, keeps the built-in default.
    if (state.tables.lap_length != 0.0f) state.lap_length = state.tables.lap_length;
    seed_player_progress(now_ms);
}

// The start is wrapped so that a grid just behind the line counts as slightly negative: on a 12600
// lap, 12500 becomes -100. All players get the same value, whatever their place on the grid.
void seed_player_progress(std::int64_t now_ms) {
    track_progress_state& state = vennix_progress;
    const float start =
        track_has_region_function()
            ? point_progress(state.scratch, track_start_point(state.track), now_ms, true)
            : 0.0f;
    // Never a player's progress: an unknown start counts as 0.
    const float seeded = start == no_progress ? 0.0f : start;
    for (std::size_t p = 0; p < state.players.size(); ++p) {
        place_name_record& place = state.places[p];
        // The extremes start inverted, so the first accepted sample sets both.
        place.max_progress = -std::numeric_limits<float>::max();
        place.min_progress = std::numeric_limits<float>::max();
        place.progress = 0.0f;
        place.hold_until = 0;
        player_progress& player = state.players[p];
        player = player_progress{};
        player.progress = seeded;
        player.previous_progress = seeded;
        player.time = now_ms;
        player.previous_time = now_ms;
    }
    if (vennix_race_setup.hud_off_track == 255) vennix_race_setup.hud_off_track = 0;
    state.start_progress = seeded;
}

// The data function without regions could only answer no_progress, so it counts as having none.
bool track_has_region_function() {
    const track_progress_state& state = vennix_progress;
    if (state.region == nullptr) return false;
    return state.region != data_region_progress || !state.tables.regions.empty();
}

float region_progress(place_name_record& place, const vector3& point, std::int64_t now_ms) {
    return vennix_progress.region != nullptr ? vennix_progress.region(place, point, now_ms) : no_progress;
}

// Clears the place's name fields, then takes the first region in file order that holds the point;
// where regions overlap, the earlier one wins. Height plays no part.
float data_region_progress(place_name_record& place, const vector3& point, std::int64_t) {
    place.name = {};
    place.note = {};
    place.region = 0;
    place.note_colour = -1;
    place.special = 0;
    const progress_tables& tables = vennix_progress.tables;
    const float x = point[0], z = point[2];
    for (const progress_region& r : tables.regions) {
        // Written as a negated test so that a NaN coordinate is rejected too.
        if (!(x >= r.x_min && x <= r.x_max && z >= r.z_min && z <= r.z_max)) continue;
        bool passes = true;
        for (std::size_t k = 0; k < r.tests && passes; ++k) {
            passes = region_line_test(tables.lines[static_cast<std::size_t>(r.line[k])], r.side[k], x, z);
        }
        if (!passes) continue;
        // A straight: the distance from a base line, scaled. With cx = 1, cz = 0, offset = -10,
        // scale = 2 and base = 500, x = 25 gives 15 * 2 + 500 = 530.
        if (r.kind != 0) return std::fabs(x * r.cx + z * r.cz + r.offset) * r.scale + r.base;
        // A bend: the angle at the centre (cx, cz) between the point and the reference point (rx,
        // rz), scaled. A quarter turn with scale 100 and base 1000 gives about 1157. The angle has
        // no sign, so both sides of the reference read alike.
        const float px = x - r.cx, pz = z - r.cz;
        const float qx = r.rx - r.cx, qz = r.rz - r.cz;
        const float lengths = std::sqrt(px * px + pz * pz) * std::sqrt(qx * qx + qz * qz);
        // Rounding can push the quotient just past 1, where acos gives NaN. A point on the centre
        // itself has no angle and reads as the base.
        const float cosine = lengths > 0.0f ? std::clamp((px * qx + pz * qz) / lengths, -1.0f, 1.0f) : 1.0f;
        return std::acos(cosine) * r.scale + r.base;
    }
    return no_progress;
}

// Shifts by one lap at most, so a value must lie within one and a half laps of zero to end up
// within half a lap.
float wrap_progress(float value) {
    const float lap = vennix_progress.lap_length;
    if (value == no_progress || !(lap > 0.0f)) return value;
    if (value > lap / 2) value -= lap;
    else if (value < -lap / 2) value += lap;
    return value;
}

float point_progress(place_name_record& place, const vector3& point, std::int64_t now_ms, bool wrap) {
    // The region function runs either way: it names the place.
    float value = region_progress(place, point, now_ms);
    const track_progress_path& path = progress_path;
    if (path.path.sample_kind == zpath_samples_100) {
        // The first zpath that yields a progress wins; if none does, the region function's value
        // stands.
        for (std::int32_t j = 0; j < path.built_paths; ++j) {
            const path_lookup_result hit = progress_path_lookup(j, point);
            if (hit.progress != no_progress) {
                value = hit.progress;
                break;
            }
        }
    }
    return wrap ? wrap_progress(value) : value;
}

// Record j belongs to zpath j + 1, as zpath 0 has no record. The record's rectangle rules out far
// points cheaply before the boxes are tried one by one.
path_lookup_result progress_path_lookup(std::int32_t j, const vector3& point) {
    const track_progress_path& tp = progress_path;
    const zpath_set& set = tp.path;
    if (j < 0 || j >= set.used_paths - 1 || j >= tp.built_paths ||
        static_cast<std::size_t>(j) >= zpath_progress_record_count || !set.holds_boxes()) {
        return {};
    }
    const zpath_progress_record& record = tp.records[static_cast<std::size_t>(j)];
    const float x = point[0], z = point[2];
    if (!(x >= record.x_min && x <= record.x_max && z >= record.z_min && z <= record.z_max)) return {};
    std::int32_t first = 0, end = 0;
    if (!set.path_range(j + 1, first, end)) return {};
    for (std::int32_t s = first; s < end; ++s) {
        const path_box& box = set.boxes[static_cast<std::size_t>(s)];
        const vector3 d = {point[0] - box.centre[0], point[1] - box.centre[1], point[2] - box.centre[2]};
        std::array<float, 3> along{};
        bool inside = true;
        for (std::size_t a = 0; a < 3 && inside; ++a) {
            // Projects the offset onto the box's own axes; the third one runs along the path and
            // drives the interpolation below.
            along[a] = d[0] * box.axis[a][0] + d[1] * box.axis[a][1] + d[2] * box.axis[a][2];
            inside = std::fabs(along[a]) <= box.half_extent[a];
        }
        if (!inside) continue;
        const float u = along[2];
        const float h3 = box.half_extent[2];
        const float ratio = h3 > 0.0f ? u / h3 : 0.0f;
        const auto progress_at = [&](std::int32_t i) { return set.samples[static_cast<std::size_t>(i)].progress; };
        // A box face stands for the midpoint between two samples. With progress 100, 120 and 150
        // and the point in the middle box, a ratio of 0.5 gives 120 + 30 * 0.25 = 127.5, and -0.5
        // gives 100 + 10 + 10 - 5 = 115.
        if (u >= 0.0f) {
            // Past the last sample, or before the first one below, there is no neighbour to
            // interpolate with, so point_progress goes on to the next zpath.
            if (s + 1 >= end) return {s, no_progress};
            return {s, progress_at(s) + (progress_at(s + 1) - progress_at(s)) * ratio * 0.5f};
        }
        if (s == first) return {s, no_progress};
        const float v = (progress_at(s) - progress_at(s - 1)) * 0.5f;
        return {s, progress_at(s - 1) + v + v + ratio * v};
    }
    return {};
}

void request_car_reset(int p) {
    if (p < 0 || p > 7) return;
    const auto lock = lock_vennix_race_cars();
    request_car_reset_locked(p);
}

float track_progress_of(int p) {
    const std::uint16_t mode = race_globals.game_mode.load();
    if (p < 0 || p > 7 || (mode != game_mode_attract && mode != game_mode_race)) return 0.0f;
    track_progress_state& state = vennix_progress;
    const auto index = static_cast<std::size_t>(p);
    player_progress& player = state.players[index];
    const player_race_state& race = player_race_states[index];
    const bool free = player.resync != 0 || race.finish_state == 255 || race_globals.demo_race_active.load() != 0;
    const float lap = state.lap_length;
    if (!(lap > 0.0f)) return race.race_distance;

    game_clock& clock = game_time();
    const std::uint64_t frame = clock.frame_counter.load();
    // last_frame is set only when a sample is accepted, so a refused one is measured again on the
    // next call, even within the same frame.
    if (frame == player.last_frame) return player.progress;
    const std::int64_t now = clock.now_ms.load();
    const auto frame_ms = static_cast<float>(clock.frame_ms.load());

    place_name_record& place = state.places[index];
    const float v = point_progress(place, race.position, now, false);
    const float old = player.progress;
    if (v == no_progress) {
        if (p == 0 && mode == game_mode_race) vennix_race_setup.hud_off_track = 1;
        request_car_reset(p);
        return old;
    }
    const progress_car_view car = view_progress_car(p);
    // While such a car is not racing its progress stands still. The resync flag then lets the next
    // accepted sample land anywhere, with laps judged by half a lap.
    if (car.counts_backwards && !car.racing) {
        player.resync = 1;
        return old;
    }

    float h = static_cast<float>(player.lap_count) * lap + v;
    // A crossing of the line shows as a jump of nearly a whole lap: with a 12600 lap and a 16 ms
    // frame, more than 12284. A free car may have moved far between samples, so half a lap
    // decides.
    const float threshold = free ? lap / 2 : lap - (frame_ms + progress_jump_slack);
    // Backwards over the line. A car seeded at -100 first measures 12500; the jump of 12600 takes
    // the count to -1 and h back to -100.
    if (car.counts_backwards && h - old > threshold) {
        player.lap_count = static_cast<std::int8_t>(player.lap_count - 1);
        h -= lap;
    } else if (old - h > threshold) {
        player.lap_count = static_cast<std::int8_t>(player.lap_count + 1);
        // Too far for one frame, yet no crossing: the sample is dropped and the old progress kept.
        // An old value of 0 or a running hold lets the jump through.
        h += lap;
    } else if (!free && old != 0.0f && place.hold_until == 0 && std::fabs(h - old) > frame_ms + progress_jump_slack) {
        request_car_reset(p);
        return old;
    }

    player.resync = 0;
    player.last_frame = frame;
    // The previous pair must be saved before progress and time are overwritten below.
    player.previous_progress = player.progress;
    player.previous_time = player.time;
    {
        const auto lock = lock_vennix_race_cars();
        car_state& record = car_states[index];
        // The last good road position, in the simulation's axes as the
        // placement reads it; a car in its respawn flight or waiting for its
        // release is on no road of its own and keeps its target.
        if (record.crashed == 0 && record.car_status == -1) {
            record.reference_position = to_simulation_axes(race.position);
            record.crash_time = now;
        }
    }
    player.progress = h;
    player.time = now;
    place.progress = h;
    place.max_progress = std::max(place.max_progress, h);
    place.min_progress = std::min(place.min_progress, h);
    if (place.hold_until != 0) {
        // During a hold the maximum follows the current value, even downwards. Once it runs out,
        // the jump check applies again.
        if (now < place.hold_until) place.max_progress = h;
        else place.hold_until = 0;
    }
    publish_track_progress(index, h);
    return h;
}

// Hours and minutes are cleared so that every time of one day gives the same number. The month
// runs on across years, with years before 1999 counted as 1999: March 2024 is 124 * 12 + 2 = 1490.
game_day day_number(const std::tm& local) {
    // The profiles' calendar counts minutes from the same first day.
    constexpr std::uint32_t minutes_per_day = 24 * 60;
    std::tm midnight = local;
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    const auto day = static_cast<std::int32_t>(game_calendar_minutes(midnight) / minutes_per_day);
    return {day, std::max(local.tm_year, 99) * 12 + local.tm_mon};
}

game_day day_number() { return day_number(race_flow().local_date()); }

}  // namespace tvl
