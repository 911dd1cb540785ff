// The second game's screen model sets: the overlay switch, the language
// folders, the screen modes and the selection textures.
#include "games/vennix/flow/screen_models.h"

#include <gtest/gtest.h>

#include "games/vennix/flow/front_end_rig.h"
#include "runtime/text/message_table.h"

namespace tvl {
namespace {

using test::front_end_rig;

TEST(screen_models, the_hud_set_loads_once_and_a_failed_load_keeps_the_old_type) {
    front_end_rig r;
    EXPECT_TRUE(switch_overlay_model_set(r.flow, overlay_hud));
    // The second call finds the type already set and succeeds without loading, so the count stays
    // at one.
    EXPECT_TRUE(switch_overlay_model_set(r.flow, overlay_hud));
    EXPECT_EQ(r.front.count("load HUD"), 1u);
    EXPECT_EQ(r.flow.state.models.overlay_set, overlay_hud);

    // The type is recorded only after a successful load. Were it set before, the later call would
    // take the high score set as present and skip loading it.
    r.front.unloadable = {"HISCORE"};
    EXPECT_FALSE(switch_overlay_model_set(r.flow, overlay_high_scores));
    EXPECT_EQ(r.flow.state.models.overlay_set, overlay_hud);
    r.front.unloadable.clear();
    EXPECT_TRUE(switch_overlay_model_set(r.flow, overlay_high_scores)) << "the next call tries again";
    EXPECT_EQ(r.flow.state.models.overlay_set, overlay_high_scores);
}

TEST(screen_models, localized_sets_load_their_language_folder_first) {
    struct language_case {
        std::string_view set;
        std::uint8_t language;
        std::vector<std::string> loads;
    };
    // The folder number is the language plus one: language 2 loads LANG3 and language 0 loads
    // LANG1. STATIC has no language folder and loads alone even with a language chosen.
    const language_case cases[] = {
        {"SELECT", 2, {"load SELECT/LANG3", "load SELECT"}},
        {"HISCORE", 0, {"load HISCORE/LANG1", "load HISCORE"}},
        {"STATIC", 2, {"load STATIC"}},
    };
    for (const language_case& c : cases) {
        front_end_rig r;
        r.front.language = c.language;
        EXPECT_EQ(load_localized_model_set(r.flow, c.set), 1);
        EXPECT_EQ(r.front.calls, c.loads);
    }
    front_end_rig r;
    r.front.unloadable = {"SELECT/LANG1"};
    // Failure is a negative result, success is 1. The language folder goes first, so its failure
    // stops the call before the main set is touched.
    EXPECT_LT(load_localized_model_set(r.flow, "SELECT"), 0);
    EXPECT_EQ(r.front.count("load SELECT"), 0u) << "no set without its language folder";
}

TEST(screen_models, mode_1_takes_the_hud_as_loaded_and_modes_above_6_only_clear_the_set_up_byte) {
    front_end_rig r;
    // This mode only records the HUD as the current set. The switch that follows then succeeds
    // without a load.
    load_screen_models(r.flow, screen_mode::hud_loaded);
    EXPECT_TRUE(switch_overlay_model_set(r.flow, overlay_hud));
    EXPECT_EQ(r.front.count("load HUD"), 0u);

    // Both fields get values that a reset would change, and the calls are cleared below, so
    // whatever mode 7 touches beyond the set-up byte would be seen.
    r.fe().race_setup_byte = 3;
    r.fe().substate = selection_substate::car;
    const screen_model_state before = r.flow.state.models;
    r.front.calls.clear();
    load_screen_models(r.flow, 7);
    EXPECT_EQ(r.fe().race_setup_byte, 0);
    EXPECT_TRUE(r.front.calls.empty());
    EXPECT_EQ(r.fe().substate, selection_substate::car);
    EXPECT_EQ(r.flow.state.models.overlay_set, before.overlay_set);
    EXPECT_EQ(r.flow.state.models.picture_set, before.picture_set);
}

TEST(screen_models, the_selection_mode_finds_its_textures_and_sets_the_front_ends_start_values) {
    front_end_rig r;
    // Only three textures exist for the rig. Every other name looked up is missing, which shows
    // the {0, 0} left in such places.
    r.front.textures["FRAME"] = {{2, 5}, 64, 32};
    r.front.textures["TROPHY256"] = {{2, 9}, 256, 256};
    r.front.textures["NOW_GLOW"] = {{3, 1}, 16, 16};
    // These fields start with values other than those expected, so the checks after the load
    // cannot pass by chance.
    r.fe().back_allowance = 0;
    r.fe().substate = selection_substate::gearbox;
    r.link->own_record().gearbox = 0;
    load_screen_models(r.flow, screen_mode::selection);
    const auto& t = r.flow.state.textures;
    EXPECT_EQ(t.select[0], (texture_ref{2, 5}));
    EXPECT_EQ(t.select[188], (texture_ref{2, 9}));
    EXPECT_EQ(t.select[100], (texture_ref{0, 0})) << "a missing texture leaves {0, 0}";
    EXPECT_EQ(t.join[3], (texture_ref{3, 1}));
    EXPECT_EQ(t.join[0], (texture_ref{0, 0}));
    // Textures are reached by their index in this name table. A name added or removed near the
    // front would shift all later ones, and these three entries would notice it.
    EXPECT_EQ(select_screen_texture_names[88], "CAR_01_ICON");
    EXPECT_EQ(select_screen_texture_names[152], "AUTOWORDS");
    EXPECT_EQ(select_screen_texture_names[171], "PEDAL0001");
    EXPECT_EQ(r.fe().substate, selection_substate::sign_in_prompt);
    EXPECT_EQ(r.fe().back_allowance, 3);
    EXPECT_EQ(r.fe().car_paints[4], 1);
    EXPECT_EQ(r.link->own_record().gearbox.load(), 1);
    EXPECT_EQ(r.flow.state.models.picture_set, 2);
}

TEST(screen_models, pictures_of_the_loaded_set_are_resolved_and_missing_ones_marked) {
    // The last number of a row is the picture set it belongs to. PIC_B has no texture, while PIC_C
    // has one but belongs to set 1, so only the set can be the reason it is passed over.
    const std::array<message_picture, 3> rows{{
        {"PIC_A", 0, 2},
        {"PIC_B", 0, 2},
        {"PIC_C", 0, 1},
    }};
    // message_pictures is shared by the whole program. The rows are put back and the slots cleared
    // at the end, or later tests would work with these three pictures.
    const auto saved_rows = message_pictures.rows;
    message_pictures.rows = rows;
    // Cleared slots make an untouched row read {0, 0}, distinct from the {-1, -1} of a picture
    // that was looked for and not found.
    message_pictures.slots = {};
    {
        front_end_rig r;
        r.front.textures["PIC_A"] = {{4, 2}, 100, 50};
        r.front.textures["PIC_C"] = {{4, 3}, 10, 10};
        resolve_message_pictures(r.flow, 2);
        EXPECT_EQ(message_pictures.slots[0].texture, (texture_ref{4, 2}));
        // The extent is width over height, 100 / 50 = 2, and the two halves are taken from the
        // same size.
        EXPECT_FLOAT_EQ(message_pictures.slots[0].extent, 2.0f);
        EXPECT_FLOAT_EQ(message_pictures.slots[0].half_width, 50.0f);
        EXPECT_FLOAT_EQ(message_pictures.slots[0].half_height, 25.0f);
        EXPECT_EQ(message_pictures.slots[1].texture, (texture_ref{-1, -1})) << "missing: all ones";
        EXPECT_EQ(message_pictures.slots[2].texture, (texture_ref{0, 0})) << "another set's row is left alone";
    }
    message_pictures.rows = saved_rows;
    message_pictures.slots = {};
}

}  // namespace
}  // namespace tvl
