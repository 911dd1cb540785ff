// The race's car model sets: distinct (type, colour) pairs get a set each up
// to the limits, later pairs borrow in turn, and drawn drone types keep a
// colour counter each.
#include <gtest/gtest.h>

#include "games/vennix/flow/car_model_sets.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/car_state.h"

namespace tvl::test {
namespace {

// Drives choose_car_model_sets with car choices and phantom slots written straight into the global
// race set-up, and checks which set each car and phantom ends up with. The loader it is handed
// only records the asked-for name and returns a number, so no model is read. Set-up and phantoms
// are globals shared by the tests, so the fixture clears the set-up before each test and both
// after it.
class car_model_sets_test : public ::testing::Test {
protected:
    car_model_sets_test() {
        vennix_race_setup = {};
        // With the drones flag set the choice covers all eight cars; a test that wants car 0 alone
        // clears it again.
        rig.flow.state.race_start.stations[0].flags = start_flag::drones;
        for (car_state& car : car_states) car.participant_kind = 0;
        add = [this](const std::string& name) {
            listed.push_back(name);
            // Numbers start at 11, the first name giving 1 + 10, so a set number cannot be
            // mistaken for a car index or for the -1 of an unassigned entry.
            return static_cast<std::int32_t>(listed.size()) + 10;
        };
    }
    ~car_model_sets_test() override {
        vennix_race_setup = {};
        for (auto& slot : phantoms.slots) slot.reset();
        phantoms.loaded = 0;
    }
    // Cars not listed keep type 0 and colour 0 from the cleared set-up.
    void choose_cars(std::initializer_list<std::pair<int, int>> cars) {
        std::size_t car = 0;
        for (auto [type, colour] : cars) {
            vennix_race_setup.car_type_choice[car] = type;
            vennix_race_setup.car_colour_choice[car] = colour;
            ++car;
        }
    }
    void add_phantom(int car, int colour) {
        auto slot = std::make_unique<phantom_slot>();
        slot->car = static_cast<std::uint8_t>(car);
        slot->colour1 = static_cast<std::uint8_t>(colour);
        // The loaded count doubles as the next free slot, so it has to be back at 0 when a test
        // begins, which the destructor sees to.
        phantoms.slots[phantoms.loaded++] = std::move(slot);
    }

    front_end_rig rig;
    std::vector<std::string> listed;
    std::function<std::int32_t(const std::string&)> add;
};

TEST_F(car_model_sets_test, eight_distinct_cars_get_eight_sets_and_ghost_cars_past_the_limit_borrow_in_turn) {
    choose_cars({{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 5}, {6, 1}, {7, 3}});
    add_phantom(8, 0);
    add_phantom(9, 1);
    add_phantom(3, 2);  // a car's pair: its set, not a borrowed one
    add_phantom(10, 1);
    ASSERT_TRUE(choose_car_model_sets(rig.flow, add));
    // Folder names count from one: type 5 with colour 5 is CARS/CAR6/COL6.
    EXPECT_EQ(listed, (std::vector<std::string>{"CARS/CAR1/COL1", "CARS/CAR2/COL1", "CARS/CAR3/COL2",
                                                "CARS/CAR4/COL3", "CARS/CAR5/COL1", "CARS/CAR6/COL6",
                                                "CARS/CAR7/COL2", "CARS/CAR8/COL4"}));
    const race_start_memory& rs = rig.flow.state.race_start;
    for (std::size_t car = 0; car < 8; ++car) EXPECT_EQ(rs.car_model_set_of[car], static_cast<std::int32_t>(car) + 11);
    EXPECT_EQ(rs.phantom_model_set_of[0], 11);
    EXPECT_EQ(rs.phantom_model_set_of[1], 12);
    EXPECT_EQ(rs.phantom_model_set_of[2], 14);
    // Sharing car 3's set takes no turn in the borrowing, so the last phantom gets 13, the set
    // after the 12 borrowed before it.
    EXPECT_EQ(rs.phantom_model_set_of[3], 13);
    // No phantom fills the fifth slot, so its entry stays at -1.
    EXPECT_EQ(rs.phantom_model_set_of[4], -1);
}

TEST_F(car_model_sets_test, ghost_cars_add_their_own_sets_only_below_five) {
    rig.flow.state.race_start.stations[0].flags = 0;  // drones off: car 0 alone
    choose_cars({{0, 0}});
    for (int k = 0; k < 6; ++k) add_phantom(k + 1, 0);
    ASSERT_TRUE(choose_car_model_sets(rig.flow, add));
    // Car 0 takes set 11 and the first four phantoms 12 to 15, which makes five; the last two list
    // nothing.
    ASSERT_EQ(listed.size(), 5u);
    const race_start_memory& rs = rig.flow.state.race_start;
    for (std::size_t car = 1; car < 8; ++car) EXPECT_EQ(rs.car_model_set_of[car], -1) << car;
    EXPECT_EQ(rs.phantom_model_set_of[3], 15);
    EXPECT_EQ(rs.phantom_model_set_of[4], 11);  // borrowed: the first listed
    EXPECT_EQ(rs.phantom_model_set_of[5], 12);
}

TEST_F(car_model_sets_test, drawn_drone_types_eight_to_ten_keep_their_own_colour_counters) {
    choose_cars({{0, 0}});
    // Car 1-7's types as drawn; their colours come from the counters (with
    // no profile types 8 and 9 have two paint jobs, type 10 one).
    const std::array<int, 7> drawn{8, 9, 8, 10, 10, 10, 8};
    for (std::size_t k = 0; k < drawn.size(); ++k) vennix_race_setup.car_type_random[k + 1] = drawn[k];
    ASSERT_TRUE(choose_car_model_sets(rig.flow, add));
    // Type 8 is drawn by cars 1, 3 and 7 and gets colours 0, 1, 0, as its counter wraps after two.
    const std::array<int, 7> colours{0, 0, 1, 0, 0, 0, 0};
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(vennix_race_setup.car_type_choice[k + 1], drawn[k]) << k;
        EXPECT_EQ(vennix_race_setup.car_colour_choice[k + 1], colours[k]) << k;
    }
    // Three draws of type 8 step its counter 0, 1, 0, 1, while the single type 9 leaves 1 and type
    // 10 wraps to 0 every time.
    EXPECT_EQ(vennix_race_setup.car_colour_counter[8], 1);
    EXPECT_EQ(vennix_race_setup.car_colour_counter[9], 1);
    EXPECT_EQ(vennix_race_setup.car_colour_counter[10], 0);
}

TEST_F(car_model_sets_test, a_set_that_fails_to_load_ends_the_choice) {
    choose_cars({{0, 0}, {1, 0}});
    int calls = 0;
    // The second load answers -1, and the count of 2 shows that no further set is asked for after
    // it.
    EXPECT_FALSE(choose_car_model_sets(rig.flow, [&](const std::string&) { return ++calls == 2 ? -1 : 5; }));
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tvl::test
