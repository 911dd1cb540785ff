/*
 * Checks the on-screen list of cheats in force for a race. The first test builds the list from a
 * handling preset and four modifier switches and looks at the names it yields. The second passes
 * one list through three draws in different state words, so each step starts from what the draw
 * before left in it.
 */
#include "games/vennix/flow/frame_screens_cheats.h"

#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_memory.h"

namespace tvl {
namespace {

TEST(active_cheat_list, names_the_cheats_of_this_race_in_table_order) {
    struct row {
        bool handling_set;
        std::uint8_t handling;
        race_modifiers modifiers;
        std::vector<std::string> names;
    };
    race_modifiers some;
    some.no_crash = true;
    some.unlimited_time = true;
    race_modifiers all{true, true, true, true};
    // The preset is offset by three from the number in its name: 4 gives HANDLING1 and 9 gives
    // HANDLING6, while 2 lies below the first named preset and adds nothing.
    const row rows[] = {
        {true, 4, some, {"HANDLING1", "NOCRASH", "NOTIMER"}},
        {false, 4, some, {"NOCRASH", "NOTIMER"}},           // the preset was never given
        {true, 2, {}, {}},                                   // a preset of no cheat code
        {true, 9, all, {"HANDLING6", "NORESET", "NOCRASH", "PHYSICS", "NOTIMER"}},
    };
    for (const row& r : rows) {
        active_cheat_list_state list;
        // A leftover in the fifth slot shows that a build also clears the slots past its count,
        // which is why the loop below walks the whole array.
        list.names[4] = "stale";
        build_active_cheat_list(list, r.handling_set, r.handling, r.modifiers);
        EXPECT_EQ(list.mode, 1);
        ASSERT_EQ(list.count, r.names.size());
        for (std::size_t i = 0; i < list.names.size(); ++i)
            EXPECT_EQ(list.names[i], i < r.names.size() ? r.names[i] : "") << i;
    }
}

TEST(active_cheat_list, shows_in_the_race_states_fades_and_empties_elsewhere) {
    test::race_display_rig rig;
    race_modifiers on{true, true, false, false};
    active_cheat_list_state cheats;
    stamp_active_cheat_list(cheats, 1000.0);

    draw_active_cheat_list(rig.list, cheats, 14, 1000.0, true, false, 0, on);
    ASSERT_EQ(cheats.count, 2u);
    // Label in font 12, the two names in font 9 on lines going down.
    EXPECT_FALSE(rig.items_of(rig.font_texture(12)).empty());
    std::vector<float> lines;
    for (const overlay_item& g : rig.items_of(rig.font_texture(9))) {
        const float y = test::centre_y(g);
        // Glyphs within one unit in y count as one line, so a name and its shadow merge.
        if (lines.empty() || std::abs(lines.back() - y) > 1.0f) lines.push_back(y);
    }
    ASSERT_EQ(lines.size(), 2u);  // each name with its shadow
    EXPECT_GT(lines[0], lines[1] + 5.0f);
    EXPECT_LT(test::centre_y(rig.items_of(rig.font_texture(9))[0]), 125.0f);

    // Faded out 2.5 s after the stamp: no longer present, nothing drawn.
    rig.list.items.clear();
    draw_active_cheat_list(rig.list, cheats, 8, 3600.0, true, false, 0, on);
    EXPECT_FALSE(cheats.present);
    EXPECT_TRUE(rig.list.items.empty());

    // Another state empties a built list.
    draw_active_cheat_list(rig.list, cheats, 9, 3600.0, true, false, 0, on);
    EXPECT_EQ(cheats.mode, 0);
    EXPECT_EQ(cheats.count, 0u);
    EXPECT_EQ(cheats.names[0], "");
}

}  // namespace
}  // namespace tvl
