// One frame of the selection screen through its flow: the ring's count and
// selection that the selection states read back, the countdown, the pointer,
// the remembered profile, the player's header and the fade-in.
#include "games/vennix/flow/selection_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/race/movie_player.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

using test::control;
using test::front_end_rig;

// Rig for drawing the selection screen one frame at a time. Each select texture gets loader 2 and
// its own slot number as index, so a drawn item tells which picture it shows. The overlay window
// and race_globals outlive a rig: the constructor puts a 640 by 480 unmirrored window and mode 4
// in place, so a test that wants another mode or mirroring must set it after building the rig.
struct screen_rig {
    screen_rig() {
        overlay_window = {640.0f, 480.0f, false};
        for (std::size_t i = 0; i < r.flow.state.textures.select.size(); ++i)
            r.flow.state.textures.select[i] = {2, static_cast<std::int32_t>(i)};
        race_globals.game_mode = 4;
        // Mode 4 alone is not enough: with drawing_on false a frame stays empty, as the end of the
        // fade test shows.
        r.fe().drawing_on = true;
        r.flow.now_ms = r.services.now;
    }
    ~screen_rig() { overlay_window = {}; }

    // One drawn frame `ms` later; the list holds only its items.
    void frame(std::int64_t ms = 16) {
        list.items.clear();
        // The flow gets its clock and inputs from r.services here, so a test edits r.services and
        // the change takes effect with the next frame.
        r.services.now += ms;
        r.flow.now_ms = r.services.now;
        r.flow.inputs = r.services.inputs;
        profile_sign_in(r.flow, list);
    }
    // Items showing select texture `index`, in drawing order. The pointers lead into list.items,
    // so they hold only until the next frame clears it.
    std::vector<const overlay_item*> with_texture(std::int32_t index) const {
        std::vector<const overlay_item*> out;
        for (const overlay_item& i : list.items)
            if (i.texture == texture_ref{2, index}) out.push_back(&i);
        return out;
    }
    // A signed-in player with this mileage.
    player_record& sign_in(std::int32_t miles) {
        player_table& t = r.players->players;
        t.set_count(1);
        player_record& p = t.slot(0);
        p.set_name("RACER");
        p.set_number(make_player_number("5551234"));
        p.set_mileage(miles);
        // The current player is the table's own slot, so edits made later through the returned
        // reference reach the next draw.
        t.current = &p;
        return p;
    }

    front_end_rig r;
    overlay_draw_list list{nullptr, nullptr, nullptr};
};

// The position is (steering + 1884.16) * n / 3768.32, held between 0 and n - 0.01 so that cutting
// it to an integer gives an item from 0 to n - 1. Steering 0 on a ring of 2 gives 1.0, the border
// between the two items.
TEST(selection_ring, the_wheel_position_on_a_ring_of_n_items) {
    struct row {
        std::int16_t steering;
        std::int32_t n;
        float position;
    };
    // At 1884 the formula gives about 6.9997, so the expected value is the cap 6.99. The rows at
    // 2000 and -2000 lie past the wheel's range and must land on the limits.
    const std::vector<row> rows{{1884, 7, std::min(3768.16f * 7 / 3768.32f, 6.99f)},
                                {-1884, 7, 0.16f * 7 / 3768.32f},
                                {2000, 10, 9.99f},
                                {-2000, 10, 0.0f},
                                {0, 2, 1884.16f * 2 / 3768.32f}};
    for (const row& k : rows) EXPECT_NEAR(ring_position_of(k.steering, k.n), k.position, 1e-4f) << k.steering;
}

// The item is the ring position cut to an integer: steering 0 on the 7 tracks gives 3.5 and so
// item 3, and on the 12 number-entry items 6.0 and so item 6. The car ring depends on the player:
// it has 10 items for a guest or at 99 miles and 11 from 100 miles on.
TEST(selection_ring, item_counts_and_the_selection_the_states_read_back) {
    struct row {
        std::int32_t substate;
        std::int32_t miles;  // -1: the guest
        std::int16_t steering;
        std::uint8_t count;
        std::int8_t item;
    };
    const std::vector<row> rows{
        {selection_substate::track, -1, 0, 7, 3},
        {selection_substate::car, -1, 1884, 10, 9},
        {selection_substate::car, 99, 1884, 10, 9},
        {selection_substate::car, 100, 1884, 11, 10},
        {selection_substate::gearbox, -1, -1884, 2, 0},
        {selection_substate::number_entry, -1, 0, 12, 6},
        {selection_substate::name_entry, -1, -1884, 29, 0},
        {selection_substate::sign_in_prompt, -1, 1884, 2, 1},
    };
    for (const row& k : rows) {
        // A new rig for each row keeps one row's signed-in player and ring from reaching the next.
        screen_rig s;
        if (k.miles >= 0) s.sign_in(k.miles);
        s.r.fe().substate = k.substate;
        s.r.services.inputs.steering_position = k.steering;
        s.frame();
        EXPECT_EQ(s.r.fe().ring_count, k.count) << k.substate << " " << k.miles;
        EXPECT_EQ(s.r.fe().ring_item, k.item) << k.substate << " " << k.miles;
    }
}

// ring_char follows both the wheel and the character set. Hard left selects the first item, '0'
// for the number and '#' in set 1 of the name, whose ring has 27 items where set 0 has 29.
TEST(selection_ring, entry_rings_name_the_highlighted_character) {
    screen_rig s;
    s.r.fe().substate = selection_substate::number_entry;
    s.r.services.inputs.steering_position = -1884;
    s.frame();
    EXPECT_EQ(s.r.fe().ring_char, '0');
    s.r.fe().substate = selection_substate::name_entry;
    s.r.fe().charset_index = 1;
    s.frame();
    EXPECT_EQ(s.r.fe().ring_count, 27);
    EXPECT_EQ(s.r.fe().ring_char, '#');
    // Hard right gives the position 26.99, item 26, the last of the 27.
    s.r.services.inputs.steering_position = 1884;
    s.frame();
    EXPECT_EQ(s.r.fe().ring_char, '\0') << "END has no character";
}

// With the wheel centred, the position on the seven tracks is 3.5, the middle of item 3. That puts
// the pointer straight at x 320 and the selected item's glow at its strongest.
TEST(selection_screen, a_track_choice_frame_places_the_pointer_over_the_wheel) {
    screen_rig s;
    s.r.fe().substate = selection_substate::track;
    s.r.services.inputs.steering_position = 0;
    s.frame();
    // Seven narrow items: two arcs of 8 quads each; the selected one glows.
    EXPECT_EQ(s.with_texture(1).size(), 16u);
    // Texture 1 draws the arcs of the selected item and texture 0 those of the six others, 16
    // quads each.
    EXPECT_EQ(s.with_texture(0).size(), 6u * 16u);
    const auto lit = s.with_texture(159);
    ASSERT_EQ(lit.size(), 1u);
    const overlay_item& p = *lit[0];
    // Vertices 0 and 3 are opposite corners, so their mean is the quad's centre even if the
    // pointer is rotated.
    const float cx = (p.vertices[0].x + p.vertices[3].x) / 2.0f;
    const float cy = (p.vertices[0].y + p.vertices[3].y) / 2.0f;
    EXPECT_NEAR(cx, 320.0f, 0.01f);
    EXPECT_NEAR(cy, 240.0f + 146.25f, 0.01f);
    // The centred item (track 4) shows its glow at full strength.
    const auto glow = s.with_texture(34);
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0]->vertices[0].colour >> 24, 255u);
    // An unselected item still draws its glow quad, only with alpha 0, so the test reads the
    // colour's top byte and does not expect the item to be missing.
    EXPECT_EQ(s.with_texture(24)[0]->vertices[0].colour >> 24, 0u);
    EXPECT_EQ(s.with_texture(21)[0]->vertices[0].colour, 0xFFAAAAAAu) << "others tinted";
}

// Digit textures start at 4 for zero: 15250 ms shows 15 as textures 5 and 9, and a time below zero
// shows 00. Lit copies lie ten textures higher, at 14 plus the digit. Their alpha depends on the
// time within the second: 1250 ms leaves 250 ms over the full second, and 255 * 250 / 500 gives
// 127, while 5500 ms gives the full 255. At 15250 ms the same 250 ms light nothing.
TEST(selection_screen, countdown_digits_and_their_lit_copies) {
    struct row {
        std::int64_t left_ms;
        std::int32_t tens, units;
        std::int32_t lit_alpha;  // -1: no lit copy
    };
    for (const row& k : std::vector<row>{{5500, 4, 9, 255}, {6000, 4, 10, -1}, {15250, 5, 9, -1}, {-10, 4, 4, -1},
                                         {1250, 4, 5, 127}}) {
        screen_rig s;
        s.r.fe().substate = selection_substate::track;
        // frame() moves the clock on by 16 ms before it draws, so the timer is set against that
        // later time and exactly left_ms remain when the digits are chosen.
        race_globals.timer.set(k.left_ms, s.r.services.now + 16);
        s.frame();
        // When both digits are the same, as in 00, one look-up already finds both quads; adding
        // the second would count them twice.
        EXPECT_EQ(s.with_texture(k.tens).size() + (k.tens == k.units ? 0 : s.with_texture(k.units).size()), 2u)
            << k.left_ms;
        const auto lit = s.with_texture(14);
        if (k.lit_alpha < 0) {
            EXPECT_TRUE(lit.empty()) << k.left_ms;
            continue;
        }
        ASSERT_EQ(lit.size(), 1u) << k.left_ms;
        EXPECT_EQ(static_cast<std::int32_t>(lit[0]->vertices[0].colour >> 24), k.lit_alpha) << k.left_ms;
        // The units digit has its lit copy too: 5 s uses texture 9, so its copy is 14 + 9 - 4 =
        // 19. The tens digit is zero in both lit rows, which is why its copy is found at 14.
        EXPECT_EQ(s.with_texture(14 + k.units - 4).size(), 1u);
    }
}

// The prompt gains a third item while a last player is remembered and the stored pin matches that
// player's number. Clear then removes the pin, the extra item and the stamp together, within the
// one 16 ms frame on which it is held.
TEST(selection_screen, holding_clear_on_the_prompt_forgets_the_remembered_pin) {
    screen_rig s;
    player_record& p = s.sign_in(0);
    s.r.players->players.last = &p;
    // sign_in made the player current; going back to the guest leaves that player only as the last
    // one, which is the case the prompt offers to continue.
    s.r.players->players.current = &s.r.players->players.guest;
    s.r.settings.remember_last_player_profile = true;
    s.r.settings.set_pin("5551234");
    s.r.fe().substate = selection_substate::sign_in_prompt;
    s.frame();
    EXPECT_EQ(s.r.fe().ring_count, 3) << "play, continue as the remembered player, sign up";
    EXPECT_EQ(s.r.fe().post_race_stamp, s.r.services.now);
    s.r.services.inputs.held = control(front_control::clear);
    s.frame();
    EXPECT_EQ(s.r.fe().ring_count, 2);
    EXPECT_TRUE(s.r.settings.pin().empty());
    EXPECT_EQ(s.r.fe().post_race_stamp, 0);
}

// The fade is a black quad drawn after everything else, so it is looked for at the end of the
// list. Its time runs from the first drawn frame, not from the rig's start: that frame is still
// fully black.
TEST(selection_screen, fade_in_for_50_ms_and_nothing_outside_the_selection) {
    screen_rig s;
    s.r.fe().substate = selection_substate::track;
    s.frame();
    ASSERT_FALSE(s.list.items.empty());
    EXPECT_EQ(s.list.items.back().flags, overlay_kind_quad);
    EXPECT_EQ(s.list.items.back().vertices[0].colour, 0xFF000000u);
    // Halfway through, 255 * 25 / 50 gives 127, or 0x7F, in the alpha byte.
    s.frame(25);
    EXPECT_EQ(s.list.items.back().vertices[0].colour, 0x7F000000u);
    s.frame(25);
    EXPECT_NE(s.list.items.back().flags, overlay_kind_quad) << "faded in";
    // One frame in a mode outside the selection clears drawing_on, and returning to mode 4 does
    // not set it again, so the last frame stays empty as well.
    race_globals.game_mode = 8;
    s.frame();
    EXPECT_TRUE(s.list.items.empty());
    EXPECT_FALSE(s.r.fe().drawing_on);
    race_globals.game_mode = 4;
    s.frame();
    EXPECT_TRUE(s.list.items.empty()) << "until the selection models are loaded again";
}

// Mirroring replaces each x by 640 - x. The tile's left edge moves from 0 to 640 and its right
// edge from 256 to 384, so vertex 0 ends up on the right.
TEST(selection_screen, mirrored_quads) {
    screen_rig s;
    s.r.fe().substate = selection_substate::gearbox;
    overlay_window.mirrored = true;
    s.frame();
    // Two wide items: two end pieces and two stretched halves each.
    EXPECT_EQ(s.with_texture(0).size() + s.with_texture(1).size(), 2u * 4u * 8u);
    const auto tile = s.with_texture(42);
    ASSERT_EQ(tile.size(), 1u);
    EXPECT_FLOAT_EQ(tile[0]->vertices[0].x, 640.0f);
    EXPECT_FLOAT_EQ(tile[0]->vertices[2].x, 384.0f);
}

// The grade comes from the sum divided by the graded races, and the rows sit on both sides of its
// limits: 9.0 of 10 is 0.9 and still A+, 8.9 is A, 2.0 is C and 1.9 is C-. The text always has two
// characters, padded with a blank, and a player without graded races gets two underscores.
TEST(player_header, grades_and_who_gets_a_header) {
    struct row {
        std::int32_t graded;
        float sum;
        std::string_view grade;
    };
    for (const row& k : std::vector<row>{{0, 0.0f, "__"}, {10, 9.0f, "A+"}, {10, 8.9f, "A "}, {10, 8.0f, "A "},
                                         {10, 7.0f, "A-"}, {10, 2.0f, "C "}, {10, 1.9f, "C-"}, {4, 4.0f, "A+"}}) {
        player_record p;
        p.set_graded_races(k.graded);
        p.set_grade_sum(k.sum);
        EXPECT_EQ(grade_text(p), k.grade) << k.graded << " " << k.sum;
    }
    // The header writes text, so the font texture has to exist before load_bitmap_fonts looks for
    // it. The header is drawn directly here and not through frame(), so the list must be cleared
    // by hand between the cases.
    test::texture_rig fonts{{{"FONT_8X8", 256, 64}}};
    screen_rig s;
    load_bitmap_fonts(s.list);
    s.r.fe().substate = selection_substate::track;
    draw_player_header(s.r.flow, s.list, 0);
    EXPECT_TRUE(s.list.items.empty()) << "not for the guest";
    player_record& p = s.sign_in(10);
    p.set_graded_races(10);
    p.set_grade_sum(9.5f);
    draw_player_header(s.r.flow, s.list, 0);
    // Five glyphs for RACER and two for the grade A+ (9.5 of 10) are the least the header can add.
    EXPECT_GE(s.list.items.size(), 5u + 2u) << "the name and the grade";
    s.list.items.clear();
    s.r.fe().substate = selection_substate::name_entry;
    draw_player_header(s.r.flow, s.list, 0);
    EXPECT_TRUE(s.list.items.empty()) << "not during name entry";
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The option icons and the wheel hint take turns. The icons show once unasked; after that the hint
// animates through textures 160 to 169 until radio is held, which brings the icons back and
// removes every frame of the hint.
TEST(selection_hints, option_icons_grow_while_radio_is_held_and_replace_the_wheel_hint) {
    screen_rig s;
    race_globals.game_mode = 6;
    s.r.fe().substate = selection_substate::car;
    // Drones switched off and on again: the icons have been shown once.
    s.r.link->own_record().flags = 0x0101;
    s.frame();
    EXPECT_EQ(s.with_texture(79).size(), 1u);
    s.r.link->own_record().flags = 0x0103;  // the race options' defaults
    s.frame();
    EXPECT_EQ(s.with_texture(160).size(), 1u) << "the wheel hint's first frame";
    EXPECT_TRUE(s.with_texture(76).empty() && s.with_texture(78).empty() && s.with_texture(74).empty());
    s.r.services.inputs.held = control(vennix_control::radio);
    // Six frames are 198 ms and the seventh makes 231 ms; the icons must still be growing at the
    // first and be full size at the second.
    for (int k = 1; k <= 6; ++k) s.frame(33);
    EXPECT_LT(s.r.flow.state.screen.option_scale, 1.0f);
    s.frame(33);
    EXPECT_FLOAT_EQ(s.r.flow.state.screen.option_scale, 1.0f) << "full size after 7 frames";
    EXPECT_EQ(s.with_texture(76).size(), 1u);
    EXPECT_EQ(s.with_texture(78).size(), 1u);
    EXPECT_EQ(s.with_texture(74).size(), 1u);
    for (std::int32_t wheel = 160; wheel < 170; ++wheel) EXPECT_TRUE(s.with_texture(wheel).empty()) << wheel;
}

// A key press starts both the slide and the 45 s wait, and the slide needs several frames, so each
// end is checked after seven further frames of 33 ms.
TEST(selection_hints, the_keypad_slides_in_for_a_guest_after_a_key_and_out_after_45_s) {
    screen_rig s;
    s.r.fe().substate = selection_substate::track;
    s.frame();
    EXPECT_TRUE(s.with_texture(170).empty()) << "no key pressed yet";
    s.r.services.inputs.held = control(vennix_control::key_one);
    s.frame(33);
    s.r.services.inputs.held = 0;
    for (int k = 0; k < 7; ++k) s.frame(33);
    ASSERT_EQ(s.with_texture(170).size(), 1u);
    EXPECT_FLOAT_EQ(s.r.flow.state.screen.keypad_slide, 1.0f);
    EXPECT_FLOAT_EQ(s.with_texture(170)[0]->vertices[0].x, 530.0f) << "centred at 580, 100 wide";
    // The seven frames above already took 231 ms since the key's frame. Adding 45000 - 264 ms
    // stops 33 ms short of the 45 s, so the next frame reaches them exactly and the others leave
    // time to slide out.
    s.frame(45000 - 8 * 33);
    for (int k = 0; k < 7; ++k) s.frame(33);
    EXPECT_TRUE(s.with_texture(170).empty()) << "slid out 45 s after the last key";

    screen_rig signed_in;
    signed_in.sign_in(5);
    signed_in.r.fe().substate = selection_substate::track;
    // The key stays held for all eight frames, longer than the guest's keypad needed to come in
    // fully, so an empty list is not just an early look.
    signed_in.r.services.inputs.held = control(vennix_control::key_one);
    for (int k = 0; k < 8; ++k) signed_in.frame(33);
    EXPECT_TRUE(signed_in.with_texture(170).empty()) << "never for a signed-in player";
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The frame 100 ms on lies past the 50 ms fade and proves it has ended. Loading the selection
// models must then start it from full black and forget that the option icons were already shown.
TEST(selection_screen, each_selection_load_fades_the_screen_in_again) {
    screen_rig s;
    s.r.fe().substate = selection_substate::track;
    s.frame();
    s.frame(100);
    ASSERT_NE(s.list.items.back().flags, overlay_kind_quad);
    s.r.flow.state.screen.option_icons.shown = true;
    load_screen_models(s.r.flow, screen_mode::selection);
    // Mode and sub-state are set again after the load, so that the next frame is certain to be a
    // track choice.
    race_globals.game_mode = 4;
    s.r.fe().substate = selection_substate::track;
    s.frame();
    EXPECT_EQ(s.list.items.back().flags, overlay_kind_quad);
    EXPECT_EQ(s.list.items.back().vertices[0].colour, 0xFF000000u);
    EXPECT_FALSE(s.r.flow.state.screen.option_icons.shown);
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// Each row after the first two changes one condition of the linked case: the other station must be
// present, in mode 4 or 16 but not 8 or 0, without the solo flag, and on this station's chosen
// track, here 2.
TEST(station_stats, a_race_counts_as_linked_with_another_station_racing_the_same_track) {
    struct row {
        std::uint32_t present;
        std::uint16_t mode;
        std::uint16_t flags;
        std::int8_t track;
        bool linked;
    };
    const std::vector<row> rows{{1, 4, 0, 2, true},  {0, 4, 0, 2, false},  {1, 8, 0, 2, false}, {1, 0, 0, 2, false},
                                {1, 16, 0, 2, true}, {1, 4, station_flag::solo, 2, false}, {1, 4, 0, 3, false}};
    for (const row& k : rows) {
        screen_rig s;
        s.r.fe().chosen_track = 2;
        vennix_station_status& other = s.r.link->station_records()[3];
        other.present = k.present;
        other.game_state = k.mode;
        other.flags = k.flags;
        other.chosen_track = k.track;
        EXPECT_EQ(race_is_linked(s.r.flow), k.linked) << k.present << " " << k.mode << " " << k.flags << " " << int(k.track);
    }
}

// Station 0 stands for this cabinet and takes its bests from player_bests, while station 4 is read
// from its link record. The player has 300 miles and player_bests 301, so the expected 301 shows
// which of the two is used.
TEST(station_stats, this_cabinet_shows_the_signed_in_players_bests_and_coins) {
    screen_rig s;
    player_record& p = s.sign_in(300);
    // Both coins belong to track 2, the chosen one, and so count as 2.
    p.set_coin(2, 5);
    p.set_coin(2, 9);
    s.r.fe().chosen_track = 2;
    s.r.flow.state.player_bests = {61000, 0x0004A000u, 7, 301};
    s.r.link->station_records()[4].best_race_time = 70000;
    s.r.link->station_records()[4].wins = 12;
    const station_stats own = gather_station_stats(s.r.flow, 0);
    EXPECT_EQ(own.best_race_ms, 61000u);
    EXPECT_EQ(own.best_lap_word, 0x0004A000u);
    EXPECT_EQ(own.wins, 7);
    EXPECT_EQ(own.mileage, 301);
    EXPECT_EQ(own.coins, 2);
    EXPECT_FALSE(own.linked);
    const station_stats other = gather_station_stats(s.r.flow, 4);
    EXPECT_EQ(other.best_race_ms, 70000u);
    EXPECT_EQ(other.wins, 12) << "another station's wins come from its record";
    EXPECT_EQ(other.mileage, 0);
}


// Movie frames that name themselves: frame k of the movie folder is the
// texture {movie_loader, k}.
constexpr std::int32_t movie_loader = 40;

// Remembers the last texture asked for and reports it as shown at once, so nothing has to be
// decoded or drawn. Before the first show() it reports a default texture_ref.
class named_frame_stream final : public movie_stream {
public:
    void show(std::int32_t loader, std::int32_t index) override { shown_ = {loader, index}; }
    texture_ref shown() const override { return shown_; }
    void retire() override {}

private:
    texture_ref shown_{};
};

// Gives every folder the loader 40. Select textures use loader 2, so movie frames and screen
// pictures with the same index cannot be confused.
class named_frame_source final : public movie_frame_source {
public:
    std::int32_t load_folder(const std::string&) override { return movie_loader; }
    std::int32_t texture_count(std::int32_t) override { return 100; }
    void free_frame(std::int32_t, std::int32_t) override {}
    std::shared_ptr<movie_stream> open_stream() override {
        // With `streams` false the player gets no stream at all, yet play_movie is still expected
        // to succeed.
        return streams ? std::make_shared<named_frame_stream>() : nullptr;
    }
    bool streams = true;  // false: no renderer, nothing is ever shown
};

// The selection's two movies playing in the rig's front end, each held at a
// frame of the test's choosing.
struct movie_screen_rig : screen_rig {
    explicit movie_screen_rig(bool streaming = true) {
        source.streams = streaming;
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(play_movie(source, 6, background));
        EXPECT_TRUE(play_movie(source, 7, preview));
        // The front end gets plain pointers; the rig's unique_ptrs keep ownership of both players.
        r.front.players[front_movie::background] = background.get();
        r.front.players[front_movie::car_preview] = preview.get();
    }
    // Selects a frame and then advances the player at `now`, so the stream holds that frame before
    // the next draw.
    static void show(vennix_movie_player& player, std::int32_t frame, std::int64_t now) {
        player.set_frame(frame);
        player.advance(now);
    }
    std::vector<const overlay_item*> with_frame(std::int32_t frame) const {
        std::vector<const overlay_item*> out;
        for (const overlay_item& i : list.items)
            if (i.texture == texture_ref{movie_loader, frame}) out.push_back(&i);
        return out;
    }

    // Declared before the players so that it is destroyed after them.
    named_frame_source source;
    std::unique_ptr<vennix_movie_player> background;
    std::unique_ptr<vennix_movie_player> preview;
};

// Corners as (x, y, u, v), in the order the quad helper writes them.
std::vector<std::array<float, 4>> corners(const overlay_item& item) {
    std::vector<std::array<float, 4>> out;
    for (const overlay_vertex& v : item.vertices) out.push_back({v.x, v.y, v.u, v.v});
    return out;
}

// Both movies are centred on the 640 by 480 window: the preview is 320 by 160 and the background
// 160 by 160. Their texture ranges differ too, as the preview uses v only up to 127.5 and the
// background up to 255.
TEST(selection_movies, the_car_preview_and_the_background_movie_show_their_current_frames) {
    movie_screen_rig s;
    s.r.fe().substate = selection_substate::car;
    s.frame();  // the sub-state's first frame: the background movie waits
    s.show(*s.preview, 12, s.r.services.now);
    s.show(*s.background, 30, s.r.services.now);
    s.frame();
    const auto preview = s.with_frame(12);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(corners(*preview[0]), (std::vector<std::array<float, 4>>{
                                        {160, 320, 0, 0}, {160, 160, 0, 127.5f}, {480, 320, 255.5f, 0}, {480, 160, 255.5f, 127.5f}}));
    const auto background = s.with_frame(30);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(corners(*background[0]),
              (std::vector<std::array<float, 4>>{{240, 320, 0, 0}, {240, 160, 0, 255}, {400, 320, 255, 0}, {400, 160, 255, 255}}));

    // The next frame of each replaces it.
    s.show(*s.preview, 13, s.r.services.now);
    s.frame();
    EXPECT_TRUE(s.with_frame(12).empty());
    EXPECT_EQ(s.with_frame(13).size(), 1u);
}

// The screen compares the sub-state with the one it recorded on an earlier choice and holds the
// movie back for a frame when they differ. Track has to be the first row: it equals the record's
// starting value, so it alone shows the movie at once.
TEST(selection_movies, the_background_movie_waits_a_frame_after_each_sub_state_change_and_only_shows_in_the_choices) {
    struct row {
        std::int32_t substate;
        bool shown;  // on the second frame of the sub-state
    };
    const std::vector<row> rows{{selection_substate::track, true},       {selection_substate::gearbox, true},
                                {selection_substate::car, true},         {selection_substate::sign_in_prompt, false},
                                {selection_substate::number_entry, false}, {selection_substate::name_entry, false}};
    movie_screen_rig s;
    s.show(*s.background, 5, s.r.services.now);
    std::int32_t last = -1;
    for (const row& k : rows) {
        SCOPED_TRACE(k.substate);
        s.r.fe().substate = k.substate;
        s.frame();
        // The record starts at the track choice (zero) and only the three
        // choices write theirs.
        const bool first_waits = last >= 0;
        EXPECT_EQ(s.with_frame(5).empty(), first_waits || !k.shown) << "the sub-state's first frame";
        s.frame();
        EXPECT_EQ(s.with_frame(5).size(), k.shown ? 1u : 0u) << "its second frame";
        // Only a choice writes the record, so the expectation follows it only on rows that show
        // the movie.
        if (k.shown) last = k.substate;
    }
    EXPECT_TRUE(s.with_frame(12).empty()) << "the car preview shows only in the car choice";
}

// Mirroring the track swaps the u values of the left and right edges and leaves the quad where it
// is. The second half covers players that have nothing to show.
TEST(selection_movies, a_mirrored_track_turns_the_background_round_and_no_frame_draws_nothing) {
    movie_screen_rig s;
    s.show(*s.background, 3, s.r.services.now);
    s.r.fe().substate = selection_substate::track;
    s.r.link->own_record().mirror = 1;
    s.frame();
    s.frame();
    const auto mirrored = s.with_frame(3);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0]->vertices[0].u, 255.0f);
    EXPECT_EQ(mirrored[0]->vertices[2].u, 0.0f);
    s.r.fe().substate = selection_substate::gearbox;
    // Two frames again, because the change to the gearbox holds the movie back on the first.
    s.frame();
    s.frame();
    ASSERT_EQ(s.with_frame(3).size(), 1u);
    EXPECT_EQ(s.with_frame(3)[0]->vertices[0].u, 0.0f) << "only the track choice mirrors it";
    s.r.link->own_record().mirror = 0;

    // Without a renderer the players stream nothing: no quad, no invalid texture drawn.
    movie_screen_rig dark(false);
    dark.show(*dark.preview, 4, dark.r.services.now);
    dark.r.fe().substate = selection_substate::car;
    // The count is taken on the second frame, past the background movie's one-frame wait. It lies
    // 16 ms into the 50 ms fade and the frame it is compared with 32 ms, so both include the fade
    // quad.
    const std::size_t before = [&] {
        dark.frame();
        dark.frame();
        return dark.list.items.size();
    }();
    for (const overlay_item& i : dark.list.items) EXPECT_NE(i.texture.loader, movie_loader);
    dark.r.front.players.clear();
    dark.frame();
    EXPECT_EQ(dark.list.items.size(), before) << "players that show nothing add no items";
}

}  // namespace
}  // namespace tvl
