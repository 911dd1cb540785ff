#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>

#include "base/atomic_file.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// The stored runs of the file being rewritten, by role.
struct phantom_roles {
    phantom_slot* free_run = nullptr;  // kind 1 ("Free"), or kind 7 ("Qualify") in time trials
    phantom_slot* best = nullptr;
    phantom_slot* second = nullptr;
    std::deque<phantom_slot*> recent;  // newest first, at most five
    std::vector<phantom_slot*> trial;  // fastest first, at most five
};

constexpr std::size_t recent_run_limit = 5;
constexpr std::size_t trial_run_limit = 5;

phantom_slot* first_of_kind(phantom_state& state, std::uint8_t kind) {
    for (std::size_t i = 0; i < state.loaded; ++i) {
        if (state.slots[i]->kind == kind) return state.slots[i].get();
    }
    return nullptr;
}

phantom_roles find_roles(phantom_state& state, bool trial) {
    phantom_roles roles;
    roles.free_run = first_of_kind(state, trial ? phantom_qualify : phantom_free);
    roles.best = first_of_kind(state, phantom_best);
    roles.second = first_of_kind(state, phantom_second);
    for (std::size_t i = 0; i < state.loaded && roles.recent.size() < recent_run_limit; ++i) {
        if (state.slots[i]->kind == phantom_recent) roles.recent.push_back(state.slots[i].get());
    }
    for (std::uint8_t kind = phantom_trial_first; kind <= phantom_trial_last; ++kind) {
        if (phantom_slot* slot = first_of_kind(state, kind)) roles.trial.push_back(slot);
    }
    return roles;
}

void push_recent(phantom_roles& roles, phantom_slot* run) {
    roles.recent.push_front(run);
    if (roles.recent.size() > recent_run_limit) roles.recent.pop_back();
}

void rank_trial_run(phantom_roles& roles, phantom_slot* run) {
    auto& top = roles.trial;
    // A run equal to a listed time goes behind it.
    const auto at = std::find_if(top.begin(), top.end(),
                                 [&](const phantom_slot* s) { return run->race_time < s->race_time; });
    if (at != top.end() || top.size() < trial_run_limit) {
        top.insert(at, run);
        if (top.size() > trial_run_limit) {
            push_recent(roles, top.back());
            top.pop_back();
        }
        return;
    }
    if (roles.free_run == nullptr || run->race_time < roles.free_run->race_time) {
        if (roles.free_run != nullptr) push_recent(roles, roles.free_run);
        roles.free_run = run;
    } else {
        push_recent(roles, run);
    }
}

// Whether a stored run beats the new one by time per lap; runs over another
// lap count do not compare.
bool beats(const phantom_slot* stored, const phantom_slot& run) {
    if (stored == nullptr || stored->laps != run.laps || run.laps == 0) return false;
    return stored->race_time / stored->laps < run.race_time / run.laps;
}

void rank_run(phantom_roles& roles, phantom_slot* run, const phantom_state& state, bool signed_in) {
    const auto& setup = vennix_race_setup;
    if (roles.free_run == nullptr && setup.free_ghost_enabled != 0 && state.track <= 7) {
        roles.free_run = run;
        return;
    }
    if (signed_in && !beats(roles.best, *run)) {
        phantom_slot* old_second = roles.second;
        // Without a stored best the second run keeps its place.
        if (roles.best != nullptr) roles.second = roles.best;
        roles.best = run;
        if (roles.free_run == nullptr && roles.second != old_second) roles.free_run = old_second;
        return;
    }
    if (signed_in && !beats(roles.second, *run)) {
        phantom_slot* old_second = roles.second;
        roles.second = run;
        if (roles.free_run == nullptr) roles.free_run = old_second;
        return;
    }
    if (setup.unranked_run_is_free) {
        roles.free_run = run;
    } else {
        push_recent(roles, run);
    }
}

void write_as(std::vector<std::uint8_t>& out, phantom_slot* slot, std::uint8_t kind) {
    // Runs without a path are never written: the reader would stop there.
    if (slot == nullptr || slot->path.used_paths <= 0) return;
    slot->kind = kind;
    write_phantom(slot, out);
}

void set_recorder_name(phantom_slot& recorder, const player_record* player) {
    recorder.name.fill(0);
    const std::string_view name = player != nullptr ? player->name() : std::string_view("DRIVER");
    std::memcpy(recorder.name.data(), name.data(), std::min(name.size(), recorder.name.size() - 1));
}

std::uint8_t choice_byte(std::int32_t choice) { return choice < 0 ? 0 : static_cast<std::uint8_t>(choice); }

}  // namespace

void record_phantom(const std::filesystem::path& save_folder, std::uint32_t race_time, std::uint8_t laps) {
    phantom_state& state = phantoms;
    if (!state.recorder) return;
    phantom_slot& recorder = *state.recorder;
    const auto& setup = vennix_race_setup;
    recorder.car = choice_byte(setup.car_type_choice[0]);
    recorder.colour1 = choice_byte(setup.car_colour_choice[0]);
    recorder.colour2 = 0;
    recorder.laps = laps;
    recorder.race_time = race_time;
    recorder.day = static_cast<std::uint32_t>(day_number().day);

    // Only a run of this cabinet alone without drones takes the stored runs
    // into account; any other race leaves the file as it is, since writing
    // it without them would lose them.
    const bool alone = race_globals.race_station_mask.load() == 1 &&
                       (race_flow().station(0).flags & station_drones_flag) == 0;
    if (!alone || !state.recording || (setup.race_end_flags & 1) != 0) return;
    close_recorded_zpath(recorder, player_race_states[0].damage);
    if (race_time == 0 || laps == 0) return;

    const bool trial = setup.trial_mode;
    phantom_roles roles = find_roles(state, trial);
    const player_record* player = race_flow().signed_in_player();
    if (trial) {
        rank_trial_run(roles, &recorder);
    } else {
        rank_run(roles, &recorder, state, player != nullptr);
    }

    set_recorder_name(recorder, player);
    std::vector<std::uint8_t> bytes;
    if (trial) {
        phantom_slot* first = roles.free_run != nullptr ? roles.free_run : roles.trial.empty() ? nullptr : roles.trial[0];
        const std::uint8_t first_kind = roles.free_run != nullptr ? phantom_qualify : phantom_trial_first;
        // Each run keeps the kind it is written under; kind 8 may come twice.
        for (std::size_t i = 0; i < roles.trial.size(); ++i) {
            roles.trial[i]->kind = static_cast<std::uint8_t>(phantom_trial_first + i);
        }
        write_as(bytes, first, first_kind);
        for (std::size_t i = 0; i < roles.trial.size(); ++i) {
            write_as(bytes, roles.trial[i], static_cast<std::uint8_t>(phantom_trial_first + i));
        }
        for (std::size_t i = 0; i < roles.recent.size() && i < 2; ++i) write_as(bytes, roles.recent[i], phantom_recent);
    } else {
        write_as(bytes, roles.best, phantom_best);
        write_as(bytes, roles.second, phantom_second);
        write_as(bytes, roles.free_run, phantom_free);
        for (phantom_slot* run : roles.recent) write_as(bytes, run, phantom_recent);
    }
    bytes.insert(bytes.end(), 4, 0);  // the end marker

    const auto path = phantom_file_path(save_folder);
    const std::string name = path.filename().string();
    if (!state.file || state.file->name() != name) state.file.emplace(name, owner_only_perms);
    // Failures are logged; the old file stays.
    state.file->write(path.parent_path(), bytes);
}

}  // namespace tvl
