/*
 * Builds a small scene for dob tests and installs a fake services object whose answers and records
 * are plain public fields. The constructor writes and reads a catalogue, installs the services and
 * empties the pools; load then turns scripted records into file bytes for the loader, and load_one
 * hands back the first dob. A test moves time with at_seconds and afterwards reads the recorded
 * sounds, coins and reports. Services, pools and race states are global, so they have to be put
 * back for the next test.
 */
#pragma once

// A dob world for tests: a scene over a catalogue written by the test, a
// fake clock, a recording sound sink and the race state a coin changes,
// installed as the dob run time's services for the test's lifetime.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "assets/object_tree.h"
#include "fixtures/dobs_writer.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_services.h"
#include "games/vennix/world/world_dobs.h"
#include "runtime/player_race_state.h"
#include "runtime/road/collision_instance.h"

namespace tvl::test {

inline constexpr std::int64_t ticks_per_second = 100000;

class fake_dob_services final : public dob_services {
public:
    std::int64_t clock_ticks() override { return now.load(); }
    // The returned lock owns game_mutex until it is destroyed. The mutex is not recursive, so a
    // thread must let go of one lock before it asks for the next.
    std::unique_lock<std::mutex> lock_game() override { return std::unique_lock(game_mutex); }
    void play_sound_cue(std::int32_t code, std::uint8_t) override { cues.push_back(code); }
    void add_positional_sound(const dob_sound& sound) override { sounds.push_back(sound); }
    void count_coin() override { ++coins; }
    player_record* signed_in_player() override { return player; }
    std::int32_t track_index() override { return track; }
    timed_race_clock* timed_race() override { return timed; }
    void report_zone_action(std::int64_t due, std::uint8_t code, std::uint16_t counter, std::uint16_t target) override {
        reports.push_back({due, code, counter, target});
    }

    std::atomic<std::int64_t> now{1};
    std::mutex game_mutex;
    std::vector<std::int32_t> cues;
    std::vector<dob_sound> sounds;
    struct report {
        std::int64_t due;
        std::uint8_t code;
        std::uint16_t counter;
        std::uint16_t target;
    };
    std::vector<report> reports;
    int coins = 0;
    player_record* player = nullptr;
    std::int32_t track = 0;
    timed_race_clock* timed = nullptr;
};

// Objects of the catalogue: "CUBE" spans -2..2 on every axis, "FB_1" to
// "FB_3" are a flip-book's frames, "ROCK" is a plain object.
class dob_world_fixture : public ::testing::Test {
protected:
    dob_world_fixture() {
        fixtures::catalog_description d;
        d.game = 1;
        d.textures = {plain_texture("T")};
        fixtures::fixture_object cube = plain_object("CUBE");
        // Between them the three corners reach both -2 and 2 on x, y and z, which is enough to fix
        // the bounds.
        cube.parts[0].vertices = {{-2, -2, -2}, {2, 2, 2}, {2, -2, 2}};
        d.objects = {cube, plain_object("FB_1"), plain_object("FB_2"), plain_object("FB_3"), plain_object("ROCK")};
        fx.write("F", d);
        registry.set_origin(fx.origin());
        registry.acquire("F")->read_catalog();
        install_dob_services(&services);
        reset_collision_pool();
        player_race_states = {};
        reset_dob_pools();
    }
    ~dob_world_fixture() override {
        // The services and the tree are members that die after this body, so the global pointers
        // to them are cleared first.
        install_dob_services(nullptr);
        dob_world().tree = nullptr;
        reset_collision_pool();
        player_race_states = {};
    }

    void load(const std::vector<fixtures::dob_record>& records) {
        fixtures::dobs_file f;
        f.records = records;
        const std::vector<std::uint8_t> bytes = fixtures::build_dobs_file(f);
        load_world_dobs(bytes, "dobs.rom", {tree, registry});
    }
    // The dob of one scripted record.
    dob& load_one(const std::string& name, const std::string& script,
                  std::array<float, 12> transform = fixtures::dob_at(0, 0, 0)) {
        load({{name, script, transform}});
        dob* d = taken_dob(0);
        // A reference cannot say that nothing was made, so an empty slot 0 ends the test by
        // exception.
        if (d == nullptr) throw std::runtime_error("no dob was made");
        return *d;
    }
    // Sets an absolute time, not a step: 0.5 gives 1 + 50000 = 50001 ticks, and 0 gives the
    // clock's starting value of 1.
    void at_seconds(double seconds) { services.now = 1 + static_cast<std::int64_t>(seconds * ticks_per_second); }

    loader_fixture fx;
    loader_registry registry;
    object_tree tree{registry};
    fake_dob_services services;
};

}  // namespace tvl::test
