#pragma once

// What the race start, race loads and demo races tests share: recording race
// load services over a data folder of the test's own, and a writer of the
// track folder files the loads read (a square road block, empty drone paths,
// a world of one node, an empty dobs file), made with the fixture writers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/dobs_writer.h"
#include "fixtures/drone_path_writer.h"
#include "fixtures/road_data_writer.h"
#include "fixtures/world_data_writer.h"
#include "games/vennix/flow/race_load_services.h"

namespace tvl::test {

class recording_race_loads final : public vennix_race_load_services {
public:
    std::filesystem::path data_folder() override { return folder; }
    void load_track_paths() override { calls.push_back("track_paths"); }
    std::uint32_t request_assets(std::vector<std::string> folders, std::uint32_t flags) override {
        requests.push_back(std::move(folders));
        request_flags = flags;
        return 7;
    }
    // The answer waits while `answer` is empty; taking it runs the hook,
    // then hands the indices over once.
    std::optional<std::vector<std::int32_t>> take_assets(std::uint32_t request,
                                                         const std::function<void()>& before_install) override {
        taken_requests.push_back(request);
        if (!answer) return std::nullopt;
        calls.push_back("take_assets");
        if (before_install) before_install();
        calls.push_back("install");
        if (on_install) on_install();
        return std::exchange(answer, std::nullopt);
    }
    void set_link_group(std::uint8_t digit) override { groups.push_back(digit); }
    double session_ms() override { return session; }
    void set_merged_gear(std::uint8_t g) override { gear = g; }

    std::filesystem::path folder;
    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> requests;
    std::uint32_t request_flags = 0;
    std::vector<std::uint8_t> groups;
    std::optional<std::vector<std::int32_t>> answer;
    std::vector<std::uint32_t> taken_requests;
    std::function<void()> on_install;
    double session = 70000.0;
    int gear = -1;
};

inline fixtures::road_file_block square_road_block() {
    fixtures::road_file_block b;
    b.name = "ROAD";
    b.nodes.push_back({-1, -400, 399, -400, 399, {-1, -1, -1, -1}});
    fixtures::road_file_polygon p;
    p.flags = 0x0002;
    b.polygons.push_back(p);
    b.vertices = {{-400, -400, 0}, {800, 0, 0}, {800, 800, 0}, {0, 800, 0}};
    fixtures::road_file_segment s;
    s.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.width = 60;
    s.length = 40;
    s.half_width_neg = {30, 0};
    s.half_width_pos = {30, 0};
    s.road_width = 60;
    b.segments = {s};
    b.leaf_index = {0, 1, 0};
    b.polygon_index = {4, 0, 1, 2, 3};
    b.range_first = 0;
    b.range_end = 0;
    return b;
}

// TRACKS/TRACK<track + 1> below the data folder with the files a race load reads.
inline void write_race_track(const std::filesystem::path& data_folder, int track) {
    const std::filesystem::path folder = data_folder / "TRACKS" / ("TRACK" + std::to_string(track + 1));
    std::filesystem::create_directories(folder);
    fixtures::write_bytes(folder / "roaddat.rom", fixtures::build_road_data_file({square_road_block()}));
    fixtures::dpath_description tables{};
    tables[0] = fixtures::straight_dpath_table(4, 10, 50);
    fixtures::write_bytes(folder / "dpath.rom", fixtures::build_dpath_image(tables));
    fixtures::world_node_record node;
    node.object = "LP_LAMP";
    fixtures::write_bytes(folder / "worlds.rom", fixtures::build_world_file({{"TEMP", {node}}}));
    fixtures::write_bytes(folder / "dobs.rom", fixtures::build_dobs_file(fixtures::dobs_file{}));
}

}  // namespace tvl::test
