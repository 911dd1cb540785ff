/*
 * Checks how a finished race enters the ranked score lists. Each test turns a race_result into a
 * call of enter_race_result, which finds the player by number in the player table and updates the
 * track's lists and the overall mileage list. The final argument separates a race on this cabinet
 * from one received over the link: a local race also shows in a pending slot outside the ranking,
 * while a received one needs a known player and leaves that slot alone. Entries refer to players
 * by table index, with -1 for no profile.
 */
#include "games/vennix/players/player_table.h"
#include "games/vennix/players/race_result.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tvl {
namespace {

using namespace vennix_save;

constexpr unsigned results_track = 2;
constexpr race_tag solo_tag = pack_race_tag({.option_class = 1, .track = results_track, .laps = 3, .car = 4});

std::string number_of(int player) { return fmt::format("{}", 5550000 + player); }

// Five profiles fill slots 0 to 4, so a player's index in an entry is also the digit in its name
// and the last digit of its number. The score table starts empty for each test, as the fixture is
// built anew.
class race_results : public ::testing::Test {
protected:
    void SetUp() override {
        players.set_count(5);
        for (int i = 0; i < 5; ++i) players.slot(i) = test::make_profile(fmt::format("P{}", i), number_of(i));
    }

    // A player of 0 or more gets that profile's number. -1 leaves the number unset, which is a
    // guest, and -2 sets a number that no profile has. A figure of 0 means the race has nothing
    // for that list.
    race_result result(int player, std::int32_t best_lap, std::int32_t race_time, std::int32_t coins = 0,
                       std::int32_t mileage = 0, race_tag tag = solo_tag) {
        race_result r;
        if (player >= 0) r.set_number(make_player_number(number_of(player)));
        if (player == -2) r.set_number(make_player_number("9990000"));  // a number without a profile
        r.set_tag(tag);
        r.set_best_lap(best_lap);
        r.set_race_time(race_time);
        r.set_track_value(coins);
        r.set_total_mileage(mileage);
        return r;
    }

    // The arguments are track, variant and kind: 0 is best lap, 1 race time and 2 coins or wins.
    // The entries' tags carry the kind too, so expected entries are built with with_list_kind.
    score_list& laps() { return scores.list(results_track, 0, 0); }
    score_list& times() { return scores.list(results_track, 0, 1); }

    // Fills the race-time list with 100 entries 200,000 .. 200,099 ms of
    // players 0-4 (a list merged from several cabinets holds repeats).
    void fill_times() {
        // The times rise with the index, so the list is already sorted, and i % 5 gives every
        // player 20 entries.
        for (std::int32_t i = 0; i < 100; ++i) {
            times()[static_cast<std::size_t>(i)] = {solo_tag.with_list_kind(kind_race_time), 200000 + i, i % 5};
        }
    }

    player_table players;
    score_table scores;
};

TEST_F(race_results, a_first_race_lands_in_slot_0_and_the_pending_slot) {
    ASSERT_TRUE(enter_race_result(scores, players, result(3, 61000, 190000, 7, 120), true));
    // One race produces one entry per list, each with the same player but its own kind in the tag.
    // The same entry must appear both ranked and pending.
    const score_entry lap{solo_tag.with_list_kind(kind_best_lap), 61000, 3};
    EXPECT_EQ(laps()[0], lap);
    EXPECT_EQ(laps()[score_pending_slot], lap);
    EXPECT_EQ(times()[0], (score_entry{solo_tag.with_list_kind(kind_race_time), 190000, 3}));
    EXPECT_EQ(scores.list(results_track, 0, 2)[0], (score_entry{solo_tag.with_list_kind(kind_coins_or_wins), 7, 3}));
    EXPECT_EQ(scores.overall()[0], (score_entry{solo_tag.with_list_kind(kind_mileage), 120, 3}));
    EXPECT_EQ(scores.overall()[score_pending_slot], scores.overall()[0]);
    // Nothing else changed.
    EXPECT_EQ(scores.list(results_track, 1, 0), score_list{});
}

TEST_F(race_results, a_slower_second_race_shows_only_in_the_pending_slot) {
    enter_race_result(scores, players, result(1, 61000, 190000), true);
    enter_race_result(scores, players, result(1, 62000, 195000), true);
    EXPECT_EQ(laps()[0].value, 61000);
    EXPECT_EQ(laps()[score_pending_slot].value, 62000);
    EXPECT_EQ(times()[0].value, 190000);
    // An empty slot 1 shows that the slower race was not added as a second entry for the same
    // player.
    EXPECT_EQ(times()[1], score_entry{});
    EXPECT_EQ(times()[score_pending_slot].value, 195000);
    // A faster third race replaces the ranked entry.
    enter_race_result(scores, players, result(1, 60000, 0), true);
    EXPECT_EQ(laps()[0].value, 60000);
    EXPECT_EQ(laps()[1], score_entry{});
}

TEST_F(race_results, improvement_of_race_times_is_per_lap) {
    enter_race_result(scores, players, result(1, 0, 300000), true);  // 100,000 per lap over 3
    const race_tag four_laps = pack_race_tag({.track = results_track, .laps = 4});
    // The total of 380000 is larger than 300000, so a comparison of plain totals would keep the
    // 3-lap entry. The tag has to be replaced with the time, or the next per-lap comparison would
    // divide by the wrong count.
    enter_race_result(scores, players, result(1, 0, 380000, 0, 0, four_laps), true);  // 95,000 per lap
    EXPECT_EQ(times()[0].value, 380000);
    EXPECT_EQ(times()[0].tag.laps(), 4u);
}

TEST_F(race_results, a_guests_race_changes_only_pending_slots) {
    enter_race_result(scores, players, result(2, 61000, 190000, 3, 50), true);
    const score_table before = scores;
    // The guest's lap and race time beat the ranked ones, so the ranking stays unchanged because
    // of the missing profile and not because the race was slow.
    ASSERT_TRUE(enter_race_result(scores, players, result(-1, 50000, 150000, 9, 10), true));
    for (std::size_t l = 0; l < score_lists; ++l) {
        for (std::size_t i = 0; i < score_ranked_entries; ++i) EXPECT_EQ(scores.lists[l][i], before.lists[l][i]);
    }
    EXPECT_EQ(laps()[score_pending_slot], (score_entry{solo_tag.with_list_kind(kind_best_lap), 50000, -1}));
    EXPECT_EQ(scores.overall()[score_pending_slot].value, 10);
}

TEST_F(race_results, received_results_enter_only_when_they_beat_the_last_entry) {
    struct received_case {
        const char* label;
        bool full;
        std::int32_t time;
        std::int32_t expected_at_0;
        std::int32_t expected_at_99;
    };
    // Player 4's entries are handed to player 3 so that it arrives without one.
    const std::vector<received_case> cases = {
        {"better than the 100th of a full list", true, 199500, 199500, 200098},
        {"worse than the 100th of a full list", true, 250000, 200000, 200099},
        {"list with free slots", false, 150000, 150000, 200098},
    };
    for (const auto& c : cases) {
        scores.clear();
        fill_times();
        if (!c.full) times()[99] = {};
        // Without this, player 4's old entry would be found and the case would test an improvement
        // instead of a new arrival.
        for (auto& e : times()) {
            if (e.player == 4) e.player = 3;
        }
        const score_table before = scores;
        ASSERT_TRUE(enter_race_result(scores, players, result(4, 0, c.time), false)) << c.label;
        EXPECT_EQ(times()[0].value, c.expected_at_0) << c.label;
        EXPECT_EQ(times()[99].value, c.expected_at_99) << c.label;
        // The pending slot is for races on this cabinet, so a received result must not appear
        // there.
        EXPECT_EQ(times()[score_pending_slot], score_entry{}) << c.label;
        if (!c.full) {
            // Took the empty 100th slot and sorted into place.
            EXPECT_EQ(times()[0], (score_entry{solo_tag.with_list_kind(kind_race_time), 150000, 4})) << c.label;
            EXPECT_EQ(times()[1].value, 200000) << c.label;
        }
        if (c.time == 250000 && c.full) EXPECT_EQ(scores.lists, before.lists) << c.label;
    }
}

TEST_F(race_results, results_without_a_profile_here_and_bad_tracks_are_dropped) {
    const score_table empty;
    // A received result without a profile returns false and leaves no trace, whereas the same
    // result from this cabinet is accepted below for the pending slot.
    EXPECT_FALSE(enter_race_result(scores, players, result(-2, 61000, 190000), false));
    EXPECT_FALSE(enter_race_result(scores, players, result(-1, 61000, 190000), false));
    EXPECT_EQ(scores.lists, empty.lists);
    // A linked cabinet's tag naming track 8 would land in the overall list.
    const race_tag track_8 = pack_race_tag({.track = 8, .laps = 3});
    EXPECT_FALSE(enter_race_result(scores, players, result(1, 61000, 190000, 5, 5, track_8), true));
    EXPECT_FALSE(enter_race_result(scores, players, result(1, 61000, 190000, 5, 5, track_8), false));
    EXPECT_EQ(scores.lists, empty.lists);
    // A number without a profile on this cabinet's race: pending only.
    EXPECT_TRUE(enter_race_result(scores, players, result(-2, 61000, 190000), true));
    EXPECT_EQ(laps()[0], score_entry{});
    // An unknown number is stored as -1, the same as a guest.
    EXPECT_EQ(laps()[score_pending_slot].player, -1);
}

// The new time is measured against the full list before its repeats go: 250000 loses to the last
// entry, 200099, and stays out although removing repeats then frees most slots. The clean-up runs
// whether or not the race places.
TEST_F(race_results, a_local_race_into_a_full_list_sorts_in_and_removes_repeats) {
    struct local_case {
        const char* label;
        std::int32_t time;
        bool ranked;
    };
    for (const auto& c : std::vector<local_case>{{"places first", 199000, true}, {"does not place", 250000, false}}) {
        scores.clear();
        fill_times();  // players 0-4 repeat through the list
        for (auto& e : times()) {
            if (e.player == 4) e.player = 0;  // player 4 arrives without an entry
        }
        enter_race_result(scores, players, result(4, 0, c.time), true);
        const score_entry mine{solo_tag.with_list_kind(kind_race_time), c.time, 4};
        EXPECT_EQ(times()[score_pending_slot], mine) << c.label;
        EXPECT_EQ(times()[0] == mine, c.ranked) << c.label;
        // Every player keeps only its best entry.
        for (int player = 0; player < 5; ++player) {
            int count = 0;
            for (std::size_t i = 0; i < score_ranked_entries; ++i) {
                if (times()[i].player == player && times()[i].value != 0) ++count;
            }
            EXPECT_EQ(count, player == 4 && !c.ranked ? 0 : 1) << c.label << " player " << player;
        }
        // Once repeats are gone, players 0 to 3 keep 200000 to 200003. They fill slots 0 to 3, or
        // 1 to 4 behind a first place of 199000, and the next slot must be empty.
        const std::size_t first_other = c.ranked ? 1 : 0;
        EXPECT_EQ(times()[first_other].value, 200000) << c.label;
        EXPECT_EQ(times()[first_other + 3].value, 200003) << c.label;
        EXPECT_EQ(times()[first_other + 4], score_entry{}) << c.label;
    }
}

}  // namespace
}  // namespace tvl
