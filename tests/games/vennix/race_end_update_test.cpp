/*
 * Checks what the end of a race writes into a player's saved record, and how the stored bests are
 * read back for display. The packed best-lap word is tested first, because later tests pack and
 * unpack it to set up records and judge results. The update tests share one pattern: build a
 * profile, set the old values, run update_record_after_race on facts from race(), then compare
 * both the returned change flags and the record. The tables pass 0 for times that are not under
 * test, so one rule can be seen without the others firing. The last test reads a prepared record
 * through player_track_bests.
 */
#include "games/vennix/players/best_lap_word.h"
#include "games/vennix/players/race_end_update.h"
#include "games/vennix/players/track_bests.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tvl {
namespace {

constexpr unsigned track = 1;  // first-lap base 4500 ms
constexpr std::uint32_t now = 600000;

// tag_of(0) doubles as the tag of an empty entry and as the tag of a race that must be refused,
// since a lap count of 0 means no race.
race_tag tag_of(unsigned laps, unsigned variant = 0) {
    return pack_race_tag({.option_class = 2, .track = track, .variant = variant, .laps = laps, .car = 3});
}

// The defaults describe one human in first place against three drones, which counts for mileage
// and races but not for wins or grades. Tests of those change the head counts afterwards.
race_end_facts race(std::int32_t time, std::int32_t first, std::int32_t lap, unsigned laps = 3) {
    return {.tag = tag_of(laps), .race_time = time, .first_lap = first, .best_lap = lap, .distance = 12,
            .place = 1, .human_players = 1, .drones = 3};
}

TEST(best_lap_word, packs_a_lap_and_a_first_lap_offset) {
    struct word_case {
        const char* label;
        std::int32_t first, lap;
        unsigned on_track;
        std::int32_t read_first, read_lap;
    };
    // The word keeps the lap plus the first lap's offset from lap and track base. Plain: 65000 -
    // 60000 - 4500 = 500. A first lap of 80000 gives 15500, held at 8191, so it reads back as
    // 72691; 1000 gives -63500, held at -8192, so it reads back as 56308. In the last row the
    // offset is taken from the lap already limited to 262143: 300000 - 262143 - 4500 = 33357,
    // again held at 8191. From the unlimited lap it would have been -4500.
    const std::vector<word_case> cases = {
        {"plain", 65000, 60000, 1, 65000, 60000},
        {"track 0 base", 65000, 60000, 0, 65000, 60000},
        {"negative offset", 58000, 60000, 1, 58000, 60000},
        {"offset clamped high", 80000, 60000, 1, 60000 + 4500 + 8191, 60000},
        {"offset clamped low", 1000, 60000, 1, 60000 + 4500 - 8192, 60000},
        {"lap clamped", 300000, 300000, 1, 262143 + 4500 + 8191, 262143},
    };
    for (const auto& c : cases) {
        const std::uint32_t word = pack_best_lap_word(c.first, c.lap, c.on_track);
        EXPECT_EQ(best_lap_of(word), c.read_lap) << c.label;
        EXPECT_EQ(first_lap_of(word, c.on_track), c.read_first) << c.label;
    }
    // An empty word must read as no first lap; adding the track base to its zero fields would give
    // 4500 instead.
    EXPECT_EQ(first_lap_of(0, 1), 0);
}

TEST(race_end_update, best_race_time_rules) {
    struct best_race_case {
        const char* label;
        unsigned stored_laps;
        std::uint32_t stored_time;
        unsigned race_laps;
        std::int32_t race_time;
        bool replaced;
    };
    // A tie leaves the older entry in place, unlike the lap rules below. The 4-lap race replaces
    // the stored one although 260000 is the larger total; per lap it is 65000 against about 66667.
    // A race time of 0 means not finished and must not be stored, even into an empty entry.
    const std::vector<best_race_case> cases = {
        {"nothing stored", 0, 0, 3, 200000, true},
        {"faster", 3, 200000, 3, 190000, true},
        {"equal", 3, 200000, 3, 200000, false},
        {"slower", 3, 200000, 3, 210000, false},
        {"other lap count", 3, 200000, 4, 260000, true},
        {"stored without a time", 3, 0, 3, 260000, true},
        {"not finished", 0, 0, 3, 0, false},
    };
    for (const auto& c : cases) {
        auto record = test::make_profile("ANNA", "5550001");
        record.set_best_race(track, 0, {tag_of(c.stored_laps), c.stored_time});
        const auto changes = update_record_after_race(record, race(c.race_time, 0, 0, c.race_laps), now);
        EXPECT_EQ(changes.new_best_race, c.replaced) << c.label;
        const best_entry entry = record.best_race(track, 0);
        EXPECT_EQ(entry.value, c.replaced ? static_cast<std::uint32_t>(c.race_time) : c.stored_time) << c.label;
        if (c.replaced) EXPECT_EQ(entry.tag, tag_of(c.race_laps)) << c.label;
    }
}

// The first lap and the best lap share one word and one tag but are judged separately, so
// improving one must carry the other over. The stored tag has 5 laps and the race 3, which shows
// whether the entry was rewritten.
TEST(race_end_update, best_lap_word_rules) {
    struct best_lap_case {
        const char* label;
        std::int32_t stored_first, stored_lap;  // 0, 0: empty word
        std::int32_t first, lap;
        bool changed;
        std::int32_t new_first, new_lap;
        bool new_best_lap;
    };
    // With a better lap only, the first lap stays 65000 while the lap drops to 59000, so the
    // stored offset has to be worked out anew: 500 becomes 1500. A better first lap alone rewrites
    // the word and tag but does not report a new best lap. A zero time is absent, not fast.
    const std::vector<best_lap_case> cases = {
        {"empty word", 0, 0, 65000, 60000, true, 65000, 60000, true},
        {"both slower", 65000, 60000, 66000, 61000, false, 65000, 60000, false},
        {"both equal count as better", 65000, 60000, 65000, 60000, true, 65000, 60000, true},
        {"better first lap only", 65000, 60000, 64000, 61000, true, 64000, 60000, false},
        {"better lap only", 65000, 60000, 66000, 59000, true, 65000, 59000, true},
        {"no first lap, better lap", 65000, 60000, 0, 59000, true, 65000, 59000, true},
        {"no lap times at all", 0, 0, 0, 0, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto record = test::make_profile("ANNA", "5550001");
        const race_tag old_tag = tag_of(5);
        // The empty word is written as plain 0 instead of relying on how two zero times would
        // pack.
        const std::uint32_t stored_word =
            c.stored_lap == 0 ? 0 : pack_best_lap_word(c.stored_first, c.stored_lap, track);
        record.set_best_lap(track, 0, {old_tag, stored_word});
        const auto changes = update_record_after_race(record, race(0, c.first, c.lap), now);
        const best_entry entry = record.best_lap(track, 0);
        // For equal times the packed value stays the same and just the tag moves from 5 to 3 laps,
        // so the value alone would miss that rewrite.
        EXPECT_EQ(entry.value != stored_word || entry.tag != old_tag, c.changed) << c.label;
        EXPECT_EQ(best_lap_of(entry.value), c.new_lap) << c.label;
        EXPECT_EQ(first_lap_of(entry.value, track), c.new_first) << c.label;
        EXPECT_EQ(entry.tag, c.changed ? tag_of(3) : old_tag) << c.label;
        EXPECT_EQ(changes.new_best_lap, c.new_best_lap) << c.label;
    }
}

TEST(race_end_update, wins_and_grades_need_two_human_players) {
    struct grade_case {
        const char* label;
        std::int32_t humans, drones, place, time;
        float grade_before;
        std::int32_t graded_before;
        std::int32_t wins, graded;
        float grade_sum;
    };
    // The expected sums follow 1 - (place - 1) / (humans + drones): third of four adds 1 - 2/4 =
    // 0.5, second of three adds 2/3. An unfinished race adds 0 but still counts as graded, which
    // lowers the average. A restart clears the count as well as the sum, so 9 becomes 1. NaN needs
    // its own row because a comparison such as sum < 0 is false for it.
    const std::vector<grade_case> cases = {
        {"won against a human", 2, 2, 1, 200000, 1.5f, 3, 1, 4, 2.5f},
        {"third of four", 2, 2, 3, 200000, 0.0f, 0, 0, 1, 0.5f},
        {"did not finish", 2, 0, 2, 0, 1.0f, 1, 0, 2, 1.0f},
        {"alone with drones", 1, 5, 1, 200000, 1.0f, 1, 0, 1, 1.0f},
        {"negative sum restarts", 3, 0, 2, 200000, -4.0f, 9, 0, 1, 1.0f - 1.0f / 3.0f},
        // A damaged save's sum would otherwise stay so for every later race.
        {"sum not a number restarts", 3, 0, 2, 200000, std::numeric_limits<float>::quiet_NaN(), 9, 0, 1,
         1.0f - 1.0f / 3.0f},
        {"infinite sum restarts", 3, 0, 2, 200000, std::numeric_limits<float>::infinity(), 9, 0, 1, 1.0f - 1.0f / 3.0f},
    };
    for (const auto& c : cases) {
        auto record = test::make_profile("ANNA", "5550001");
        record.set_grade_sum(c.grade_before);
        record.set_graded_races(c.graded_before);
        auto facts = race(c.time, 0, 0);
        facts.human_players = c.humans;
        facts.drones = c.drones;
        facts.place = c.place;
        // Wins are compared as a difference, so the result does not depend on what the profile
        // starts with; the grade fields were set explicitly above.
        const std::int32_t wins_before = record.wins(track);
        update_record_after_race(record, facts, now);
        EXPECT_EQ(record.wins(track) - wins_before, c.wins) << c.label;
        EXPECT_EQ(record.graded_races(), c.graded) << c.label;
        EXPECT_FLOAT_EQ(record.grade_sum(), c.grade_sum) << c.label;
    }
}

TEST(race_end_update, counts_mileage_races_and_the_tracks_settings) {
    auto record = test::make_profile("ANNA", "5550001");
    record.set_mileage(100);
    record.set_races(4);
    const auto before = record;
    const auto changes = update_record_after_race(record, race(200000, 65000, 60000), now);
    EXPECT_TRUE(changes.updated);
    EXPECT_EQ(record.mileage(), 112);
    EXPECT_EQ(record.races(), 5);
    EXPECT_EQ(record.last_used(), now);
    EXPECT_EQ(record.track_settings(track), tag_of(3));
    EXPECT_EQ(record.track_settings(0), before.track_settings(0));
    // The reserved ranges are left alone.
    for (std::size_t i : {292, 293, 294, 295, 376, 400, 411}) EXPECT_EQ(record.bytes[i], before.bytes[i]) << i;
    // The wrap of a full counter is the arcade's, without overflow.
    record.set_races(2147483647);
    // 2147483647 + 1 must come out as -2147483648. Signed overflow is undefined in C++, so the
    // counter cannot simply be incremented as an int.
    update_record_after_race(record, race(200000, 65000, 60000), now);
    EXPECT_EQ(record.races(), -2147483647 - 1);
}

TEST(race_end_update, a_race_without_a_lap_count_or_on_a_bad_track_changes_nothing) {
    // The first tag has a valid track but no laps, the second has laps but a track outside the
    // table. Comparing all bytes afterwards shows that mileage, race count and last use stay put
    // too.
    for (const race_tag tag : {tag_of(0), pack_race_tag({.track = 9, .laps = 3})}) {
        auto record = test::make_profile("ANNA", "5550001");
        const auto before = record;
        auto facts = race(200000, 65000, 60000);
        facts.tag = tag;
        EXPECT_FALSE(update_record_after_race(record, facts, now).updated);
        EXPECT_EQ(record.bytes, before.bytes);
    }
}

TEST(track_bests, come_from_the_variant_of_the_race) {
    auto record = test::make_profile("ANNA", "5550001");
    record.set_mileage(1000);
    record.set_wins(3, 70000);
    record.set_best_race(3, 0, {tag_of(3), 180000});
    record.set_best_race(3, 1, {tag_of(3, 1), 170000});
    record.set_best_lap(3, 0, {tag_of(3), 0});
    record.set_best_lap(3, 1, {tag_of(3, 1), 0x1234});
    struct bests_case {
        const char* label;
        const player_record* record;
        bool guest;
        unsigned on_track;
        bool linked;
        track_bests expected;
    };
    // Linked play selects variant 1 and solo play variant 0. The 70000 wins are limited to 65535,
    // and 1000 + 12.7 is cut to 1012, not rounded to 1013. Track 8 has no bests but still shows
    // mileage, while a guest gets zeros even when a record is passed.
    const std::vector<bests_case> cases = {
        {"solo", &record, false, 3, false, {180000, 0, 65535, 1012}},
        {"linked", &record, false, 3, true, {170000, 0x1234, 65535, 1012}},
        {"track 8", &record, false, 8, true, {0, 0, 0, 1012}},
        {"guest", &record, true, 3, false, {0, 0, 0, 0}},
        {"nobody", nullptr, false, 3, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto bests = player_track_bests(c.record, c.guest, c.on_track, c.linked, 12.7);
        EXPECT_EQ(bests.best_race_ms, c.expected.best_race_ms) << c.label;
        EXPECT_EQ(bests.best_lap_word, c.expected.best_lap_word) << c.label;
        EXPECT_EQ(bests.wins, c.expected.wins) << c.label;
        EXPECT_EQ(bests.mileage, c.expected.mileage) << c.label;
    }
}

}  // namespace
}  // namespace tvl
