#include <gtest/gtest.h>

#include <limits>

#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/race_display_program.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/race_services.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {
namespace {

// The program's frame with its own parts: the race display gathered from
// the race's globals and drawn into the program's overlay list.
class race_display_program_test : public ::testing::Test, protected test::race_display_rig {
protected:
    race_display_program_test() {
        render_refs.overlay = &list;
        // Only the two humans race: no car lists or leader left by an earlier race.
        race_display.leader = {};
        local_car_list.clear();
        drone_car_list.clear();
        remote_car_list.clear();
        remote_car_list.push(0);
        remote_car_list.push(1);
        race_globals.race_station_mask = 0b11;
        player_race_states = {};
        player_race_states[0].tachometer = 10000;
        vennix_progress.players[0].progress = 200.0f;
        vennix_progress.players[1].progress = 100.0f;
        race_display.hud_textures[8] = textures.ref_of("TACH_OFF");
        race_display.hud_textures[9] = textures.ref_of("TACH_ON");
        flow.state.front.hud_name = {'Z', 'O', 'E'};
    }
    ~race_display_program_test() override {
        render_refs.overlay = nullptr;
        remote_car_list.clear();
        race_globals.race_station_mask = 0;
        player_race_states[0] = player_race_state{};
        vennix_progress.players = {};
    }

    void frame(std::uint16_t state) {
        list.end_frame();
        race_globals.game_mode = state;
        vennix_frame(flow);
        flows.services.now += 16;
    }

    test::vennix_flow_rig flows;
    pending_vennix_parts parts;
    vennix_flow flow{flows.services, parts, *flows.link};
};

// What a screen element's behaviour saw of the race snapshot when the frame
// updated it: the track map's dots and radar markers read it so.
class snapshot_probe final : public element_behaviour {
public:
    bool update(screen_element&) override {
        seen_ms = current_race_view.now_ms;
        seen_position = current_race_view.stations[1].position;
        return true;
    }
    std::int64_t seen_ms = -1;
    vector3 seen_position{};
};

TEST_F(race_display_program_test, the_maps_elements_read_this_frames_race_not_the_last_ones) {
    auto element = screen_elements().add("PROBE", 0.0f, 0.0f);
    auto probe = std::make_unique<snapshot_probe>();
    snapshot_probe& seen = *probe;
    element->behaviour = std::move(probe);
    for (const float x : {10.0f, 20.0f}) {
        player_race_states[1].position = {x, 0.0f, 5.0f};
        const std::int64_t now = flows.services.now;
        frame(8);
        EXPECT_EQ(seen.seen_ms, now);
        EXPECT_EQ(seen.seen_position, (vector3{x, 0.0f, 5.0f}));
    }
    screen_elements().remove(element);
}

TEST_F(race_display_program_test, a_racing_frame_draws_the_gathered_race) {
    frame(8);
    EXPECT_EQ(current_race_view.car_count, 2);
    EXPECT_EQ(current_race_view.human_count, 2);
    EXPECT_EQ(current_race_view.stations[0].name, "ZOE");
    EXPECT_EQ(items_of(textures.ref_of("TACH_OFF")).size(), 1u);
    EXPECT_EQ(items_of(textures.ref_of("TACH_ON")).size(), 1u);  // full revs
    // Leading: the lamp bit of the gamepad LEDs is lit through the services.
    EXPECT_NE(flows.services.lamps & lamp_gamepad_led, 0u);
    // The map's textures were looked up on this first race frame.
    EXPECT_TRUE(race_display.map_textures.loaded);
}

// The car model cleared the race's gearbox word when the player shifted out
// of automatic: a frame of the race makes the front end's choice, this
// cabinet's race gearbox and its manual flag follow, so the gear display and
// the results' hints read a manual race. Outside a race, and while the word
// still says automatic, the choice stays.
TEST_F(race_display_program_test, a_shift_out_of_automatic_makes_the_shown_race_manual) {
    struct row {
        std::uint16_t state;
        std::uint16_t gearbox_word;
        bool manual_after;
    };
    for (const row r : {row{8, 0, true}, row{8, 1, false}, row{16, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " word " << r.gearbox_word);
        flow.state.front.automatic_gearbox = 1;
        flow.link->own_record().gearbox = 1;
        set_station_flag(flow.link->own_record(), station_flag::manual, false);
        vennix_flags.auto_transmission = r.gearbox_word;
        frame(r.state);
        EXPECT_EQ(flow.state.front.automatic_gearbox, r.manual_after ? 0 : 1);
        EXPECT_EQ(flow.link->own_record().gearbox.load(), r.manual_after ? 0 : 1);
        EXPECT_EQ((flow.link->own_record().flags.load() & station_flag::manual) != 0, r.manual_after);
        if (r.state == 8) EXPECT_EQ(current_race_view.automatic_gearbox, !r.manual_after);
    }
    vennix_flags.auto_transmission = 1;
}

TEST_F(race_display_program_test, the_race_start_forgets_the_fade_and_outside_races_nothing_is_drawn) {
    frame(8);
    EXPECT_NE(race_display.hud_fade_start, 0);
    frame(16);
    EXPECT_EQ(race_display.hud_fade_start, 0);
    // The race display draws nothing here (the race-start screens draw their own texts and bars).
    EXPECT_TRUE(items_of(textures.ref_of("TACH_OFF")).empty());
    EXPECT_TRUE(items_of(textures.ref_of("TACH_ON")).empty());
    EXPECT_FALSE(items_of(font_texture(test::font_lg)).empty());  // the race start's track label
    EXPECT_FALSE(race_display.map_textures.loaded);
}

TEST_F(race_display_program_test, the_gearbox_gears_view_and_option_class_reach_the_display) {
    struct row {
        std::uint16_t automatic;  // the front end's choice
        std::uint16_t race_gearbox;  // this cabinet's station record
        std::int8_t selected;
        std::int16_t car_gear;
        std::uint8_t camera_view;
        std::uint8_t handling;
    };
    const row rows[] = {{1, 1, 0, 3, 3, 2}, {0, 0, 4, 4, 1, 10}, {0, 0, -1, -1, 4, 7}};
    for (const row& r : rows) {
        flow.state.front.automatic_gearbox = r.automatic;
        flow.link->own_record().gearbox = r.race_gearbox;
        // The racing frame selects the gear from the controls: the
        // sequential gear, or reverse while gear_reverse is held.
        flows.services.inputs.held = r.selected < 0 ? std::uint64_t{1} << vennix_control::gear_reverse : 0;
        flows.services.inputs.sequential_gear = static_cast<std::uint8_t>(r.selected < 0 ? 1 : r.selected);
        car_states[0].gear = r.car_gear;
        view_mode = r.camera_view;
        flow.state.race.handling = r.handling;
        frame(8);
        const race_view& v = current_race_view;
        EXPECT_EQ(v.automatic_gearbox, r.automatic == 1);
        EXPECT_EQ(v.race_gearbox, r.race_gearbox);
        EXPECT_EQ(v.selected_gear, static_cast<std::uint8_t>(r.selected));  // reverse reads as 255
        EXPECT_EQ(v.stations[0].gear, r.car_gear);
        EXPECT_EQ(v.view_mode, r.camera_view);
        EXPECT_EQ(v.option_class, r.handling & 7);  // the handling choice's three bits
    }
    vennix_flags.selected_gear = 0;
    flows.services.inputs = {};
    car_states[0].gear = 0;
    view_mode = 0;
}

TEST_F(race_display_program_test, the_results_hide_the_lap_target_through_the_laps_left_flag) {
    frame(8);
    EXPECT_FALSE(current_race_view.laps_left);
    program_race_display_effects effects(flow);
    effects.hide_lap_target();
    frame(8);
    EXPECT_TRUE(current_race_view.laps_left);
}

TEST_F(race_display_program_test, a_jump_region_gives_the_region_texts_the_height_reached) {
    struct row {
        std::uint8_t jump_state;
        float height;
        std::uint8_t kind;
        float value;  // negative: nothing shows
    };
    const row rows[] = {{0, 0.0f, 0, 0.0f},
                        {1, 12.5f, 1, 12.5f},
                        {2, 98.0f, 2, 98.0f},
                        {1, std::numeric_limits<float>::quiet_NaN(), 1, -1.0f},
                        {9, 5.0f, 0, 5.0f}};
    for (const row& r : rows) {
        vennix_progress.places[0].jump_state = r.jump_state;
        vennix_progress.places[0].height_record = r.height;
        frame(8);
        EXPECT_EQ(current_race_view.region.kind, r.kind) << int{r.jump_state};
        EXPECT_FLOAT_EQ(current_race_view.region.value, r.value) << int{r.jump_state};
    }
    vennix_progress.places[0] = {};
}

TEST_F(race_display_program_test, the_radar_reads_this_cabinets_solo_choice_and_drones_option) {
    struct row {
        bool solo;
        std::uint16_t flags;
        bool drones_on;
    };
    // Only the drones bit of the station flags counts.
    const row rows[] = {{true, station_flag::drones, true}, {true, 0, false}, {false, station_flag::drones, true},
                        {false, static_cast<std::uint16_t>(~station_flag::drones), false}};
    for (const row& r : rows) {
        flow.state.front.solo = r.solo;
        flow.link->own_record().flags = r.flags;
        frame(8);
        EXPECT_EQ(current_race_view.solo, r.solo);
        EXPECT_EQ(current_race_view.drones_on, r.drones_on) << r.flags;
    }
}

// The markers read a car as settled only when nothing holds it: its
// published state, a respawn, a tie to a world object, its placement.
TEST_F(race_display_program_test, a_car_is_settled_only_while_nothing_holds_it) {
    struct row {
        const char* what;
        void (*hold)(car_state&, player_race_state&);
        bool settled;
    };
    const row rows[] = {
        {"nothing", [](car_state&, player_race_state&) {}, true},
        {"not racing", [](car_state&, player_race_state& p) { p.not_racing = 1; }, false},
        {"respawning", [](car_state& c, player_race_state&) { c.respawning = 1; }, false},
        {"tied to an object", [](car_state& c, player_race_state&) { c.linked_object = 4; }, false},
        {"placement not done", [](car_state& c, player_race_state&) { c.placement_done = 0; }, false},
        {"placement pending", [](car_state& c, player_race_state&) { c.placement_pending = 1; }, false},
    };
    for (const row& r : rows) {
        car_state& car = car_states[1];
        car.respawning = 0;
        car.linked_object = -1;
        car.placement_done = 1;
        car.placement_pending = 0;
        player_race_states[1].not_racing = 0;
        r.hold(car, player_race_states[1]);
        frame(8);
        EXPECT_EQ(current_race_view.stations[1].settled, r.settled) << r.what;
    }
    car_states[1] = car_state{};
    player_race_states[1] = player_race_state{};
}

// Other players' labels name them as their stations report; this
// cabinet's own mark is its handling choice's.
TEST_F(race_display_program_test, the_stations_names_and_marks_reach_the_labels) {
    vennix_station_status& other = flow.link->station_records()[1];
    const std::string_view full = "ABCDEFGHIJKLM";  // no terminator
    for (std::size_t i = 0; i < other.name.size(); ++i) other.name[i] = full[i];
    other.mark = 1;
    flow.state.front.handling_choice = 2;
    frame(8);
    EXPECT_EQ(current_race_view.stations[1].name, full);
    EXPECT_EQ(current_race_view.stations[1].mark, 1);
    EXPECT_EQ(current_race_view.stations[0].name, "ZOE");
    EXPECT_EQ(current_race_view.stations[0].mark, 2);
    const std::string_view shorter = "ANNA";
    for (std::size_t i = 0; i < other.name.size(); ++i) other.name[i] = i < shorter.size() ? shorter[i] : '\0';
    frame(8);
    EXPECT_EQ(current_race_view.stations[1].name, shorter);
    flow.state.front.handling_choice = 0;
}

}  // namespace
}  // namespace tvl
