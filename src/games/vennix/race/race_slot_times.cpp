/*
 * Works out two times: how much of the remembered player's grace period is left, and the time to
 * show for a race slot. A slot's time comes from one of two places. Cars take theirs from the
 * timing data that race_flow() supplies, while slots from 8 up read a phantom's recorded run.
 */
#include "games/vennix/race/race_slot_times.h"

#include <algorithm>

#include "base/vennix_settings.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr double grace_period_ms = 60000.0;
constexpr std::uint32_t forget_player_flag = 1u << 30;
constexpr std::uint8_t no_timing_group = 0xF0;
constexpr std::uint32_t timing_list_end = 0xFFFFFFFFu;

}  // namespace

float time_window_factor(vennix_settings& settings, std::uint32_t input_flags, std::uint16_t game_state,
                         std::int64_t now_ms, std::int64_t& stamp) {
    auto& pin = settings.last_player_profile_pin;
    // A remembered PIN stands in for the stamp: the factor is then 1 even when stamp is 0, unless
    // the forget flag is set.
    const bool kept = settings.remember_last_player_profile && pin[0] != 0;
    if (!kept && stamp == 0) return 0.0f;
    if ((input_flags & forget_player_flag) != 0) {
        stamp = 0;
        if (settings.remember_last_player_profile && std::any_of(pin.begin(), pin.end(), [](char c) { return c != 0; })) {
            pin.fill(0);
        }
        return 0.0f;
    }
    if (game_state != game_mode_attract && game_state != game_mode_race) {
        stamp = now_ms;
        return 1.0f;
    }
    if (kept) return 1.0f;
    // A stamp 15000 ms old gives 1 - 15000/60000 = 0.75. At exactly 60000 the result is 0 but the
    // stamp stays; a later call clears it.
    const double r = 1.0 - static_cast<double>(now_ms - stamp) / grace_period_ms;
    if (r < 0.0) {
        stamp = 0;
        return 0.0f;
    }
    return static_cast<float>(r);
}

std::uint32_t slot_race_time(int slot, std::int64_t now_ms) {
    if (slot >= 0 && slot < 8) {
        const auto car = static_cast<std::size_t>(slot);
        const std::uint8_t timing = race_flow().car_timing_byte(car);
        if (timing == no_timing_group) return 0;
        const std::uint8_t group = timing & 7;
        if (group == 0) return static_cast<std::uint32_t>(player_race_states[car].pending_finish_time);
        const race_timing_group record = race_flow().timing_group(group);
        for (const std::uint32_t entry : record.entries) {
            if (entry == timing_list_end) return 0;
            // Time 1000 with entry index 3 is packed as 8003: 8003 & 7 gives 3 to look up the car,
            // and 8003 >> 3 gives back 1000.
            if (record.car_of_entry[entry & 7] == car) return entry >> 3;
        }
        return 0;
    }
    if (slot < 8) return 0;
    const phantom_slot* ghost = phantoms.slot(static_cast<std::size_t>(slot - 8));
    if (ghost == nullptr || ghost->hidden != 0) return 0;
    const int track = std::clamp<int>(race_globals.selected_track.load(), 0, vennix_track_count - 1);
    // Recorded over the race's lap count of this track.
    if (ghost->laps != vennix_race_setup.race_laps[static_cast<std::size_t>(track)]) return 0;
    const std::int64_t race_clock = now_ms - vennix_flags.race_start_ms.load();
    return race_clock > static_cast<std::int64_t>(ghost->race_time) ? ghost->race_time : 0;
}

std::uint32_t slot_race_time(int slot) { return slot_race_time(slot, game_time().now_ms.load()); }

}  // namespace tvl
