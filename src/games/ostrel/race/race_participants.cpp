/*
 * Rebuilds the list of who races from the link stations in two passes under one lock. The first
 * marks each slot's car record and packs the joining slots together; the second sorts those slots
 * into the car lists. Readers that take the same mutex never see a half-built set.
 */
#include "games/ostrel/race/race_participants.h"

#include <algorithm>

#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint8_t player_car_source = 8;

}  // namespace

void build_race_car_lists(std::span<const link_station, link_slot_count> stations) {
    const auto lock = lock_race_cars();
    const std::size_t track = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.selected_track.load(), 0, 7));
    ostrel_race_settings& settings = ostrel_race_options;
    // Start values for the minimum search below; with no player's car among the stations they stay
    // as the result.
    settings.lowest_level[track] = 7;
    settings.lowest_class[track] = 99;
    settings.station_extra = 0;

    std::uint8_t count = 0;
    for (std::size_t i = 0; i < link_slot_count; ++i) {
        const link_station& station = stations[i];
        car_state& car = car_states[i];
        const std::uint8_t source = station.car_source;
        car.drone_flag = source == 0 ? 1 : 0;
        car.participant_kind = participant_none;
        const bool joins = (station.flags.load() & station_flag::present) != 0 || source < player_car_source;
        car.joined = joins ? 1 : 0;
        if (!joins) continue;
        ostrel_players[i].car_choice = station.car;
        // The mask keeps the place within the eight grid entries of lane_table: 11 becomes 3.
        ostrel_players[i].grid_position = static_cast<std::uint8_t>(station.grid_position & 7);
        // Written to the record at the running count, not to this slot's own car. If slots 0, 2
        // and 5 join, records 0, 1 and 2 hold 0, 2 and 5. Records past the count keep old values,
        // so readers must stop at race_car_count.
        car_states[count].participant_slot = static_cast<std::int16_t>(i);
        ++count;
        if (source < player_car_source) {
            car.participant_kind = participant_drone;
        } else {
            car.participant_kind = participant_player;
            settings.lowest_level[track] = std::min(settings.lowest_level[track], station.option_a);
            settings.lowest_class[track] = std::min(settings.lowest_class[track], station.option_c);
            if (station.option_b != 0) settings.station_extra = 1;
        }
        car.player_slot = static_cast<std::int16_t>(i);
    }
    race_globals.race_car_count = count;

    local_car_list.clear();
    remote_car_list.clear();
    drone_car_list.clear();
    for (std::uint8_t k = 0; k < count; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        const car_state& car = car_states[static_cast<std::size_t>(slot)];
        // Every player's car goes on the remote list, slot 0 included, and every drone on the
        // local one. Only drones with car source 0 are also on the drone list, as a source of 1 to
        // 7 leaves drone_flag at 0.
        if (car.participant_kind == participant_player) {
            remote_car_list.push(slot);
        } else {
            local_car_list.push(slot);
            if (car.drone_flag != 0) drone_car_list.push(slot);
        }
    }
}

void build_race_car_lists() {
    const auto& stations = ostrel_cabinet_link().stations.stations;
    build_race_car_lists(std::span<const link_station, link_slot_count>(stations));
}

}  // namespace tvl
