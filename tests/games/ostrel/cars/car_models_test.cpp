// Car parts, damage models and effects of the first game in a scene whose
// models are named by test references.
#include <gtest/gtest.h>

#include "games/ostrel/cars/car_scene_rig.h"
#include "games/ostrel/sound/car_sounds.h"
#include "runtime/fading_quads.h"
#include "runtime/car_damage_bits.h"
#include "runtime/world_quad_table.h"
#include "runtime/running_game_settings.h"

namespace tvl {
namespace {

// Gives each test a freshly reset scene in which car 0 has its parts. The scene is shared global
// state, so the reset must come before the parts are created.
class car_models : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_car_scene();
        race_globals.viewed_car = 5;  // not the car of the tests
        create_car_parts(0, true);
    }
    // Looks up a scene node of car 0 by part number. Parts that come in groups are reached by
    // adding to the first, as in car_node::corner + 1 for the second corner.
    std::int32_t node(std::int32_t which) const { return ostrel_car_parts[0].nodes[static_cast<std::size_t>(which)]; }
};

TEST(car_model_names, the_table_names_what_the_race_code_finds_by_number) {
    // The rows sample the table mostly at the ends of its runs. Some runs are not in numeric
    // order, for example 521 is FLAG1AL9 but 530 is FLAG1AL0, so a name cannot be worked out from
    // its number. 551 lies past the last entry and gives an empty name.
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "TEMPFRAME1"},     {16, "TEMPD2_FR1"},   {28, "TEMPD2_TOP1"},  {29 * 11 + 1, "TEMPWHEEL0"},
        {348, "HULKL1"},       {351, "AAANULLOBJ"},  {356, "CARBLAST1"},   {370, "CARBLAST15"},
        {371, "SPARKO3"},      {404, "SMOKE_DARK1"}, {436, "SPLASH1"},     {452, "CONE1L1"},
        {453, "CONE2L1"},      {465, "TREEHIT1L1"},  {476, "TREEHIT4L3"},  {477, "WINDOWAL1"},
        {484, "WINDOWBL1"},    {493, "PMUNCH_02L1"}, {509, "CROWD0L1"},    {520, "CROWD2L4"},
        {521, "FLAG1AL9"},     {530, "FLAG1AL0"},    {531, "FLAG2L2"},     {534, "FLAG2L9"},
        {541, "FLAG3L6"},      {548, "FLAG3L9"},     {550, "FLAG3L7"},     {551, ""}};
    for (const auto& [index, name] : rows) EXPECT_EQ(car_model_name(index), name) << index;
    // Fireball pictures start at entry 8, but some numbers have none, so entry and picture drift
    // apart: entry 15 is FBALL08 because 07 is missing. By FBALL30 seven are missing, and 8 + 30 -
    // 7 is entry 31.
    const std::pair<std::int32_t, const char*> textures[] = {
        {0, "SPARK01A"}, {5, "SPARK06A"}, {6, "SHADBLUR"}, {7, "SKID04"}, {8, "FBALL00"}, {15, "FBALL08"},
        {31, "FBALL30"}, {32, "REF_BCLOUD"}, {38, "REF_WCLOUDA"}};
    for (const auto& [index, name] : textures) EXPECT_EQ(effect_texture_name(index), name) << index;
    // Fireball steps without a picture of their own show FBALL30.
    for (std::int32_t n : {7, 11, 13, 17, 19, 23, 29, 31}) EXPECT_EQ(effect_texture_name(fireball_texture(n)), "FBALL30");
    EXPECT_EQ(effect_texture_name(fireball_texture(12)), "FBALL12");
}

// A skid mark runs from where the wheel began sliding to where it is, its
// corners 0.75 to each side along the axle and 0.8 above the ground under
// the wheel.
TEST_F(car_models, a_skid_mark_lies_along_the_wheel_track_raised_above_the_road) {
    world_quads.reset();
    fading_quads skids(98);
    ostrel_effects.skid_fades = &skids;
    ostrel_car_sound_state().skid_marks[0] = {255, 255, 255, 255};
    player_race_state& p = player_race_states[0];
    p.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ostrel_view.cars[0].wheel_radius = {0.5f, 0.5f, 0.5f, 0.5f};
    p.wheel_position[2] = {-6.0f, 3.5f, -5.0f};
    update_skid_mark(0, 2, true, 1000);
    p.wheel_position[2] = {-6.0f, 3.5f, 5.0f};
    update_skid_mark(0, 2, true, 1016);
    const world_quad* mark = nullptr;
    // The mark is found by its shape and texture, so the test does not depend on which slot of the
    // table it was given.
    for (const world_quad& q : world_quads.entries)
        if (q.vertex_count == 4 && q.texture == effect_textures[effect_texture::skid]) mark = &q;
    ASSERT_NE(mark, nullptr);
    // Across the track, x is -6 with 0.75 to either side: -6.75 and -5.25. The height is the wheel
    // centre 3.5 less the radius 0.5, which is the ground at 3, plus 0.8. The z values are the
    // wheel's two positions.
    const std::array<vector3, 4> corners{{{-6.75f, 3.8f, -5.0f}, {-5.25f, 3.8f, -5.0f}, {-5.25f, 3.8f, 5.0f},
                                          {-6.75f, 3.8f, 5.0f}}};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(mark->corners[i][a], corners[i][a], 1e-5f) << i << " " << a;
    // Clears the pointer to the local skids object, which would otherwise dangle once the test
    // returns.
    ostrel_effects = {};
    world_quads.reset();
}

TEST_F(car_models, a_corner_shows_its_damage_level_only_with_damage_shown) {
    player_race_states[0].damage = car_damage::with_zone_level(0, 0, 2);
    const std::int32_t corner = node(car_node::corner);
    const struct {
        std::uint8_t show_damage;
        std::int32_t refresh;
        const char* model;
    } rows[] = {{1, 1, "TEMPD2_FR1"}, {0, 1, "TEMPD0_FR1"}, {1, 0, "TEMPD0_FR1"}};
    // The rows run in order on the same car. The first leaves the damaged model showing, so the
    // second must put the undamaged one back. In the third, damage is shown and level 2 is still
    // stored, but without a refresh the undamaged model stays.
    for (const auto& r : rows) {
        running_game_settings.show_damage = r.show_damage;
        apply_car_damage_models(0, 3, r.refresh);
        EXPECT_EQ(test::shown_name(corner), r.model) << int(r.show_damage) << " " << r.refresh;
        // Zone 0 alone was damaged, so the neighbouring corner keeps its undamaged model in every
        // row.
        EXPECT_EQ(test::shown_name(node(car_node::corner + 1)), "TEMPD0_FL1");
    }
    EXPECT_EQ(test::shown_name(node(car_node::body)), "TEMPFRAME1");
    EXPECT_FALSE(test::is_hidden(node(car_node::wheel)));
}

TEST_F(car_models, the_wreck_set_shows_the_hulk_alone_and_marks_the_car_wrecked) {
    apply_car_damage_models(0, wrecked_model_set, 1);
    EXPECT_EQ(test::shown_name(node(car_node::body)), "HULKL1");
    for (std::int32_t which : {car_node::wheel, car_node::corner + 2, car_node::roof, car_node::hood, car_node::brake_lights})
        EXPECT_TRUE(test::is_hidden(node(which))) << which;
    // The wreck is recorded in two places, the shared car state and the player's race state, and
    // both need the bit.
    EXPECT_NE(car_states[0].damage & car_damage::wrecked, 0u);
    EXPECT_NE(player_race_states[0].damage & car_damage::wrecked, 0u);
    // Repaired: the frame again, and the wreck's marks cleared.
    player_race_states[0].damage |= car_damage::with_zone_level(0, 2, 1);
    // A zone level was set just above, so the zero result shows that coming back from the wreck
    // clears the impact levels along with the wrecked bit.
    apply_car_damage_models(0, 3, 1);
    EXPECT_EQ(test::shown_name(node(car_node::body)), "TEMPFRAME1");
    EXPECT_EQ(player_race_states[0].damage & (car_damage::wrecked | car_damage::impact_levels), 0u);
}

TEST_F(car_models, the_explosion_turns_the_car_into_the_wreck_at_its_seventh_step_and_ends_after_sixteen) {
    attach_car_effects(0);
    // The checks fit steps of 40 ms: 45 is in step 1, 279 still in step 6, 280 begins step 7 and
    // 640 begins step 16. Testing one millisecond before and exactly on a boundary pins down where
    // each change happens.
    const std::int64_t t0 = 10000;
    ASSERT_TRUE(start_car_explosion(0, t0));
    const std::int32_t blast = node(car_node::blast);
    ostrel_update_car_effects(0, t0 + 45);
    EXPECT_EQ(test::shown_name(blast), "CARBLAST1");
    EXPECT_FALSE(test::is_hidden(blast));
    ostrel_update_car_effects(0, t0 + 279);
    EXPECT_EQ(test::shown_name(blast), "CARBLAST6");
    EXPECT_EQ(ostrel_players[0].model_set, -1) << "not wrecked yet";
    ostrel_update_car_effects(0, t0 + 280);
    EXPECT_EQ(ostrel_players[0].model_set, wrecked_model_set);
    EXPECT_EQ(test::shown_name(node(car_node::body)), "HULKL1");
    ostrel_update_car_effects(0, t0 + 639);
    EXPECT_EQ(test::shown_name(blast), "CARBLAST15");
    ostrel_update_car_effects(0, t0 + 640);
    EXPECT_TRUE(test::is_hidden(blast));
    std::size_t live = 0;
    // A slot is in use while its callback is set, so an explosion that failed to clear its
    // callback would raise this count.
    for (const car_effect_slot& e : player_race_states[0].effect_slot) live += e.callback != nullptr ? 1 : 0;
    EXPECT_EQ(live, 18u) << "the explosion's slot is free again";
}

TEST_F(car_models, a_puff_needs_a_free_effect_instance) {
    // The puff nodes are made separately from the car's parts and must exist before a puff can be
    // shown on one.
    create_puff_nodes(0);
    ostrel_view.cars[0].speed = 30.0f;
    player_race_states[0].surface_kind = {0, 0, 0, 0};
    ASSERT_TRUE(spawn_wheel_puff(0, 2, 0, false, 1000));
    const std::int32_t first = node(car_node::puff);
    EXPECT_EQ(test::shown_name(first), "SMOKE1");
    EXPECT_FALSE(test::is_hidden(first));
    // Uses up the pool: start returns null once no instance is left, so the loop needs no body.
    while (effect_instances.start(nullptr, 1000) != nullptr) {
    }
    EXPECT_FALSE(spawn_wheel_puff(0, 2, 0, false, 1000));
    EXPECT_TRUE(test::is_hidden(node(car_node::puff + 1))) << "no node was taken";
    // Too slow, or off the ground: no puff either.
    effect_instances.reset();
    ostrel_view.cars[0].speed = 9.0f;
    EXPECT_FALSE(spawn_wheel_puff(0, 2, 0, false, 1000));
    ostrel_view.cars[0].speed = 30.0f;
    // Wheel 2 is the one that puffs, so its surface kind decides. Kind 6 gives no puff even at
    // full speed.
    player_race_states[0].surface_kind[2] = 6;
    EXPECT_FALSE(spawn_wheel_puff(0, 2, 0, false, 1000));
    player_race_states[0].surface_kind[2] = 1;
    ASSERT_TRUE(spawn_wheel_puff(0, 2, 0, true, 1000));
    // The puff lands on the second node: the first went to the smoke puff, and the refused
    // attempts in between took none.
    EXPECT_EQ(test::shown_name(node(car_node::puff + 1)), "DUST1");
    // The short puff lives five frames.
    for (int f = 0; f < 4; ++f) run_live_effects(1000 + 16 * f);
    EXPECT_EQ(test::shown_name(node(car_node::puff + 1)), "DUST5");
    run_live_effects(1100);
    EXPECT_TRUE(test::is_hidden(node(car_node::puff + 1)));
    EXPECT_EQ(effect_instances.active_count(), 0);
}

}  // namespace
}  // namespace tvl
