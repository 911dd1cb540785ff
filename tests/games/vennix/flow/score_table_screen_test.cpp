/*
 * Checks what the score table shows for a score list: names, values, colours, row positions and
 * codes. score_table_rows turns the inputs, the list and a column kind into plain row data, and
 * nearly all tests stop there. The final one also hands the same list to draw_score_table and
 * searches the overlay items for the glyphs. List entries 0 to 9 are the ranks, and entry 100
 * holds the latest result until it is emptied. Each fixture test starts from ten filled ranks, an
 * empty entry 100 and two profiles, and changes only what it needs.
 */
#include "games/vennix/flow/score_table_screen.h"

#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/players/player_table.h"
#include "runtime/text/text_writer.h"

namespace tvl {
namespace {

race_tag tag_of(unsigned laps, unsigned option = 1, bool mirrored = false) {
    return pack_race_tag({.option_class = option, .track = 2, .mirrored = mirrored, .laps = laps});
}

// Works on a copy, so the caller's list keeps its latest result while the rows without one are
// computed for comparison.
score_list plain_list(score_list list) {
    list[100] = {};
    return list;
}

class score_table_screen_test : public ::testing::Test {
protected:
    score_table_screen_test() {
        players.set_count(2);
        players.slot(0).set_name("ALMA");
        players.slot(0).set_number(make_player_number("5551234"));
        players.slot(1).set_name("");  // unnamed profile
        players.guest.set_name("GUEST");
        in.players = &players;
        in.now_ms = 0;
        // The values run from 60000 to 69000 in steps of 1000, so no two ranks are equal and a
        // copied entry can match only one of them. Player -1 stands for no profile.
        for (std::size_t i = 0; i < 10; ++i) list[i] = {tag_of(3), 60000 + 1000 * static_cast<std::int32_t>(i), -1};
    }
    player_table players;
    score_table_inputs in;
    score_list list{};
};

TEST_F(score_table_screen_test, ten_rows_when_the_pending_slot_is_empty) {
    list[0].player = 0;
    // Emptied ranks keep their rows, with placeholder texts, so the count stays at ten.
    list[7] = {};
    list[8] = {};
    const auto rows = score_table_rows(in, list, 0, 296);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[7].name, "_");
    EXPECT_EQ(rows[7].value, "&& `  ^   &");
    EXPECT_EQ(rows[0].name, "ALMA");
    // The first row lies 18 below the given height and each further one 9 lower, so row 9 is at 18
    // + 9 * 9 = 99 below.
    EXPECT_FLOAT_EQ(rows[0].y, 296.0f - 18.0f);
    EXPECT_FLOAT_EQ(rows[9].y, 296.0f - 99.0f);
}

TEST_F(score_table_screen_test, latest_result_blinks_in_its_rank_or_shows_below) {
    // The copy equals rank 2, and by that match the row is recognised as the latest result. No
    // eleventh row is then needed.
    list[100] = list[2];
    in.now_ms = 256;  // the half-bright phase
    auto rows = score_table_rows(in, list, 0, 296);
    ASSERT_EQ(rows.size(), 10u);  // no eleventh row
    EXPECT_TRUE(rows[2].latest);
    EXPECT_FALSE(rows[1].latest);
    // Each colour byte halved against the same row not being the latest.
    const score_entry latest = list[100];
    list[100] = {};
    const auto plain = score_table_rows(in, list, 0, 296);
    // Only the three lower bytes of the colour are compared. The halving rounds down in each byte
    // separately, so 0xff becomes 0x7f.
    for (unsigned k = 0; k < 24; k += 8)
        EXPECT_EQ((rows[2].colour >> k) & 0xffu, ((plain[2].colour >> k) & 0xffu) / 2) << k;
    in.now_ms = 512;  // the full phase
    list[100] = latest;
    EXPECT_EQ(score_table_rows(in, list, 0, 296)[2].colour, score_table_rows(in, plain_list(list), 0, 296)[2].colour);
    in.now_ms = 256;

    // The value 99999 is in none of the ranks, so the result gets a row of its own below them,
    // which reports slot 100.
    list[100] = {tag_of(3), 99999, 0};  // not ranked: an eleventh row
    rows = score_table_rows(in, list, 0, 296);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[10].slot, 100u);
}

TEST_F(score_table_screen_test, lap_character_of_race_times) {
    struct row {
        unsigned other_laps;  // of slot 5
        unsigned laps;        // of slot 0
        char want;
    };
    // The eight other slots keep 3 laps. A digit appears only where the non-zero lap counts of the
    // list differ and the row has one itself, as with 5 and 3. A slot with 0 laps does not count
    // as a difference, so {0, 3} still gives '&'.
    const row rows[] = {{3, 3, '&'}, {5, 3, '3'}, {3, 0, '&'}, {5, 5, '5'}, {0, 3, '&'}};
    for (const row& r : rows) {
        list[5].tag = tag_of(r.other_laps);
        list[0].tag = tag_of(r.laps);
        EXPECT_EQ(score_table_rows(in, list, 0, 296)[0].value[0], r.want) << r.other_laps << " " << r.laps;
    }
}

TEST_F(score_table_screen_test, names_of_player_indices) {
    struct row {
        std::int32_t player;
        const char* want;
    };
    // Below -1 reads no slot (it once read before the table).
    const row rows[] = {{0, "ALMA"}, {1, "Driver"}, {-1, "Driver"}, {-5, "Driver"}, {2, "GUEST"}, {900, "GUEST"}};
    for (const row& r : rows) EXPECT_EQ(score_row_name(&players, {tag_of(3), 1000, r.player}), r.want) << r.player;
}

TEST_F(score_table_screen_test, value_columns_and_glyphs) {
    list[0] = {tag_of(3, 5, true), 61234, 0};
    auto rows = score_table_rows(in, list, 1, 170);
    EXPECT_EQ(rows[0].value.back(), '&');
    // The first '&' found is the last character, so the text has no other.
    EXPECT_EQ(rows[0].value.find('&'), rows[0].value.size() - 1);  // no lap character
    EXPECT_EQ(static_cast<std::uint8_t>(rows[0].glyph), 0x4F);
    EXPECT_TRUE(rows[0].right_to_left);
    list[0] = {tag_of(0, 2), 42, 0};
    rows = score_table_rows(in, list, 2, 296);
    // The value is padded to four digits and followed by a space.
    EXPECT_EQ(rows[0].value, "0042 ");
    EXPECT_FALSE(rows[0].right_to_left);
    // A zero value in this column gives an empty text, though the row itself remains.
    list[1].value = 0;
    list[1].tag = tag_of(3);
    EXPECT_EQ(score_table_rows(in, list, 2, 296)[1].value, "");
}

TEST_F(score_table_screen_test, code_only_on_the_last_players_row_while_the_clutch_is_down) {
    list[4].player = 0;
    players.last = &players.slot(0);
    struct row {
        float clutch;
        bool countdown;
        bool shown;
    };
    // All three conditions must hold together: the clutch is pressed, no countdown runs and the
    // row belongs to the last player. Rank 4 is the only row given to slot 0, so a code anywhere
    // else is an error.
    const row rows[] = {{0.5f, false, true}, {0.0f, false, false}, {0.5f, true, false}};
    for (const row& r : rows) {
        in.clutch = r.clutch;
        in.countdown_step = r.countdown;
        const auto got = score_table_rows(in, list, 0, 296);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code_shown, r.shown && i == 4) << i;
    }
    in.clutch = 1.0f;
    in.countdown_step = false;
    const auto got = score_table_rows(in, list, 0, 296);
    // Rank 4 still has the fixture's value, 60000 + 4 * 1000 = 64000. The expected code is built
    // from the last player's number and the row's own tag.
    const auto want = score_code_of(build_score_code_message(make_player_number("5551234"), list[4].tag, 64000, 0));
    EXPECT_EQ(std::string(got[4].code.data()), std::string(want.data()));
    // Without a last player there is no index to compare with, and a row of index -1 must not
    // count as a match.
    players.last = nullptr;  // nobody signed in last: rows of index -1 show no code
    list[4].player = -1;
    EXPECT_FALSE(score_table_rows(in, list, 0, 296)[4].code_shown);
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// Column kind 3 draws each non-zero value as a count beside its symbol
// (wins when linked, coins when solo) on the row's line; a zero value draws
// no count.
TEST(score_table_coins_and_wins, counts_are_drawn_on_their_rows_for_both_variants) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        test::race_display_rig rig;
        text_writer writer;
        writer.list = &rig.list;
        score_table_inputs in;
        in.linked = linked;
        score_list list{};
        list[0] = {pack_race_tag({.track = 2, .laps = 3}), 5, -1};
        list[1] = {pack_race_tag({.track = 2, .laps = 3}), 0, -1};
        const auto rows = score_table_rows(in, list, 3, 170.0f);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].count, 5);
        EXPECT_TRUE(rows[0].value.empty()) << "no text column of its own";
        draw_score_table(writer, in, list, 16, 3, 344.0f, 170.0f);
        // Collects the items of font 9 on one row. Overlay coordinates are 1.25 times the
        // layout's, so the limit at 344 becomes 430, and an item belongs to the row when its
        // centre is less than 4 overlay units from the row's line.
        const auto on_row = [&](float layout_y) {
            std::vector<overlay_item> out;
            for (const overlay_item& g : rig.items_of(rig.font_texture(9)))
                if (std::abs(test::centre_y(g) - 1.25f * layout_y) < 4.0f && test::centre_x(g) < 1.25f * 344.0f)
                    out.push_back(g);
            return out;
        };
        const auto first = on_row(rows[0].y);
        ASSERT_FALSE(first.empty());
        // The digit is searched for and not compared with the whole text, so other glyphs on the
        // same line do no harm.
        EXPECT_NE(test::glyph_text(first, rig.list.fonts.fonts()[9]).find('5'), std::string::npos);
        EXPECT_TRUE(on_row(rows[1].y).empty());
    }
}

}  // namespace
}  // namespace tvl
