// What the race's set-up reads and what its teardown leaves: the cars' data
// files from the user's drive, and the scene after a race's results.
#include <gtest/gtest.h>

#include <fstream>

#include "assets/object_tree.h"
#include "games/vennix/flow/race_set_up.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

TEST(race_data_file, reads_a_file_and_refuses_what_cannot_be_a_car_s_data) {
    temp_folder data;
    std::filesystem::create_directories(data.path() / "CARS/CAR1/COL1");
    std::filesystem::create_directories(data.path() / "CARS/CAR2");
    {
        std::ofstream out(data.path() / "CARS/CAR1/COL1/dobs.rom", std::ios::binary);
        out << "\x01\x02\x03\x04\x05";
    }
    // A damaged drive: far larger than any car's file (sparse, so cheap).
    {
        std::ofstream out(data.path() / "CARS/CAR2/COL1.rom", std::ios::binary);
    }
    std::filesystem::resize_file(data.path() / "CARS/CAR2/COL1.rom", std::uintmax_t{1} << 30);
    struct row {
        const char* path;
        std::size_t size;
    };
    for (const row& r : {row{"CARS/CAR1/COL1/dobs.rom", 5}, row{"CARS/CAR9/COL1/dobs.rom", 0},
                         row{"CARS/CAR2/COL1.rom", 0}, row{"CARS/CAR1/COL1", 0}}) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(read_race_data_file(data.path(), r.path).size(), r.size);
    }
    EXPECT_EQ(read_race_data_file(data.path(), "CARS/CAR1/COL1/dobs.rom")[4], 5);
}

int stopped_slots = 0;
void count_stop(car_effect_slot&, int run) { stopped_slots += run == 0 ? 1 : 100; }

TEST(race_scene_teardown, hides_the_cars_keeps_their_node_and_forgets_bare_effect_nodes) {
    object_tree& tree = scene_tree();
    tree.reset();
    for (player_race_state& record : player_race_states) {
        record.scene_node = -1;
        for (car_effect_slot& slot : record.effect_slot) slot = car_effect_slot{nullptr, 0, -1, 0, 0, 0, 0};
    }
    const std::int32_t car = tree.create_node_at_origin({-1, -1}, -1, 0);
    const std::int32_t bare = tree.create_node_at_origin({-1, -1}, car, 0);
    const std::int32_t timed = tree.create_node_at_origin({-1, -1}, car, 0);
    player_race_states[2].scene_node = car;
    player_race_states[2].effect_slot[3].node_index = bare;
    player_race_states[2].effect_slot[4] = car_effect_slot{count_stop, 2, timed, 0, 0, 0, 0};
    player_race_states[5].scene_node = object_tree_capacity + 3;  // out of the tree: left alone
    race_globals.cars_ready = 1;
    stopped_slots = 0;

    take_down_race_scene();

    EXPECT_NE(tree.node(car).flags & node_flag::hidden, 0u);
    EXPECT_EQ(player_race_states[2].scene_node, car);
    EXPECT_NE(tree.node(bare).flags & node_flag::hidden, 0u);
    EXPECT_EQ(player_race_states[2].effect_slot[3].node_index, -1);
    // The timed effect stops itself: its node is its callback's to handle.
    EXPECT_EQ(stopped_slots, 1);
    EXPECT_EQ(player_race_states[2].effect_slot[4].node_index, timed);
    EXPECT_EQ(race_globals.cars_ready.load(), 0);

    for (player_race_state& record : player_race_states) record = player_race_state{};
    tree.reset();
}

}  // namespace
}  // namespace tvl::test
