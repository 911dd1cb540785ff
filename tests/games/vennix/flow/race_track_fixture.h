#pragma once

// The fixture of the race-load tests: a data folder holding track 3, the
// race loads' recorder over it, and the player's choices of car 3 in colour
// 2 with every car a player's, in a race (not a demo) on track 3. The
// choices are global, so they are put back afterwards.

#include <gtest/gtest.h>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_load_rig.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/car_state.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {

class race_track_fixture : public ::testing::Test {
protected:
    race_track_fixture() {
        loads.folder = data.path();
        rig.flow.race_loads = &loads;
        write_race_track(data.path(), 2);
        vennix_race_setup = {};
        vennix_race_setup.car_type_choice[0] = 2;
        vennix_race_setup.car_colour_choice[0] = 1;
        for (car_state& car : car_states) car.participant_kind = 0;
        race_globals.selected_track = 2;
        race_globals.demo_race_active = 0;
    }
    ~race_track_fixture() override {
        vennix_race_setup = {};
        race_globals.demo_race_active = 0;
        race_globals.selected_track = 0;
        reset_road_pool();
    }

    temp_folder data;
    front_end_rig rig;
    recording_race_loads loads;
};

}  // namespace tvl::test
