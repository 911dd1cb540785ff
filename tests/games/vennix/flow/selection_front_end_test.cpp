// The second game's selection front end through its frame: sign-in with
// number and name entry, the track, car and gearbox choices, the wheel
// detents and the keypad editing helpers.
#include "games/vennix/flow/selection_front_end.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <sstream>

#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_rig.h"
#include "runtime/car_state.h"

namespace tvl {
namespace {

using test::control;
using test::front_end_rig;

constexpr std::uint64_t gear_reverse = control(vennix_control::gear_reverse);
constexpr std::uint64_t clear_control = control(front_control::clear);

// A game started from the attract: state 4 on the sign-in prompt.
void start_game(front_end_rig& r) {
    // The first frame runs the attract before the pedal goes down, and the second acts on the
    // press.
    r.frame();
    r.press_accelerator();
    r.frame();
    ASSERT_EQ(r.state(), 4);
    ASSERT_EQ(r.fe().substate, selection_substate::sign_in_prompt);
}

// The guest goes on from the prompt to the track screen's first frame.
void to_track_screen(front_end_rig& r) {
    start_game(r);
    // Item 0 of the prompt is playing on as the guest.
    r.fe().ring_item = 0;
    // The pedal is put back to 0 before each new press, so that the press is not taken for the one
    // that started the game.
    r.services.inputs.accelerator_fixed = 0;
    r.press_accelerator();
    r.frame();
    ASSERT_EQ(r.fe().substate, selection_substate::track);
    r.services.inputs.accelerator_fixed = 0;
    r.frame();  // the track screen's first frame
    // The marker is -1 until the track screen has run a frame. Tests that build on this helper
    // therefore start after its first-frame set-up.
    ASSERT_NE(r.fe().track_marker, -1);
}

// From the prompt into number entry (keypad sign-in, item 2).
void to_number_entry(front_end_rig& r) {
    start_game(r);
    r.fe().ring_item = 2;
    r.services.inputs.accelerator_fixed = 0;
    r.press_accelerator();
    r.frame();
    ASSERT_EQ(r.fe().substate, selection_substate::number_entry);
    // The ring of the digits: ten characters, "DEL" and "END".
    r.fe().ring_count = 12;
    r.fe().ring_item = 0;
}

// A state entered at the rig's clock with a 31000 ms timer.
void enter(front_end_rig& r, vennix_state state, std::int64_t timer_ms) {
    // enter_state is given no time of its own and works from the flow's clock. Without this copy,
    // the timer would start from an older time than the rig's.
    r.flow.now_ms = r.services.now;
    enter_state(r.flow, state, timer_ms);
}

// Characters typed on the number pad, one taken each frame.
void type_keys(front_end_rig& r, std::string_view keys) {
    r.typed(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) r.frame();
}

std::string saved_name(const test::player_data_folder& folder, std::size_t record) {
    const auto bytes = folder.read("players.rwm");
    // The records start at byte 5 of the file and all have the same size, so a record's name is
    // found by multiplication.
    const std::size_t at = 5 + record * player_record::size + player_record::name_offset;
    // The whole name field must lie inside the file before it is read. The text returned otherwise
    // matches no expected name and shows up readably in the failure.
    if (bytes.size() < at + player_record::name_bytes) return "<short file>";
    return std::string(reinterpret_cast<const char*>(&bytes[at]));
}

TEST(selection_sign_in, an_empty_number_returns_with_cue_56_and_29999_ms) {
    front_end_rig r;
    to_number_entry(r);
    // Cues played on the way here are taken out first, so cue 56 can only come from the '#' typed
    // next, which ends the entry.
    r.take_codes();
    type_keys(r, "#");
    EXPECT_TRUE(front_end_rig::played(r.take_codes(), 56));
    EXPECT_EQ(state_time_left(r.flow), 29999);
    EXPECT_EQ(r.fe().substate, selection_substate::track);
    EXPECT_EQ(r.players->players.count(), 0) << "the profile table is unchanged";
}

TEST(selection_sign_in, a_new_number_makes_a_profile_and_an_empty_name_becomes_a_dot_saved_to_players_rwm) {
    front_end_rig r;
    to_number_entry(r);
    r.take_codes();
    type_keys(r, "5551234#");
    EXPECT_TRUE(front_end_rig::played(r.take_codes(), 44));
    ASSERT_EQ(r.fe().substate, selection_substate::name_entry);
    // The profile is made as soon as the number is finished, before a name exists. Name entry then
    // edits that record, now the current one.
    ASSERT_EQ(r.players->players.count(), 1);
    EXPECT_EQ(current_record(r.flow)->number(), make_player_number("5551234"));
    r.fe().ring_count = 40;
    r.fe().ring_item = 0;
    type_keys(r, "#");
    EXPECT_EQ(current_record(r.flow)->name(), ".");
    EXPECT_EQ(std::string(r.fe().hud_name.data()), ".");
    EXPECT_EQ(state_time_left(r.flow), 29999);
    EXPECT_EQ(r.fe().substate, selection_substate::track);
    EXPECT_EQ(r.folder.check_saved_files(1), "");
    // Read back from the file itself, so the dot is known to be stored and not just held in
    // memory.
    EXPECT_EQ(saved_name(r.folder, 0), ".");
}

TEST(selection_sign_in, the_name_is_typed_with_letters_on_the_keys_and_digits_again_afterwards) {
    front_end_rig r;
    to_number_entry(r);
    type_keys(r, "5556666#");
    ASSERT_EQ(r.fe().substate, selection_substate::name_entry);
    r.fe().ring_count = 40;
    r.fe().ring_item = 0;
    // Key 2 is one after key_one in the control numbering. Two taps 100 ms apart fall into the
    // same tap window, so the second changes the pending letter and adds none. The result is the
    // single letter "B".
    const std::uint64_t key_2 = control(vennix_control::key_one + 1);
    r.frame(16, key_2);
    r.frame(100, key_2);  // a second tap: "B"
    r.frame(800);         // the tap window closes
    r.frame();
    EXPECT_EQ(current_record(r.flow)->name(), "B");
    type_keys(r, "#");
    ASSERT_EQ(r.fe().substate, selection_substate::track);
    // Name entry switches the keypad to letters. Leaving it must switch back, or number keys
    // pressed later would still be read as letters.
    EXPECT_FALSE(r.flow.state.keypad.text_mode) << "the track screen's keys type digits";
}

TEST(selection_sign_in, a_stored_name_for_a_new_number_is_cut_to_12_characters) {
    front_end_rig r;
    // Of these 20 characters 12 are kept, because the 13-byte name field needs its last byte for
    // the closing zero. The copy for the HUD is cut in the same way.
    r.front.stored_name = "ABCDEFGHIJKLMNOPQRST";
    to_number_entry(r);
    type_keys(r, "4441234#");
    ASSERT_EQ(r.fe().substate, selection_substate::name_entry);
    EXPECT_EQ(current_record(r.flow)->name(), "ABCDEFGHIJKL");
    EXPECT_EQ(std::string(r.fe().hud_name.data()), "ABCDEFGHIJKL");
}

TEST(selection_sign_in, clear_with_an_empty_name_gives_up_the_new_profile_only_while_back_allowance_lasts) {
    for (std::int32_t allowance : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "back allowance " << allowance);
        front_end_rig r;
        to_number_entry(r);
        type_keys(r, "5550000#");
        ASSERT_EQ(r.fe().substate, selection_substate::name_entry);
        // Set by hand so that exactly one step back, or none, is left. With 1, clear uses it up
        // and returns to number entry as the guest. With 0, the same press changes nothing.
        r.fe().back_allowance = allowance;
        r.fe().ring_count = 40;
        r.fe().ring_item = 0;
        r.frame(16, clear_control);
        if (allowance > 0) {
            EXPECT_EQ(r.fe().substate, selection_substate::number_entry);
            EXPECT_EQ(r.fe().back_allowance, 0);
            EXPECT_TRUE(is_guest(r.flow));
            // The given-up profile's slot is marked as emptied through its last-used field.
            EXPECT_EQ(r.players->players.slot(0).last_used(), player_record::emptied_slot);
        } else {
            EXPECT_EQ(r.fe().substate, selection_substate::name_entry);
            EXPECT_FALSE(is_guest(r.flow)) << "the profile stays";
            EXPECT_EQ(current_record(r.flow)->name(), "");
        }
    }
}

TEST(selection_sign_in, the_remembered_pin_never_reaches_the_log) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    // Trace level lets every message through to the captured stream, so a number written at a low
    // level would be found too.
    logger->set_level(spdlog::level::trace);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    {
        // The inner scope ends the rig while the capturing logger is still in place, so messages
        // from its destruction are searched as well. The earlier logger is put back only
        // afterwards.
        front_end_rig r;
        r.settings.remember_last_player_profile = true;
        to_number_entry(r);
        type_keys(r, "8675309#");
        // Proves that the number really was remembered. Otherwise its absence from the log would
        // mean nothing.
        EXPECT_EQ(r.settings.pin(), "8675309");
        r.fe().ring_count = 40;
        type_keys(r, "#");
    }
    spdlog::set_default_logger(previous);
    EXPECT_EQ(log.str().find("8675309"), std::string::npos) << log.str();
}

TEST(selection_sign_in, the_remembered_player_is_offered_and_holding_clear_forgets_the_offer) {
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "clear held" : "taken");
        front_end_rig r;
        player_record& p = r.players->create_player_record();
        p.set_number(make_player_number("5557777"));
        p.set_name("MARA");
        // With no last player set, only the stored PIN can lead to the profile when the game
        // starts.
        r.players->players.last = nullptr;
        r.settings.remember_last_player_profile = true;
        r.settings.set_pin("5557777");
        start_game(r);
        ASSERT_EQ(r.players->players.last, &p) << "the stored PIN finds the last player";
        // The remembered player is just offered at this point. Signing in still takes a choice on
        // the prompt.
        EXPECT_TRUE(is_guest(r.flow));
        if (forget) {
            // Clear is held for one frame and then let go, so that it does not act on the choice
            // made below.
            r.services.inputs.held |= clear_control;
            r.frame();
            r.services.inputs.held &= ~clear_control;
            EXPECT_TRUE(r.settings.pin().empty());
        }
        // The same item has two meanings: the remembered player while the offer stands, the keypad
        // sign-in once it is forgotten.
        r.fe().ring_item = 1;
        r.services.inputs.accelerator_fixed = 0;
        r.take_codes();
        r.press_accelerator();
        r.frame();
        if (forget) {
            EXPECT_EQ(r.fe().substate, selection_substate::number_entry) << "item 1 is the keypad sign-in now";
        } else {
            EXPECT_EQ(current_record(r.flow), &p);
            EXPECT_EQ(std::string(r.fe().hud_name.data()), "MARA");
            EXPECT_EQ(r.fe().substate, selection_substate::track);
            EXPECT_TRUE(front_end_rig::played(r.take_codes(), 65));
        }
    }
}

// Adds a profile and returns a reference to its slot in the table. Slots are filled in the order
// of the calls, and the tests below count on that when they name slot 1 or 2.
player_record& add_profile(front_end_rig& r, std::string_view number, std::string_view name) {
    player_record& p = r.players->create_player_record();
    p.set_number(make_player_number(number));
    p.set_name(name);
    return p;
}

TEST(selection_sign_in, view2_renames_after_a_whole_number_and_asks_for_the_number_after_a_partial_one) {
    // "1234" is enough for a sign-in because only one stored number ends in it. Only the whole
    // number opens the renaming directly, since the partial one must first be typed in full.
    const struct {
        const char* typed;
        sign_in_kind kind;
        bool in_window;
        std::int32_t substate;
        bool reentry;
    } cases[] = {
        {"5551234#", sign_in_whole_number, true, selection_substate::name_entry, false},
        {"1234#", sign_in_unique_ending, true, selection_substate::number_entry, true},
        {"5551234#", sign_in_whole_number, false, selection_substate::track, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << (c.in_window ? "" : " after the sign-in window"));
        front_end_rig r;
        // This profile takes slot 0, so the expected re-entry index is 1 and can be told from the
        // 0 that stands when no re-entry is under way.
        add_profile(r, "5550000", "ODA");
        player_record& p = add_profile(r, "5551234", "NORA");
        to_number_entry(r);
        type_keys(r, c.typed);
        ASSERT_EQ(current_record(r.flow), &p);
        ASSERT_EQ(r.players->players.kind, c.kind);
        ASSERT_EQ(r.fe().substate, selection_substate::track);
        // Moving the start of the selection back by 60000 ms puts the press after the window.
        // view2 must then do nothing.
        if (!c.in_window) r.flow.state.selection.start_ms = r.services.now - 60000;
        const std::int64_t left = state_time_left(r.flow);
        r.frame(16, control(front_control::view2));
        EXPECT_EQ(r.fe().substate, c.substate);
        EXPECT_EQ(r.fe().number_reentry, c.reentry);
        EXPECT_EQ(r.fe().reentry_player_index, c.reentry ? 1 : 0);
        if (!c.in_window) {
            EXPECT_EQ(current_record(r.flow), &p);
            EXPECT_LT(state_time_left(r.flow), left) << "the timer runs on";
            continue;
        }
        // A press inside the window sets the timer anew, while the late press above leaves it
        // running down.
        EXPECT_EQ(state_time_left(r.flow), 89999);
        if (c.substate == selection_substate::name_entry) {
            EXPECT_EQ(current_record(r.flow), &p) << "the player renames their own profile";
            EXPECT_TRUE(r.flow.state.keypad.text_mode);
        } else {
            EXPECT_TRUE(is_guest(r.flow)) << "the number is typed again as the guest";
        }
    }
}

TEST(selection_sign_in, retyping_the_whole_number_renames_and_another_number_signs_in_as_that_player) {
    // The first and last rows both end on slot 1, but only the whole number leads to renaming. The
    // middle row signs in as slot 2 and keeps both re-entry fields as view2 left them.
    const struct {
        const char* typed;
        std::size_t expected_slot;
        std::int32_t substate;
        bool reentry_left;
    } cases[] = {
        {"5551234#", 1, selection_substate::name_entry, false},
        // Another player's number signs in as them; the retyping is left as
        // it was (their own view2 starts it afresh).
        {"5559999#", 2, selection_substate::track, true},
        {"7#", 1, selection_substate::track, false},  // the shortcut to the last player never renames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        front_end_rig r;
        add_profile(r, "5550000", "ODA");
        add_profile(r, "5551234", "NORA");
        add_profile(r, "5559999", "PIM");
        to_number_entry(r);
        // The partial number comes first because only that kind of sign-in makes view2 ask for the
        // number again.
        type_keys(r, "1234#");
        ASSERT_EQ(r.players->players.kind, sign_in_unique_ending);
        // The single digit 7 signs in whoever is the last player, so the third case needs slot 1
        // set here.
        r.players->players.last = &r.players->players.slot(1);
        r.frame(16, control(front_control::view2));
        ASSERT_EQ(r.fe().substate, selection_substate::number_entry);
        ASSERT_TRUE(r.fe().number_reentry);
        // The ring is set by hand, as in to_number_entry, because the number screen has only just
        // been entered.
        r.fe().ring_count = 12;
        r.fe().ring_item = 0;
        r.take_codes();
        type_keys(r, c.typed);
        EXPECT_EQ(r.fe().substate, c.substate);
        EXPECT_EQ(current_record(r.flow), &r.players->players.slot(c.expected_slot));
        EXPECT_EQ(r.fe().number_reentry, c.reentry_left);
        EXPECT_EQ(r.fe().reentry_player_index, c.reentry_left ? 1 : 0);
        EXPECT_TRUE(front_end_rig::played(r.take_codes(), 65));
        EXPECT_EQ(std::string(r.fe().hud_name.data()), current_record(r.flow)->name());
    }
}

TEST(selection_movies, the_car_preview_shows_the_highlighted_car_in_its_paint_and_turns) {
    front_end_rig r;
    r.flow.now_ms = r.services.now;
    enter_state(r.flow, vennix_state::selecting_car, 31000);
    r.fe().substate = selection_substate::car;
    r.fe().confirm_ms = 1;
    // The playing movie and the front end's own note of it both say 7, so the change to 8 has to
    // come from the highlighted car.
    r.front.movies[front_movie::car_preview] = 7;
    r.fe().preview_movie = 7;
    r.fe().ring_item = 4;
    r.fe().car_paints[4] = 1;  // icon 98: movie 8, first frame 720
    r.frame();
    EXPECT_EQ(r.front.movies[front_movie::car_preview], 8);
    // The new movie starts at frame 720 and has moved on by one after this first frame.
    EXPECT_EQ(r.front.frames[front_movie::car_preview], 721);
    for (int i = 0; i < 10; ++i) r.frame(33);
    EXPECT_GT(r.front.frames[front_movie::car_preview], 721) << "the car turns";
    // The turning stays within the 180 frames from 720 to 899.
    EXPECT_LT(r.front.frames[front_movie::car_preview], 900);
    // No icon exists for type 11, whose table entries are all 255. The preview then falls back to
    // the first icon's movie and does not use 255 as an index.
    r.fe().ring_item = 11;  // no icon: the first icon's movie
    r.frame();
    EXPECT_EQ(r.front.movies[front_movie::car_preview], 7);
}

TEST(keypad_editing, fields_never_grow_past_their_bytes_and_a_leading_1_makes_room) {
    front_end_rig r;
    // Nobody has signed in, so the editing helpers work on the guest's record.
    player_record& guest = r.players->players.guest;
    r.fe().entry_mode = entry_mode::number;
    for (char c : std::string("1234567890")) keypad_append_char(r.flow, c);
    // The field takes ten digits. The eleventh fits only because the first is a 1: "1234567890"
    // loses it, becomes "234567890" and then takes the 5.
    keypad_append_char(r.flow, '5');
    EXPECT_EQ(guest.number(), make_player_number("2345678905")) << "the leading 1 is dropped";
    guest.set_number(make_player_number("2345678901"));
    keypad_append_char(r.flow, '7');
    EXPECT_EQ(guest.number(), make_player_number("2345678901")) << "a full number ignores more digits";
    // Byte 10 must stay zero, as it closes the ten digits.
    EXPECT_EQ(guest.bytes[player_record::number_offset + 10], 0);
    EXPECT_EQ(std::string(format_masked_number(r.flow, false).data()), "2345678901");
    // The masked form has one dash for each digit, so the length remains visible.
    EXPECT_EQ(std::string(format_masked_number(r.flow, true).data()), "----------");

    r.fe().entry_mode = entry_mode::name;
    // Fifteen letters are typed and the last three ignored. The number is checked afterwards
    // because a name running past its field must not change it.
    for (char c : std::string("ABCDEFGHIJKLMNO")) keypad_append_char(r.flow, c);
    EXPECT_EQ(guest.name(), "ABCDEFGHIJKL");
    EXPECT_EQ(guest.bytes[player_record::name_offset + 12], 0);
    EXPECT_EQ(guest.number(), make_player_number("2345678901")) << "the name never spills into the number";
    // Deleting shortens the record and the HUD copy together.
    keypad_delete_char(r.flow);
    EXPECT_EQ(guest.name(), "ABCDEFGHIJK");
    EXPECT_EQ(std::string(r.fe().hud_name.data()), "ABCDEFGHIJK");
}

TEST(track_choice, gear_reverse_at_the_confirmation_makes_the_cabinet_solo_and_starts_state_6_next_frame) {
    front_end_rig r;
    to_track_screen(r);
    // Reverse is still held when the pedal goes down. The confirming frame itself then sets solo,
    // and state 6 can follow on the next frame.
    r.services.inputs.held |= gear_reverse;
    r.frame(400);
    r.press_accelerator();
    r.frame();
    ASSERT_TRUE(r.fe().track_confirmed);
    EXPECT_TRUE(r.fe().solo);
    EXPECT_EQ(r.state(), 4);
    r.frame();
    EXPECT_EQ(r.state(), 6);
    EXPECT_NE(r.link->own_record().flags.load() & station_flag::solo, 0);
    EXPECT_EQ(state_time_left(r.flow), 31000);
}

TEST(track_choice, without_gear_reverse_the_next_frame_turns_solo_on_and_the_one_after_starts_state_6) {
    front_end_rig r;
    to_track_screen(r);
    r.frame(400);
    r.press_accelerator();
    r.frame();
    ASSERT_TRUE(r.fe().track_confirmed);
    // Compared with the reverse gear case, solo is set one frame later, so the change to state 6
    // also comes one frame later.
    EXPECT_FALSE(r.fe().solo);
    EXPECT_EQ(r.fe().link_race_kind, 2) << "alone";
    r.frame();
    EXPECT_TRUE(r.fe().solo);
    EXPECT_EQ(r.state(), 4);
    r.frame();
    EXPECT_EQ(r.state(), 6);
}

TEST(track_choice, a_linked_station_on_another_track_is_counted_unless_solo) {
    front_end_rig r;
    to_track_screen(r);
    // Station 3 is made to look like a cabinet in the same state 4. Its solo flag takes it out of
    // the count, so this cabinet still counts as alone, kind 2.
    vennix_station_status& other = r.link->station_records()[3];
    other.present = 1;
    other.game_state = 4;
    other.flags = station_flag::confirmed | station_flag::solo;
    r.frame(400);
    r.press_accelerator();
    r.frame();
    EXPECT_EQ(r.fe().link_race_kind, 2) << "a solo cabinet takes no part in the link counts";
    // A second rig starts from fresh records and differs only in the other station's flags. With
    // none set, that station is still choosing and the kind becomes 0.
    front_end_rig w;
    to_track_screen(w);
    vennix_station_status& waiting = w.link->station_records()[3];
    waiting.present = 1;
    waiting.game_state = 4;
    waiting.flags = 0;
    w.frame(400);
    w.press_accelerator();
    w.frame();
    EXPECT_EQ(w.fe().link_race_kind, 0) << "a station still choosing";
}

TEST(car_choice, players_with_100_miles_or_more_choose_among_11_cars) {
    struct mileage_case {
        std::int32_t mileage;
        std::int16_t last_item;
    };
    // The limit is tested on both sides: 100 miles give items 0 to 10, 99 miles only 0 to 9.
    for (const mileage_case& c : {mileage_case{100, 10}, mileage_case{99, 9}}) {
        SCOPED_TRACE(testing::Message() << c.mileage << " miles");
        front_end_rig r;
        player_record& p = r.players->create_player_record();
        p.set_number(make_player_number("5551111"));
        p.set_mileage(c.mileage);
        // The wheel is turned fully to the right, so the item read is the last one on offer.
        r.services.inputs.steering_position = 2048;
        enter(r, vennix_state::selecting_car, 31000);
        r.fe().substate = selection_substate::car;
        r.fe().confirm_ms = 1;
        r.frame();
        EXPECT_EQ(r.fe().car_choice_raw, c.last_item);
        EXPECT_EQ(r.link->own_record().chosen_car.load(), c.last_item);
        r.fe().substate = selection_substate::track;
        enter(r, vennix_state::selecting_track, 31000);
        // With the marker at -1 the track screen treats this as its first frame. It has two
        // positions for each car, 22 or 20, and must arrive at the same last car.
        r.fe().track_marker = -1;
        r.frame();
        EXPECT_EQ(r.fe().car_choice_raw, c.last_item) << "the track screen's item among 22 or 20 positions";
    }
}

TEST(car_choice, view1_advances_every_paint_and_a_type_without_paint_jobs_keeps_0) {
    front_end_rig r;
    enter(r, vennix_state::selecting_car, 31000);
    r.fe().substate = selection_substate::car;
    r.fe().confirm_ms = 1;
    // Each of the first eleven types starts on its last paint, so a single step wraps them all to
    // 0. Type 0, for example, has the paints 0 to 5.
    r.fe().car_paints = {5, 6, 5, 6, 7, 7, 7, 3, 3, 3, 1, 0};
    r.frame(16, control(front_control::view1));
    const std::array<std::uint8_t, 12> wrapped{};
    EXPECT_EQ(r.fe().car_paints, wrapped) << "each wraps at its type's paint count; type 11 has none";
    // A second press moves type 0 on to paint 1, which shows that the zeros came from wrapping and
    // not from a reset. Type 11 has nothing to step to and stays at 0.
    r.frame(16, control(front_control::view1));
    EXPECT_EQ(r.fe().car_paints[0], 1);
    EXPECT_EQ(r.fe().car_paints[11], 0);
    for (std::uint8_t icon : car_icon_table[11]) EXPECT_EQ(icon, 255);
}

TEST(gearbox_choice, without_a_manual_gearbox_allowed_the_choice_confirms_automatic_with_cue_60) {
    front_end_rig r;
    r.services.inputs.steering_position = 2000;  // the manual half
    enter(r, vennix_state::selecting_car, 31000);
    r.fe().car_confirmed = true;
    r.fe().substate = selection_substate::gearbox;
    r.fe().confirm_ms = 1;
    // The second entry forbids the manual gearbox. The choice confirms itself in the first frame
    // without the pedal, and automatic wins although the wheel is in the manual half.
    r.fe().manual_allowed = {1, 0};
    r.take_codes();
    r.frame();
    EXPECT_EQ(r.fe().substate, selection_substate::gearbox);
    EXPECT_TRUE(r.fe().gearbox_confirmed);
    EXPECT_EQ(r.fe().automatic_gearbox, 1);
    EXPECT_TRUE(front_end_rig::played(r.take_codes(), 60));
    // Confirming and leaving are two frames: the choice is made in the first, and the second
    // enters state 16 and starts the loading movie.
    r.frame();
    EXPECT_EQ(r.state(), 16);
    EXPECT_EQ(r.fe().substate, selection_substate::loading);
    EXPECT_EQ(r.front.movies.count(front_movie::loading), 1u);
}

// The wheel's left half takes the automatic gearbox, its middle and right
// half the manual one (a player who leaves the wheel straight races in
// manual): the choice reaches car 0's gearbox field and this cabinet's record.
TEST(gearbox_choice, the_wheels_half_at_the_press_chooses_the_gearbox_car_0_takes) {
    // The border lies between -1 and 0: the slightest turn to the left is automatic, the exact
    // middle is manual.
    const struct {
        std::int16_t steering;
        std::uint16_t automatic;
        std::uint32_t cue;
    } cases[] = {{-1500, 1, 60}, {-1, 1, 60}, {0, 0, 61}, {1500, 0, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steering);
        front_end_rig r;
        // The 7 is neither of the possible results, so the field must be written for the check to
        // pass. car_states outlives the rig, which is why it is set back to 0 after the loop.
        car_states[0].transmission_mode = 7;
        r.services.inputs.steering_position = c.steering;
        enter(r, vennix_state::selecting_car, 31000);
        r.fe().car_confirmed = true;
        r.fe().substate = selection_substate::gearbox;
        r.fe().confirm_ms = 1;
        r.fe().manual_allowed = {1, 1};
        r.services.inputs.accelerator_fixed = 0;
        r.frame();
        EXPECT_FALSE(r.fe().gearbox_confirmed) << "the wheel alone confirms nothing";
        r.take_codes();
        r.press_accelerator();
        r.frame();
        ASSERT_TRUE(r.fe().gearbox_confirmed);
        EXPECT_EQ(r.fe().automatic_gearbox, c.automatic);
        EXPECT_EQ(car_states[0].transmission_mode, static_cast<std::int16_t>(c.automatic));
        EXPECT_EQ(r.link->own_record().gearbox.load(), c.automatic);
        // The manual flag is the opposite of the automatic value, so both must change together in
        // the record the other cabinets see.
        EXPECT_EQ((r.link->own_record().flags.load() & station_flag::manual) != 0, c.automatic == 0);
        EXPECT_TRUE(front_end_rig::played(r.take_codes(), c.cue));
        r.frame();
        EXPECT_EQ(r.state(), 16);
    }
    car_states[0].transmission_mode = 0;
}

TEST(wheel_detents, the_pull_to_the_nearest_item_follows_the_formula) {
    for (std::int32_t n : {2, 7, 10}) {
        for (std::int16_t s : {-2000, -1000, -3, 0, 517, 1500, 1884}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", steering " << s);
            front_end_rig r;
            // A signed-in player and a marker that is already set keep out the kick a guest gets
            // on entering a choice, so only the plain pull is measured.
            player_record& p = r.players->create_player_record();
            p.set_number(make_player_number("5552222"));
            enter(r, vennix_state::selecting_track, 31000);
            r.fe().substate = selection_substate::track;
            r.fe().track_marker = 0;
            r.fe().ring_count = static_cast<std::uint8_t>(n);
            r.services.inputs.steering_position = s;
            // Forces sent before this frame are thrown away, so the first entry belongs to it.
            r.services.wheel_forces.clear();
            r.frame();
            ASSERT_FALSE(r.services.wheel_forces.empty());
            // Works out the expected force on its own: wheel travel from 0 to 3768.32, then a
            // position in items, then the distance from the item's middle. For 2 items and
            // steering 1500 the position is 1.796, so the pull is (0.5 - 0.796) * 64 / 0.5 =
            // -37.9, or about -0.298 after dividing by 127.
            const float p_ = s < -1884 ? 0.0f : (s > 1884 ? 3768.32f : s + 1884.16f);
            // The upper bound n - 0.01 keeps a wheel at the far right inside the last item, as n
            // itself would belong to an item that does not exist.
            const float pos = std::clamp(p_ * n / 3768.32f, 0.0f, n - 0.01f);
            const float f = std::clamp((0.5f - (pos - std::floor(pos))) * 64.0f / (n * 0.25f), -64.0f, 64.0f);
            EXPECT_NEAR(r.services.wheel_forces.front(), std::clamp(f / 127.0f, -1.0f, 1.0f), 1e-5f);
        }
    }
}

TEST(wheel_detents, a_guest_entering_a_choice_is_kicked_towards_the_target_item) {
    front_end_rig r;
    enter(r, vennix_state::selecting_car, 31000);
    r.fe().substate = selection_substate::car;
    r.fe().confirm_ms = 1;
    r.fe().ring_count = 10;
    r.services.inputs.steering_position = 1884;  // far right, item 9
    r.frame();
    ASSERT_FALSE(r.services.wheel_forces.empty());
    EXPECT_FLOAT_EQ(r.services.wheel_forces.front(), -64.0f / 127.0f) << "a full pull towards item 0";
    // From 9.5 the middle of item 0 is 9 items away. The formula would give -230.4, which the
    // limit cuts to -64.
    EXPECT_FLOAT_EQ(detent_pull(9.5f, 10, 0, true), -64.0f);
    // Inside the target item the pull is no longer at its limit: a quarter item from the middle
    // gives 0.25 * 64 / 2.5 = 6.4, towards the middle.
    EXPECT_FLOAT_EQ(detent_pull(0.25f, 10, 0, true), 0.25f * 64.0f / 2.5f);
}

}  // namespace
}  // namespace tvl
