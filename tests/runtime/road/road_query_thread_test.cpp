// Ground queries on one road block from two threads at once, as the
// simulation thread (wheel probes) and the main thread (effects) make them:
// each thread with its own wheel slots, both answering as a lone thread does.
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "runtime/car_state.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_files_fixture.h"

namespace tvl {
namespace {

struct probe {
    vector3 p;
    bool found = false;
    float height = 0.0f;
    std::uint16_t value = 0;
};

// Points over the four quadrants of the midline block and the curved block.
std::vector<probe> probes() {
    std::vector<probe> out;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            out.push_back({{-9.0f + 0.6f * static_cast<float>(i), -8.0f + 0.5f * static_cast<float>(j),
                            -0.2f + 0.01f * static_cast<float>(i + j)}});
    return out;
}

void answer_alone(std::vector<probe>& ps) {
    for (probe& p : ps) {
        vector3 contact;
        matrix3 frame;
        vector3 push;
        surface_info info;
        p.found = find_best_contact(p.p, -1, contact, frame, push, info);
        p.height = contact[2];
        p.value = info.value;
    }
}

TEST(road_query_threads, two_threads_query_the_same_blocks_with_their_own_slots) {
    reset_road_pool();
    reset_collision_pool();
    car_states = {};
    read_road_data(test::road_file_cases() / "midline", game_vennix);
    read_road_data(test::road_file_cases() / "curved", game_vennix);
    bind_road_collision();
    ASSERT_EQ(collision_instances().active_count(), 2u);

    std::vector<probe> expected = probes();
    answer_alone(expected);
    std::atomic<int> mismatches{0};

    // The simulation side: car 0's four wheels through their slots.
    std::thread simulation([&] {
        car_state& car = car_states[0];
        for (int round = 0; round < 20; ++round)
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const probe& e = expected[k];
                vector3 contact;
                std::int32_t surface_class = 0;
                matrix3 frame;
                const auto wheel = static_cast<std::int32_t>(k % 4);
                const bool found = probe_wheel_contact(car, wheel, 1, e.p, contact, surface_class, frame);
                if (found != e.found || (found && (contact[2] != e.height || car.surface_id[wheel] != e.value)))
                    ++mismatches;
            }
    });
    // The main-thread side: car 1's slots and queries without a slot.
    std::thread effects([&] {
        for (int round = 0; round < 20; ++round)
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const probe& e = expected[k];
                vector3 contact;
                matrix3 frame;
                vector3 push;
                surface_info info;
                const std::int32_t slot = k % 2 == 0 ? car_states[1].collision_slot[k % 4] : -1;
                const bool found = find_best_contact(e.p, slot, contact, frame, push, info);
                if (found != e.found || (found && (contact[2] != e.height || info.value != e.value))) ++mismatches;
                if (current_road_block() == nullptr) ++mismatches;
            }
    });
    simulation.join();
    effects.join();
    EXPECT_EQ(mismatches.load(), 0);
    int found = 0;
    for (const probe& p : expected) found += p.found ? 1 : 0;
    EXPECT_GT(found, 400);
    reset_collision_pool();
    reset_road_pool();
}

}  // namespace
}  // namespace tvl
