/*
 * Gives the race code its default answers and hands out whichever inputs object is installed,
 * falling back to the defaults so that callers need no null test.
 */
#include "games/vennix/race/race_flow_inputs.h"

#include "games/vennix/world/dob_pools.h"

namespace tvl {

namespace {

race_flow_inputs default_race_flow;
race_flow_inputs* installed_race_flow = nullptr;

}  // namespace

station_race_fields race_flow_inputs::station(std::size_t) { return {}; }

std::span<const checkpoint_entry> race_flow_inputs::checkpoints() { return {}; }

std::int32_t race_flow_inputs::team_threshold(unsigned, unsigned) { return 0; }

const player_record* race_flow_inputs::signed_in_player() { return nullptr; }

void race_flow_inputs::reset_dob_pools() { tvl::reset_dob_pools(); }

std::uint8_t race_flow_inputs::car_timing_byte(std::size_t) { return 0xF0; }

race_timing_group race_flow_inputs::timing_group(std::uint8_t) { return {}; }

std::tm race_flow_inputs::local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A zeroed tm has day 0, which is no valid date, so a failed conversion yields 1 January 1999
    // instead (tm_year counts from 1900 and tm_mon stays 0).
    if (localtime_r(&now, &local) == nullptr) {
        local = std::tm{};
        local.tm_year = 99;
        local.tm_mday = 1;
    }
    return local;
}

race_flow_inputs& race_flow() { return installed_race_flow != nullptr ? *installed_race_flow : default_race_flow; }

void install_race_flow(race_flow_inputs* inputs) { installed_race_flow = inputs; }

}  // namespace tvl
