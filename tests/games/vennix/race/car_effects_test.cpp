/*
 * Drives the car effects of a race step by step and checks the scene nodes, effect slots and world
 * quads they change. Effects are installed in a numbered slot of a car with a callback and a node,
 * then vennix_update_car_effects runs the callbacks against the clock in state.now_ms, which the
 * tests set by hand. Skid marks are fed directly through update_skid_mark. Nodes, car states and
 * effect state are global, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assets/object_tree.h"
#include "games/vennix/race/car_effects.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_damage_bits.h"
#include "runtime/race_globals.h"
#include "runtime/world_quad_table.h"

namespace tvl {
namespace {

// Gives each effect model a distinct reference, so that a test can tell from a node which model
// was put on it.
constexpr model_ref effect_ref(std::size_t i) { return {9, static_cast<std::int32_t>(i)}; }

// Sets up car 1 with five distinct models and an empty quad table, while the view is on car 0 from
// outside. Tests that need the close view change the two view globals themselves.
struct effects_test : ::testing::Test {
    world_quad_table quads;
    car_effects_state& state = car_effects();

    void SetUp() override {
        scene_tree().reset();
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        view_mode = 3;
        state = car_effects_state{};
        // Has to follow the reset of state, which would wipe the pointer again.
        state.quads = &quads;
        for (std::size_t i = 0; i < effect_model::count; ++i) state.effect_models[i] = effect_ref(i);
        state.models[1] = {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}};
        reset_effect_timers(state);
        player_race_states[1].pose_published = 1;
    }
    // The timers are stopped while state still points at the quad table, because that reset also
    // frees skid marks. Clearing state afterwards drops the pointer before the table goes away
    // with the fixture.
    void TearDown() override {
        reset_effect_timers(state);
        state = car_effects_state{};
        scene_tree().reset();
        car_states = {};
        player_race_states = {};
    }
    std::int32_t node() { return scene_tree().create_node_at_origin({-1, -1}, -1, 0); }
};

// Frame n shows from 1000 + 40 * n ms, so at 1039 ms nothing has moved and the seventh frame comes
// at 1280 ms. From that frame on the body is the hulk and the wrecked bit is set. The sixteenth
// step, at 1640 ms, hides the blast and frees the slot.
TEST_F(effects_test, an_explosion_steps_every_40_ms_through_15_frames_and_wrecks_the_car_at_the_seventh) {
    state.parts[1][car_part::body] = node();
    const std::int32_t blast = node();
    state.parts[1][car_part::explosion] = blast;
    install_car_effect(1, 9, vennix_car_explosion_effect, blast, 0, 1000);
    // Held by reference, so it shows the counter and callback as each update leaves them.
    car_effect_slot& slot = player_race_states[1].effect_slot[9];
    object_tree& tree = scene_tree();

    state.now_ms = 1039;
    vennix_update_car_effects(state, 1);
    EXPECT_EQ(slot.counter, 0);
    for (std::int32_t step = 1; step <= 15; ++step) {
        state.now_ms = 1000 + 40 * step;
        vennix_update_car_effects(state, 1);
        EXPECT_EQ(tree.node(blast).model, effect_ref(effect_model::blast1 + static_cast<std::size_t>(step) - 1)) << step;
        EXPECT_EQ(tree.node(blast).flags & node_flag::hidden, 0u) << step;
        const bool wrecked = step >= 7;
        EXPECT_EQ(tree.node(state.parts[1][car_part::body]).model == effect_ref(effect_model::hulk), wrecked) << step;
        EXPECT_EQ((player_race_states[1].damage & car_damage::wrecked) != 0, wrecked) << step;
    }
    state.now_ms = 1000 + 40 * 16;
    vennix_update_car_effects(state, 1);
    EXPECT_NE(tree.node(blast).flags & node_flag::hidden, 0u);
    EXPECT_EQ(slot.callback, nullptr);

    // Back to the normal body: the wreck bit and the impact levels go.
    player_race_states[1].damage |= car_damage::impact_levels | car_damage::braking;
    set_car_body_variant(state, 1, 0);
    EXPECT_EQ(tree.node(state.parts[1][car_part::body]).model, state.models[1].body);
    // Only the wreck and impact bits are cleared; unrelated bits such as braking must survive a
    // change of body.
    EXPECT_EQ(player_race_states[1].damage, car_damage::braking);
}

// The blurred model depends on the size of the spin, not its direction: -50 blurs and 40 does not.
// The wheel angle grows by spin times seconds, so 100 ms at 60 gives 6.0, just under a full turn
// of about 6.283.
TEST_F(effects_test, a_fast_spinning_wheel_shows_the_blurred_model) {
    struct spin_case {
        float spin;
        model_ref model;
    };
    for (const spin_case c : {spin_case{60.0f, state.models[1].blur}, spin_case{40.0f, state.models[1].wheel},
                              spin_case{-50.0f, state.models[1].blur}}) {
        const std::int32_t wheel = node();
        install_car_effect(1, 5, wheel_effect, wheel, 2, 0);
        player_race_states[1].wheel_spin[2] = c.spin;
        state.now_ms = 100;
        vennix_update_car_effects(state, 1);
        EXPECT_EQ(scene_tree().node(wheel).model, c.model) << c.spin;
        EXPECT_NEAR(std::fabs(state.wheel_angle[1][2]), std::fmod(0.1f * std::fabs(c.spin), 2.0f * 3.14159265f), 1e-3f)
            << c.spin;
        // The angle adds up over updates, so the next case has to start from zero again.
        state.wheel_angle[1][2] = 0.0f;
    }
}

// The body model is chosen from the view at the time of the call, so both view globals are set
// before set_car_body_variant. The same call hides the wheel nodes.
TEST_F(effects_test, the_viewed_car_in_a_close_view_shows_its_hood_and_no_wheels) {
    race_globals.viewed_car = 1;
    view_mode = 1;
    state.parts[1][car_part::body] = node();
    const std::int32_t wheel = node();
    state.parts[1][car_part::wheel0] = wheel;
    set_car_body_variant(state, 1, 0);
    EXPECT_EQ(scene_tree().node(state.parts[1][car_part::body]).model, state.models[1].hood);
    EXPECT_NE(scene_tree().node(wheel).flags & node_flag::hidden, 0u);
    // TearDown does not restore these two globals, so the test puts them back itself.
    view_mode = 3;
    race_globals.viewed_car = 0;
}

// A car of wheel 0 at x with its partner 2 units to the side.
void put_wheel_at(float x, float z) {
    player_race_states[1].wheel_position[0] = {x, 0.0f, z};
    player_race_states[1].wheel_position[1] = {x - 2.0f, 0.0f, z};
}

// An entry without vertices counts as free, so quads.count alone may be more than the number of
// marks on the road.
std::size_t used_quads(const world_quad_table& quads) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < quads.count; ++i) n += quads.entries[i].vertex_count > 0 ? 1 : 0;
    return n;
}

// On a straight line the one quad is stretched: its trailing edge stays at z 0 while its leading
// edge follows the wheel to z 20. A sideways drift beyond the corridor ends that quad and begins
// another.
TEST_F(effects_test, a_straight_skid_leaves_one_quad_and_a_curve_splits_it) {
    car_states[1].car_status = -1;
    for (int step = 0; step <= 20; ++step) {
        put_wheel_at(0.0f, static_cast<float>(step));
        update_skid_mark(state, 1, 0, true);
    }
    EXPECT_EQ(used_quads(quads), 1u);
    const world_quad& straight = quads.entries[0];
    EXPECT_FLOAT_EQ(straight.corners[0][2], 0.0f);   // trailing edge at the start
    EXPECT_FLOAT_EQ(straight.corners[2][2], 20.0f);  // leading edge at the wheel
    EXPECT_EQ(straight.mode, 5);

    // Turning away: each time the wheel leaves the 1-unit corridor a new mark starts.
    for (int step = 1; step <= 10; ++step) {
        // The sideways step grows from 0.2 units at first to 3.8 at the last, so the wheel leaves
        // the corridor again and again.
        put_wheel_at(static_cast<float>(step * step) * 0.2f, 20.0f + static_cast<float>(step));
        update_skid_mark(state, 1, 0, true);
    }
    EXPECT_GT(used_quads(quads), 2u);
    const std::size_t marks = used_quads(quads);
    // Ending a mark only detaches it: the node goes back to -1 and the quads already laid stay in
    // the table.
    update_skid_mark(state, 1, 0, false);  // the mark ends but stays visible
    EXPECT_EQ(used_quads(quads), marks);
    EXPECT_EQ(state.skids[1][0].node, -1);

    // Any later call with this surface must refuse to start a mark, even though skidding is true.
    car_states[1].surface_kind[0] = 1;  // no marks off the road
    update_skid_mark(state, 1, 0, true);
    EXPECT_EQ(state.skids[1][0].node, -1);
}

// One reset has to undo both kinds of effect: it frees the quads of the skid marks, and it clears
// the callback of an installed effect and hides its node, so no brake light stays lit.
TEST_F(effects_test, a_reset_frees_every_mark_and_stops_the_timers) {
    car_states[1].car_status = -1;
    put_wheel_at(0.0f, 0.0f);
    update_skid_mark(state, 1, 0, true);
    const std::int32_t brake = node();
    install_car_effect(1, 1, brake_light_effect, brake, 0, 0);
    reset_effect_timers(state);
    EXPECT_EQ(used_quads(quads), 0u);
    EXPECT_EQ(player_race_states[1].effect_slot[1].callback, nullptr);
    EXPECT_NE(scene_tree().node(brake).flags & node_flag::hidden, 0u);
}

// The spark needs both a scrape bit and enough speed: 20 is enough and 5 is not. Its frame
// advances once per update, without the clock moving, and wraps from 4 to 0.
TEST_F(effects_test, a_triggered_spark_cycles_its_five_frames_and_dies_down_in_three) {
    const std::int32_t spark = node();
    scene_tree().node(spark).model = effect_ref(effect_model::spark);
    install_car_effect(1, 2, spark_effect, spark, 1, 0);
    car_effect_slot& slot = player_race_states[1].effect_slot[2];
    // A counter of -1 means that no spark is showing, so the first triggered update gives frame 0.
    slot.counter = -1;
    player_race_states[1].speedometer = 20.0f;
    player_race_states[1].velocity = {0, 0, 1};
    player_race_states[1].damage = car_damage::scrape_corners_0_2;
    std::vector<std::int32_t> frames;
    for (int i = 0; i < 6; ++i) {
        vennix_update_car_effects(state, 1);
        frames.push_back(slot.counter);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(scene_tree().node(spark).flags & node_flag::hidden, 0u);
    player_race_states[1].damage = 0;
    frames.clear();
    for (int i = 0; i < 3; ++i) {
        vennix_update_car_effects(state, 1);
        frames.push_back(slot.counter);
    }
    // The counter is back at -1 from the first update without a scrape, but the node is checked
    // for being hidden only after the third.
    EXPECT_EQ(frames, (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_NE(scene_tree().node(spark).flags & node_flag::hidden, 0u);

    player_race_states[1].damage = car_damage::scrape_corners_0_2;
    player_race_states[1].speedometer = 5.0f;  // too slow to spark
    vennix_update_car_effects(state, 1);
    EXPECT_EQ(slot.counter, -1);
}

// The shadow is a world quad whose corners are laid on the four wheel positions and whose value
// falls as the car lifts off.
TEST_F(effects_test, the_shadow_follows_the_wheel_contacts_and_hides_when_the_car_tilts) {
    car_states[1].car_status = -1;
    // Asserted because the rest of the test reads the quad that this call takes, the first in an
    // empty table.
    ASSERT_TRUE(attach_car_shadow(state, 1, 9, 0));
    const world_quad& quad = quads.entries[0];
    player_race_states[1].wheel_position = {{{4, 0.5f, 4}, {-4, 0.5f, 4}, {4, 0.5f, -4}, {-4, 0.5f, -4}}};
    vennix_update_car_effects(state, 1);
    EXPECT_EQ(quad.hidden, 0);
    EXPECT_FLOAT_EQ(quad.value, 0.92f);
    // Taking the wheels as 0, 1, 3, 2 walks round the outline, whereas 0, 1, 2, 3 would cross it.
    // Corner 2 is therefore wheel 3, at -4, -4.
    EXPECT_FLOAT_EQ(quad.corners[2][0], -4.0f);  // wheels 0, 1, 3, 2 round the quad
    EXPECT_FLOAT_EQ(quad.corners[2][2], -4.0f);

    car_states[1].compression = {-3, -3, -3, -3};  // up in the air: a fainter shadow
    vennix_update_car_effects(state, 1);
    // 1 - 24 / 255 is about 0.906, a little below the 0.92 of a car standing on its wheels.
    EXPECT_NEAR(quad.value, 1.0f - 24.0f / 255.0f, 1e-5f);
    // Only one of the four wheels is offset, so the contacts no longer agree, and that counts as a
    // tilt.
    car_states[1].view_compression_offset = {0, 9, 0, 0};
    vennix_update_car_effects(state, 1);
    EXPECT_EQ(quad.hidden, 1);
}

}  // namespace
}  // namespace tvl
