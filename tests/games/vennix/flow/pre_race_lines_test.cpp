// The race's header lines: the free-game target from the team threshold,
// the race-time record over the same laps and the lap record, each named.
#include "games/vennix/flow/pre_race_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "games/vennix/players/player_table.h"
#include "games/vennix/players/race_tag.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/players/team_table.h"
#include "runtime/frame_helpers.h"

namespace tvl {
namespace {

std::string text(const std::array<char, 10>& t) { return std::string(t.data(), strnlen(t.data(), t.size())); }
std::string text(const std::array<char, 13>& t) { return std::string(t.data(), strnlen(t.data(), t.size())); }

struct pre_race_lines_test : ::testing::Test {
    void SetUp() override {
        players->set_count(2);
        players->slot(0).set_name("ANNA");
        players->slot(1).set_name("BORIS");
        players->guest.set_name("DRIVER");
        teams.block(3, 0).threshold = 90000;  // three solo laps of track 3
        teams.block(3, 1).threshold = 60000;
        record(0, 1, {200000, 1, 3});
        record(0, 0, {50000, 0, 3});
    }
    struct entry {
        std::int32_t value;
        std::int32_t player;
        unsigned laps;
    };
    void record(unsigned variant, unsigned list, entry e) {
        score_entry& s = scores.list(3, variant, list)[0];
        race_tag_fields f;
        f.laps = e.laps;
        s.tag = pack_race_tag(f);
        s.value = e.value;
        s.player = e.player;
    }
    pre_race_sources sources() const {
        pre_race_sources in;
        in.teams = &teams;
        in.team_percentage = 15;
        in.scores = &scores;
        in.players = players.get();
        in.track = 3;
        in.laps = 3;
        return in;
    }

    std::unique_ptr<player_table> players = std::make_unique<player_table>();
    team_table teams;
    score_table scores;
};

TEST_F(pre_race_lines_test, the_target_and_both_records_are_shown_with_their_holders) {
    const auto lines = make_pre_race_lines(sources());
    EXPECT_EQ(text(lines[0].time), text(format_race_time(90000)));
    EXPECT_EQ(text(lines[0].name), "Free!");
    EXPECT_EQ(text(lines[1].time), text(format_race_time(200000)));
    EXPECT_EQ(text(lines[1].name), "BORIS");
    EXPECT_EQ(text(lines[2].time), text(format_race_time(50000)));
    EXPECT_EQ(text(lines[2].name), "ANNA");
}

TEST_F(pre_race_lines_test, lines_without_their_conditions_stay_empty) {
    const struct {
        const char* what;
        pre_race_sources in;
        bool target, race_record, lap_record;
    } cases[] = {
        {"no free-game ghost", [&] { auto in = sources(); in.team_percentage = 0; return in; }(), false, true, true},
        {"the record was set over other laps", [&] { auto in = sources(); in.laps = 5; return in; }(), true, false, true},
        {"a track without tables", [&] { auto in = sources(); in.track = 8; return in; }(), false, false, false},
        {"the linked tables are empty", [&] { auto in = sources(); in.linked = true; return in; }(), true, false, false},
        {"no laps", [&] { auto in = sources(); in.laps = 0; return in; }(), false, false, true},
    };
    for (const auto& c : cases) {
        const auto lines = make_pre_race_lines(c.in);
        EXPECT_EQ(lines[0].time[0] != 0, c.target) << c.what;
        EXPECT_EQ(lines[1].time[0] != 0, c.race_record) << c.what;
        EXPECT_EQ(lines[2].time[0] != 0, c.lap_record) << c.what;
    }
    // Five laps against the linked threshold: 5 x 60000 / 3.
    auto in = sources();
    in.linked = true;
    in.laps = 5;
    EXPECT_EQ(text(make_pre_race_lines(in)[0].time), text(format_race_time(100000)));
}

TEST_F(pre_race_lines_test, a_holder_without_a_profile_is_named_as_the_guest) {
    record(0, 1, {200000, 7, 3});
    record(0, 0, {50000, -1, 3});
    const auto lines = make_pre_race_lines(sources());
    EXPECT_EQ(text(lines[1].name), "DRIVER");
    EXPECT_EQ(text(lines[2].name), "DRIVER");
}

}  // namespace
}  // namespace tvl
