// The second game's race start (state 16) through its frame: a lone cabinet,
// the reverse-and-abort solo start, the ready wait, a master of another
// cabinet, the grid word, and the load request it leaves with.
#include <gtest/gtest.h>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_load_rig.h"
#include "games/vennix/flow/race_start_state.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

constexpr std::uint16_t race_start = 16;
constexpr std::uint16_t loading = 12;
constexpr std::uint16_t ready_flag = 0x20;

// Puts this cabinet in slot 0, in state 16, ready, on track 0 and with 10 s on the timer. The
// track is written to a temporary folder, which the recording loader is pointed at.
class race_start_test : public ::testing::Test {
protected:
    race_start_test() {
        loads.folder = data.path();
        rig.flow.race_loads = &loads;
        write_race_track(data.path(), 0);
        vennix_race_setup = {};
        // Choices count from 0 and folder names from 1, so type 2 with colour 1 is requested as
        // CARS/CAR3/COL2, and track 0 as TRACKS/TRACK1.
        vennix_race_setup.car_type_choice[0] = 2;
        vennix_race_setup.car_colour_choice[0] = 1;
        race_globals.solo_race = 0;
        race_globals.race_station_mask = 0;
        race_globals.selected_track = 0;
        vennix_station_status& own = rig.link->own_record();
        own.present = 1;
        own.chosen_track = 0;
        own.flags = ready_flag;
        race_globals.game_mode = race_start;
        race_globals.timer.set(10000, rig.services.now);
    }
    ~race_start_test() override {
        // The race set-up, race globals and road pool outlive the fixture. Left as they are, they
        // would reach the next test, whose count of active road blocks would then be off.
        vennix_race_setup = {};
        race_globals.solo_race = 0;
        race_globals.race_station_mask = 0;
        reset_road_pool();
    }

    // Frames of 16 ms until the state leaves 16; the time that took.
    std::int64_t run_until_loading(std::int64_t limit_ms = 30000) {
        // Measured on the rig's clock, which each frame moves on, so no real time is spent. A
        // start that never leaves ends the loop at limit_ms, so callers have to check the state as
        // well.
        const std::int64_t start = rig.services.now;
        while (rig.state() == race_start && rig.services.now - start < limit_ms) rig.frame(16);
        return rig.services.now - start;
    }

    // Declared first and so destroyed last: the folder exists for as long as the rig and the
    // loader do.
    temp_folder data;
    front_end_rig rig;
    recording_race_loads loads;
};

TEST_F(race_start_test, a_lone_cabinet_races_solo_from_grid_position_zero) {
    const std::int64_t waited = run_until_loading();
    EXPECT_EQ(rig.state(), loading);
    // Ready with nobody else: the wait is cut to half a second.
    EXPECT_GE(waited, 500);
    // 500 is no multiple of the 16 ms frame, so 512 ms is the earliest possible; the limit leaves
    // a few frames of room.
    EXPECT_LT(waited, 600);
    EXPECT_EQ(race_globals.race_station_mask.load(), 1u);
    EXPECT_EQ(rig.flow.state.race_start.race_master_slot, 0);
    EXPECT_EQ(race_globals.solo_race.load(), 1);
    EXPECT_FALSE(rig.flow.state.race_start.linked_race_flag);
    const auto& grid = vennix_race_setup.link_grid_table;
    EXPECT_EQ(grid[0].grid_position, 0);
    EXPECT_EQ(grid[0].car_source, car_source_own_cabinet);
    for (std::size_t s = 1; s < grid.size(); ++s) {
        // An empty slot has grid position 0 just like the player's own, so only the car source
        // tells whether a slot races.
        EXPECT_EQ(grid[s].grid_position, 0) << s;
        EXPECT_EQ(grid[s].car_source, car_source_nobody) << s;
    }
}

TEST_F(race_start_test, leaving_requests_the_race_folders_once_with_the_track_read) {
    run_until_loading();
    ASSERT_EQ(loads.requests.size(), 1u);
    EXPECT_EQ(loads.requests[0], (std::vector<std::string>{"HUD", "CARS/CAR3/COL2", "TRACKS/TRACK1", "REFLECT1"}));
    EXPECT_EQ(loads.request_flags, 0xBu);
    EXPECT_EQ(rig.flow.state.race_start.race_asset_request, 7u);
    EXPECT_EQ(rig.flow.state.race_start.race_load_started_ms, loads.session);
    EXPECT_EQ(loads.calls, (std::vector<std::string>{"track_paths"}));
    // The track's road block is in the pool and the load's timer runs 35 s.
    EXPECT_EQ(road_blocks().active_count(), 1u);
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 35000);
    EXPECT_TRUE(rig.flow.state.race_start.movie_release_pending);
    EXPECT_EQ(rig.flow.state.models.overlay_set, 3);
    EXPECT_TRUE(rig.played(rig.take_codes(), 0x100F));
}

TEST_F(race_start_test, reverse_held_with_abort_makes_the_cabinet_solo_and_starts_at_once) {
    rig.link->own_record().flags = 0;  // not ready: no short wait
    rig.frame(16);
    rig.frame(16);
    ASSERT_EQ(rig.state(), race_start);
    // Held stays down from here on, while abort is passed for a single frame. That frame has to
    // change the state itself, as no other runs before the check.
    rig.services.inputs.held |= control(vennix_control::gear_reverse);
    rig.frame(16, control(vennix_control::abort));
    EXPECT_EQ(rig.state(), loading);
    // The flags were written as 0 above, so this bit was set by the solo start.
    EXPECT_NE(rig.link->own_record().flags.load() & 0x08, 0);
    EXPECT_EQ(race_globals.race_station_mask.load(), 1u);
}

TEST_F(race_start_test, without_ready_the_cabinet_waits_for_the_whole_timer) {
    rig.link->own_record().flags = 0;
    const std::int64_t waited = run_until_loading();
    EXPECT_EQ(rig.state(), loading);
    // The same timer as in the lone ready start, which leaves after half a second: only the ready
    // flag differs.
    EXPECT_GE(waited, 10000);
}

TEST_F(race_start_test, abort_presses_in_the_last_ten_seconds_add_to_what_the_wait_skips) {
    rig.link->own_record().flags = 0;
    rig.frame(16);
    // Abort without reverse held does not start the race. Each of the three presses adds 1 ms to
    // the skip, and the two plain frames after them add nothing.
    for (int k = 0; k < 3; ++k) rig.frame(16, control(vennix_control::abort));
    rig.frame(16);
    rig.frame(16);
    EXPECT_EQ(race_globals.timer.skip_ms.load(), 3);
    // Six frames are 96 ms, so with 3 ms skipped the 10 s wait is far from over.
    EXPECT_EQ(rig.state(), race_start);
}

TEST_F(race_start_test, the_start_screen_counts_choosing_waiting_and_available_machines) {
    struct station {
        std::uint8_t present;
        std::uint16_t state;
        std::int8_t track;
        std::uint16_t flags;
    };
    struct row {
        const char* what;
        std::vector<station> others;  // slots 1, 2, ...
        std::int32_t choosing, waiting, available;
    };
    // A station with this flag on this track counts in none of the three numbers, and one apart
    // from the link stops counting as waiting.
    constexpr std::uint16_t committed = 0x10;
    const row rows[] = {
        {"alone", {}, 0, 0, 0},
        {"two in the attract, one after a race", {{1, 0, 0, 0}, {1, 10, 0, 0}, {1, 11, 2, 0}}, 0, 0, 3},
        {"one signing in, one on this track, one committed to it",
         {{1, 4, -1, 0}, {1, 6, 0, 0}, {1, 6, 0, committed}}, 2, 0, 0},
        {"one apart from the link choosing another track", {{0, 6, 3, 0}}, 0, 1, 0},
        {"one apart already committed elsewhere", {{0, 6, 3, committed}}, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Only present is cleared; state, track and flags stay from the row before. That matters
        // because a station that is not present can count as waiting: in the fourth row slot 2
        // still holds state 6 on track 0, yet only slot 1 may be counted.
        for (std::size_t slot = 1; slot < 8; ++slot) rig.link->station_records()[slot].present = 0;
        rig.link->own_record().flags = 0;  // not ready: the state stays
        for (std::size_t k = 0; k < r.others.size(); ++k) {
            vennix_station_status& st = rig.link->station_records()[k + 1];
            st.present = r.others[k].present;
            st.game_state = r.others[k].state;
            st.chosen_track = r.others[k].track;
            st.flags = r.others[k].flags;
        }
        // Cleared so that the counts checked below were written by this row's frame.
        screen_feed = {};
        rig.frame(16);
        ASSERT_EQ(rig.state(), race_start);
        EXPECT_EQ(screen_feed.choosing_count, r.choosing);
        EXPECT_EQ(screen_feed.waiting, r.waiting);
        EXPECT_EQ(screen_feed.available_count, r.available);
    }
    screen_feed = {};
}

// Slot 1's cabinet has station number 0 and so is the master.
class linked_race_start_test : public race_start_test {
protected:
    linked_race_start_test() {
        race_start_memory& rs = rig.flow.state.race_start;
        // The two tables must be inverses of each other. Swapping 0 and 1 is its own inverse,
        // which is why both lists read the same.
        rs.slot_station_number = {1, 0, 2, 3, 4, 5, 6, 7};
        rs.station_slot_of = {1, 0, 2, 3, 4, 5, 6, 7};
        vennix_station_status& other = rig.link->station_records()[1];
        other.present = 1;
        other.game_state = race_start;
        other.chosen_track = 0;
        other.flags = ready_flag | 0x10;
        race_start_station& master = rs.stations[1];
        master.race_set = 0x3;
        master.latency_ms = {0, 0, 1, 1, 1, 1, 1, 1};
        // Station 0 (slot 1) is grid position 1 driving its own car, station
        // 1 (this cabinet) position 0.
        master.grid_word = (std::uint64_t{0x01} << 32) | 0x98;
    }
};

TEST_F(linked_race_start_test, a_master_number_past_the_stations_waits_as_for_an_unknown_master) {
    rig.flow.state.race_start.stations[1].master_number = 9;
    // Longer than the 10 s timer on purpose: running out of time must not start a linked race
    // whose master is unknown.
    run_until_loading(12000);
    EXPECT_EQ(rig.state(), race_start);
    // Number 0 is a station number, which station_slot_of turns into slot 1, so the grid word is
    // now taken from that slot's record.
    rig.flow.state.race_start.stations[1].master_number = 0;
    run_until_loading(1000);
    EXPECT_EQ(rig.state(), loading);
    EXPECT_EQ(race_globals.race_station_mask.load(), 3u);
    EXPECT_TRUE(rig.flow.state.race_start.linked_race_flag);
    EXPECT_FALSE(rig.flow.state.race_start.start_timing_master);
    const auto& grid = vennix_race_setup.link_grid_table;
    EXPECT_EQ(grid[0].grid_position, 0);
    // The grid word names cars by station and this table by slot. Station 1's nibble is 9 (8 + 1),
    // and station 1 sits in slot 0, so the source here ends in 0.
    EXPECT_EQ(grid[0].car_source, car_source_own_cabinet + 0);
    EXPECT_EQ(grid[1].grid_position, 1);
    EXPECT_EQ(grid[1].car_source, car_source_own_cabinet + 1);
}

TEST(grid_word, nibbles_follow_station_numbers_and_the_last_slot_leads_its_list) {
    race_start_memory rs;
    struct row {
        std::uint32_t mask;
        // With a shared grid the idle slots get cars and positions too. For 0x25, slots 1, 3, 4, 6
        // and 7 take the cars of 0, 2, 5, 0, 2 in turn and fill positions 0 to 4, their last slot
        // 7 first; the racing slots move back to 5, 6 and 7.
        bool shared;
        // One nibble per station, station 0 lowest: grid positions in the upper 32 bits, car
        // numbers in the lower, where a racing slot has 8 added.
        std::uint64_t expected;
    };
    // Racing slots 0, 2, 5 (positions 1, 2 and 0: the last of the list
    // first); others keep their number, or with a shared grid follow the
    // racing slots in turn.
    for (const row& r : {
             // In the second row, mask 0x25 turns car nibbles 0, 2 and 5 into 8, A and D. The
             // upper half 0x201 puts station 0 at position 1 and station 2 at position 2, while
             // station 5 leads with 0.
             row{0x01, false, 0x00000000'76543218ull},
             row{0x25, false, 0x00000201'76D43A18ull},
             row{0x25, true, 0x04532716'20D52A08ull},
         }) {
        SCOPED_TRACE(r.mask);
        EXPECT_EQ(build_grid_word(rs, r.mask, r.shared), r.expected);
    }
}

}  // namespace
}  // namespace tvl::test
