// The first game's world object types: the create handlers on nodes of a
// test scene, hits, their animations over a clock the test moves, the sound
// emitters, time bonuses and the cabinet link's reach into the table.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "assets/object_loader.h"
#include "games/ostrel/cars/car_scene_rig.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "games/ostrel/world/finish_line_scene.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/race_car_lists.h"

namespace tvl {
namespace {

// Packs the three values low byte first: callback in bytes 6 and 7, group in 8 and 9, parameter in
// 10 and 11. Signed values are made unsigned before the shift, so a group of -1 is stored as 0xFF
// 0xFF.
attachment_record attachment(std::uint16_t callback, std::int16_t group, std::int16_t parameter) {
    attachment_record a;
    a.bytes[6] = static_cast<std::uint8_t>(callback);
    a.bytes[7] = static_cast<std::uint8_t>(callback >> 8);
    a.bytes[8] = static_cast<std::uint8_t>(group);
    a.bytes[9] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(group) >> 8);
    a.bytes[10] = static_cast<std::uint8_t>(parameter);
    a.bytes[11] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(parameter) >> 8);
    return a;
}

// Lives outside the fixture so that the event handler set in SetUp can fill it without a capture.
// It outlasts each test, which is why SetUp clears it.
std::vector<std::pair<std::uint16_t, std::uint32_t>> sent_events;

// Calls the create handlers directly on nodes of a test scene and hits the resulting records by
// hand. The sound state, the record table and the effect clock are globals shared by the tests, so
// SetUp puts them in a known state and TearDown detaches what belongs to the fixture.
class world_objects_test : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_car_scene();
        reset_world_objects();
        sounds_.emitter_count = 0;
        sounds_.output = &recorder_;
        send_world_object_event = [](std::uint16_t index, std::uint32_t slot) { sent_events.emplace_back(index, slot); };
        sent_events.clear();
        // Hits take their start time from this clock, so the tests give animation times as offsets
        // from t0.
        effect_now_ms = t0;
    }
    void TearDown() override {
        // The sound state outlives the fixture, while recorder_ is destroyed with it; the output
        // has to be put back first.
        sounds_.output = &sender_sound_output();
        sounds_.emitter_count = 0;
        send_world_object_event = nullptr;
        local_car_list.clear();
    }

    // A node at drawing (x, y, z) with a model of its own, given to handler `callback`.
    world_object* make(std::uint16_t callback, std::int16_t group, std::int16_t parameter, vector3 at = {}) {
        const std::int32_t node = scene_tree().create_node({test::fake_loader, 0}, at, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                                           no_node, 0, 0);
        // The handler receives the address of this element. A growing vector would move earlier
        // records, so tests that call make reserve enough room beforehand.
        records_.push_back(attachment(callback, group, parameter));
        const std::int16_t before = world_objects().count;
        world_object_types()[callback]({test::fake_loader, 0}, node, &records_.back(), callback);
        last_node_ = node;
        // An unchanged count means the handler made no record, as for sound emitters and refused
        // groups, and the caller gets null. Otherwise the new record sits at the old count.
        return world_objects().count > before ? &world_objects().objects[static_cast<std::size_t>(before)] : nullptr;
    }

    // The animations at time t.
    void frame(std::int64_t t) { run_live_effects(t); }

    static constexpr std::int64_t t0 = 50000;
    std::vector<attachment_record> records_ = std::vector<attachment_record>(0);
    std::int32_t last_node_ = -1;
    ostrel_car_sounds& sounds_ = ostrel_car_sound_state();
    test::sound_recorder recorder_;
};

// Parameter 32 shows both uses at once: 32 / 10 is 3.2 degrees, and the last digit 2 picks
// PMUNCH_02L1. A digit of 0 gives PMUNCH_01L1, and 13 gives PMUNCH_03L1.
TEST_F(world_objects_test, a_post_turns_by_a_tenth_of_its_parameter_in_degrees_and_picks_its_model_by_the_last_digit) {
    records_.reserve(8);
    world_object* post = make(4, 0, 32, {10.0f, 2.0f, 30.0f});
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(car_model_name(post->base_model), "PMUNCH_02L1");
    EXPECT_EQ(post->param, post->base_model);
    EXPECT_EQ(post->frame_count, 2);
    const float a = 3.2f * static_cast<float>(std::numbers::pi) / 180.0f;
    const auto& rows = scene_tree().node(post->node).transform;
    EXPECT_NEAR(rows[0][0], std::cos(a), 1e-6f);
    EXPECT_NEAR(rows[0][2], -std::sin(a), 1e-6f);
    EXPECT_NEAR(rows[2][0], std::sin(a), 1e-6f);
    EXPECT_NEAR(rows[2][2], std::cos(a), 1e-6f);
    // Simulation axes of drawing (10, 2, 30): (30, 10, -2).
    EXPECT_EQ(post->position, (vector3{30.0f, 10.0f, -2.0f}));

    world_object* straight = make(4, 0, 0);
    EXPECT_EQ(car_model_name(straight->base_model), "PMUNCH_01L1");
    EXPECT_EQ(scene_tree().node(straight->node).transform[0][0], 1.0f);
    EXPECT_EQ(car_model_name(make(4, 0, 13)->base_model), "PMUNCH_03L1");
    // Handler 5 with a parameter outside its five rows uses row 0; crowds likewise.
    world_object* tree_hit = make(5, 0, 7);
    EXPECT_EQ(car_model_name(tree_hit->base_model), "TMUNCHL1");
    EXPECT_EQ(tree_hit->frame_count, 6);
    EXPECT_EQ(car_model_name(make(5, 0, 3)->base_model), "TREEHIT3L1");
    EXPECT_EQ(car_model_name(make(6, 0, 9)->base_model), "CROWD0L1");
    EXPECT_EQ(car_model_name(make(6, 0, 2)->base_model), "CROWD2L1");
}

// Step k falls due at k * 62.5 ms with the fraction dropped, so the model changes at 62, 125, 187,
// 250 and 312 ms. The rows sit on both sides of several of these limits. The first frame after the
// hit already shows WINDOWAL2, and WINDOWAL7 stays once reached.
TEST_F(world_objects_test, a_window_breaks_frame_by_frame_every_sixteenth_of_a_second) {
    records_.reserve(1);
    world_object* window = make(7, 1, 0);
    window->on_hit(*window, 0);
    EXPECT_EQ(window->armed, 0);
    const struct {
        std::int64_t at;
        const char* model;
    } rows[] = {{0, "WINDOWAL2"},    {61, "WINDOWAL2"},  {62, "WINDOWAL3"},  {124, "WINDOWAL3"}, {125, "WINDOWAL4"},
                {187, "WINDOWAL5"},  {250, "WINDOWAL6"}, {311, "WINDOWAL6"}, {312, "WINDOWAL7"}, {900, "WINDOWAL7"}};
    for (const auto& r : rows) {
        frame(t0 + r.at);
        EXPECT_EQ(car_model_name(window->model_index), r.model) << r.at;
        EXPECT_EQ(test::shown_name(window->node), r.model) << r.at;
    }
    // The last model has been up since 312 ms, but the effect instance is still held at 900 ms and
    // is only free again by 1001.
    EXPECT_EQ(effect_instances.active_count(), 1);
    frame(t0 + 1001);
    EXPECT_EQ(effect_instances.active_count(), 0);
    EXPECT_EQ(window->armed, 0) << "a broken window stays broken";
}

TEST_F(world_objects_test, a_crowd_cheers_through_its_frames_and_rearms_its_whole_group) {
    records_.reserve(2);
    world_object* crowd = make(6, 4, 1);
    world_object* neighbour = make(6, 4, 1);
    show_world_object_models();  // as the race's model look-up does
    // Disarmed by hand and not hit, so it can only be armed again through the group it shares with
    // the crowd.
    neighbour->armed = 0;
    crowd->on_hit(*crowd, 0);
    const struct {
        std::int64_t at;
        const char* model;
    } rows[] = {{124, "CROWD1L1"}, {125, "CROWD1L2"}, {250, "CROWD1L3"}, {375, "CROWD1L4"}};
    for (const auto& r : rows) {
        frame(t0 + r.at);
        EXPECT_EQ(test::shown_name(crowd->node), r.model) << r.at;
    }
    EXPECT_EQ(neighbour->armed, 0);
    // Four frames of 125 ms end at 500 ms: the first model returns, the instance is freed and both
    // records of group 4 are armed.
    frame(t0 + 500);
    EXPECT_EQ(test::shown_name(crowd->node), "CROWD1L1");
    EXPECT_EQ(crowd->armed, 1);
    EXPECT_EQ(neighbour->armed, 1);
    EXPECT_EQ(effect_instances.active_count(), 0);
}

TEST_F(world_objects_test, a_knocked_cone_flies_shows_its_fallen_model_and_stands_again_after_five_seconds) {
    records_.reserve(1);
    world_object* cone = make(1, 2, 0);
    player_race_states[0].raw_velocity = {80.0f, 0.0f, 0.0f};
    cone->on_hit(*cone, 0);
    // The cone takes over an eighth of the car's speed along this axis: 80 / 8 = 10.
    EXPECT_EQ(cone->velocity[0], 10.0f);
    const vector3 start = cone->position;
    frame(t0 + 16);
    EXPECT_EQ(test::shown_name(cone->node), "CONE2L1");
    EXPECT_EQ(cone->armed, 0);
    // One millisecond before the end the cone has moved forward and still cannot be hit again.
    frame(t0 + 4999);
    EXPECT_GT(cone->position[0], start[0]);
    EXPECT_EQ(cone->armed, 0);
    frame(t0 + 5000);
    EXPECT_EQ(test::shown_name(cone->node), "CONE1L1");
    EXPECT_EQ(cone->armed, 1);
    EXPECT_EQ(effect_instances.active_count(), 0);
}

TEST_F(world_objects_test, a_hit_with_no_free_effect_instance_leaves_the_object_armed) {
    records_.reserve(1);
    world_object* fence = make(3, 0, 0);
    // Takes effect instances until none is left, so the hit below cannot start its animation.
    while (effect_instances.start(nullptr, t0) != nullptr) {
    }
    fence->on_hit(*fence, 0);
    // The hit must not change the object before it has an instance. A fence disarmed without a
    // running effect would have nothing to finish the animation.
    EXPECT_EQ(fence->armed, 1);
    EXPECT_EQ(fence->model_index, fence->base_model);
}

// Parameter 5 offers 5000 ms, cut to what the 60000 ms budget still allows. With 3000 left the
// total goes from 57000 to 60000; with 9000 left the full 5000 is granted and the total goes from
// 51000 to 56000. With nothing left no time or sound is given, but the pick-up is still hidden and
// disarmed.
TEST_F(world_objects_test, a_time_bonus_grants_what_is_left_of_the_budget_to_a_lone_car) {
    records_.reserve(4);
    local_car_list.clear();
    local_car_list.push(0);
    race_globals.explorer_race = 0;
    const struct {
        std::int64_t left_ms;
        std::int64_t granted;
        bool sound;
    } rows[] = {{3000, 3000, true}, {9000, 5000, true}, {0, 0, false}};
    for (const auto& r : rows) {
        ostrel_race_times = {60000, 60000 - r.left_ms, 0};
        // Set again for each row, because a grant lengthens the timer's duration.
        race_globals.timer.set(40000, t0);
        recorder_.calls.clear();
        world_object* bonus = make(22, 0, 5);
        bonus->on_hit(*bonus, 0);
        EXPECT_EQ(ostrel_race_times.extended_total_ms, 60000 - r.left_ms + r.granted) << r.left_ms;
        EXPECT_EQ(ostrel_race_times.carry_ms, r.granted) << r.left_ms;
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 40000 + r.granted) << r.left_ms;
        EXPECT_EQ(recorder_.queued({0x8085}).size(), r.sound ? 1u : 0u) << r.left_ms;
        EXPECT_TRUE(test::is_hidden(bonus->node));
        EXPECT_EQ(bonus->armed, 0);
    }
    // With drones on there are two local cars: the pick-up is only disarmed.
    local_car_list.push(1);
    // The whole budget is open here, so the missing grant is due to the second car alone.
    ostrel_race_times = {60000, 0, 0};
    world_object* bonus = make(22, 0, 5);
    bonus->on_hit(*bonus, 0);
    EXPECT_EQ(bonus->armed, 0);
    EXPECT_FALSE(test::is_hidden(bonus->node));
    EXPECT_EQ(ostrel_race_times.extended_total_ms, 0);
}

TEST_F(world_objects_test, nineteen_sound_emitters_at_most) {
    records_.reserve(24);
    for (int i = 0; i < 20; ++i) make(11, 0, 0, {100.0f + i, 2.5f, -7.9f});
    // The twentieth request is dropped and the first nineteen stay, the last of them at index 18
    // with x = 118.
    EXPECT_EQ(sounds_.emitter_count, 19);
    EXPECT_EQ(world_objects().count, 0) << "emitters make no records";
    const sound_emitter& first = sounds_.emitters[0];
    EXPECT_EQ(first.sound_word, 0x8066);
    EXPECT_EQ(first.x, 100);
    // Coordinates are cut toward zero: 2.5 becomes 2 and -7.9 becomes -7, not -8. They keep the
    // drawing axes, unlike the position of a post.
    EXPECT_EQ(first.y, 2);
    EXPECT_EQ(first.z, -7);
    // A radius of 400, stored squared.
    EXPECT_EQ(first.radius_squared, 160000);
    EXPECT_EQ(sounds_.emitters[18].x, 118);
    // Handler 12: its parameter picks the sound; group 5 makes none.
    sounds_.emitter_count = 0;
    make(12, 0, 4);
    make(12, 0, 9);
    make(12, 5, 4);
    ASSERT_EQ(sounds_.emitter_count, 2);
    EXPECT_EQ(sounds_.emitters[0].sound_word, 0x8062);
    EXPECT_EQ(sounds_.emitters[1].sound_word, 0x805F);
}

TEST_F(world_objects_test, records_stop_at_300_and_groups_above_29_make_none) {
    records_.reserve(310);
    // Valid groups run from 0 to 29. The refused calls on either side take up no record, so 300
    // more still fit.
    EXPECT_EQ(make(3, 30, 0), nullptr);
    EXPECT_EQ(make(3, -1, 0), nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_NE(make(3, static_cast<std::int16_t>(i % 30), 0), nullptr) << i;
    EXPECT_EQ(make(3, 0, 0), nullptr);
    EXPECT_EQ(world_objects().count, 300);
    EXPECT_EQ(world_objects().group_count, 30);
    // 300 records spread by i % 30 give ten to each of the 30 groups.
    EXPECT_EQ(world_objects().groups[0].count, 10);
}

TEST_F(world_objects_test, the_link_reaches_only_records_in_use) {
    records_.reserve(2);
    world_object* fence = make(3, 0, 0);
    world_object_table& table = world_objects();
    // The link is told the number of records in use, not the size of the table. Index 299 lies
    // inside the 300 records but is unused, so its event is ignored just like that of index 1.
    EXPECT_EQ(table.object_capacity(), 1u);
    table.fire_object_event(1, 0);
    table.fire_object_event(299, 0);
    EXPECT_EQ(effect_instances.active_count(), 0);
    table.fire_object_event(0, 0);
    EXPECT_EQ(effect_instances.active_count(), 1);
    EXPECT_EQ(fence->armed, 0);

    world_object_link_state moved;
    moved.position = {5.0f, 6.0f, -7.0f};
    moved.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // Index 3 has no record and is skipped; only the state for index 0 reaches the fence.
    table.apply_object_state(3, moved);
    table.apply_object_state(0, moved);
    apply_linked_object_states();
    EXPECT_EQ(fence->position, moved.position);
    const auto& n = scene_tree().node(fence->node).transform;
    // The node gets the simulation position turned back into drawing axes: (5, 6, -7) becomes (6,
    // 7, 5), that is y, -z, x.
    EXPECT_EQ(n[3][0], 6.0f);
    EXPECT_EQ(n[3][1], 7.0f);
    EXPECT_EQ(n[3][2], 5.0f);
    EXPECT_EQ(n[0][2], 1.0f);
}

TEST_F(world_objects_test, a_group_trigger_sends_its_members_as_link_events_and_cheers_crowds_only_for_the_viewer) {
    records_.reserve(6);
    world_object* trigger = make(16, 3, 0);
    world_object* fence = make(3, 3, 0);
    world_object* window = make(8, 3, 0);
    // The player slot, 2, travels with each event. The trigger sends none for itself, and the
    // members go out in the order they were made.
    trigger->on_hit(*trigger, 2);
    EXPECT_EQ(trigger->armed, 0);
    ASSERT_EQ(sent_events.size(), 2u);
    EXPECT_EQ(sent_events[0].first, world_object_index(*fence));
    EXPECT_EQ(sent_events[1].first, world_object_index(*window));
    EXPECT_EQ(sent_events[1].second, 2u);

    // A crowd's group fires only for the viewed player, and its crowds are hit at once.
    world_object* crowd_trigger = make(16, 8, 0);
    world_object* crowd = make(6, 8, 0);
    sent_events.clear();
    // Slot 3 is not the viewed player, so the crowd stays armed. The ignored hit also leaves the
    // trigger usable for slot 0 below.
    crowd_trigger->on_hit(*crowd_trigger, 3);
    EXPECT_EQ(crowd->armed, 1);
    crowd_trigger->on_hit(*crowd_trigger, 0);
    EXPECT_EQ(crowd->armed, 0);
    // Crowds are hit locally and put nothing on the link.
    EXPECT_TRUE(sent_events.empty());
}

TEST_F(world_objects_test, the_last_lap_puts_the_finish_line_copy_on_the_registered_node_once) {
    test::finish_line_scene scene;
    ASSERT_EQ(finish_line_object_index, 2);
    const mat3_f32 upright{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The scene tree runs the line's attachment as it creates the node.
    const std::int32_t line = scene_tree().create_node({scene.loader, 1}, {}, upright, no_node, 0, 0);
    ASSERT_EQ(world_objects().final_lap_node, line);
    ASSERT_EQ(world_objects().final_lap_count, 1);

    // Only the object index changes, from the line (1) to its copy (2) in the same loader. The
    // registration is cleared with the swap.
    change_final_lap_world();
    EXPECT_EQ(scene_tree().node(line).model, (model_ref{scene.loader, 2}));
    EXPECT_EQ(world_objects().final_lap_node, -1);
    EXPECT_EQ(world_objects().final_lap_count, 0);
    // Once per race: a second final lap trigger finds no registration.
    scene_tree().node(line).model = {scene.loader, 1};
    // The model was set back to object 1 by hand, so a second swap would be visible.
    change_final_lap_world();
    EXPECT_EQ(scene_tree().node(line).model, (model_ref{scene.loader, 1}));
}

TEST_F(world_objects_test, the_last_lap_changes_nothing_without_a_copy_of_the_nodes_own_loader) {
    struct row {
        const char* what;
        std::int32_t copy;        // the published finish-line object
        bool foreign_node;        // the registered node shows another folder's model
    };
    // Each row breaks one condition. In the third the copy index 2 is valid, and only the loader
    // of the node's model stops the change.
    for (const row& r : {row{"no copy was made", -1, false}, row{"the copy is past the node's objects", 7, false},
                         row{"the node's folder is not loaded", 2, true}}) {
        SCOPED_TRACE(r.what);
        // Built anew for each row; its destructor also restores the published index that the row
        // overwrites.
        test::finish_line_scene scene;
        const mat3_f32 upright{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        const std::int32_t line = scene_tree().create_node({scene.loader, 1}, {}, upright, no_node, 0, 0);
        const model_ref shown = r.foreign_node ? model_ref{test::fake_loader, 1} : model_ref{scene.loader, 1};
        scene_tree().node(line).model = shown;
        // Has to follow the scene, whose constructor publishes index 2.
        finish_line_object_index = r.copy;
        change_final_lap_world();
        EXPECT_EQ(scene_tree().node(line).model, shown);
        EXPECT_EQ(world_objects().final_lap_node, line) << "the registration waits";
    }
}

}  // namespace
}  // namespace tvl
