/*
 * Drives the race music through a hand-set clock, a fixed random value and made-up cabinet
 * reports, then compares the words that reach a recorder. Each tick sets the time and calls update
 * once, so what is played depends on the tick times and on state kept from earlier ticks. A last
 * test fills the status blocks of eight stations and checks the reports read back from them.
 */
#include "games/ostrel/sound/race_music.h"

#include <gtest/gtest.h>

#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/cabinet_status.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

class race_music_test : public ::testing::Test {
protected:
    void SetUp() override {
        music.output = &out;
        music.clock = &clock;
        // The lambda reads the member at call time, so a test may change random_value after SetUp.
        music.random = [this] { return random_value; };
        race_globals.game_mode = 4;
        // The mode timer runs 60 s from time 0, so ticks around 10 to 15 s are well clear of its
        // end.
        race_globals.timer.set(60000, 0);
        clock.now_ms = 10000;
    }
    void tick_at(std::int64_t ms) {
        clock.now_ms = ms;
        music.update(reports);
    }
    cabinet_report at_track_select(std::uint8_t track, std::uint8_t flags = 0x20) { return {4, track, flags}; }
    std::vector<test::recorded_sound> sent() const { return out.of_kind('s'); }

    test::fake_time time;
    game_clock clock{time};
    test::sound_recorder out;
    ostrel_race_music music;
    cabinet_reports reports{};
    int random_value = 0;
};

TEST_F(race_music_test, agreement_plays_the_track_tune_every_five_seconds) {
    reports[2] = at_track_select(3);
    reports[5] = at_track_select(3);
    tick_at(10000);
    tick_at(14999);
    // 14999 is one millisecond short of 10000 + 5000 and adds nothing; 15000 plays again and
    // becomes the new reference time.
    tick_at(15000);
    EXPECT_EQ(sent(), (std::vector<test::recorded_sound>{{'s', {0x80E4}}, {'s', {0x80E4}}}));
    EXPECT_EQ(music.track_tune_time, 15000);
}

TEST_F(race_music_test, disagreement_clears_the_track_tune_time) {
    reports[2] = at_track_select(3);
    reports[5] = at_track_select(3);
    tick_at(10000);
    reports[5] = at_track_select(4);
    tick_at(11000);
    EXPECT_EQ(music.track_tune_time, 0);
    EXPECT_EQ(sent().size(), 1u);
    reports[5] = at_track_select(3);
    // Had the time of the first tune been kept, this tick would be silent until 15000.
    tick_at(11001);
    EXPECT_EQ(sent().size(), 2u) << "the next agreement plays at once";
}

TEST_F(race_music_test, only_ready_cabinets_at_track_select_count) {
    const struct {
        cabinet_report report;
        bool counts;
    } cases[] = {
        {{4, 1, 0x20}, true},
        {{4, 1, 0x28}, false},  // solo race
        {{4, 1, 0x00}, false},  // not ready
        {{5, 1, 0x20}, false},  // past track select
        {{4, 9, 0x20}, false},  // no such track
    };
    for (const auto& c : cases) {
        out.calls.clear();
        music.track_tune_time = 0;
        reports = {};
        reports[1] = c.report;
        reports[0] = {4, 2, 0x20};  // this cabinet is never looked at
        // Six seconds per case exceeds the five-second repeat, so a silent case cannot be blamed
        // on the interval.
        tick_at(clock.now_ms.load() + 6000);
        // At track select without agreement nothing plays either.
        EXPECT_EQ(sent().size(), c.counts ? 1u : 0u) << int(c.report.flags) << " " << int(c.report.track);
    }
}

// A draw of 0 starts at 0x80EF and the next tune is 0x80F0, five seconds later; the tick at 12000
// falls between them. The low three bits of 0x7FFF are 7, which gives 0x80EE instead.
TEST_F(race_music_test, attract_tunes_follow_a_random_start) {
    race_globals.game_mode = 0;
    tick_at(10000);
    tick_at(12000);
    tick_at(15000);
    EXPECT_EQ(sent(), (std::vector<test::recorded_sound>{{'s', {0x80EF}}, {'s', {0x80F0}}}));

    ostrel_race_music last;
    last.output = &out;
    last.clock = &clock;
    last.random = [] { return 0x7FFF; };
    out.calls.clear();
    last.update(reports);
    EXPECT_EQ(sent(), (std::vector<test::recorded_sound>{{'s', {0x80EE}}})) << "7 wraps to the first tune";
}

TEST_F(race_music_test, the_title_tune_stops_after_three_seconds) {
    race_globals.game_mode = 0;
    // Another cabinet at track select turns this idle one from the attract tunes to the title
    // tune, with a tune stop sent first.
    reports[1] = at_track_select(0);
    tick_at(10000);
    EXPECT_EQ(out.calls, (std::vector<test::recorded_sound>{{'t', {}}, {'s', {0x80DC}}}));
    EXPECT_EQ(music.title_tune_playing, 1);
    out.calls.clear();
    // 3001 ms after the start: one stop goes out and no new tune follows.
    tick_at(13001);
    EXPECT_EQ(out.calls, (std::vector<test::recorded_sound>{{'t', {}}}));
    EXPECT_EQ(music.title_tune_playing, 0);
}

TEST_F(race_music_test, no_tune_near_the_end_of_the_mode_timer) {
    race_globals.game_mode = 0;
    // The timer covers 9000 to 10000, so only 1000 ms are left at the tick.
    race_globals.timer.set(1000, 9000);
    tick_at(9000);
    EXPECT_TRUE(out.calls.empty());
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

TEST(cabinet_reports, are_read_from_each_station_status_block) {
    ostrel_status_exchange exchange;
    for (std::uint8_t i = 0; i < 8; ++i) {
        // Every station gets different values, so a mixed-up index shows. Modes from 0x100 up also
        // need more than one byte, so a lost high byte would fail.
        write_own_status(exchange.stations[i].status,
                         {static_cast<std::uint16_t>(0x100 + i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0x20 | i), 5, 6});
    }
    const cabinet_reports reports = cabinet_reports_from(exchange);
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(reports[i].game_mode, 0x100 + i);
        EXPECT_EQ(reports[i].track, i);
        EXPECT_EQ(reports[i].flags, 0x20 | i);
    }
}

}  // namespace
}  // namespace tvl
