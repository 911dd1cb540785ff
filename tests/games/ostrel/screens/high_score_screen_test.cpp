/*
 * Checks the texts of the high score table and the drawing of an entered name without a running
 * game. A book is filled in memory, high_score_table_texts turns one track's table and the last
 * placement into a list of texts, and the tests read text, style and parameter bits back from it.
 * The last test goes through the process-wide screen element list instead, so its texture rig must
 * live while it draws.
 */
#include "games/ostrel/screens/high_score_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/screens/attract_screens.h"
#include "games/ostrel/flow/flow_state.h"
#include "games/ostrel/flow/name_entry.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

// A book whose track 2 holds 100 rising times, entry i named "N<i>".
high_score_book rising_book() {
    high_score_book book;
    for (std::size_t i = 0; i < high_score_entries; ++i) {
        high_score_entry& e = book.table[2][i];
        // Times differ by a second per entry, so a time text tells which entry it came from: entry
        // 91 holds 151000 ms, shown as 2:31.00.
        e.time_ms = 60000 + 1000 * static_cast<std::uint32_t>(i);
        const std::string name = "N" + std::to_string(i);
        // Copies the letters without a terminator; the entry's initial contents end the name.
        std::copy(name.begin(), name.end(), e.name.begin());
    }
    return book;
}

// The window rows (rank and time) of the table screen, in order.
std::vector<high_score_text> window_rows(const std::vector<high_score_text>& texts) {
    std::vector<high_score_text> out;
    // Bit 0x40 of the parameter marks a window row. Keeping the order leaves each rank directly
    // before its time, which the indexing by 2 * k relies on.
    for (const high_score_text& t : texts)
        if ((t.parameter & 0x40) != 0) out.push_back(t);
    return out;
}

TEST(high_score_screen, time_text) {
    struct row {
        std::int64_t ms;
        std::string_view text;
    };
    // Hundredths are cut, not rounded: 61239 ms is one minute, one second and 239 ms, shown as 23.
    // Negative times show as zero, and from 600000 ms on the text stays at 9:99.99, so the minutes
    // keep one digit.
    for (const row& c : {row{0, "0:00.00"}, row{-5, "0:00.00"}, row{61239, "1:01.23"}, row{599999, "9:59.99"},
                         row{600000, "9:99.99"}, row{5999999, "9:99.99"}})
        EXPECT_EQ(high_score_time_text(c.ms), c.text) << c.ms;
}

TEST(high_score_screen, the_window_follows_the_last_placement) {
    struct row {
        std::int32_t position;
        std::int32_t first;
    };
    // Placements in the top 19 leave the window at ranks 11..19; 19 and up
    // are always inside it; 99 and a miss show the window's last rows.
    for (const row& c : {row{5, 10}, row{18, 10}, row{19, 15}, row{35, 31}, row{91, 87}, row{92, 90}, row{98, 90},
                         row{99, 91}, row{100, 91}}) {
        // Positions count from 0 and the window starts four entries above the placement: 35 gives
        // 31 and 91 gives 87. From 92 to 98 the start stays at 90.
        const std::int32_t first = high_score_window_first(2, 2, c.position);
        EXPECT_EQ(first, c.first) << c.position;
        if (c.position >= 19 && c.position < 100) {
            EXPECT_LE(first, c.position);
            EXPECT_GE(first + 8, c.position);
        }
    }
    EXPECT_EQ(high_score_window_first(3, 2, 35), 10);  // another track's placement
}

TEST(high_score_screen, a_miss_shows_ranks_92_to_99_and_the_last_race_time) {
    high_score_book book = rising_book();
    book.last_track = 2;
    book.last_position = 100;
    book.last_race_time = 600000;
    const std::vector<high_score_text> rows = window_rows(high_score_table_texts(book, 2));
    // Nine rows with a rank and a time each. The first eight come from the table, the ninth from
    // the race that missed it.
    ASSERT_EQ(rows.size(), 18u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rows[2 * k].text, std::to_string(92 + k));
        EXPECT_EQ(rows[2 * k + 1].text, high_score_time_text(60000 + 1000 * (91 + static_cast<std::int64_t>(k))));
    }
    EXPECT_EQ(rows[16].text, "??");
    EXPECT_EQ(rows[17].text, "9:99.99");
}

TEST(high_score_screen, the_placed_row_is_highlighted_and_new_rows_are_yellow) {
    high_score_book book = rising_book();
    book.last_track = 2;
    book.last_position = 35;
    book.new_flags[2][35] = 1;
    book.new_flags[2][33] = 1;
    book.new_flags[2][4] = 1;
    const std::vector<high_score_text> texts = high_score_table_texts(book, 2);
    for (const high_score_text& t : texts) {
        if ((t.parameter & 0x40) == 0) {
            // Outside the window the low four bits are the index in the top ten, so 4 is the entry
            // flagged as new above.
            EXPECT_EQ(t.style, (t.parameter & 0xF) == 4 ? 5 : 1) << t.text;
            continue;
        }
        // Position 35 puts the window's first row at entry 31; the low four bits count from there.
        const std::int64_t index = 31 + (t.parameter & 0xF);
        EXPECT_EQ((t.parameter & 0x80) != 0, index == 35) << t.text;
        // Entry 35 is flagged as new too, yet the placement's style 4 wins over the 5 of a new
        // entry.
        EXPECT_EQ(t.style, index == 35 ? 4 : index == 33 ? 5 : 1) << t.text;
    }
    // Placed in the top ten: that row is red and large.
    book.last_position = 0;
    const high_score_text first_name = high_score_table_texts(book, 2)[0];
    EXPECT_EQ(first_name.style, 4);
    EXPECT_TRUE(first_name.large);
}

TEST(high_score_screen, a_mirrored_entry_is_written_backwards_and_mirrored) {
    high_score_book book = rising_book();
    book.table[2][1].mirrored = 1;
    const std::vector<high_score_text> texts = high_score_table_texts(book, 2);
    // The top entries' names stand at every second text, so index 2 is the name of entry 1.
    EXPECT_EQ(texts[2].text, "1N");
    EXPECT_TRUE(texts[2].mirrored);
    EXPECT_EQ(texts[0].text, "N0");
    EXPECT_FALSE(texts[0].mirrored);
}

TEST(high_score_screen, a_name_without_its_nul_stays_within_eight_characters) {
    high_score_book book = rising_book();
    // Fills the whole array, so reading must stop at its end rather than at a NUL.
    book.table[2][0].name.fill('Q');
    EXPECT_EQ(high_score_table_texts(book, 2)[0].text, "QQQQQQQQ");
}

TEST(high_score_screen, car_icons) {
    EXPECT_EQ(car_icon_name(0), "HSICON1");
    EXPECT_EQ(car_icon_name(11), "HSICON12");
    EXPECT_TRUE(car_icon_name(12).empty());
    EXPECT_TRUE(car_icon_name(-1).empty());
}

TEST(high_score_screen, the_rank_is_three_characters_wide) {
    EXPECT_EQ(name_entry_rank_text(0), "  1");
    EXPECT_EQ(name_entry_rank_text(9), " 10");
    EXPECT_EQ(name_entry_rank_text(99), "100");
}

TEST(high_score_screen, a_track_outside_the_tables_writes_nothing) {
    const high_score_book book = rising_book();
    EXPECT_TRUE(high_score_table_texts(book, 7).empty());
    EXPECT_TRUE(high_score_table_texts(book, -1).empty());
}

// The name being entered is drawn again after every change: the old letters
// go, the new ones stand centred on the window, and a length the state
// holds past its eight letters draws no more than eight.
TEST(high_score_screen, the_entered_name_is_redrawn_in_place_within_eight_letters) {
    test::texture_rig fonts{{{"FONT1RED", 256, 64}}};
    const auto letters_of = [](std::string_view name, std::int16_t length) {
        name_entry_state e;
        reset_name_entry(e);
        std::copy(name.begin(), name.end(), e.name.begin());
        // Set apart from the letters so that the two can disagree: 40 must draw eight letters and
        // -3 none.
        e.length = length;
        show_entered_name(e);
        return screen_elements().elements();
    };
    struct row {
        std::string_view name;
        std::int16_t length;
        std::size_t letters;
    };
    // Each name is drawn over the one before. If ACE stayed on the list, AC would count five
    // letters instead of two.
    for (const row& c : {row{"ACE", 3, 3}, row{"AC", 2, 2}, row{"", 0, 0}, row{"LONGNAME", 40, 8}, row{"RUN", -3, 0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<screen_element_ref> shown = letters_of(c.name, c.length);
        ASSERT_EQ(shown.size(), c.letters) << "the previous letters are gone";
        if (shown.empty()) continue;
        const float left = shown.front()->x;
        const float right = shown.back()->x + shown.back()->width;
        EXPECT_NEAR((left + right) / 2.0f, classic_area.centre_x, 1.0f) << "centred on the window";
        for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i]->x, shown[i - 1]->x);
    }
    clear_entered_name();
    EXPECT_TRUE(screen_elements().empty());
}

}  // namespace
}  // namespace tvl
