#pragma once

#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "runtime/race_globals.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/cabinet_status.h"
#include "runtime/car_state.h"

namespace tvl::test {

// A first-game flow on recording services and recording assets, wired to the
// process-wide cabinet link (not started: commands go nowhere), with the
// scene, the link stations and the front end's globals at rest before and
// after.
struct front_end_rig {
    flow_rig base;
    recording_assets assets;

    front_end_rig() {
        reset();
        base.flow.assets = &assets;
        base.flow.link = &ostrel_cabinet_link();
    }
    ~front_end_rig() {
        release_front_end_screens(base.flow);
        reset();
    }
    front_end_rig(const front_end_rig&) = delete;
    front_end_rig& operator=(const front_end_rig&) = delete;

    ostrel_flow& flow() { return base.flow; }
    ostrel_link& stations() { return ostrel_cabinet_link().stations; }

    // Station `slot`'s cabinet reports `seed` in a fresh status.
    void report_seed(std::size_t slot, std::uint32_t seed) {
        status.stations[slot].countdown_ms = 8000;
        ostrel_own_status own;
        own.race_seed = seed;
        write_own_status(status.stations[slot].status, own);
        stations().publish_cabinet_status(status);
    }

    ostrel_status_exchange status;

private:
    void reset() {
        scene_tree().reset();
        screen_elements().clear();
        ostrel_choices = front_end_choices{};
        loaded_texture_set = texture_set_kind::none;
        banner_texture_marker = -1;
        race_globals.mirrored_track = 0;
        car_folder_loaders.fill(-1);
        car_states = {};
        for (link_station& s : stations().stations) s = link_station{};
        stations().publish_cabinet_status(ostrel_status_exchange{});
    }
};

}  // namespace tvl::test
