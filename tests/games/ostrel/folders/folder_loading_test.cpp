// The first game's folder loading against recording asset services: what a
// game start and a race ask the upload worker for, the race's synchronous
// load, the overlay texture sets and the folder names.
#include "games/ostrel/folders/folder_loading.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "games/ostrel/race/track_checkpoints.h"

#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/screens/logo_screen.h"
#include "runtime/road/road_block.h"

namespace tvl {
namespace {

using test::front_end_rig;
using test::recorded_sound;
using strings = std::vector<std::string>;

// The two flag words differ only in the bit worth 2: 11 is 1011 in binary and 9 is 1001. The tests
// compare them whole, so another bit in a request fails them.
constexpr std::uint32_t load_everything = 11;
constexpr std::uint32_t load_textures = 9;

// Every link slot's station drives its own car `car`; the cabinet status
// lists them as players' cars.
void make_players(front_end_rig& rig, std::initializer_list<std::size_t> slots) {
    for (const std::size_t s : slots) {
        link_station& st = rig.stations().stations[s];
        // Slot s gets source 8 + s, so slots 0 to 7 hold 8 to 15. The drone test overwrites this
        // with 0 for the slots whose car the race load has to draw.
        st.car_source = static_cast<std::uint8_t>(8 + s);
        st.flags = station_flag::present;
        // The car number equals the slot number, so a folder in the expected lists tells which
        // slot asked for it: slot 2 gives CARS/CAR3.
        st.car = static_cast<std::uint8_t>(s);
    }
}

TEST(front_end_folders, a_game_start_asks_for_the_showroom_cars_then_every_colour_of_every_car) {
    for (const bool ninth : {false, true}) {
        SCOPED_TRACE(ninth);
        front_end_rig rig;
        rig.assets.ninth_colour = ninth;
        show_logo_screen(rig.flow(), logo_kind::game_start);

        ASSERT_EQ(rig.assets.requests.size(), 2u);
        strings models;
        // Twelve cars in their first colour plus SELECT and REFLECT make the 14 folders of the
        // first request, in exactly this order. The poll test below answers that request with 14
        // rows for the same reason.
        for (int car = 1; car <= 12; ++car) models.push_back(fmt::format("CARS/CAR{}/COL1", car));
        models.emplace_back("SELECT");
        models.emplace_back("REFLECT");
        EXPECT_EQ(rig.assets.requests[0].folders, models);
        EXPECT_EQ(rig.assets.requests[0].flags, load_everything);

        const strings& colours = rig.assets.requests[1].folders;
        EXPECT_EQ(rig.assets.requests[1].flags, load_textures);
        // Twelve cars with 8 or 9 colours give 96 or 108 folders. This is an ASSERT because the
        // fixed indices below reach 107 and would run past a shorter list.
        ASSERT_EQ(colours.size(), ninth ? 108u : 96u);
        // The list runs car by car, so colour k of car c, both counted from 0, is at c * n + k.
        // The last plain colour is at 11 * 8 + 7 = 95 with eight colours, and at 106 with nine.
        const std::size_t n = ninth ? 9 : 8;
        EXPECT_EQ(colours[0], "CARS/CAR1/COL1");
        EXPECT_EQ(colours[7], "CARS/CAR1/COL8");
        EXPECT_EQ(colours[n], "CARS/CAR2/COL1");
        EXPECT_EQ(colours[11 * n + 7], "CARS/CAR12/COL8");
        if (ninth) {
            // The ninth colour: COL7 for cars 2, 3, 5 and 8, a drone folder otherwise.
            EXPECT_EQ(colours[8], "CARS/DRONES/DRONE1");
            EXPECT_EQ(colours[9 + 8], "CARS/CAR2/COL7");
            // The drone folder does not follow from the car number: car 9 takes DRONE5 here and
            // car 12 takes DRONE8, while car 10 takes DRONE2 in the folder number test further
            // down.
            EXPECT_EQ(colours[8 * 9 + 8], "CARS/DRONES/DRONE5");
            EXPECT_EQ(colours[11 * 9 + 8], "CARS/DRONES/DRONE8");
        }

        // The language folder in a new scene first; the game is at track select.
        ASSERT_GE(rig.assets.calls.size(), 2u);
        EXPECT_EQ(rig.assets.calls[0], "scene");
        EXPECT_EQ(rig.assets.calls[1], "load LANG/LANG7");
        EXPECT_EQ(rig.base.mode(), 4);
        // This long time stands while the loads run. The poll that finds them finished replaces it
        // with 16 s.
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 999'000);
        EXPECT_EQ(rig.base.services.recorder.calls.front(), (recorded_sound{'q', {0x80D3}}));
        EXPECT_TRUE(rig.flow().screens.logo.up());
    }
}

// The poll returns true while there is still something to wait for, either a pending request or
// the logo's minimum time, and false once the showroom is open or nothing is pending.
TEST(front_end_folders, the_showroom_opens_once_both_loads_are_in_and_the_logo_has_shown_long_enough) {
    front_end_rig rig;
    ostrel_flow& flow = rig.flow();
    show_logo_screen(flow, logo_kind::game_start);
    EXPECT_TRUE(poll_front_end_loads(flow)) << "both loads pending";

    // Results are keyed by request number, counted from 1 in the order of the requests: 1 is the
    // showroom cars and 2 the colours. The recorder gives a result out once and then erases it, so
    // a poll that takes one has to remember that it came.
    rig.assets.finished[1] = std::vector<std::int32_t>(14, -1);
    EXPECT_TRUE(poll_front_end_loads(flow)) << "the colours still load";
    // Each row number tells its own position: colour k of car c is 100 + 8 * c + k. The twelfth
    // car's first row is therefore 100 + 88 = 188, as checked below.
    std::vector<std::int32_t> rows(96);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = 100 + static_cast<std::int32_t>(i);
    rig.assets.finished[2] = rows;
    EXPECT_TRUE(poll_front_end_loads(flow)) << "the logo shows at least 2.7 s";
    EXPECT_TRUE(flow.screens.logo.up());

    // The services' clock moves by exactly 2700 ms, so the limit itself already counts as long
    // enough.
    rig.base.services.clock_ms += 2700;
    // The logo has already played its own sound. Without clearing, front() would find that one and
    // not the sound made when the showroom opens.
    rig.base.services.recorder.calls.clear();
    EXPECT_FALSE(poll_front_end_loads(flow));
    EXPECT_FALSE(flow.screens.logo.up());
    EXPECT_EQ(flow.state.front_end.colour_rows[0], (std::vector<std::int32_t>{100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(flow.state.front_end.colour_rows[11].front(), 188);
    EXPECT_EQ(flow.state.front_end.last_track_sent, -1) << "track select sets itself up next";
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 16'000);
    EXPECT_EQ(rig.base.services.recorder.calls.front(), (recorded_sound{'q', {0x8046}}));
    EXPECT_FALSE(poll_front_end_loads(flow)) << "nothing left to wait for";
}

TEST(front_end_folders, releasing_abort_cuts_the_logo_short_once_the_loads_are_in) {
    front_end_rig rig;
    ostrel_flow& flow = rig.flow();
    show_logo_screen(flow, logo_kind::game_start);
    // An empty list still counts as a finished load, because the recorder returns it as a present
    // value. Only a request number with no entry is reported as pending.
    rig.assets.finished[1] = {};
    rig.assets.finished[2] = {};
    // The clock is not moved in this test, so the logo's 2.7 s have not passed and only the
    // released control can end it. The one is 64 bits wide to match the mask of controls.
    flow.inputs.released = std::uint64_t{1} << flow_control::abort;
    EXPECT_FALSE(poll_front_end_loads(flow));
    EXPECT_FALSE(flow.screens.logo.up());
}

TEST(front_end_folders, a_race_load_gives_slot_zero_the_players_colour_and_that_colours_slot_the_first) {
    front_end_rig rig;
    make_players(rig, {0, 1, 2, 3, 4, 5, 6, 7});
    // Colours count from 0, so 3 is COL4 for slot 0. Slot s otherwise takes COL(s + 1), which
    // would give slot 3 COL4 as well, so slot 3 gets COL1, the one slot 0 gave up. No two slots
    // then share a colour.
    ostrel_choices.car_colour = 3;
    race_globals.selected_track = 2;
    race_globals.game_mode = 6;
    show_logo_screen(rig.flow(), logo_kind::race_load);

    ASSERT_EQ(rig.assets.requests.size(), 1u);
    const strings expected{"HUD",           "CARS/CAR1/COL4", "CARS/CAR2/COL2", "CARS/CAR3/COL3",
                           "CARS/CAR4/COL1", "CARS/CAR5/COL5", "CARS/CAR6/COL6", "CARS/CAR7/COL7",
                           "CARS/CAR8/COL8", "TRACKS/TRACK3",  "REFLECT"};
    EXPECT_EQ(rig.assets.requests[0].folders, expected);
    EXPECT_EQ(rig.assets.requests[0].flags, load_everything);
    EXPECT_EQ(rig.flow().state.front_end.race_request, 1u);
    // The track's own files are read before the request goes out.
    const strings& calls = rig.assets.calls;
    const auto track = std::find(calls.begin(), calls.end(), "track TRACKS/TRACK3");
    // The recorder writes the number of folders and then the flags; here both happen to be 11.
    const auto request = std::find(calls.begin(), calls.end(), "request 11 11");
    ASSERT_NE(track, calls.end());
    EXPECT_LT(track, request);
    // The set is marked as loaded when the request goes out, not when it finishes: no result has
    // been given for it here.
    EXPECT_EQ(loaded_texture_set, texture_set_kind::hud);
}

TEST(front_end_folders, one_race_seed_draws_the_same_drone_cars_every_time) {
    const auto drone_folders = [](std::uint32_t seed, std::uint32_t noise) {
        front_end_rig rig;
        make_players(rig, {0, 1});
        // Slots 0 and 1 stay players, so only slots 2 to 7 get a drawn car.
        for (std::size_t s = 2; s < link_slot_count; ++s) rig.stations().stations[s].car_source = 0;
        // The seed arrives through slot 1's cabinet status, the way the race load reads it, and
        // not by setting the generator directly.
        rig.report_seed(1, seed);
        // These extra draws leave the local generator in another state. If the race load drew from
        // it without the shared seed, cabinets would pick different drones for the same race.
        for (std::uint32_t i = 0; i < noise; ++i) rig.base.services.random.next();
        race_globals.game_mode = 6;
        show_logo_screen(rig.flow(), logo_kind::race_load);
        strings folders = rig.assets.requests.at(0).folders;
        for (std::size_t s = 2; s < link_slot_count; ++s)
            EXPECT_LE(rig.stations().stations[s].car, 11) << "the drawn car is written back";
        // HUD is at index 0, which puts slot s at s + 1. Slots 2 to 7 are then indices 3 to 8, and
        // the end, 9, is exclusive.
        return strings(folders.begin() + 3, folders.begin() + 9);  // slots 2..7
    };
    const strings first = drone_folders(0x1234'5678, 0);
    EXPECT_EQ(drone_folders(0x1234'5678, 5), first) << "whatever the generator did before";
    // Both seeds are fixed, so this comparison gives the same result on every run. A change to the
    // way cars are drawn could make the two lists equal and call for another seed.
    EXPECT_NE(drone_folders(0x0BAD'5EED, 0), first);
}

TEST(front_end_folders, a_synchronous_race_load_stops_at_the_first_car_folder_that_fails) {
    front_end_rig rig;
    make_players(rig, {0, 1, 2, 3, 4, 5, 6, 7});
    for (std::size_t s = 0; s < link_slot_count; ++s) car_states[s].participant_kind = 2;
    rig.assets.failing = {"CARS/CAR3/COL3"};
    race_globals.game_mode = 12;
    EXPECT_FALSE(load_race_data(rig.flow(), 0, true));
    // The recorder notes a folder before it fails it, so CAR3 is the last entry; CAR4 and later
    // are not tried.
    EXPECT_EQ(rig.assets.loaded(), (strings{"HUD", "CARS/CAR1/COL1", "CARS/CAR2/COL2", "CARS/CAR3/COL3"}));
    // Loader indices count up from 20 and HUD takes the first, so the first two cars get 21 and
    // 22. They stay stored although the load as a whole failed.
    EXPECT_EQ(car_folder_loaders[0], 21);
    EXPECT_EQ(car_folder_loaders[1], 22);
    EXPECT_EQ(rig.assets.calls.front(), "track TRACKS/TRACK1");
    EXPECT_EQ(loaded_texture_set, texture_set_kind::hud);

    // loaded() is worked out from `calls`, so the first load's entries have to go before the
    // second is checked.
    rig.assets.calls.clear();
    rig.assets.failing = {"HISCORE"};
    // With false as the last argument the load asks for HISCORE, and its failure ends the load
    // before a car folder is tried.
    EXPECT_FALSE(load_race_data(rig.flow(), 0, false));
    EXPECT_EQ(rig.assets.loaded(), strings{"HISCORE"});
}

// The race code reads the centre-line range from the current road block:
// a track's world load leaves the block its road data made current.
TEST(front_end_folders, a_tracks_world_load_leaves_its_road_block_current_for_the_race_code) {
    front_end_rig rig;
    reset_road_pool();
    road_block* road = road_blocks().take();
    ASSERT_NE(road, nullptr);
    // With 341 segments, index 340 is the last one that exists, so the range set below fits the
    // block.
    road->segments.resize(341);
    road->range_first = 12;
    road->range_end = 340;
    road->wrap_segment = 12;
    publish_road_block(road);

    // The recorder only notes the world load and reads nothing. The block published above must
    // therefore still be current afterwards, which fails if the load publishes another or none.
    load_track_world(rig.flow(), 2, "TRACKS/TRACK3");
    EXPECT_NE(std::find(rig.assets.calls.begin(), rig.assets.calls.end(), "world 2 TRACKS/TRACK3"),
              rig.assets.calls.end());
    const road_node_range range = checked_road_range(current_road_block());
    EXPECT_EQ(range.first, 12);
    EXPECT_EQ(range.last, 340);
    EXPECT_EQ(range.wrap, 12);
    // The current block is withdrawn before the pool is reset, so that it does not go on pointing
    // into a pool that has been emptied.
    publish_road_block(nullptr);
    reset_road_pool();
}

TEST(front_end_folders, an_overlay_set_loads_only_when_another_is_loaded_and_keeps_the_old_one_on_failure) {
    struct row {
        std::uint32_t loaded_before;
        std::uint32_t kind;
        bool fails;
        strings calls;
        bool result;
        std::uint32_t loaded_after;
    };
    // A new scene is begun only when no set was loaded before, as in the second row. Kinds 4 and 7
    // load nothing and still succeed, but 4 leaves the recorded set at 2 while 7 becomes the
    // recorded set.
    const row rows[] = {
        {1, 1, false, {}, true, 1},
        {0, 1, false, {"scene", "load ATTRACT"}, true, 1},
        {1, 2, false, {"load HISCORE"}, true, 2},
        {2, 3, false, {"load HUD"}, true, 3},
        {2, 3, true, {"load HUD"}, false, 2},
        {2, 4, false, {}, true, 2},
        {2, 7, false, {}, true, 7},
    };
    for (const row& r : rows) {
        front_end_rig rig;
        // This has to follow the rig's construction, which puts the loaded set back to none.
        loaded_texture_set = r.loaded_before;
        if (r.fails) rig.assets.failing = {"HUD"};
        EXPECT_EQ(load_attract_texture_set(rig.assets, r.kind), r.result) << r.kind;
        EXPECT_EQ(rig.assets.calls, r.calls) << r.kind;
        EXPECT_EQ(loaded_texture_set, r.loaded_after) << r.kind;
    }
}

// The race's mirrored state follows the folder chosen, whatever the last
// race was: a demo race after a mirrored game runs un-mirrored.
TEST(front_end_folders, the_track_folder_is_mirrored_only_outside_the_attract_mode) {
    struct row {
        std::uint16_t mode;
        std::uint8_t mirror;
        std::int32_t track;
        const char* folder;
    };
    // Of the mirror values tried only 1 selects a MIRROR folder: 2 gives the plain one, as 0 does.
    // Tracks count from 0 and folders from 1, so track 6 is TRACK7 or MIRROR7.
    const row rows[] = {
        {0, 1, 0, "TRACKS/TRACK1"}, {4, 1, 0, "TRACKS/MIRROR1"}, {12, 1, 6, "TRACKS/MIRROR7"},
        {12, 0, 6, "TRACKS/TRACK7"}, {12, 2, 3, "TRACKS/TRACK4"},
    };
    for (const row& r : rows) {
        front_end_rig rig;
        race_globals.game_mode = r.mode;
        ostrel_choices.mirror_mode = r.mirror;
        for (const std::uint8_t last_race : {0, 1}) {
            // Starting from both values means that a call which left the flag alone would fail one
            // of the two passes.
            race_globals.mirrored_track = last_race;
            EXPECT_EQ(track_folder_path(r.track), r.folder);
            EXPECT_EQ(race_globals.mirrored_track.load(),
                      std::string_view(r.folder).find("MIRROR") != std::string_view::npos ? 1 : 0)
                << r.folder << " after a race mirrored " << int{last_race};
        }
    }
}

TEST(front_end_folders, car_and_colour_numbers_are_held_to_the_folders_there_are) {
    struct row {
        std::int32_t car;
        std::int32_t colour;
        const char* folder;
    };
    // Cars are held to 0..11 and colours to 0..8 before the folder is chosen. Car 200 with colour
    // 8 becomes car 11 and gives DRONE8; car 5 with colour 11 becomes colour 8 and gives DRONE6.
    const row rows[] = {
        {0, 0, "CARS/CAR1/COL1"},     {11, 7, "CARS/CAR12/COL8"},     {12, 0, "CARS/CAR12/COL1"},
        {-4, 2, "CARS/CAR1/COL3"},    {200, 8, "CARS/DRONES/DRONE8"}, {1, 8, "CARS/CAR2/COL7"},
        {9, 8, "CARS/DRONES/DRONE2"}, {3, 8, "CARS/DRONES/DRONE4"},   {5, 11, "CARS/DRONES/DRONE6"},
    };
    for (const row& r : rows) EXPECT_EQ(car_colour_folder(r.car, r.colour), r.folder) << r.car << ' ' << r.colour;
}

TEST(front_end_folders, stored_rows_fill_at_most_the_eight_link_slots) {
    front_end_rig rig;
    // Ten rows are offered but only the first eight are stored, so entry 8 keeps the -1 the rig
    // filled in. The empty list afterwards clears nothing.
    const std::vector<std::int32_t> rows{5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    store_loaded_rows(rows);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(car_folder_loaders[i], rows[i]);
    EXPECT_EQ(car_folder_loaders[8], -1);
    store_loaded_rows({});
    EXPECT_EQ(car_folder_loaders[0], 5);
}

}  // namespace
}  // namespace tvl
