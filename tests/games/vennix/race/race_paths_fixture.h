#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "games/vennix/players/player_record.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "runtime/game_math.h"

namespace tvl::test {

// The flow's side of the race code as a test scripts it.
struct scripted_race_flow final : race_flow_inputs {
    std::array<station_race_fields, 8> stations{};
    std::vector<checkpoint_entry> checkpoint_list;
    std::int32_t threshold = 0;
    const player_record* player = nullptr;
    int dob_resets = 0;
    std::array<std::uint8_t, 8> timing_bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    std::array<race_timing_group, 8> groups{};
    std::tm date{};

    station_race_fields station(std::size_t slot) override { return stations.at(slot); }
    std::span<const checkpoint_entry> checkpoints() override { return checkpoint_list; }
    std::int32_t team_threshold(unsigned, unsigned) override { return threshold; }
    const player_record* signed_in_player() override { return player; }
    void reset_dob_pools() override { ++dob_resets; }
    std::uint8_t car_timing_byte(std::size_t car) override { return timing_bytes.at(car); }
    race_timing_group timing_group(std::uint8_t group) override { return groups.at(group); }
    std::tm local_date() override { return date; }
};

// Every global the track paths, ghost cars and progress use back to its
// start, a scripted flow installed, the game clock at a known time.
class race_paths_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A cabinet alone racing in slot 0 (a player's car) on `track`.
    void race_alone(int track, std::uint8_t laps);
    // Sets the game clock's millisecond time and moves to a new frame.
    void next_frame(std::int64_t now_ms);

    scripted_race_flow flow;
};

// A unit quaternion (scalar first) turning by `angle` about the vertical.
quaternion yaw_quaternion(float angle);

}  // namespace tvl::test
