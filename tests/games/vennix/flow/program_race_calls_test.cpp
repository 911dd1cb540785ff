// What the program's race calls tell the race states of a car slot: a
// crash asks for the crash sequence (kind 1) while crash resets are on, the
// race button's request is a manual abort (kind 2), which the race frame
// carries out at once late enough in the race; the program's own calls of a
// handling, the catch-up factor and the abort's damage trim.
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/race_progress.h"
#include "games/vennix/flow/race_rig.h"
#include "games/vennix/cars/vennix_car_data.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_damage_bits.h"
#include "runtime/race_globals.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

// A crashed racing car asks for the crash sequence (kind 1) once crash
// resets are on; until then only the race button asks for a reset.
TEST(program_race_calls, a_crash_and_the_race_button_ask_for_their_kinds_of_reset) {
    struct reset_case {
        const char* name;
        std::uint8_t crashed;
        std::int16_t car_status;
        std::uint8_t button;
        std::uint8_t kind;
        bool crash_resets = false;
    };
    const reset_case cases[] = {
        {"racing", 0, -1, 0, 0},
        {"race button", 0, -1, 1, 2},
        {"race button while crashed", 1, -1, 1, 2},
        {"crashed, resets off", 1, -1, 0, 0},
        {"crashed", 1, -1, 0, 1, true},
        {"crashed on a crash surface", 2, -1, 0, 1, true},
        {"crashed with the button pressed too", 1, -1, 1, 1, true},
        {"crashed while flying back", 1, 3, 0, 0, true},
        {"race button, resets on", 0, -1, 1, 2, true},
    };
    program_race_calls calls(nullptr, nullptr, {});
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.enable_crash_resets(c.crash_resets);
        car_states = {};
        player_race_states = {};
        car_states[2].participant_kind = 2;
        car_states[2].crashed = c.crashed;
        car_states[2].car_status = c.car_status;
        player_race_states[2].reset_requested = c.button;
        EXPECT_EQ(calls.car(2).reset_request, c.kind);
        EXPECT_EQ(calls.car(1).reset_request, 0);
    }
    car_states = {};
    player_race_states = {};
}


TEST(program_race_calls, a_handling_tunes_the_players_car_and_a_manual_abort_trims_its_damage_word) {
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    struct handling_case {
        std::uint8_t handling;
        float load;  // what the weight is recomputed with; 0: left alone
    };
    for (const handling_case c : {handling_case{1, 0.0f}, handling_case{5, 0.5f}, handling_case{9, 1.5f}}) {
        SCOPED_TRACE(static_cast<int>(c.handling));
        car_states = {};
        car_state& car = car_states[0];
        car.mass = 40.0f;
        car.weight = 1.0f;
        handling_values v{c.handling, {}};
        for (std::size_t i = 0; i < v.block.size(); ++i) v.block[i] = 0.25f * static_cast<float>(i + c.handling);
        calls.apply_handling(v);
        EXPECT_EQ(car.vennix_factors, v.block);
        EXPECT_EQ(car.vennix_tuned, 1);
        EXPECT_EQ(car.preset_index, c.handling);
        EXPECT_FLOAT_EQ(car.weight, c.load == 0.0f ? 1.0f : c.load * 40.0f * 32.2f);
        EXPECT_EQ(car_states[1].vennix_tuned, 0);
    }
    car_states = {};
    car_states[3].damage = 0xFFC00000u | 0x00300009u;
    calls.trim_car_flags(3);
    EXPECT_EQ(car_states[3].damage, 0x00300009u);

    // The catch-up factor is the car's time scale; a bad one changes nothing.
    calls.set_catch_up_factor(2, 1.2f);
    EXPECT_FLOAT_EQ(car_states[2].time_scale, 1.2f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(2), 1.2f);
    calls.set_catch_up_factor(2, std::numeric_limits<float>::quiet_NaN());
    calls.set_catch_up_factor(8, 2.0f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(2), 1.2f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(8), 1.0f);
    car_states = {};
}

}  // namespace
}  // namespace tvl

namespace tvl::test {
namespace {

// The race frame's stuck-car check on the program's car records: a car
// standing still is restarted after 3 s, but not while the clutch is down,
// once time is up, or for the player under the no-reset cheat.
TEST(program_race_calls, a_standing_car_is_restarted_unless_the_second_games_terms_keep_it) {
    struct row {
        const char* name;
        float clutch;
        bool race_over;
        bool no_reset;
        bool restarted;
    };
    const row rows[] = {
        {"standing", 0.0f, false, false, true},
        {"clutch down", 0.8f, false, false, false},
        {"time up", 0.0f, true, false, false},
        {"no automatic reset", 0.0f, false, true, false},
    };
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        race_rig r;
        car_states = {};
        player_race_states = {};
        race_globals.game_mode = state_word(vennix_state::racing);
        race_globals.race_car_count = 1;
        race_globals.timer.set(60000, 100000);
        car_states[0].car_status = -1;
        car_states[0].collisions_on = 1;
        car_states[0].pace_factor = 1.0f;
        player_race_states[0].position = {4.0f, 5.0f, 6.0f};
        r.flow.inputs.clutch = c.clutch;
        r.memory().race_over = c.race_over;
        r.memory().modifiers.no_reset = c.no_reset;
        r.flow.now_ms = 110000;
        calls.check_stuck_cars(r.flow);
        r.flow.now_ms = 113001;
        calls.check_stuck_cars(r.flow);
        EXPECT_EQ(player_race_states[0].reset_requested != 0, c.restarted);
        // The respawn search starts where the car was drawn, in the axes
        // the placement reads it in.
        if (c.restarted) EXPECT_EQ(car_states[0].reference_position, (vector3{6.0f, 4.0f, -5.0f}));
    }
    car_states = {};
    player_race_states = {};
    race_globals.race_car_count = 0;
}

}  // namespace
}  // namespace tvl::test

namespace tvl {
namespace {

// A track whose progress is the z coordinate, from 0 to 1000.
float progress_along_z(place_name_record&, const vector3& p, std::int64_t) {
    return p[2] >= 0.0f && p[2] <= 1000.0f ? p[2] : no_progress;
}

TEST(program_race_calls, the_players_heading_is_measured_at_the_car_and_ahead_of_its_nose) {
    const track_progress_state saved_region{};
    vennix_progress.region = progress_along_z;
    vennix_progress.lap_length = 1000.0f;
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    struct row {
        const char* name;
        float nose_z;  // the nose's z direction: +1 with the track, -1 against it
        float z;
        std::uint8_t crashed;
        std::int32_t surface;  // all four wheels
        std::uint8_t respawning;
        float here, ahead;
        bool normal;
    };
    const row rows[] = {
        {"with the track", 1.0f, 100.0f, 0, 0, 0, 100.0f, 120.0f, true},
        {"against the track", -1.0f, 100.0f, 0, 0, 0, 100.0f, 80.0f, true},
        {"off the track ahead", 1.0f, 990.0f, 0, 0, 0, 990.0f, -1.0f, true},
        {"crashed", -1.0f, 100.0f, 1, 0, 0, 100.0f, 80.0f, false},
        {"all wheels in the air", -1.0f, 100.0f, 0, 6, 0, 100.0f, 80.0f, false},
        {"being put back", -1.0f, 100.0f, 0, 0, 1, 100.0f, 80.0f, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        car_states = {};
        player_race_states = {};
        car_states[0].car_status = -1;
        car_states[0].crashed = c.crashed;
        car_states[0].respawning = c.respawning;
        car_states[0].surface_type.fill(c.surface);
        player_race_state& player = player_race_states[0];
        player.position = {5.0f, 0.0f, c.z};
        player.orientation = {c.nose_z, 0, 0, 0, 1, 0, 0, 0, c.nose_z};
        const vennix_race_calls::heading_sample h = calls.player_heading();
        EXPECT_FLOAT_EQ(h.here, c.here);
        EXPECT_FLOAT_EQ(h.ahead, c.ahead);
        EXPECT_EQ(h.driving_normally, c.normal);
    }
    // Driving against the track sets the wrong-way flag once the car has
    // lost 200 units of progress.
    car_states = {};
    player_race_states = {};
    car_states[0].car_status = -1;
    wrong_way_state wrong_way;
    // Up the track to 500, then turned round.
    player_race_states[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    player_race_states[0].position = {0.0f, 0.0f, 500.0f};
    vennix_race_calls::heading_sample first = calls.player_heading();
    update_wrong_way(wrong_way, first.here, first.ahead, first.driving_normally, 500.0f);
    player_race_states[0].orientation = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (float z = 500.0f; z >= 250.0f; z -= 50.0f) {
        player_race_states[0].position = {0.0f, 0.0f, z};
        const vennix_race_calls::heading_sample h = calls.player_heading();
        update_wrong_way(wrong_way, h.here, h.ahead, h.driving_normally, z);
        EXPECT_EQ(wrong_way.flag, z < 300.0f) << z;
    }
    vennix_progress.region = saved_region.region;
    vennix_progress.lap_length = saved_region.lap_length;
    car_states = {};
    player_race_states = {};
}


// Each car keeps its own parameter block, which its physics reset reads;
// the race start under the cabinet fix puts the fixed block back over a
// block that was changed.
TEST(program_race_calls, the_parameter_defaults_replace_a_changed_car_block_that_the_next_reset_reads) {
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    car_states = {};
    car_parameters heavy = vennix_car_parameters;
    heavy.mass = 2.0f * vennix_car_parameters.mass;
    car_states[0].parameters = heavy;
    vennix_reset_car_physics(car_states[0]);
    EXPECT_FLOAT_EQ(car_states[0].mass, heavy.mass);
    // An empty block is the fixed one at the first reset.
    vennix_reset_car_physics(car_states[3]);
    EXPECT_FLOAT_EQ(car_states[3].mass, vennix_car_parameters.mass);

    car_states[5].parameters = heavy;
    calls.copy_car_parameter_defaults();
    for (std::size_t k = 0; k < race_cars_used; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(car_states[k].parameters.mass, vennix_car_parameters.mass);
        EXPECT_EQ(car_states[k].parameters.front_axle, vennix_car_parameters.front_axle);
    }
    vennix_reset_car_physics(car_states[0]);
    EXPECT_FLOAT_EQ(car_states[0].mass, vennix_car_parameters.mass);
    car_states = {};
}


class crash_sound_recorder final : public vennix_sound_services {
public:
    std::uint32_t play_sound_cue(std::int32_t cue, std::uint8_t) override {
        direct.push_back(cue);
        return 1;
    }
    std::uint32_t add_positional_sound(std::int32_t cue, std::uint8_t, int car, sound_position_callback position,
                                       float, float) override {
        positional.push_back(cue);
        cars.push_back(car);
        followed_by_crash_position = followed_by_crash_position && position == crash_sound_position;
        return 1;
    }
    std::vector<std::int32_t> direct;
    std::vector<std::int32_t> positional;
    std::vector<int> cars;
    bool followed_by_crash_position = true;
};

TEST(program_race_calls, the_crash_sequence_shows_the_crash_view_sounds_and_explosion) {
    crash_sound_recorder sound;
    vennix_sound_services* const saved_services = vennix_sound_call_state().services;
    vennix_sound_call_state().services = &sound;
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    player_race_states = {};
    race_globals.viewed_car = 0;
    race_globals.demo_race_active = 0;
    set_race_view_mode(vennix_race_view, 2, 0);

    calls.start_crash_sequence(0);
    EXPECT_EQ(vennix_race_view.view_mode, 5);
    EXPECT_EQ(vennix_race_view.saved_view_mode, 2);
    EXPECT_EQ(sound.positional, (std::vector<std::int32_t>{6, 2116}));
    EXPECT_EQ(sound.direct, std::vector<std::int32_t>{18});
    EXPECT_EQ(player_race_states[0].effect_slot[explosion_effect_slot].callback, &vennix_car_explosion_effect);

    // Another car: the next crash sound, no crash view or crash cue.
    calls.start_crash_sequence(3);
    EXPECT_EQ(sound.positional, (std::vector<std::int32_t>{6, 2116, 7, 2116}));
    EXPECT_EQ(sound.cars, (std::vector<int>{0, 0, 3, 3}));
    EXPECT_EQ(sound.direct.size(), 1u);
    EXPECT_EQ(player_race_states[3].effect_slot[explosion_effect_slot].callback, &vennix_car_explosion_effect);
    EXPECT_TRUE(sound.followed_by_crash_position);

    // A demo race with its sound off keeps only the fire.
    race_globals.demo_race_active = 1;
    race_globals.demo_sound_enabled = 0;
    calls.start_crash_sequence(0);
    EXPECT_EQ(sound.positional.back(), 2116);
    EXPECT_EQ(sound.positional.size(), 5u);
    EXPECT_EQ(sound.direct.size(), 1u);

    race_globals.demo_race_active = 0;
    race_globals.demo_sound_enabled = 1;
    set_race_view_mode(vennix_race_view, 3, 0);
    vennix_sound_call_state().services = saved_services;
    player_race_states = {};
}

}  // namespace
}  // namespace tvl

namespace tvl::test {
namespace {

// The countdown gives each racing car, once, the body variant its set-up
// stored (its body type; 12 the wreck), through the program's race calls.
TEST(program_race_calls, the_countdown_shows_each_car_in_its_stored_body_variant) {
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    race_rig r;
    r.flow.race = &calls;
    car_states = {};
    player_race_states = {};
    struct row {
        std::size_t car;
        std::int16_t car_type;
        bool wrecked;
    };
    const row rows[] = {{0, 3, false}, {1, 12, true}, {2, 5, false}};
    for (const row& c : rows) {
        car_states[c.car].participant_kind = c.car == 0 ? 2 : 1;
        car_states[c.car].car_type = c.car_type;
        player_race_states[c.car].pose_published = 1;
    }
    r.enter(vennix_state::countdown, 35000);
    r.race_frame();
    for (const row& c : rows) {
        SCOPED_TRACE(c.car);
        EXPECT_EQ((car_states[c.car].damage & car_damage::wrecked) != 0, c.wrecked);
        EXPECT_EQ((player_race_states[c.car].damage & car_damage::wrecked) != 0, c.wrecked);
        EXPECT_TRUE(r.memory().body_variant_set[c.car]);
    }
    car_states = {};
    player_race_states = {};
}

}  // namespace
}  // namespace tvl::test
