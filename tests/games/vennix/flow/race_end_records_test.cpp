// What a race leaves in the player's record and the fast-time lists: the
// miles the car drove, the lists' pending slots, the coins, and the new
// bests the results show. Each race runs through the race states with the
// real player data.
#include <gtest/gtest.h>

#include <cmath>

#include "games/vennix/flow/race_rig.h"
#include "games/vennix/flow/selection_routines.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/race/car_step_hooks.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl::test {
namespace {

// The player's car as the simulation thread counts its miles: the odometer
// of every period at a steady speed, until `miles` have been added. Called
// a little in each racing frame.
class odometer_driver {
public:
    explicit odometer_driver(float miles_per_frame) : per_frame_(miles_per_frame) {
        car_states[0] = car_state{};
        player_race_states[0] = player_race_state{};
    }
    ~odometer_driver() {
        car_states[0] = car_state{};
        player_race_states[0] = player_race_state{};
    }
    void operator()() {
        car_states[0].speedometer = 250.0f;  // mph
        const float until = car_states[0].odometer + per_frame_;
        while (car_states[0].odometer < until) hooks_.update_car_speeds();
    }

private:
    float per_frame_;
    vennix_car_step_hooks hooks_;
};

player_record& sign_in(race_rig& r, std::int32_t mileage) {
    player_record& p = r.players->create_player_record();
    p.set_name("ROSA");
    p.set_number(make_player_number("5551234"));
    p.set_mileage(mileage);
    r.players->players.current = &p;
    r.players->save_player_profiles();
    return p;
}

score_table saved_scores(const race_rig& r) {
    score_table table;
    EXPECT_EQ(decode_scores_file(r.folder.read("scores.rwm"), table), scores_file_state::good);
    return table;
}

// The eleven racing frames drive 0.15 miles each: 1.65 miles, one whole
// mile for the record. From 99 miles that opens the eleventh car.
TEST(race_end_records, a_signed_in_race_adds_its_miles_and_opens_the_eleventh_car_at_100) {
    progress_rig r;
    player_record& p = sign_in(r, 99);
    odometer_driver drive(0.15f);
    run_whole_race(r, {.step_ms = 4000, .while_racing = [&] { drive(); }});

    EXPECT_EQ(p.mileage(), 100);
    EXPECT_EQ(p.races(), 1);
    EXPECT_EQ(r.memory().result_record.distance(), 1);
    EXPECT_EQ(r.memory().result_record.total_mileage(), 100);
    // The counter starts again for the next race.
    EXPECT_EQ(car_states[0].odometer, 0.0f);
    EXPECT_EQ(player_race_states[0].odometer, 0.0f);
    // The "Miles" list, as saved.
    const score_table saved = saved_scores(r);
    EXPECT_EQ(saved.overall()[0].value, 100);
    EXPECT_EQ(saved.overall()[0].player, r.players->players.index_of(&p));
    EXPECT_EQ(saved.overall()[vennix_save::score_pending_slot].value, 100);

    // The next game's car choice reaches the eleventh car.
    r.services.inputs.steering_position = 2048;
    r.enter(vennix_state::selecting_car, 31000);
    r.fe().substate = selection_substate::car;
    r.fe().confirm_ms = 1;
    r.frame();
    EXPECT_EQ(r.fe().car_choice_raw, 10);
}

// Every pending slot is emptied before the race is entered: a list the race
// gives no value (here the coins and the miles, or another track's lists)
// keeps no earlier race as this cabinet's latest result, in memory or in
// scores.rwm. A player with coins on the track enters them in a solo race.
TEST(race_end_records, the_race_empties_every_pending_slot_and_a_solo_race_enters_the_players_coins) {
    struct row {
        const char* what;
        std::uint32_t coins;
    };
    for (const row& c : {row{"no coins", 0}, row{"three coins", 3}}) {
        SCOPED_TRACE(c.what);
        progress_rig r;
        player_record& p = sign_in(r, 0);
        for (unsigned coin = 0; coin < c.coins; ++coin) p.collect_coin(0, coin);
        const std::int32_t index = r.players->players.index_of(&p);
        // Earlier races of this cabinet left entries in the pending slots:
        // one on this track, one on track 3.
        for (const unsigned track : {0u, 3u}) {
            race_result earlier;
            earlier.set_number(p.number());
            earlier.set_tag(pack_race_tag({.track = track, .laps = 1}));
            earlier.set_best_lap(61000);
            earlier.set_race_time(62000);
            earlier.set_track_value(7);
            earlier.set_total_mileage(5);
            r.players->record_race_result(earlier, true);
        }
        ASSERT_EQ(r.players->scores.list(3, 0, 1)[vennix_save::score_pending_slot].value, 62000);

        odometer_driver still(0.0f);
        run_whole_race(r, {.step_ms = 4000});

        for (const score_table& table : {r.players->scores, saved_scores(r)}) {
            for (unsigned l = 0; l < 3; ++l)
                EXPECT_EQ(table.list(3, 0, l)[vennix_save::score_pending_slot], score_entry{}) << "track 3, list " << l;
            EXPECT_EQ(table.overall()[vennix_save::score_pending_slot], score_entry{}) << "no miles driven";
            const score_entry& coins = table.list(0, 0, 2)[vennix_save::score_pending_slot];
            EXPECT_EQ(coins.value, static_cast<std::int32_t>(c.coins));
            // This race's own time is the latest result of its list.
            const score_entry& time = table.list(0, 0, 1)[vennix_save::score_pending_slot];
            EXPECT_EQ(time.value, r.memory().result_record.race_time());
            EXPECT_GE(time.value, 30000);
            EXPECT_EQ(time.player, index);
        }
        EXPECT_EQ(r.memory().result_record.track_value(), static_cast<std::int32_t>(c.coins));
    }
}

// The results show the bests the race just set: the stats block of this
// cabinet reads the new times and their rows' new-best flags.
TEST(race_end_records, the_results_stats_block_shows_the_new_bests_of_the_race) {
    progress_rig r;
    sign_in(r, 0);
    odometer_driver still(0.0f);
    run_whole_race(r, {.step_ms = 4000, .stop = vennix_state::results});
    ASSERT_TRUE(r.memory().new_best_race);
    const station_stats stats = gather_station_stats(r.flow, 0);
    EXPECT_TRUE(stats.new_best_race);
    EXPECT_TRUE(stats.new_best_lap);
    EXPECT_EQ(stats.best_race_ms, static_cast<std::uint32_t>(r.memory().finish_ms[0]));
    EXPECT_NE(stats.best_lap_word, 0u);
    EXPECT_FALSE(stats.linked);
    // Another station's stats never show this cabinet's new bests.
    const station_stats other = gather_station_stats(r.flow, 1);
    EXPECT_FALSE(other.new_best_race);
    EXPECT_FALSE(other.new_best_lap);
}

// A station racing in this race counts as linked in every state, so a
// linked race's results show wins; a station of another race only while it
// chooses this track.
TEST(race_end_records, a_station_in_the_races_mask_makes_the_stats_linked_in_any_state) {
    struct row {
        const char* what;
        std::uint32_t race_mask;
        std::uint16_t state;
        std::int8_t track;
        bool linked;
    };
    const row rows[] = {
        {"racing with this cabinet, in its results", 0b101, 10, 0, true},
        {"racing with this cabinet, racing", 0b101, 8, 5, true},
        {"in another race", 0b001, 10, 0, false},
        {"choosing this track", 0b001, 6, 0, true},
        {"choosing another track", 0b001, 6, 2, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        race_rig r;
        r.fe().chosen_track = 0;
        race_globals.race_station_mask = c.race_mask;
        vennix_station_status& other = r.link->station_records()[2];
        other.present = 3000;
        other.game_state = c.state;
        other.chosen_track = c.track;
        other.wins = 4;
        EXPECT_EQ(gather_station_stats(r.flow, 2).linked, c.linked);
        race_globals.race_station_mask = 0;
    }
}

}  // namespace
}  // namespace tvl::test
