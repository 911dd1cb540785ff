// Who takes part in a first-game race, from the eight link stations.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "games/ostrel/race/race_participants.h"
#include "games/ostrel/race/race_players.h"
#include "runtime/car_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// One row feeds flags and car_source to the station in slot 3. The other fields are what
// build_race_car_lists must make of them, and `what` names the row in a failure message.
struct station_case {
    const char* what;
    std::uint8_t flags;
    std::uint8_t car_source;
    bool joins;
    std::int16_t kind;  // 0 none, 1 drone, 2 a player's car
    bool drone;
    // Lists the slot is in: local, remote, drone.
    std::array<bool, 3> listed;
};

class race_participants : public ::testing::TestWithParam<station_case> {
protected:
    // Car records and race globals outlive a test, so a car joined by an earlier row would still
    // show as joined here without the clearing.
    void SetUp() override {
        car_states = {};
        race_globals.selected_track = 2;
    }
};

TEST_P(race_participants, a_station_joins_as_its_state_says) {
    const station_case& c = GetParam();
    std::array<link_station, link_slot_count> stations{};
    // A zeroed station is not an empty one: car_source 0 with no flags joins as this cabinet's
    // drone. Left at 0, the six idle slots would join too and spoil the expected car count of 1 or
    // 2.
    for (link_station& s : stations) s.car_source = no_car_source;
    // Slot 0 is this cabinet's player; the station under test is slot 3.
    stations[0].flags = station_flag::present;
    stations[0].car_source = 8;
    stations[3].flags = c.flags;
    stations[3].car_source = c.car_source;
    stations[3].car = 5;
    stations[3].grid_position = 6;

    build_race_car_lists(stations);

    const car_state& car = car_states[3];
    EXPECT_EQ(car.joined != 0, c.joins) << c.what;
    EXPECT_EQ(car.participant_kind, c.kind) << c.what;
    EXPECT_EQ(car.drone_flag != 0, c.drone) << c.what;
    EXPECT_EQ(race_globals.race_car_count.load(), c.joins ? 2 : 1) << c.what;
    if (c.joins) {
        // car_states is read in two ways here. participant_slot is indexed by place in the race
        // order, so entry 1 names the second station to join, slot 3. The other fields are indexed
        // by the slot itself, as in `car` above.
        EXPECT_EQ(car_states[1].participant_slot, 3) << c.what;
        EXPECT_EQ(car.player_slot, 3) << c.what;
        EXPECT_EQ(ostrel_players[3].grid_position, 6) << c.what;
    }
    const auto in = [](const car_slot_list& list, std::int16_t slot) {
        for (std::int16_t s : list.entries())
            if (s == slot) return true;
        return false;
    };
    EXPECT_EQ(in(local_car_list, 3), c.listed[0]) << c.what;
    EXPECT_EQ(in(remote_car_list, 3), c.listed[1]) << c.what;
    EXPECT_EQ(in(drone_car_list, 3), c.listed[2]) << c.what;
    // This cabinet's own player is a player's car like any other.
    EXPECT_EQ(car_states[0].participant_kind, 2);
    EXPECT_TRUE(in(remote_car_list, 0));
}

// The present bit decides for state 8 but not for drones, which join with flags 0. A drone of this
// cabinet is in the local and drone lists, another cabinet's drone in the local list alone, and a
// player's car in the remote list.
INSTANTIATE_TEST_SUITE_P(
    stations, race_participants,
    ::testing::Values(
        station_case{"state 8 without the present bit", 0, 8, false, 0, false, {false, false, false}},
        station_case{"state 8 with the present bit", station_flag::present, 8, true, 2, false, {false, true, false}},
        station_case{"state 0: this cabinet's drone", 0, 0, true, 1, true, {true, false, true}},
        station_case{"state 2: another cabinet's drone", 0, 2, true, 1, false, {true, false, false}},
        station_case{"no car source", 0, no_car_source, false, 0, false, {false, false, false}}));

TEST(race_participant_settings, the_players_lowest_level_and_class_and_any_extra_are_kept_per_track) {
    car_states = {};
    race_globals.selected_track = 4;
    ostrel_race_options = {};
    std::array<link_station, link_slot_count> stations{};
    for (link_station& s : stations) s.car_source = no_car_source;
    const auto player = [&](std::size_t slot, std::uint8_t level, std::uint8_t extra, std::uint8_t klass) {
        stations[slot].flags = station_flag::present;
        stations[slot].car_source = static_cast<std::uint8_t>(8 + slot);
        stations[slot].option_a = level;
        stations[slot].option_b = extra;
        stations[slot].option_c = klass;
    };
    // Each minimum is taken by itself: the level comes from slot 2 (3 against 5), the class from
    // slot 0 (40 against 60). The extra is set because one of the two players has it.
    player(0, 5, 0, 40);
    player(2, 3, 1, 60);
    // Level 0 and class 1 would win both minima if the drone were counted, so a mix-up cannot go
    // unnoticed.
    stations[1].car_source = 0;  // a drone's options do not count
    stations[1].option_a = 0;
    stations[1].option_c = 1;

    build_race_car_lists(stations);

    EXPECT_EQ(ostrel_race_options.lowest_level[4], 3);
    EXPECT_EQ(ostrel_race_options.lowest_class[4], 40);
    EXPECT_EQ(ostrel_race_options.station_extra, 1);
    EXPECT_EQ(ostrel_race_options.lowest_level[3], 7);  // other tracks untouched
    // Participant order is station order.
    EXPECT_EQ(car_states[0].participant_slot, 0);
    // The drone in slot 1 keeps its place between the two players; players are not moved ahead of
    // drones.
    EXPECT_EQ(car_states[1].participant_slot, 1);
    EXPECT_EQ(car_states[2].participant_slot, 2);
}

}  // namespace
}  // namespace tvl
