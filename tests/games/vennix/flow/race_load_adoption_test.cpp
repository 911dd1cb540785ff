// The race's model sets taken from the upload worker by the loading state:
// the answer waited for, the movie players released before the folders are
// registered, the cars' places in the request turned into loader indices,
// an incomplete answer loaded directly instead, and the loading state
// setting the world up from an adopted load.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/race_load_rig.h"
#include "games/vennix/flow/race_track_fixture.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/car_state.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

constexpr std::uint32_t request_id = 7;

// The race calls of the loading state as the program connects them, with
// the cars' set-up written down.
class adopting_race_calls final : public vennix_race_calls {
public:
    bool take_loaded_race(vennix_flow& flow) override { return adopt_race_load(flow) == race_load_answer::adopted; }
    bool race_load_pending(vennix_flow& flow) override { return flow.state.race_start.race_asset_request != 0; }
    void set_up_race_world(vennix_flow& flow) override { tvl::set_up_race_world(flow, 2); }
    bool load_race_assets(vennix_flow& flow, std::int32_t track) override {
        ++direct_loads;
        return tvl::load_race_assets(flow, track, true);
    }
    void set_up_race_cars(vennix_flow&) override { ++car_set_ups; }

    int direct_loads = 0;
    int car_set_ups = 0;
};

class race_load_adoption_test : public race_track_fixture {
protected:
    race_load_adoption_test() {
        rig.flow.race = &race;
        // The race start's request: HUD, two car sets, the track and its
        // reflections; cars 0 and 2 share the first car set.
        race_start_memory& rs = rig.flow.state.race_start;
        rs.race_asset_request = request_id;
        rs.race_load_started_ms = 70000.0;
        rs.movie_release_pending = true;
        rs.car_model_set_of = {2, 3, 2, -1, -1, -1, -1, -1};
        rs.phantom_model_set_of = {3, -1, -1, -1, -1, -1, -1, -1, -1};
        rig.front.movies[front_movie::loading] = 1;
    }

    std::size_t position_of(const std::vector<std::string>& calls, const std::string& call) const {
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }

    adopting_race_calls race;
};

TEST_F(race_load_adoption_test, answers_of_the_upload_worker) {
    struct case_row {
        const char* what;
        std::optional<std::vector<std::int32_t>> answer;
        race_load_answer result;
        std::uint32_t request_after;
        std::array<std::int32_t, 8> cars_after;
        std::int32_t first_ghost_after;
        std::int32_t overlay_after;
    };
    const std::array<std::int32_t, 8> as_requested{2, 3, 2, -1, -1, -1, -1, -1};
    const std::vector<case_row> rows{
        {"still loading", std::nullopt, race_load_answer::pending, request_id, as_requested, 3, 0},
        {"every folder registered", std::vector<std::int32_t>{4, 5, 6, 7, 8}, race_load_answer::adopted, 0,
         {5, 6, 5, -1, -1, -1, -1, -1}, 6, 3},
        {"a car set failed", std::vector<std::int32_t>{4, -1, 6, 7, 8}, race_load_answer::failed, 0, as_requested, 3, 0},
        {"the whole load failed", std::vector<std::int32_t>{}, race_load_answer::failed, 0, as_requested, 3, 0},
    };
    for (const case_row& row : rows) {
        SCOPED_TRACE(row.what);
        race_start_memory& rs = rig.flow.state.race_start;
        rs.race_asset_request = request_id;
        rs.car_model_set_of = as_requested;
        rs.phantom_model_set_of = {3, -1, -1, -1, -1, -1, -1, -1, -1};
        rig.flow.state.models.overlay_set = 0;
        loads.answer = row.answer;
        EXPECT_EQ(adopt_race_load(rig.flow), row.result);
        EXPECT_EQ(rs.race_asset_request, row.request_after);
        EXPECT_EQ(rs.car_model_set_of, row.cars_after);
        EXPECT_EQ(rs.phantom_model_set_of[0], row.first_ghost_after);
        EXPECT_EQ(rig.flow.state.models.overlay_set, row.overlay_after);
    }
    EXPECT_EQ(loads.taken_requests, std::vector<std::uint32_t>(rows.size(), request_id));
}

TEST_F(race_load_adoption_test, the_movie_players_are_released_before_the_folders_are_registered) {
    // Releasing them begins a new scene, which would drop folders already registered.
    bool released_first = false;
    loads.on_install = [&] {
        released_first = !rig.flow.state.race_start.movie_release_pending &&
                         position_of(rig.front.calls, "begin_scene") < rig.front.calls.size();
    };
    loads.answer = std::vector<std::int32_t>{4, 5, 6, 7, 8};
    ASSERT_EQ(adopt_race_load(rig.flow), race_load_answer::adopted);
    EXPECT_TRUE(released_first);
    EXPECT_FALSE(rig.front.has_movie(front_movie::loading));
    EXPECT_LT(rig.flow.state.race_start.race_load_started_ms, 0.0);
}

TEST_F(race_load_adoption_test, without_a_request_nothing_is_asked) {
    rig.flow.state.race_start.race_asset_request = 0;
    EXPECT_EQ(adopt_race_load(rig.flow), race_load_answer::none);
    EXPECT_TRUE(loads.taken_requests.empty());
}

TEST_F(race_load_adoption_test, the_loading_state_waits_for_the_answer_then_sets_the_world_up_and_counts_down) {
    enter_state(rig.flow, vennix_state::loading, 35000);
    for (int frame = 0; frame < 3; ++frame) run_vennix_loading(rig.flow);
    EXPECT_EQ(rig.state(), state_word(vennix_state::loading));
    EXPECT_EQ(race.direct_loads, 0);
    EXPECT_EQ(race.car_set_ups, 0);
    EXPECT_EQ(road_blocks().active_count(), 0u);

    // State 16 read the track's road; the world set-up binds it.
    load_race_track_files(rig.flow, 2);
    loads.answer = std::vector<std::int32_t>{4, 5, 6, 7, 8};
    run_vennix_loading(rig.flow);
    EXPECT_EQ(rig.state(), state_word(vennix_state::countdown));
    EXPECT_EQ(race.direct_loads, 0);
    EXPECT_EQ(race.car_set_ups, 1);
    EXPECT_EQ(road_blocks().active_count(), 1u);
    EXPECT_NE(position_of(rig.front.calls, "bind_parts"), rig.front.calls.size());
    EXPECT_EQ(loads.calls, (std::vector<std::string>{"take_assets", "install"}));
    EXPECT_EQ(loads.gear, 1);
    // No model set was loaded on the main thread.
    EXPECT_EQ(std::count_if(rig.front.calls.begin(), rig.front.calls.end(),
                            [](const std::string& c) { return c.rfind("load ", 0) == 0; }),
              0);
}

TEST_F(race_load_adoption_test, an_incomplete_answer_loads_the_race_directly) {
    enter_state(rig.flow, vennix_state::loading, 35000);
    loads.answer = std::vector<std::int32_t>{4, -1, 6, 7, 8};
    run_vennix_loading(rig.flow);
    EXPECT_EQ(race.direct_loads, 1);
    EXPECT_EQ(race.car_set_ups, 1);
    EXPECT_EQ(rig.state(), state_word(vennix_state::countdown));
    EXPECT_NE(position_of(rig.front.calls, "load HUD"), rig.front.calls.size());
}

}  // namespace
}  // namespace tvl::test
