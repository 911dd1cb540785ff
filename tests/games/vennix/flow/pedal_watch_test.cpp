// The pedal watch: replacement of a lifeless pedal 5001 ms into a race, the
// judgement at the race's end, faults after three bad races and their
// clearing.
#include "games/vennix/flow/pedal_watch.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/race/race_services.h"

namespace tvl {
namespace {

constexpr std::uint16_t in_attract = 0, in_selection = 4, in_race = 8, race_over = 9;

// Pedal values by bit: brake, accelerator, clutch.
pedal_values pedals(std::int16_t brake, std::int16_t accelerator, std::int16_t clutch) {
    return {brake, accelerator, clutch};
}

struct watch_rig {
    pedal_watch_state watch;
    relaxed<std::uint16_t> substitutes{0};
    std::int64_t race_start = 100000;

    void frame(std::uint16_t state, const pedal_values& v, std::int64_t at_ms) {
        watch_pedals(watch, substitutes, state, v, race_start + at_ms, race_start);
    }
    // A race whose frames, a second apart, read `values` in turn, judged in
    // the next state; a full race also runs past the first 5001 ms.
    void race(std::initializer_list<pedal_values> values, bool full = true) {
        frame(in_selection, *values.begin(), -2000);
        std::int64_t t = 0;
        for (const auto& v : values) {
            frame(in_race, v, t);
            t += 1000;
        }
        if (full) frame(in_race, *(values.end() - 1), t = 6000);
        frame(race_over, *(values.end() - 1), t + 1000);
    }
};

TEST(pedal_watch, a_lifeless_pedal_is_replaced_after_5001_ms) {
    watch_rig r;
    const auto held = pedals(3000, 300, 0);  // brake held, throttle barely moving
    r.frame(in_selection, held, -1000);
    r.frame(in_race, held, 0);
    EXPECT_EQ(r.substitutes.load(), 0) << "the clutch at rest proves itself at once";
    r.frame(in_race, held, 5000);
    EXPECT_EQ(r.substitutes.load(), 0);
    r.frame(in_race, held, 5001);
    EXPECT_EQ(r.substitutes.load(), pedal_bit::brake | pedal_bit::accelerator);
    // Releasing the brake fully ends its replacement in that frame.
    r.frame(in_race, pedals(0, 300, 0), 6000);
    EXPECT_EQ(r.substitutes.load(), pedal_bit::accelerator);
    // A full press proves the accelerator.
    r.frame(in_race, pedals(0, 4096, 0), 7000);
    EXPECT_EQ(r.substitutes.load(), 0);
}

TEST(pedal_watch, a_range_of_257_proves_a_pedal_and_256_does_not) {
    const struct {
        std::int16_t low, high;
        bool proven;
    } cases[] = {{1000, 1257, true}, {1000, 1256, false}, {1257, 1000, true}, {1256, 1000, false}};
    for (const auto& c : cases) {
        watch_rig r;
        r.frame(in_selection, pedals(c.low, c.low, c.low), -1000);
        r.frame(in_race, pedals(c.high, c.high, c.high), 100);
        r.frame(in_race, pedals(c.high, c.high, c.high), 5001);
        EXPECT_EQ(r.substitutes.load(), c.proven ? 0 : pedal_bit::all) << c.low << " -> " << c.high;
    }
}

TEST(pedal_watch, three_bad_races_make_a_fault_that_a_good_race_clears) {
    watch_rig r;
    // The accelerator and clutch work; the brake never lets go.
    const auto stuck_brake = {pedals(2000, 0, 0), pedals(2000, 4096, 0)};
    for (int race = 1; race <= 2; ++race) {
        r.race(stuck_brake);
        EXPECT_EQ(r.watch.bad_races[0], race);
        EXPECT_EQ(r.watch.faults, 0);
        EXPECT_EQ(r.substitutes.load(), 0) << "the race's end puts every pedal back";
    }
    r.race(stuck_brake);
    EXPECT_EQ(r.watch.faults, pedal_bit::brake);
    r.race(stuck_brake);
    EXPECT_EQ(r.watch.bad_races[0], 3) << "the count stays at 3";

    // The next race replaces it from the selection on.
    r.frame(in_selection, pedals(2000, 0, 0), -2000);
    EXPECT_EQ(r.substitutes.load(), pedal_bit::brake);
    r.frame(in_race, pedals(0, 4096, 0), 0);
    r.frame(race_over, pedals(0, 4096, 0), 7000);
    EXPECT_EQ(r.watch.faults, 0);
    EXPECT_EQ(r.watch.bad_races[0], 0);
}

TEST(pedal_watch, an_accelerator_that_moved_only_255_is_a_bad_race) {
    const struct {
        std::int16_t to;
        std::uint8_t bad;
    } cases[] = {{255, 1}, {256, 0}, {4096, 0}};
    for (const auto& c : cases) {
        watch_rig r;
        // Over before 5001 ms: nothing was replaced.
        r.race({pedals(0, 0, 0), pedals(0, c.to, 0), pedals(0, 0, 0)}, false);
        EXPECT_EQ(r.watch.bad_races[1], c.bad) << c.to;
    }
}

TEST(pedal_watch, moving_a_watched_pedal_in_attract_clears_its_fault) {
    watch_rig r;
    for (int race = 0; race < 3; ++race) r.race({pedals(0, 0, 2000), pedals(0, 4096, 2000)});
    ASSERT_EQ(r.watch.faults, pedal_bit::clutch);
    // A race that never started: the watch stays armed with its ranges.
    r.frame(in_selection, pedals(0, 0, 100), -2000);
    r.frame(in_attract, pedals(0, 0, 356), 0);
    EXPECT_EQ(r.watch.faults, pedal_bit::clutch) << "a range of 256";
    r.frame(in_attract, pedals(0, 0, 357), 0);
    EXPECT_EQ(r.watch.faults, 0);
    EXPECT_EQ(r.watch.bad_races[2], 0);
}

}  // namespace
}  // namespace tvl
