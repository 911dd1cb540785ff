// The second game's front-end helpers: the view buttons with their lamps and
// race options, the track preferences, the guest's keypad sign-in and the
// link helpers of the track choice.
#include "games/vennix/flow/front_end_helpers.h"

#include <gtest/gtest.h>

#include "games/vennix/flow/front_end_rig.h"

namespace tvl {
namespace {

using test::control;
using test::front_end_rig;

// Bits 5, 6, 7 and 9 of services.lamps. The blink mask checked in the tests is numbered
// differently: it uses bits 5 to 8 (32, 64, 128, 256), so the fourth lamp is bit 9 here and bit 8
// there.
constexpr std::uint64_t view_lamps = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9);

// Puts the rig straight into a state without running a frame. The flow's clock is copied from the
// fake services first, because no vennix_frame call does it here, and the substate is written last
// so that it replaces whatever entering the state left there.
void in_state(front_end_rig& r, vennix_state state, std::int32_t substate) {
    r.flow.now_ms = r.services.now;
    enter_state(r.flow, state, 31000);
    r.fe().substate = substate;
}

// A press also counts as held, as it would in a real frame. So with(radio, views) gives the radio
// held without a new press, and the view buttons both held and newly pressed.
vennix_frame_inputs with(std::uint64_t held, std::uint64_t pressed) {
    vennix_frame_inputs in;
    in.held = held | pressed;
    in.pressed = pressed;
    return in;
}

// The same input runs in both states, so only the state can explain the difference. The inner
// block destroys the first rig before the second is built, since both write the shared
// race_globals.
TEST(view_buttons, radio_held_changes_the_race_options_only_in_the_car_states) {
    const std::uint64_t radio = control(vennix_control::radio);
    const std::uint64_t views = control(front_control::view1) | control(front_control::view2) |
                                control(front_control::view3);
    {
        front_end_rig r;
        in_state(r, vennix_state::selecting_track, selection_substate::track);
        // The lamps start lit, so finding them dark shows that the call cleared them rather than
        // never set them.
        r.services.lamps = view_lamps;
        handle_view_buttons(r.flow, with(radio, views));
        EXPECT_EQ(r.services.lamps & view_lamps, 0u) << "the view lamps are dark";
        EXPECT_TRUE(r.fe().options.drones);
        EXPECT_TRUE(r.fe().options.catch_up);
        EXPECT_EQ(r.fe().options.feedback, 1);
        EXPECT_EQ(r.front.blinking & 256u, 0u) << "not even the abort lamp blinks";
    }
    front_end_rig r;
    in_state(r, vennix_state::selecting_car, selection_substate::car);
    handle_view_buttons(r.flow, with(radio, views));
    EXPECT_FALSE(r.fe().options.drones);
    EXPECT_FALSE(r.fe().options.catch_up);
    EXPECT_EQ(r.fe().options.feedback, 2);
    const vennix_station_status& own = r.link->own_record();
    EXPECT_EQ(own.no_drones.load(), 1);
    EXPECT_EQ(own.no_catch_up.load(), 1);
    // The station record carries each switch twice with opposite sense: no_drones is 1 while the
    // drones flag is clear. Feedback sits in bits 8 and 9 of the flags, so level 2 reads back as
    // (flags >> 8) & 3.
    EXPECT_EQ(own.flags.load() & (station_flag::drones | station_flag::catch_up), 0);
    EXPECT_EQ((own.flags.load() >> 8) & 3, 2);
    EXPECT_NE(r.services.lamps & (1u << 9), 0u);
    EXPECT_EQ(r.front.blinking & (32u | 64u | 128u | 256u), 32u | 64u | 128u | 256u);
}

TEST(view_buttons, a_player_who_signs_out_leaves_the_guest_with_drones_catch_up_and_light_feedback) {
    front_end_rig r;
    player_record& p = r.players->create_player_record();
    p.set_number(make_player_number("5553333"));
    // Track 2: drones off, catch-up off, heavy feedback, paint 1 step, handling 2.
    p.set_track_settings(2, {(1u << 9) | (1u << 10) | (2u << 25) | (1u << 12) | 2u});
    in_state(r, vennix_state::selecting_track, selection_substate::track);
    r.fe().chosen_track = 2;
    handle_view_buttons(r.flow, {});
    EXPECT_FALSE(r.fe().options.drones);
    EXPECT_FALSE(r.fe().options.catch_up);
    EXPECT_EQ(r.fe().options.feedback, 2);
    EXPECT_EQ(r.fe().handling_choice, 2);
    EXPECT_EQ(r.fe().car_paints[0], 1);
    EXPECT_EQ(r.fe().car_paints[11], 0) << "no paint jobs: no step";
    EXPECT_EQ(r.fe().last_applied_track, 2);

    sign_out_to_guest(r.flow);
    // Signing out alone is not what is checked: this call, without input, takes up the guest's
    // settings. Feedback becomes 0 here, not the 1 that a new rig starts with.
    handle_view_buttons(r.flow, {});
    EXPECT_TRUE(r.fe().options.drones);
    EXPECT_TRUE(r.fe().options.catch_up);
    EXPECT_EQ(r.fe().options.feedback, 0);
    EXPECT_EQ(r.fe().car_paints[0], 0);
    EXPECT_EQ(r.fe().last_applied_track, -1);
}

TEST(keypad_sign_in, an_unknown_number_makes_a_profile_at_most_four_times) {
    front_end_rig r;
    in_state(r, vennix_state::selecting_track, selection_substate::sign_in_prompt);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        // The five numbers 3011, 3022, 3033, 3044 and 3055 all differ and none is on record.
        // Signing out between them does not reset the count of profiles made, which is why the
        // fifth is still turned down.
        sign_out_to_guest(r.flow);
        // A successful attempt ends in name_entry, so the prompt has to be restored before the
        // next number is typed.
        r.fe().substate = selection_substate::sign_in_prompt;
        const std::string number = std::to_string(3000 + attempt * 11);
        r.typed(number);
        for (std::size_t i = 0; i < number.size(); ++i) run_sign_in_keypad_step(r.flow);
        r.typed("#");
        // Drops the cues of the digits, so that cue 44 can only come from the step that handles
        // '#'.
        r.take_codes();
        run_sign_in_keypad_step(r.flow);
        if (attempt <= 4) {
            EXPECT_EQ(r.fe().substate, selection_substate::name_entry);
            EXPECT_EQ(r.fe().saved_substate, selection_substate::sign_in_prompt);
            EXPECT_EQ(current_record(r.flow)->number(), make_player_number(number));
            EXPECT_FALSE(is_guest(r.flow));
            EXPECT_TRUE(front_end_rig::played(r.take_codes(), 44));
        } else {
            EXPECT_EQ(r.fe().substate, selection_substate::sign_in_prompt) << "after four, nothing changes";
            EXPECT_TRUE(is_guest(r.flow));
        }
    }
}

TEST(keypad_sign_in, a_known_number_signs_in_and_a_placeholder_name_is_typed_again) {
    front_end_rig r;
    player_record& p = r.players->create_player_record();
    p.set_number(make_player_number("5554444"));
    p.set_name("@#&%");
    // Creating a record also makes it the current one, which the track 2 test relies on. Signing
    // out first makes the keypad alone responsible for the sign-in.
    sign_out_to_guest(r.flow);
    in_state(r, vennix_state::selecting_track, selection_substate::sign_in_prompt);
    r.typed("5554444#");
    // Seven digits and '#' get one step each. The current record must then be p itself, compared
    // by address, with its placeholder name emptied before name entry opens.
    for (int i = 0; i < 8; ++i) run_sign_in_keypad_step(r.flow);
    EXPECT_EQ(current_record(r.flow), &p);
    EXPECT_EQ(p.name(), "");
    EXPECT_EQ(r.fe().substate, selection_substate::name_entry);

    front_end_rig outside;
    in_state(outside, vennix_state::racing, 0);
    race_globals.timer.start_ms = outside.services.now - 30000;
    outside.typed("1");
    EXPECT_FALSE(handle_keypad_sign_in(outside.flow));
    EXPECT_EQ(outside.players->players.guest.number()[0], 0) << "30 s into a race the keypad signs in no more";
}

TEST(link_helpers, linked_stations_agree_on_a_track_or_give_none) {
    struct station {
        std::size_t slot;
        std::uint16_t state;
        std::uint16_t flags;
        std::int8_t track;
    };
    struct link_case {
        std::vector<station> stations;
        bool cancelled;
        std::int32_t expected;
    };
    const std::uint16_t confirmed = station_flag::confirmed;
    // State 16 takes part, since its differing track 2 spoils the agreement on 3, but with the
    // solo flag the same station is passed over and 3 stands. A station that is not confirmed, or
    // is in state 8, gives no track, and a cancelled link gives -1 even when the stations agree.
    const link_case cases[] = {
        {{{1, 4, confirmed, 3}, {5, 6, confirmed, 3}}, false, 3},
        {{{1, 4, confirmed, 3}, {5, 16, confirmed, 2}}, false, -1},
        {{{1, 4, confirmed, 3}, {5, 16, confirmed | station_flag::solo, 2}}, false, 3},
        {{{1, 4, 0, 3}}, false, -1},
        {{{1, 8, confirmed, 3}}, false, -1},
        {{{1, 4, confirmed, 3}}, true, -1},
    };
    for (const link_case& c : cases) {
        front_end_rig r;
        in_state(r, vennix_state::selecting_track, selection_substate::track);
        r.fe().link_cancelled = c.cancelled;
        for (const station& s : c.stations) {
            vennix_station_status& rec = r.link->station_records()[s.slot];
            rec.present = 1;
            rec.game_state = s.state;
            rec.flags = s.flags;
            rec.chosen_track = s.track;
        }
        // A start value unlike the flow's clock, so equality afterwards can only mean a restart.
        // The comparison below checks both directions: agreement must restart the timer and a
        // result of -1 must leave it alone.
        race_globals.timer.start_ms = 5;
        EXPECT_EQ(linked_track_choice(r.flow), c.expected);
        EXPECT_EQ(race_globals.timer.start_ms.load() == r.flow.now_ms, c.expected >= 0)
            << "agreement restarts the timer";
    }
}

}  // namespace
}  // namespace tvl
