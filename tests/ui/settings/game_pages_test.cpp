/*
 * Drives the settings windows of the two games headlessly: a test opens a screen, clicks and types
 * as a user would, and looks where the values went. Those places are the page's pending values
 * before Apply and, after it, the config in memory, the saved settings as a Python script sees
 * them and the globals a running game reads. The base fixture swaps service callbacks for
 * recorders; the cheats and music fixtures build on it, the music ones catching sound commands in
 * buffers of their own. The current game and race mode are process-wide, so tests set them before
 * the step that depends on them.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_command_table.h"
#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_flags.h"
#include "audio/vennix/music_stream.h"
#include "base/config.h"
#include "base/current_game.h"
#include "runtime/event_ring.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "settings_pages_fixture.h"
#include "ui/settings/ostrel_gameplay_page.h"
#include "ui/settings/ostrel_music_page.h"
#include "ui/settings/tracks_section.h"
#include "ui/settings/vennix_cheats_page.h"
#include "ui/settings/vennix_design_page.h"
#include "ui/icon_codes.h"
#include "ui/widgets.h"
#include "ui/settings/vennix_gameplay_page.h"
#include "ui/settings/vennix_music_page.h"
#include "ui/ui_context.h"

namespace tvl {
namespace {

using test::settings_rig;

// Clicks into a text field near its left edge (the field's own part, not its
// step buttons or label), selects what it holds and types `value`, then Enter.
void type_text(settings_rig& rig, const std::string& label, const std::string& value) {
    // The item's position is used only before the first frame() below; after the click, the
    // remaining steps rely on keyboard focus alone.
    const test::headless_ui::item& it = rig.reveal(label, "");
    ImGuiIO& io = ImGui::GetIO();
    rig.h.move_mouse(it.min.x + 6, (it.min.y + it.max.y) / 2);
    rig.frame();
    // Press and release get a frame each, so the field sees a whole click and has focus before any
    // key arrives. On a disabled field the same steps run through without effect, which some tests
    // count on.
    io.AddMouseButtonEvent(0, true);
    rig.frame();
    io.AddMouseButtonEvent(0, false);
    rig.frame();
    // Both keys go down in the same frame, so they count as Ctrl+A whatever order they are queued
    // in. The selection makes the typed text replace the old value instead of being inserted into
    // it.
    io.AddKeyEvent(ImGuiKey_A, true);
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    rig.frame();
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    // The characters still pass the field's own filter, so what it ends up holding can differ from
    // `value`: "ab!cd" becomes "ABCD" in the name field.
    io.AddInputCharactersUTF8(value.c_str());
    rig.frame();
    // Enter ends the edit, and in the cheat code field it also submits the code. The frames after
    // it let the page take the result before the caller looks.
    io.AddKeyEvent(ImGuiKey_Enter, true);
    rig.frame();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    rig.frame();
    rig.frame();
}

// A game's settings window over recording services; the running game and
// its state word are the program's globals, put back after each test.
struct game_pages_test : ::testing::Test {
    settings_rig rig;
    // The bit mask that found_slots hands to the pages. It is read through `this` at each call, so
    // a test sets it before opening the screen; left at 0, white is not available as a car colour.
    std::uint32_t found = 0;
    std::vector<std::int32_t> played, stopped;
    std::vector<bool> ghost_applied;
    std::vector<std::uint8_t> opacities;

    // game_services() gives a reference, so these assignments reach the interface itself. The
    // lambdas capture the fixture and append to its vectors, which lets a test check both how
    // often a service was called and with what. A derived fixture that overrides SetUp has to call
    // this one.
    void SetUp() override {
        game_settings_services& s = rig.h.ui->game_services();
        s.found_slots = [this] { return found; };
        s.play_cue = [this](std::int32_t cue) { played.push_back(cue); };
        s.stop_cue = [this](std::int32_t cue) { stopped.push_back(cue); };
        s.free_game_ghost_applied = [this](bool on) { ghost_applied.push_back(on); };
        s.ghost_opacity_changed = [this](std::uint8_t o) { opacities.push_back(o); };
    }
    void TearDown() override {
        current_game = game_launcher;
        race_globals.game_mode = game_mode_attract;
    }
    template <typename Page>
    Page& page(const std::string& title) {
        return rig.page<Page>(title);
    }
    // The second argument picks the window by its title, which keeps the click away from an
    // equally named button in a dialog.
    void apply() { rig.click("Apply", "Settings"); }
};

// Follows one batch of edits through filtering, clamping, the config, the file and the running
// game. Widget labels count tracks from 1 and the arrays from 0, so "Laps##2" ends up in
// first_game_tracks[1].
TEST_F(game_pages_test, first_game_apply_writes_options_and_tracks_and_the_running_game_takes_them) {
    found = 1u << 5;  // the predecessor drive: white may be chosen
    rig.open(screen_id::first_game_settings);
    rig.open_tab("Gameplay");
    rig.click("Show Damage");
    rig.choose("Car Color", "White");
    type_text(rig, "Default Fast Time Name", "ab!cd");
    // One value below and one above the allowed range: 0 is raised to 1 and 120 is lowered to 99.
    type_text(rig, "Laps##1", "0");
    type_text(rig, "Laps##2", "120");
    rig.choose("Difficulty##3", "Hardest (7)");
    auto& p = page<ostrel_gameplay_page>("Gameplay");
    EXPECT_EQ(p.pending().name, "ABCD");
    EXPECT_TRUE(p.is_dirty());
    apply();
    EXPECT_FALSE(p.is_dirty());

    const config& c = *rig.h.settings;
    EXPECT_FALSE(c.show_damage);
    EXPECT_EQ(c.car_color, white_car);
    EXPECT_EQ(c.first_game_tracks[0].laps, 1);
    EXPECT_EQ(c.first_game_tracks[1].laps, 99);
    EXPECT_EQ(c.first_game_tracks[2].difficulty, 7);
    // The file names things differently from the config: tracks count from 1 again and the colour
    // is saved as a word, so the white_car number appears as "white".
    EXPECT_TRUE(rig.python_accepts(R"(
g = d["gameplay"]
assert g["show_damage"] is False, g
assert g["car_color"] == "white", g
assert g["default_name"] == "ABCD", g
assert g["track-1"]["laps"] == 1 and g["track-2"]["laps"] == 99, g
assert g["track-3"]["difficulty"] == 7, g
)"));
    EXPECT_EQ(running_game_settings.show_damage.load(), 0);
    EXPECT_EQ(running_game_settings.car_color.load(), white_car);
    // Apply has to fill every table in the array with the same laps, not just one, so the loop
    // checks each of them.
    for (const auto& table : running_game_settings.track_laps) {
        EXPECT_EQ(table[0].load(), 1);
        EXPECT_EQ(table[1].load(), 99);
    }
    for (const auto& table : running_game_settings.track_difficulty) EXPECT_EQ(table[2].load(), 7);
}

// found stays 0 here, so white is unavailable. The test covers the label, the refused choice, and
// a white that was already stored.
TEST_F(game_pages_test, white_without_the_predecessor_drive_cannot_be_chosen_and_a_stored_white_runs_as_red) {
    rig.h.settings->car_color = white_car;
    rig.open(screen_id::first_game_settings);
    auto& p = page<ostrel_gameplay_page>("Gameplay");
    EXPECT_EQ(p.color_labels()[white_car], "White (Unavailable)");
    // Changing the config alone leaves the open page with its old pending value; discard() loads
    // the pending values from the config again.
    rig.h.settings->car_color = 0;
    p.discard();
    rig.choose("Car Color", "White (Unavailable)");
    EXPECT_EQ(p.pending().car_color, 0);  // the disabled item is not taken
    EXPECT_FALSE(p.is_dirty());
    rig.click("Car Color");  // closes the list again
    p.pending().car_color = white_car;  // as stored
    // The two steps are called by hand, in this order, instead of through the button. The pending
    // colour is still white, yet the running game receives 0, which is red.
    p.apply();
    p.after_apply();
    EXPECT_EQ(running_game_settings.car_color.load(), 0);
}

// A forgotten name is saved by leaving default_name out of the file, and not as an empty string.
TEST_F(game_pages_test, unchecking_remember_name_empties_the_name_and_locks_the_field) {
    rig.h.settings->default_name = "ACE";
    rig.open(screen_id::first_game_settings);
    rig.click("Remember Fast Time Name");
    auto& p = page<ostrel_gameplay_page>("Gameplay");
    EXPECT_EQ(p.pending().name, "");
    // Clicking and typing into the locked field must change nothing, so the pending name stays
    // empty.
    type_text(rig, "Default Fast Time Name", "ZED");
    EXPECT_EQ(p.pending().name, "");
    apply();
    EXPECT_TRUE(rig.python_accepts("assert 'default_name' not in d['gameplay'] and d['gameplay']['remember_name'] is False\n"));
}

// The filter returns the character to keep, upper-cased if it is a letter, or 0 to refuse it.
TEST(fast_time_name_filter, takes_letters_digits_question_mark_and_full_stop) {
    const struct {
        char typed;
        char kept;
    } cases[] = {{'a', 'A'}, {'Z', 'Z'}, {'7', '7'}, {'?', '?'}, {'.', '.'}, {'!', 0}, {' ', 0}, {'-', 0}};
    // The cast stops a char with its top bit set from turning negative on the way into the
    // filter's parameter.
    for (const auto& c : cases) EXPECT_EQ(filter_fast_time_name_char(static_cast<unsigned char>(c.typed)), c.kept) << c.typed;
    EXPECT_EQ(filter_fast_time_name_char(0xE9), 0);  // é
}

// Covers both ends of the range and values beyond them: a value outside goes to the nearer end,
// while 1 and 99 stay as they are.
TEST(tracks_section, laps_are_held_to_1_to_99) {
    EXPECT_EQ(clamp_laps(0), 1);
    EXPECT_EQ(clamp_laps(-5), 1);
    EXPECT_EQ(clamp_laps(1), 1);
    EXPECT_EQ(clamp_laps(99), 99);
    EXPECT_EQ(clamp_laps(120), 99);
}

// The continue flag is not clicked here: switching the ghost off clears it too. Switching off the
// remembered profile erases the stored PIN in the same way, both in the config and in the file.
TEST_F(game_pages_test, second_game_apply_erases_the_pin_and_the_continue_flag_with_their_switches) {
    rig.h.settings->vennix.set_pin("5551234567");
    rig.h.settings->vennix.free_game_continue = true;
    rig.open(screen_id::second_game_settings);
    rig.click("Remember Last Player Profile");
    rig.click("Enable \"Free Game\" Ghost");
    type_text(rig, "Laps##4", "0");
    // The second game is now current but no race mode is set, so Apply reports the ghost switch to
    // it and sends no opacity.
    current_game = game_vennix;
    apply();

    const vennix_settings& v = rig.h.settings->vennix;
    EXPECT_TRUE(v.pin().empty());
    EXPECT_FALSE(v.free_game_ghost);
    EXPECT_FALSE(v.free_game_continue);
    EXPECT_EQ(v.tracks[3].laps, 1);
    // A list with one element: the service was called exactly once, with false. No call at all
    // would leave the vector empty and fail as well.
    EXPECT_EQ(ghost_applied, std::vector<bool>{false});
    EXPECT_TRUE(opacities.empty());  // no race runs
    // The second game has its own table inside "gameplay". The PIN's key has to be gone
    // altogether, while the switches stay in the file as false.
    EXPECT_TRUE(rig.python_accepts(R"(
v = d["gameplay"]["qrunvx"]
assert "last_player_profile_pin" not in v, v
assert v["remember_last_player_profile"] is False, v
assert v["free_game_ghost"] is False and v["free_game_continue"] is False, v
assert v["track-4"]["laps"] == 1, v
)"));
    // These are the same tables the first game's page fills; index 3 belongs to "Laps##4", where
    // the typed 0 was raised to 1.
    for (const auto& table : running_game_settings.track_laps) EXPECT_EQ(table[3].load(), 1);
}

TEST_F(game_pages_test, ghost_opacity_applied_in_a_race_reaches_the_ghost_cars) {
    rig.open(screen_id::second_game_settings);
    rig.type_into("Ghost Opacity Scalar", "1.5");
    current_game = game_vennix;
    // Race mode is what makes the opacity call happen; the test above applies with the second game
    // current but outside a race and gets none.
    race_globals.game_mode = game_mode_race;
    apply();
    EXPECT_FLOAT_EQ(rig.h.settings->vennix.ghost_opacity_scalar, 1.5f);
    // 1.5 times 79 is 118.5, which rounds up to 119. The braces make a list holding that one
    // value, not 119 elements.
    EXPECT_EQ(opacities, std::vector<std::uint8_t>{119});
    EXPECT_TRUE(rig.python_accepts("assert abs(d['gameplay']['qrunvx']['ghost_opacity_scalar'] - 1.5) < 1e-6\n"));
}

// The scalar is held to at most 2.0 before it becomes a byte: 7.0 gives 158, the same as 2.0,
// where 7 times 79 would be 553 and not fit.
TEST(ghost_opacity_byte, rounds_the_scalar_times_79_halves_away_from_zero) {
    EXPECT_EQ(ghost_opacity_byte(0.0f), 0);
    EXPECT_EQ(ghost_opacity_byte(1.0f), 79);
    EXPECT_EQ(ghost_opacity_byte(1.5f), 119);  // 118.5
    EXPECT_EQ(ghost_opacity_byte(2.0f), 158);
    EXPECT_EQ(ghost_opacity_byte(7.0f), 158);
}

// The stored venue is 1 but its assets are absent, so the page shows "Default". That is display
// only: Apply must leave the stored 1 alone.
TEST_F(game_pages_test, halvern_options_are_locked_without_its_assets_and_a_stored_venue_shows_default) {
    rig.h.settings->vennix.select_background = 1;
    rig.open(screen_id::second_game_settings);
    EXPECT_TRUE(rig.drew("Select Background: Default"));
    // A click on a locked option must not register, which is why the page is still not dirty
    // afterwards.
    rig.click("Halvern Attract Movies");
    auto& p = page<vennix_gameplay_page>("Gameplay");
    EXPECT_FALSE(p.is_dirty());
    apply();
    EXPECT_EQ(rig.h.settings->vennix.select_background, 1);
}

// No row's help marker is cut off by its column, on either game's pages.
TEST_F(game_pages_test, every_help_marker_shows_whole) {
    // Markers are recognised by their label, the icon's code point encoded as UTF-8.
    const std::string marker = utf8_of(icon_help);
    for (const screen_id id : {screen_id::first_game_settings, screen_id::second_game_settings}) {
        rig.open(id);
        // The glyph: the marker's button less its side padding.
        const float pad = rig.h.ui->shared().metrics.marker_frame_padding[0];
        // Counts the markers, because the loop would pass without checking anything if no label
        // matched; at least five are expected on each screen.
        int seen = 0;
        for (const test::headless_ui::item& it : rig.h.items) {
            if (it.label != marker) continue;
            ++seen;
            EXPECT_GE(it.min.x + pad, it.clip_min.x) << static_cast<int>(id) << " marker at y " << it.min.y;
            EXPECT_LE(it.max.x - pad, it.clip_max.x) << static_cast<int>(id) << " marker at y " << it.min.y;
        }
        EXPECT_GE(seen, 5) << static_cast<int>(id);
        // The screen is closed, and a frame run, before the next one opens, so that markers of the
        // first game's page are not measured again for the second.
        rig.h.ui->close_top_screen();
        rig.frame();
    }
}

// A preset is saved by name alone, while "Custom" also writes the individual flags. The test goes
// from preset to custom and back to a preset to see the flags appear in the file and disappear
// again.
TEST_F(game_pages_test, design_presets_replace_the_flags_and_custom_flags_are_written) {
    rig.open(screen_id::second_game_settings);
    rig.open_tab("Design");
    auto& p = page<vennix_design_page>("Design");
    rig.choose("Game Style", "Original Release");
    EXPECT_EQ(p.pending_flags(), original_style_preset);
    rig.choose("Game Style", "Custom");
    EXPECT_EQ(p.pending_flags(), original_style_preset);  // the preset is the starting point
    rig.click("Dynamic HUD Movement");
    EXPECT_TRUE(p.pending_flags()[hud_shake]);
    apply();
    EXPECT_EQ(rig.h.settings->game_style, game_style_custom);
    EXPECT_TRUE(load_active_style_flags()[hud_shake]);
    // hud_shake comes from the click; the other two show that the flags taken over from the
    // original preset were written along with it.
    EXPECT_TRUE(rig.python_accepts(R"(
v = d["style"]["qrunvx"]
assert v["game_style"] == "custom", v
assert v["hud_shake"] is True and v["original_font"] is True and v["spark_particles"] is False, v
)"));

    // The label and the saved name differ: "Halvern" is written as "updated". The flag keys of the
    // custom style must be removed, or the file would describe two styles at once.
    rig.choose("Game Style", "Halvern");
    EXPECT_EQ(p.pending_flags(), updated_style_preset);
    apply();
    EXPECT_TRUE(rig.python_accepts(R"(
v = d["style"]["qrunvx"]
assert v["game_style"] == "updated" and "hud_shake" not in v, v
)"));
}

// Adds shortcuts for the Cheats tab. open() also makes the second game current, because the cues
// play only while it runs.
struct cheats_page_test : game_pages_test {
    vennix_cheats_page& cheats() { return page<vennix_cheats_page>("Cheats"); }
    void open() {
        rig.open(screen_id::second_game_settings);
        rig.open_tab("Cheats");
        current_game = game_vennix;
    }
    void enter(const std::string& text) {
        type_text(rig, "##Code", text);  // ends with Enter
    }
};

// Goes through the outcomes of entering a code: a new unlock and a repeat clear the field, while a
// miss leaves the text there.
TEST_F(cheats_page_test, a_code_or_a_name_unlocks_at_once_a_repeat_and_a_miss_have_their_cues) {
    open();
    const cheat_code_entry& first = cheat_code_table[0];
    enter(std::to_string(first.code));
    EXPECT_TRUE(cheats().pending_unlocked().contains(first.code));
    // The unlock is in the config although Apply was not pressed, and since the pending and stored
    // sets agree, the page is not dirty.
    EXPECT_TRUE(rig.h.settings->vennix.unlocked_cheats.contains(first.code));
    EXPECT_FALSE(cheats().is_dirty());
    EXPECT_EQ(cheats().code_text(), "");
    EXPECT_EQ(played, std::vector<std::int32_t>{cheat_unlocked_cue});
    rig.frame();
    EXPECT_TRUE(rig.drew(std::to_string(first.code) + " - " + std::string(first.name)));

    enter(std::to_string(first.code));
    EXPECT_EQ(played.back(), cheat_repeat_cue);
    EXPECT_EQ(cheats().code_text(), "");

    enter("12345");
    // A miss stops the refusal cue before playing it, so quick misses restart it. The list has one
    // entry, so neither the unlock nor the repeat before it stopped a cue.
    EXPECT_EQ(stopped, std::vector<std::int32_t>{cheat_refused_cue});
    EXPECT_EQ(played.back(), cheat_refused_cue);
    EXPECT_EQ(cheats().code_text(), "12345");

    const cheat_code_entry& named = cheat_code_table[7];
    std::string lower(named.name);
    // Lower-cases A to Z only and leaves other characters as they are. The sum is an int, hence
    // the cast back to char.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    enter(lower);  // the field takes it as upper case
    EXPECT_TRUE(rig.h.settings->vennix.unlocked_cheats.contains(named.code));
}

TEST(find_cheat, compares_numbers_as_text_so_nothing_wraps) {
    EXPECT_EQ(find_cheat(std::to_string(cheat_code_table[6].code)), cheat_code_table[6].code);
    // Ten digits do not fit in 32 bits: cut down to them, this number would be 1410065407 and be
    // looked up as a different code.
    EXPECT_EQ(find_cheat("9999999999"), std::nullopt);
    // 2^32 + the code of entry 5 would land on it in 32 bits.
    EXPECT_EQ(find_cheat(std::to_string(4294967296ull + cheat_code_table[5].code)), std::nullopt);
    EXPECT_EQ(find_cheat(""), std::nullopt);
    EXPECT_EQ(find_cheat(cheat_code_table[9].name), cheat_code_table[9].code);
    EXPECT_EQ(find_cheat("NOPE"), std::nullopt);
}

// Keeps the table usable: a name with a lower-case letter or a refused character could not be
// entered, since the filter returns something other than the character given. Names may have at
// most ten characters.
TEST(cheat_table, names_are_what_the_code_field_can_type) {
    for (const cheat_code_entry& e : cheat_code_table) {
        EXPECT_FALSE(e.name.empty());
        EXPECT_LE(e.name.size(), 10u);
        for (char c : e.name) EXPECT_EQ(filter_cheat_code_char(static_cast<unsigned char>(c)), c) << e.name;
        EXPECT_FALSE(e.description.empty());
    }
}

TEST_F(cheats_page_test, one_car_modifier_at_most_and_discard_keeps_the_unlocks) {
    // Unlocked before the page opens, so it lists them from the start. Entries 0 and 1 are car
    // modifiers that exclude each other; entry 6 is independent of them.
    for (std::size_t i : {0, 1, 6}) rig.h.settings->vennix.unlock_cheat(cheat_code_table[i].code);
    open();
    const auto label = [](std::size_t i) {
        return std::to_string(cheat_code_table[i].code) + " - " + std::string(cheat_code_table[i].name);
    };
    rig.click(label(0));
    rig.click(label(1));
    // A reference to the page's own set, not a copy, so the checks below see the effect of each
    // later click.
    cheat_code_set& enabled = cheats().pending_enabled();
    EXPECT_FALSE(enabled.contains(cheat_code_table[0].code));
    EXPECT_TRUE(enabled.contains(cheat_code_table[1].code));
    rig.click(label(6));
    EXPECT_TRUE(enabled.contains(cheat_code_table[6].code));
    rig.click(label(1));  // the active one turns off
    EXPECT_FALSE(enabled.contains(cheat_code_table[1].code));
    // Switched on once more so that there is an unapplied change for Revert to drop.
    rig.click(label(1));
    EXPECT_TRUE(cheats().is_dirty());

    // An unlock is stored at once, so it is not among the pending changes: Revert empties the
    // enabled set but leaves this code unlocked.
    enter(std::string(cheat_code_table[8].name));  // a new unlock
    // The first click opens a confirmation dialog, itself titled "Revert", and the second confirms
    // in it.
    rig.click("Revert", "Settings");
    rig.click("Revert", "Revert");
    EXPECT_TRUE(cheats().pending_enabled().empty());
    EXPECT_TRUE(cheats().pending_unlocked().contains(cheat_code_table[8].code));
    EXPECT_FALSE(cheats().is_dirty());
}

// Neither typing nor the Enter button gets through once nothing is left to unlock. A field still
// open would have kept "NOPE" and played the refusal cue.
TEST_F(cheats_page_test, with_every_cheat_unlocked_the_code_field_takes_nothing) {
    for (const cheat_code_entry& e : cheat_code_table) rig.h.settings->vennix.unlock_cheat(e.code);
    open();
    enter("NOPE");
    rig.click("Enter");
    EXPECT_EQ(cheats().code_text(), "");
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(stopped.empty());
}

TEST_F(cheats_page_test, no_cue_plays_while_the_second_game_is_not_running) {
    open();
    // Undoes what open() set. A miss and a hit are both tried without the second game: each stays
    // silent, but the hit still unlocks.
    current_game = game_launcher;
    enter("NOPE");
    enter(std::string(cheat_code_table[2].name));
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(stopped.empty());
    EXPECT_TRUE(rig.h.settings->vennix.unlocked_cheats.contains(cheat_code_table[2].code));
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The first game's command buffers without an engine: what the senders
// deliver stays in the buffers for the test to read.
struct recording_command_buffers {
    command_buffer_registry registry;
    // Makes this registry the one the senders use. The global holds a plain pointer to a member,
    // so one object at a time may exist, and the destructor clears the pointer before the registry
    // goes. The empty wake function means no handler is started to drain the buffers.
    recording_command_buffers() {
        for (std::uint8_t h : {handler_control, handler_voice, handler_sequencer, handler_engine_sound}) registry.add(h);
        registry.set_wake([](std::uint8_t) {});
        sound_command_registry = &registry;
    }
    ~recording_command_buffers() { sound_command_registry = nullptr; }
    // The handler commands (with their first argument) a handler received, oldest first.
    std::vector<std::pair<int, int>> take(std::uint8_t handler) {
        // Empties the buffer, so each call returns only what arrived since the last one. A command
        // without arguments gets -1, which sets it apart from one whose first argument is 0.
        // Further arguments are dropped.
        std::vector<std::pair<int, int>> out;
        command_record r;
        while (registry.find(handler).pop(r)) out.emplace_back(r.command, r.count ? r.arguments[0] : -1);
        return out;
    }
};

using command_list = std::vector<std::pair<int, int>>;

struct music_page_test : game_pages_test {
    recording_command_buffers buffers;
    // The player switches the game's sound off through a global, and a test may end with it still
    // on, so the flag is put back for the next test.
    void TearDown() override {
        game_pages_test::TearDown();
        game_sound_enabled = 1;
    }
    ostrel_music_page& music() { return page<ostrel_music_page>("Music Player"); }
    void open() {
        rig.open(screen_id::first_game_settings);
        rig.open_tab("Music Player");
    }
};

TEST_F(music_page_test, play_sends_the_stop_sequence_then_the_song_even_with_the_game_sound_off) {
    rig.h.settings->reverb = true;
    open();
    rig.click("Enable");
    EXPECT_TRUE(music().player_on());
    EXPECT_EQ(game_sound_enabled.load(), 0);
    // Switching on: the reverb cleared by the engine, then the stop sequence.
    EXPECT_EQ(buffers.take(handler_control), (command_list{{control_clear_reverb, -1}, {control_full_reset, -1}}));
    EXPECT_EQ(buffers.take(handler_voice), (command_list{{1, -1}}));  // 0x801A

    // Choosing a song sends nothing by itself. Play repeats the stop sequence and then sends the
    // song, so a song already playing ends first.
    rig.choose("##Song", "Pulp Country (Track 1)");
    rig.click("Play");
    EXPECT_EQ(buffers.take(handler_voice), (command_list{{1, -1}}));
    EXPECT_EQ(buffers.take(handler_control), (command_list{{control_full_reset, -1}}));
    // The expected handler and command are read from the table's row, so the test does not fix
    // them itself.
    const sound_command_row& song = sound_command_table()[0x52];
    EXPECT_EQ(buffers.take(song.handler), (command_list{{song.handler_command, -1}}));

    rig.click("Stop");
    EXPECT_EQ(buffers.take(handler_voice), (command_list{{1, -1}}));
    EXPECT_EQ(buffers.take(handler_control), (command_list{{control_full_reset, -1}}));
    EXPECT_TRUE(buffers.take(handler_sequencer).empty());
}

TEST_F(music_page_test, the_advanced_sender_sends_the_tables_argument_count_and_nothing_outside_its_range) {
    open();
    rig.click("Enable");
    // Throws away what switching the player on has sent, so the checks below see only the commands
    // from Send.
    buffers.take(handler_control);
    buffers.take(handler_voice);
    rig.click("Advanced");
    ASSERT_TRUE(music().advanced());
    type_text(rig, "Command (Hex)", "8038");  // two arguments, to the engine-sound handler
    type_text(rig, "##Arg0", "ab12");
    type_text(rig, "##Arg1", "zz7");  // z is refused
    rig.click("Send");
    // The low byte of the command picks the row: 0x8038 is row 0x38. The assertion on its argument
    // count guards the two argument checks below.
    const sound_command_row& row = sound_command_table()[0x38];
    ASSERT_EQ(row.argument_count, 2);
    command_record r;
    // Popped directly because take() would keep just the first argument. The typed text is read as
    // hex: "ab12" gives 0xAB12, and "zz7" loses both letters and gives 7.
    ASSERT_TRUE(buffers.registry.find(row.handler).pop(r));
    EXPECT_EQ(r.command, row.handler_command);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.arguments[0], 0xAB12);
    EXPECT_EQ(r.arguments[1], 0x7);

    // 0x8100 lies outside the table, so Send must leave all four buffers empty and the argument
    // count is 0.
    type_text(rig, "Command (Hex)", "8100");
    rig.click("Send");
    for (std::uint8_t h : {handler_control, handler_voice, handler_sequencer, handler_engine_sound})
        EXPECT_TRUE(buffers.take(h).empty()) << int(h);
    EXPECT_EQ(advanced_argument_count(0x8100), 0);
}

TEST_F(music_page_test, closing_the_window_with_the_player_on_gives_the_game_its_sound_back) {
    open();
    rig.click("Enable");
    EXPECT_EQ(game_sound_enabled.load(), 0);
    // Closes screens until none is left; the frame after it lets the closing take effect before
    // the flag is read.
    while (rig.h.ui->close_top_screen()) {
    }
    rig.frame();
    EXPECT_EQ(game_sound_enabled.load(), 1);
}

TEST_F(music_page_test, turning_off_in_the_first_games_attract_stops_again_and_resumes_its_music) {
    int resumed = 0;
    rig.h.ui->game_services().resume_ostrel_attract_music = [&] { ++resumed; };
    open();
    rig.click("Enable");
    // The first game becomes current only now, between the two clicks, so the switch-off alone is
    // handled as happening in its attract mode.
    current_game = game_ostrel;
    buffers.take(handler_control);
    buffers.take(handler_voice);
    rig.click("Enable");
    EXPECT_EQ(game_sound_enabled.load(), 1);
    // The first two commands are the same pair that switching on sends. The extra reset is the
    // second stop, made because the game's own music is about to resume.
    EXPECT_EQ(buffers.take(handler_control), (command_list{{control_clear_reverb, -1}, {control_full_reset, -1},
                                                           {control_full_reset, -1}}));
    EXPECT_EQ(resumed, 1);
}

// The letter x is refused, so a command is typed without the 0x prefix.
TEST(hex_filter, takes_hex_digits_in_upper_case) {
    const struct {
        char typed, kept;
    } cases[] = {{'0', '0'}, {'9', '9'}, {'a', 'A'}, {'F', 'F'}, {'g', 0}, {'x', 0}, {' ', 0}};
    for (const auto& c : cases) EXPECT_EQ(filter_hex_char(static_cast<unsigned char>(c.typed)), c.kept) << c.typed;
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The second game's sound calls kept in a ring of the test's.
struct vennix_music_page_test : game_pages_test {
    sound_call_rings rings;
    // The rings are made active before the page opens, and the flags, which are global, start from
    // 0 so that a later check sees only what the player set.
    void SetUp() override {
        game_pages_test::SetUp();
        set_active_sound_rings(&rings);
        race_music_flags = 0;
        rig.open(screen_id::second_game_settings);
        rig.open_tab("Music Player");
    }
    // The window closes while the rings are still active, so calls queued on closing have
    // somewhere to go. Only then is the pointer cleared, because the rings are destroyed with the
    // fixture.
    void TearDown() override {
        while (rig.h.ui->close_top_screen()) {
        }
        rig.frame();
        set_active_sound_rings(nullptr);
        race_music_flags = 0;
        game_sound_enabled = 1;
        game_pages_test::TearDown();
    }
    // Code and first argument of each queued call.
    std::vector<std::pair<int, int>> calls() {
        // Each entry packs the code in its low 16 bits and the first argument in the next 16:
        // 0x00405513 is code 0x5513 with argument 0x40. Reading empties the ring.
        std::vector<std::pair<int, int>> out;
        while (auto e = rings.calls.take()) out.emplace_back(int(e->words & 0xFFFF), int((e->words >> 16) & 0xFFFF));
        return out;
    }
};

TEST_F(vennix_music_page_test, play_stops_the_music_then_starts_the_stream_once_or_looping_as_its_table_says) {
    rig.click("Enable");
    EXPECT_EQ(game_sound_enabled.load(), 0);
    EXPECT_EQ(calls(), (command_list{{0x5512, 0}, {0x5514, 0}}));

    rig.choose("##Song", "Car 1 Peelout");
    rig.click("Play");
    // Row 9 is the song chosen above, and the same number is the argument of 0x5520 below. The
    // list is compared in order: the stop pair comes first, then the row's level and the track.
    const music_track& peelout = music_track_row(9);
    EXPECT_EQ(calls(), (command_list{{0x5512, 0}, {0x5514, 0}, {0x5513, peelout.level}, {0x5520, 9}, {0x5511, 0},
                                     {0x5501, 0xA1A1}}));
    // Masked so that only the loop bit is compared; whether it is set depends on the row. After
    // Stop the whole word must be 0.
    EXPECT_EQ(race_music_flags.load() & music_flag_loop, peelout.loop ? music_flag_loop : 0);

    rig.click("Stop");
    EXPECT_EQ(calls(), (command_list{{0x5512, 0}, {0x5514, 0}}));
    EXPECT_EQ(race_music_flags.load(), 0);
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// Every control, label and help marker of every settings page shows whole
// across its cell at the interface scales a user may choose.
TEST(settings_pages_layout, nothing_is_cut_at_every_scale) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const screen_id id :
             {screen_id::system_settings, screen_id::first_game_settings, screen_id::second_game_settings}) {
            // A new rig for each pair of scale and screen, since the scale is given when the rig
            // is built.
            test::settings_rig rig(true, scale);
            rig.open(id);
            const std::string marker = utf8_of(icon_help);
            const float pad = rig.h.ui->shared().metrics.marker_frame_padding[0];
            // Titles are collected before any tab is opened, leaving out pages that are disabled
            // or hidden and so cannot be opened.
            std::vector<std::string> titles;
            for (settings_page* p : rig.window().pages())
                if (!p->disabled() && p->visible()) titles.push_back(p->title());
            for (const std::string& title : titles) {
                SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(static_cast<int>(id)) + " " + title);
                rig.open_tab(title);
                rig.frame();
                for (const test::headless_ui::item& it : rig.h.items) {
                    // Also skips items without a width, which have nothing to cut off.
                    if (it.min.x < -5000 || it.max.x <= it.min.x) continue;  // measured off-screen
                    // A help marker's glyph, less the padding of its button.
                    const float inset = it.label == marker ? pad : 0.0f;
                    // Only the left and right edges are compared, with half a pixel of slack for
                    // positions that do not fall on whole pixels at scales such as 1.5.
                    EXPECT_GE(it.min.x + inset, it.clip_min.x - 0.5f) << it.label;
                    EXPECT_LE(it.max.x - inset, it.clip_max.x + 0.5f) << it.label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tvl
