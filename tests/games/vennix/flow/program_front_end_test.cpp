// The program's front end without a renderer: the attract's race-music switch
// reaches the race code's music with the game and attract levels.
#include "games/vennix/flow/program_front_end.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/sound/sound_call_layer.h"

namespace tvl {
namespace {

struct level_call {
    std::uint64_t mask;
    std::uint8_t game;
    std::uint8_t attract;
    bool operator==(const level_call&) const = default;
};

struct recording_levels final : vennix_sound_services {
    void send_volume_levels(std::uint64_t mask, std::uint8_t level1, std::uint8_t level2) override {
        calls.push_back({mask, level1, level2});
    }
    std::vector<level_call> calls;
};

class program_front_end_test : public ::testing::Test {
protected:
    program_front_end_test() {
        front.flow = &rig.flow;
        saved_ = std::exchange(calls().services, &levels);
        calls().music.race_sound_switch = 0;
        calls().music.restart = 0;
        calls().music.row = 0;
    }
    ~program_front_end_test() override {
        calls().services = saved_;
        calls().music.race_sound_switch = 0;
        calls().music.restart = 0;
    }
    static vennix_sound_calls& calls() { return vennix_sound_call_state(); }

    test::front_end_rig rig;
    program_front_end front{nullptr, nullptr, nullptr};  // no settings: both volumes 1.0
    recording_levels levels;

private:
    vennix_sound_services* saved_ = nullptr;
};

TEST_F(program_front_end_test, the_race_music_switch_sends_both_levels_once_per_switch_or_restart) {
    front.switch_race_music(0.5f, 1);
    const level_call attract_mode{0x1FFFFFFFE, 93, 185};
    EXPECT_EQ(levels.calls, std::vector<level_call>{attract_mode}) << "game volume 0.5 is level 93";
    front.switch_race_music(0.5f, 1);
    EXPECT_EQ(levels.calls.size(), 1u) << "the switch is on already";
    calls().music.restart = 1;  // a game start or the end of a music fade
    front.switch_race_music(0.5f, 1);
    EXPECT_EQ(levels.calls, (std::vector<level_call>{attract_mode, attract_mode}));
}

TEST_F(program_front_end_test, without_a_flow_the_switch_does_nothing) {
    program_front_end alone{nullptr, nullptr, nullptr};
    alone.switch_race_music(1.0f, 1);
    EXPECT_TRUE(levels.calls.empty());
    EXPECT_EQ(calls().music.race_sound_switch, 0);
}

// The attract joins a race another cabinet is forming: a present station
// choosing its car (state 6) or starting the race (16), neither leaving nor
// racing alone, while this cabinet is in the attract and not on step 37.
TEST_F(program_front_end_test, a_race_another_station_forms_can_be_joined_from_the_attract) {
    struct row {
        const char* what;
        std::uint16_t other_state;
        std::uint32_t present;
        std::uint8_t leaving;
        std::uint16_t flags;
        std::uint16_t own_state;
        std::uint8_t step;
        bool joinable;
    };
    for (const row& c : {row{"choosing its car", 6, 3000, 0, 0, 0, 20, true},
                         row{"starting its race", 16, 3000, 0, 0x2, 0, 20, true},
                         row{"racing already", 8, 3000, 0, 0, 0, 20, false},
                         row{"on its track choice", 4, 3000, 0, 0, 0, 20, false},
                         row{"gone", 6, 0, 0, 0, 0, 20, false},
                         row{"leaving", 6, 3000, 1, 0, 0, 20, false},
                         row{"racing alone", 6, 3000, 0, 0x8, 0, 20, false},
                         row{"while this cabinet selects", 6, 3000, 0, 0, 4, 20, false},
                         row{"on step 37", 16, 3000, 0, 0, 0, 37, false}}) {
        SCOPED_TRACE(c.what);
        for (vennix_station_status& s : rig.link->station_records()) {
            s.present = 0;
            s.game_state = 0;
        }
        vennix_station_status& other = rig.link->station_records()[5];
        other.present = c.present;
        other.game_state = c.other_state;
        other.leaving = c.leaving;
        other.flags = c.flags;
        race_globals.game_mode = c.own_state;
        rig.attract().step = c.step;
        EXPECT_EQ(front.other_station_forming_race(), c.joinable);
    }
    // This cabinet's own record never counts.
    for (vennix_station_status& s : rig.link->station_records()) s.present = 0;
    rig.link->own_record().present = 3000;
    rig.link->own_record().game_state = 6;
    race_globals.game_mode = game_mode_attract;
    rig.attract().step = 20;
    EXPECT_FALSE(front.other_station_forming_race());
}

}  // namespace
}  // namespace tvl
