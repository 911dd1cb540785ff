#include "games/vennix/race/track_paths.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "assets/object_tree.h"
#include "games/vennix/cars/car_levels.h"
#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/zpath_file.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/vennix_random.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint32_t xpath_file_version = 2;
constexpr std::size_t xpath_file_max_bytes =
    4 + 13 + 8 * zpath_set::path_table_limit + 4 + zpath_set::sample_room_bytes + 4 + 4096;
constexpr std::uint8_t most_laps = 99;
constexpr std::uint8_t default_laps = 3;
constexpr std::size_t car_type_rows = 12;
constexpr std::size_t colour_columns = 8;

int current_track() { return std::clamp<int>(race_globals.selected_track.load(), 0, vennix_track_count - 1); }

// Participants (steps 2 and 3 of the race load): cars, lap count, difficulty
// and the three car lists.
void set_up_participants(int track) {
    auto& setup = vennix_race_setup;
    const auto t = static_cast<std::size_t>(track);
    std::uint8_t laps = most_laps;
    std::uint8_t difficulty = 7;
    std::uint8_t count = 0;
    const std::uint32_t mask = race_globals.race_station_mask.load();
    // Read before the lock: the flow may guard its station records with it.
    std::array<station_race_fields, 8> stations;
    for (std::size_t k = 0; k < stations.size(); ++k) stations[k] = race_flow().station(k);
    const auto lock = lock_vennix_race_cars();
    for (std::size_t k = 0; k < 8; ++k) {
        const link_grid_entry& grid = setup.link_grid_table[k];
        car_state& car = car_states[k];
        car.drone_flag = grid.car_source == 0 ? 1 : 0;
        car.participant_kind = 0;
        const bool joins = ((mask >> k) & 1) != 0 || grid.car_source < car_source_own_cabinet;
        car.joined = joins ? 1 : 0;
        if (!joins) continue;
        player_race_states[k].race_position = static_cast<std::int8_t>(grid.grid_position);
        car_states[count].participant_slot = static_cast<std::int16_t>(k);
        ++count;
        car.player_slot = static_cast<std::int16_t>(k);
        if (grid.car_source < car_source_own_cabinet) {
            car.participant_kind = 1;
        } else {
            car.participant_kind = 2;
            difficulty = std::min(difficulty, stations[k].track_difficulty);
            laps = std::min(laps, stations[k].track_laps);
        }
    }
    race_globals.race_car_count = count;
    if (laps == 0 || laps > most_laps) laps = default_laps;
    if (setup.trial_mode) laps = 0;
    setup.race_laps[t] = laps;
    setup.race_difficulty[t] = difficulty;

    fill_race_car_lists(count);
}

void create_phantom_slots(int track) {
    phantom_state& state = phantoms;
    state.reference = -1;
    state.trial_slots.fill(-1);
    state.timing_known = false;
    state.timing_points = {0, 0};
    state.track = track;
    state.recording = false;
    state.loaded = 0;
    state.file.reset();
    state.recorder = std::make_unique<phantom_slot>();
    state.recorder->path.resize_paths(zpath_set::path_table_limit, 1, zpath_set::sample_room_bytes, zpath_samples_40);
    state.recorder->path.width = zpath_set::default_width;
    for (auto& slot : state.slots) slot = std::make_unique<phantom_slot>();
}

// Which ghost cars are shown, and whether this race is recorded.
void assign_phantom_roles(int track) {
    phantom_state& state = phantoms;
    const auto& setup = vennix_race_setup;
    const bool free_ghost = setup.free_ghost_enabled != 0;
    for (std::size_t i = 0; i < state.loaded; ++i) {
        phantom_slot& slot = *state.slots[i];
        if (slot.kind == phantom_clamp && state.reference < 0) state.reference = static_cast<int>(i);
        if (slot.kind >= phantom_trial_first && slot.kind <= phantom_trial_last) {
            int& trial = state.trial_slots[slot.kind - phantom_trial_first];
            if (trial < 0) {
                trial = static_cast<int>(i);
                slot.hidden = 1;
            }
        }
    }
    const bool drones = (race_flow().station(0).flags & station_drones_flag) != 0;
    const bool explorer = race_globals.explorer_race.load() != 0;
    if (drones || (race_globals.race_station_mask.load() & 1) == 0 || explorer) {
        for (std::size_t i = 0; i < state.loaded; ++i) {
            phantom_slot& slot = *state.slots[i];
            slot.hidden = slot.kind == phantom_free && free_ghost && !explorer ? 0 : 1;
        }
        state.recording = false;
    } else {
        state.recording = true;
        for (std::size_t i = 0; i < state.loaded; ++i) {
            phantom_slot& slot = *state.slots[i];
            if (slot.kind != phantom_free) continue;
            slot.hidden = free_ghost && track < 8 ? 0 : 1;
            break;
        }
    }
    for (std::size_t i = 0; i < state.loaded; ++i) {
        if (state.slots[i]->kind == phantom_clamp) state.slots[i]->hidden = 1;
    }
}

void read_xpath_file(const std::filesystem::path& file) {
    zpath_set& set = progress_path.path;
    const auto bytes = read_track_file(file, xpath_file_max_bytes);
    if (!bytes) return;
    try {
        byte_cursor in(*bytes);
        if (in.u32() != xpath_file_version) return;
        read_zpath_block(in, set);
    } catch (const track_file_error& e) {
        spdlog::error("Assets: \"{}\" is damaged ({}); the track has no progress path", file.string(), e.what());
        set.used_paths = 0;
        set.used_samples = 0;
    } catch (const std::exception& e) {
        spdlog::error("Assets: \"{}\": {}", file.string(), e.what());
        throw;
    }
}

// Progress of a sample of zpath 0 by the region function.
float main_path_progress(std::int32_t sample, std::int64_t now_ms) {
    return region_progress(vennix_progress.scratch, progress_path.path.samples[static_cast<std::size_t>(sample)].position,
                           now_ms);
}

float wrapped_difference(float a, float b) {
    if (a == no_progress || b == no_progress) return no_progress;
    return wrap_progress(a - b);
}

// The time on the main path (zpath 0) at which it reaches `start` progress;
// 0 when no sample lies at or before it.
float main_path_time_at(float start, std::int64_t now_ms) {
    const zpath_set& set = progress_path.path;
    std::int32_t first = 0, end = 0;
    if (start == no_progress || !set.path_range(0, first, end) || end <= first) return 0.0f;
    const std::int32_t from = std::clamp(first + set.start_index, first, end - 1);
    std::int32_t best = -1;
    float best_d = 0.0f;
    for (std::int32_t s = from; s < end; ++s) {
        const float d = wrapped_difference(start, main_path_progress(s, now_ms));
        if (d == no_progress || d < 0.0f) continue;
        if (best < 0 || d < best_d) {
            best = s;
            best_d = d;
        }
    }
    if (best < 0) return 0.0f;
    const std::int32_t next = best + 1 < end ? best + 1 : from;
    const auto t0 = static_cast<float>(set.samples[static_cast<std::size_t>(best)].time);
    const auto t1 = static_cast<float>(set.samples[static_cast<std::size_t>(next)].time);
    const float d1 = wrapped_difference(main_path_progress(next, now_ms), start);
    if (d1 != no_progress && best_d + d1 > 0.001f) return t0 + (t1 - t0) * best_d / (best_d + d1);
    return t0;
}

void install_scene_progress() {
    track_progress_source& source = scene_tree().progress();
    source.region = [](const vec3_f32& point) {
        return region_progress(vennix_progress.scratch, point, game_time().now_ms.load());
    };
    source.path_kind = progress_path.path.sample_kind;
    source.segment_count = progress_path.built_paths;
    source.lookup = [](std::int32_t segment, const vec3_f32& point) {
        return progress_path_lookup(segment, point).progress;
    };
}

// Step 11: the "Free" ghost's target time from the team standings.
void set_free_phantom_rate(int track) {
    phantom_state& state = phantoms;
    const auto& setup = vennix_race_setup;
    const std::uint8_t laps = setup.race_laps[static_cast<std::size_t>(track)];
    if (track >= 8 || laps == 0) return;
    const unsigned variant = race_globals.race_station_mask.load() == 1 ? 0 : 1;
    const std::int64_t product = std::int64_t{laps} * race_flow().team_threshold(static_cast<unsigned>(track), variant);
    phantom_slot* free_run = nullptr;
    for (std::size_t i = 0; i < state.loaded && free_run == nullptr; ++i) {
        if (state.slots[i]->kind == phantom_free) free_run = state.slots[i].get();
    }
    if (product <= 2 || free_run == nullptr) return;
    const auto target = static_cast<std::int32_t>(std::min<std::int64_t>(product / 3, INT32_MAX));
    const std::uint32_t recorded = free_run->race_time;
    float rate = 1.0f;
    if (recorded != 0) {
        if (static_cast<std::uint32_t>(target) < recorded && state.reference >= 0) {
            free_run->follow_flags |= 1;
            const std::int32_t reference_time = reference_race_time(state, laps);
            if (state.timing_known && reference_time > 0) rate = static_cast<float>(target) / static_cast<float>(reference_time);
        } else {
            rate = static_cast<float>(target) / static_cast<float>(recorded);
        }
    }
    free_run->rate = rate;
    free_run->inverse_rate = 1.0f / rate;
    free_run->target_time = target;
}

// Step 12: the first player's station seeds the random source.
void seed_race_random() {
    const auto players = remote_car_list.entries();
    if (players.empty()) return;
    const std::uint32_t seed = race_flow().station(static_cast<std::size_t>(players[0])).race_seed;
    vennix_random().seed(seed == 0 ? 1 : seed);
}

}  // namespace

void fill_race_car_lists(std::uint8_t count) {
    // Players' cars; every other car; the drones this cabinet drives.
    remote_car_list.clear();
    local_car_list.clear();
    drone_car_list.clear();
    for (std::uint8_t i = 0; i < count && i < race_cars_used; ++i) {
        const std::int16_t slot = car_states[i].participant_slot;
        if (slot < 0 || static_cast<std::size_t>(slot) >= race_cars_used) continue;
        const car_state& car = car_states[static_cast<std::size_t>(slot)];
        if (car.participant_kind == 2) {
            remote_car_list.push(slot);
        } else {
            local_car_list.push(slot);
            if (car.drone_flag != 0) drone_car_list.push(slot);
        }
    }
}

std::string xpath_file_name(int track) { return fmt::format("{}xpath{:d}.rwm", "", track + 1); }

std::string clamp_file_name(int track) { return fmt::format("{}clamp{:d}.rom", "", track + 1); }

std::int32_t find_start_index(const zpath_set& set) {
    std::int32_t first = 0, end = 0;
    if (!set.path_range(0, first, end) || end - first < 2) return 0;
    const vector3& a = set.samples[static_cast<std::size_t>(end) - 2].position;
    const vector3& b = set.samples[static_cast<std::size_t>(end) - 1].position;
    vector3 target{};
    for (std::size_t c = 0; c < 3; ++c) target[c] = b[c] + 1.2f * (b[c] - a[c]);
    const auto distance_squared = [&](std::int32_t s) {
        const vector3& p = set.samples[static_cast<std::size_t>(s)].position;
        float sum = 0.0f;
        for (std::size_t c = 0; c < 3; ++c) sum += (p[c] - target[c]) * (p[c] - target[c]);
        return sum;
    };
    std::int32_t best = 0;
    float best_sum = std::numeric_limits<float>::infinity();
    for (std::int32_t s = first; s + 1 < end; ++s) {
        const float sum = distance_squared(s) + distance_squared(s + 1);
        if (sum < best_sum) {
            best_sum = sum;
            best = s - first;
        }
    }
    return best;
}

void set_up_progress_zpaths() {
    track_progress_path& tp = progress_path;
    zpath_set& set = tp.path;
    tp.records.fill({});
    tp.built_paths = 0;
    const std::int64_t now = game_time().now_ms.load();
    const bool has_region = track_has_region_function();
    const float radius = 3.0f * std::sqrt(std::max(set.width, 0.0f));
    const std::int32_t last = std::min<std::int32_t>(set.used_paths - 1, static_cast<std::int32_t>(zpath_progress_record_count));
    for (std::int32_t k = 1; k <= last; ++k) {
        std::int32_t first = 0, end = 0;
        if (!set.path_range(k, first, end)) break;
        zpath_progress_record& record = tp.records[static_cast<std::size_t>(k - 1)];
        record.radius_squared = radius * radius;
        record.start_progress = no_progress;
        record.progress_span = 0.0f;
        const std::int32_t n = end - first;
        if (n > 0) {
            vector3 start_position{}, end_position{}, velocity{};
            matrix3 orientation{};
            set.position_at(k, 0.0f, start_position, orientation, velocity);
            set.position_at(k, static_cast<float>(n - 1), end_position, orientation, velocity);
            if (has_region) {
                record.start_progress = region_progress(vennix_progress.scratch, start_position, now);
                const float span = wrapped_difference(region_progress(vennix_progress.scratch, end_position, now),
                                                      record.start_progress);
                record.progress_span = span == no_progress ? 0.0f : span;
            }
            const float base = main_path_time_at(record.start_progress, now);
            const auto t0 = static_cast<float>(set.samples[static_cast<std::size_t>(first)].time);
            const auto t1 = static_cast<float>(set.samples[static_cast<std::size_t>(end) - 1].time);
            // Equal first and last times give no progress scale.
            const float scale = t1 != t0 ? record.progress_span / (t1 - t0) : 0.0f;
            record.x_min = record.z_min = std::numeric_limits<float>::max();
            record.x_max = record.z_max = -std::numeric_limits<float>::max();
            for (std::int32_t s = first; s < end; ++s) {
                path_sample& sample = set.samples[static_cast<std::size_t>(s)];
                const auto time = static_cast<float>(sample.time);
                sample.progress = scale * (time - t0) + record.start_progress;
                sample.time = static_cast<std::int32_t>(std::clamp((time - t0) + base, -2.0e9f, 2.0e9f));
                record.x_min = std::min(record.x_min, sample.position[0] - radius);
                record.x_max = std::max(record.x_max, sample.position[0] + radius);
                record.z_min = std::min(record.z_min, sample.position[2] - radius);
                record.z_max = std::max(record.z_max, sample.position[2] + radius);
            }
        }
        ++tp.built_paths;
    }
}

void choose_drone_cars(bool use_profile) {
    auto& setup = vennix_race_setup;
    setup.car_type_random.fill(-1);
    setup.car_type_choice.fill(-1);
    setup.car_colour_choice.fill(-1);
    std::fill(setup.car_colour_counter.begin(), setup.car_colour_counter.begin() + 6, 1);

    std::array<std::array<bool, colour_columns>, car_type_rows> blocked{};
    for (std::size_t type = 0; type < car_type_rows; ++type) {
        const bool profile_type = type >= 6;
        const std::int32_t levels =
            profile_type && !use_profile ? 0 : std::clamp(car_level_limit(use_profile, static_cast<std::int32_t>(type)), 0, 8);
        for (std::size_t colour = static_cast<std::size_t>(levels); colour < colour_columns; ++colour) blocked[type][colour] = true;
    }
    std::array<std::int16_t, 8> kinds{};
    {
        const auto lock = lock_vennix_race_cars();
        for (std::size_t car = 0; car < 8; ++car) kinds[car] = car_states[car].participant_kind;
    }
    for (std::size_t car = 0; car < 8; ++car) {
        if (kinds[car] != 2) continue;
        const station_race_fields station = race_flow().station(car);
        setup.car_type_choice[car] = station.car_type;
        setup.car_colour_choice[car] = station.car_colour;
        if (station.car_type < car_type_rows && station.car_colour < colour_columns) {
            blocked[station.car_type][station.car_colour] = true;
        }
    }
    for (std::size_t car = 0; car < 8; ++car) {
        if (kinds[car] == 2) continue;
        std::size_t free_cells = 0;
        for (const auto& row : blocked) free_cells += static_cast<std::size_t>(std::count(row.begin(), row.end(), false));
        const std::uint32_t r = vennix_random().next() & 0x7FFF;
        if (free_cells == 0) continue;
        auto pick = static_cast<std::size_t>(static_cast<double>(r) * (static_cast<double>(free_cells) - 0.1) / 32767.0);
        for (std::size_t type = 0; type < car_type_rows; ++type) {
            for (std::size_t colour = 0; colour < colour_columns; ++colour) {
                if (blocked[type][colour]) continue;
                if (pick-- != 0) continue;
                setup.car_type_choice[car] = static_cast<std::int32_t>(type);
                setup.car_colour_choice[car] = static_cast<std::int32_t>(colour);
                blocked[type][colour] = true;
                type = car_type_rows;
                break;
            }
        }
    }
}

void load_track_paths(const track_path_context& context) {
    auto& setup = vennix_race_setup;
    const int track = current_track();
    const bool demo = race_globals.demo_race_active.load() != 0;
    const std::int64_t now = game_time().now_ms.load();

    // 1. Race flags, explorer race, the track's sounds.
    setup.player_reset_blocked = 0;
    race_globals.explorer_race =
        static_cast<std::uint8_t>(race_globals.solo_race.load() != 0 && race_globals.drones_on.load() == 0 && context.explorer_mode);
    if (!demo) {
        const auto lock = lock_vennix_race_cars();
        if (vennix_sound_connection* sound = vennix_sound()) sound->layer.reset_positional_sounds(track, false);
    }

    // 2, 3. Participants, laps and car lists.
    set_up_participants(track);

    // 4. Markers and the track's progress (the last race's path is not this
    // track's, so it goes first).
    setup.car_markers.fill(-1);
    progress_path.reset();
    load_track_progress(context.data_folder, track, now);

    // 5-7. The ghost cars.
    create_phantom_slots(track);
    if (!demo) {
        read_phantom_file(context.data_folder / "PHAN" / clamp_file_name(track));
        read_player_phantoms(context.save_folder);
    }
    assign_phantom_roles(track);

    // 8-10. The progress path, its zpaths and the start.
    zpath_set& set = progress_path.path;
    set.resize_paths(zpath_set::path_table_limit, 1, zpath_set::sample_room_bytes, zpath_samples_100);
    set.width = zpath_set::default_width;
    read_xpath_file(context.data_folder / "XPATH" / xpath_file_name(track));
    set_up_progress_zpaths();
    std::int32_t first = 0, end = 0;
    if (set.path_range(0, first, end) && end > first) {
        set.first_time = static_cast<float>(set.samples[static_cast<std::size_t>(first)].time);
        set.last_time = static_cast<float>(set.samples[static_cast<std::size_t>(end) - 1].time);
        set.start_index = find_start_index(set);
        set.start_time = static_cast<float>(set.samples[static_cast<std::size_t>(first + set.start_index)].time);
    }
    // The players start from what the race will measure with.
    seed_player_progress(now);
    install_scene_progress();

    // 11-14.
    set_free_phantom_rate(track);
    seed_race_random();
    choose_drone_cars(context.drone_liveries_from_profile && !demo);
    race_flow().reset_dob_pools();
}

}  // namespace tvl
