// The driving-hint monitor: its stages, the selected gear with the clutch
// balance and gear_change_time, and the spin sampler.
#include "games/vennix/flow/driving_hints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "games/vennix/race/race_services.h"

namespace tvl {
namespace {

constexpr std::uint16_t hint_race_state = 8;

struct hint_rig {
    driving_hint_state hints;
    vennix_race_flags gears;
    vennix_frame_inputs inputs;
    hint_inputs in;
    std::int64_t now = 50000;

    hint_rig() {
        in.state = hint_race_state;
        in.timer_start_ms = now;
        in.inputs = &inputs;
        in.car.drives_normally = true;
    }
    void frame(std::int64_t after_ms = 16) {
        now += after_ms;
        monitor_driving_hints(hints, gears, in, now);
    }
    // Past the stages up to watching gear changes (0x30), in sequential mode.
    void start_watching() {
        inputs.accelerator = 1.0f;
        frame();
        inputs.accelerator = 0.0f;
        gears.selected_gear = 1;
        frame(1000);
        ASSERT_EQ(hints.flags & hint_flag::stage, hint_flag::armed | hint_flag::watching);
    }
    // A change to gear g (sequential), with or without the clutch.
    void shift(std::uint8_t g, bool clutch) {
        inputs.sequential_gear = g;
        inputs.clutch = clutch ? 0.7f : 0.0f;
        frame();
    }
};

TEST(driving_hints, the_stages_follow_accelerating_and_the_first_gear_change) {
    hint_rig r;
    r.inputs.accelerator = 0.5f;
    r.frame();
    EXPECT_EQ(r.hints.flags, 0u) << "0.5 is not above 0.5";
    r.inputs.accelerator = 0.51f;
    r.frame();
    EXPECT_EQ(r.hints.flags, hint_flag::armed);
    // A gear change within 1000 ms of the race timer's start does not count.
    r.gears.selected_gear = 2;
    r.frame();
    EXPECT_EQ(r.hints.flags, hint_flag::armed);
    EXPECT_EQ(r.gears.previous_gear.load(), 2);
    r.gears.selected_gear = 3;
    r.frame(1000);
    EXPECT_EQ(r.hints.flags, hint_flag::armed | hint_flag::watching);
}

TEST(driving_hints, the_clutch_balance_decides_the_clutch_habit) {
    const struct {
        std::vector<bool> with_clutch;
        std::vector<std::int32_t> balances;
        std::vector<bool> habit;
    } cases[] = {
        {{true, true, true}, {1, 2, 3}, {true, true, true}},
        {{true, false, true, false}, {1, 0, 1, 0}, {true, true, true, true}},
        {{false, false, false}, {-1, -2, -3}, {false, false, false}},
        {{false, true, true}, {-1, 0, 1}, {false, false, true}},
    };
    for (const auto& c : cases) {
        hint_rig r;
        r.start_watching();
        std::uint8_t g = 1;
        for (std::size_t i = 0; i < c.with_clutch.size(); ++i) {
            g = g == 4 ? 1 : static_cast<std::uint8_t>(g + 1);
            r.shift(g, c.with_clutch[i]);
            EXPECT_EQ(r.hints.clutch_balance, c.balances[i]) << "change " << i;
            EXPECT_EQ((r.hints.flags & hint_flag::uses_clutch) != 0, c.habit[i]) << "change " << i;
            EXPECT_EQ(r.gears.selected_gear.load(), g);
        }
    }
}

TEST(driving_hints, only_the_first_change_without_the_clutch_stamps_the_gear_change_time) {
    hint_rig r;
    r.start_watching();
    r.shift(2, false);
    const std::int64_t stamped = r.now;
    EXPECT_EQ(r.gears.gear_change_time_ms.load(), stamped);
    r.shift(3, false);
    EXPECT_EQ(r.gears.gear_change_time_ms.load(), stamped) << "balance -2 stamps nothing";
}

TEST(driving_hints, back_to_the_same_gear_through_neutral_changes_the_balance_but_stamps_nothing) {
    hint_rig r;
    r.start_watching();
    r.shift(2, true);
    r.shift(3, true);
    r.shift(2, false);  // balance 1
    r.shift(2, false);  // no change: the gear is the last one seen
    r.shift(0, false);  // neutral counts for nothing
    EXPECT_EQ(r.hints.clutch_balance, 1);
    r.gears.gear_change_time_ms = 0;
    r.shift(2, false);  // balance 0
    r.shift(0, false);
    r.shift(2, false);  // balance -1, but 2 is the last gear other than neutral
    EXPECT_EQ(r.hints.clutch_balance, -1);
    EXPECT_EQ(r.gears.gear_change_time_ms.load(), 0);
    EXPECT_EQ(r.hints.flags & hint_flag::uses_clutch, 0u);
}

TEST(driving_hints, the_shifter_takes_the_held_gear_and_reverse_comes_from_its_control) {
    const struct {
        bool shifter;
        std::uint64_t held;
        std::uint8_t sequential;
        std::int8_t gear;
    } cases[] = {
        {true, 1u << 3, 4, 3},
        {true, (1u << 2) | (1u << 4), 1, 2},
        {true, 0, 3, 0},
        {true, 1u << 0, 3, 0},  // reverse held with the shifter: neutral
        {false, 1u << 0, 3, -1},
        {false, 1u << 2, 3, 3},
    };
    for (const auto& c : cases) {
        hint_rig r;
        r.start_watching();
        r.inputs.shifter = c.shifter;
        r.inputs.held = c.held;
        r.inputs.sequential_gear = c.sequential;
        r.frame();
        EXPECT_EQ(r.gears.selected_gear.load(), c.gear) << c.shifter << " " << c.held;
    }
}

// One 201 ms sample with the car pointing at `degrees`.
void sample(hint_rig& r, float degrees, float upright = 1.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    r.in.car.direction = {std::cos(a), 0.0f, std::sin(a)};
    r.in.car.upright = upright;
    r.frame(201);
}

TEST(driving_hints, two_spins_within_2001_ms_count_once) {
    hint_rig r;
    r.in.car.run_time = 10.0f;
    r.in.car.airborne_time = 0.0f;  // not just landed
    for (int i = 0; i < 6; ++i) sample(r, 0.0f);
    // Turned round: similarity 5 (1.0 s back) is -1.
    for (int i = 0; i < 5; ++i) sample(r, 180.0f);
    EXPECT_EQ(r.hints.landing_hint_count, 1);
    // Still turned against the samples 1.0-1.2 s back, under 2001 ms later.
    sample(r, 180.0f);
    EXPECT_EQ(r.hints.landing_hint_count, 1);
    for (int i = 0; i < 6; ++i) sample(r, 0.0f);
    EXPECT_EQ(r.hints.landing_hint_count, 2) << "the next spin, 2010 ms after the first";
}

TEST(driving_hints, a_spin_just_after_landing_upright_ends_the_monitor) {
    const struct {
        float run_time, airborne_time, upright;
        std::uint32_t flags_after;
    } cases[] = {
        {10.0f, 9.5f, 0.9f, hint_flag::uses_clutch},  // landed half a second ago: only the habit stays
        {10.0f, 9.0f, 0.9f, hint_flag::stage},        // a second ago: the monitor goes on
        {10.0f, 9.5f, 0.79f, hint_flag::stage},       // not upright throughout
    };
    for (const auto& c : cases) {
        hint_rig r;
        r.hints.flags = hint_flag::stage;
        r.in.car.run_time = c.run_time;
        r.in.car.airborne_time = c.airborne_time;
        // Nine upright samples, then the turn.
        for (int i = 0; i < 9; ++i) sample(r, 0.0f, c.upright);
        for (int i = 0; i < 5; ++i) sample(r, 180.0f, c.upright);
        EXPECT_EQ(r.hints.landing_hint_count, 1);
        EXPECT_EQ(r.hints.flags, c.flags_after) << c.airborne_time << " " << c.upright;
    }
}

TEST(driving_hints, outside_a_race_the_sampler_clears_its_samples_once) {
    hint_rig r;
    sample(r, 90.0f);
    r.in.state = 0;
    sample(r, 0.0f);
    EXPECT_TRUE(r.hints.samples_cleared);
    EXPECT_EQ(r.hints.sample_index, 0);
    EXPECT_EQ(r.hints.similarity[3], 1.0f);
    const std::int64_t cleared_at = r.hints.last_spin_ms;
    EXPECT_EQ(cleared_at, r.now);
    r.hints.similarity[3] = 0.5f;
    sample(r, 0.0f);
    EXPECT_EQ(r.hints.similarity[3], 0.5f) << "cleared only on the first sample";
    EXPECT_EQ(r.hints.last_spin_ms, cleared_at);
    r.in.state = hint_race_state;
    sample(r, 0.0f);
    EXPECT_FALSE(r.hints.samples_cleared);
    EXPECT_EQ(r.hints.sample_index, 1);
}

TEST(driving_hints, a_new_game_clears_the_hints) {
    driving_hint_state h;
    h.flags = 0x70;
    h.clutch_balance = 4;
    h.landing_hint_count = 2;
    clear_driving_hints(h);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.clutch_balance, 0);
    EXPECT_EQ(h.landing_hint_count, 0);
}

}  // namespace
}  // namespace tvl
