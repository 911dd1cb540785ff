// The lines under the race clock before the start, from the cabinet's team
// thresholds and fast-time lists.
#include "games/vennix/flow/pre_race_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "games/vennix/player_data_fixture.h"

namespace tvl {
namespace {

std::string time_of(const pre_race_line& line) { return std::string(line.time.data()); }
std::string name_of(const pre_race_line& line) {
    return std::string(line.name.data(), std::find(line.name.begin(), line.name.end(), '\0'));
}

class pre_race_lines_test : public ::testing::Test {
protected:
    void SetUp() override {
        data = folder.open();
        // Tables read now stay as the test sets them.
        data->load_player_profiles();
        data->players.set_count(2);
        data->players.slot(0).set_name("ALMA");
        data->players.slot(1).set_name("BORISLAVOVIC");  // as long as a name can be
        data->players.guest.set_name("GUEST");
        data->load_scores();
        data->set_free_game_ghost(true);
        for (unsigned variant = 0; variant < 2; ++variant) {
            data->teams.block(2, variant).threshold = variant == 0 ? 90000 : 120000;
            data->scores.list(2, variant, 1)[0] = {race_tag{3u << 16}, variant == 0 ? 200000 : 210000, 1};
            data->scores.list(2, variant, 0)[0] = {race_tag{3u << 16}, variant == 0 ? 61000 : 62000, 7};
        }
    }

    test::player_data_folder folder;
    std::unique_ptr<player_data> data;
    std::array<pre_race_line, 3> lines{};
};

TEST_F(pre_race_lines_test, the_free_game_target_and_both_records_of_the_track_and_variant) {
    struct row {
        const char* what;
        std::uint32_t link_mask;
        std::array<const char*, 3> times;
        std::array<const char*, 3> names;
    };
    const row rows[] = {
        // A holder outside the profiles is named by the guest record.
        {"solo", 1, {"1'30\"000", "3'20\"000", "1'01\"000"}, {"Free!", "BORISLAVOVIC", "GUEST"}},
        {"linked", 0b101, {"2'00\"000", "3'30\"000", "1'02\"000"}, {"Free!", "BORISLAVOVIC", "GUEST"}},
    };
    for (const row& r : rows) {
        lines[1].time[0] = 'x';  // nothing of an earlier race is kept
        fill_pre_race_lines(lines, data.get(), 2, r.link_mask, 3);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(time_of(lines[k]), r.times[k]) << r.what << " line " << k;
            EXPECT_EQ(name_of(lines[k]), r.names[k]) << r.what << " line " << k;
        }
    }
}

TEST_F(pre_race_lines_test, lines_that_have_nothing_to_show_stay_empty) {
    // A race record set over other laps is not this race's; the lap record
    // still shows.
    fill_pre_race_lines(lines, data.get(), 2, 1, 5);
    EXPECT_EQ(time_of(lines[0]), "2'30\"000");
    EXPECT_EQ(lines[1].time[0], '\0');
    EXPECT_EQ(time_of(lines[2]), "1'01\"000");

    // No race record: neither record line.
    data->scores.list(2, 0, 1)[0] = {};
    fill_pre_race_lines(lines, data.get(), 2, 1, 3);
    EXPECT_EQ(lines[1].time[0], '\0');
    EXPECT_EQ(lines[2].time[0], '\0');
    EXPECT_EQ(time_of(lines[0]), "1'30\"000");

    // The free game off, or a threshold that scales to under 3 ms.
    data->set_free_game_ghost(false);
    fill_pre_race_lines(lines, data.get(), 2, 1, 3);
    EXPECT_EQ(lines[0].time[0], '\0');
    data->set_free_game_ghost(true);
    data->teams.block(2, 0).threshold = 1;
    fill_pre_race_lines(lines, data.get(), 2, 1, 2);
    EXPECT_EQ(lines[0].time[0], '\0');
}

TEST_F(pre_race_lines_test, without_data_a_known_track_or_laps_every_line_is_empty) {
    struct row {
        const char* what;
        bool with_data;
        std::int32_t track;
        std::uint32_t laps;
    };
    const row rows[] = {{"no player data", false, 2, 3}, {"track -1", true, -1, 3}, {"track 8", true, 8, 3},
                        {"no laps", true, 2, 0}};
    for (const row& r : rows) {
        fill_pre_race_lines(lines, data.get(), 2, 1, 3);
        ASSERT_NE(lines[0].time[0], '\0');
        fill_pre_race_lines(lines, r.with_data ? data.get() : nullptr, r.track, 1, r.laps);
        for (const pre_race_line& line : lines) {
            EXPECT_EQ(line.time[0], '\0') << r.what;
            EXPECT_EQ(line.name[0], '\0') << r.what;
        }
    }
}

}  // namespace
}  // namespace tvl
