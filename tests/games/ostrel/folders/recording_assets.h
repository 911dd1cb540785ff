#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/asset_library.h"
#include "base/current_game.h"
#include "games/ostrel/folders/asset_services.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl::test {

// Asset services that keep what the game asked for. Every synchronous load
// gets the next loader index (from 20) unless its folder is in `failing`;
// an asynchronous request stays pending until the test puts its result in
// `finished`. `calls` lists everything in order: "load <folder>",
// "scene", "world_types", "request <n> <flags>", "track <folder>",
// "world <track> <folder>", "upload <texture>", "release <loader>". With
// `track_data` set, a track's road data and drone paths are read for real
// from that folder (as the program reads them from the data folder); with
// `register_folders` set, each loaded folder is registered in the process's
// loader registry as an empty loader (nothing read), whose index it gets,
// so the race code that looks models up in the loaded folders finds none
// instead of no loader at all.
class recording_assets final : public ostrel_asset_services {
public:
    struct request {
        std::vector<std::string> folders;
        std::uint32_t flags;
    };

    std::int32_t load_folder(std::string_view folder) override {
        calls.push_back("load " + std::string(folder));
        if (failing.contains(std::string(folder))) return -1;
        if (register_folders) {
            asset_registry().acquire(folder);
            return asset_registry().index_of(folder);
        }
        return next_loader++;
    }
    void begin_scene() override { calls.emplace_back("scene"); }
    void register_world_object_types() override { calls.emplace_back("world_types"); }
    std::uint32_t request_folders(std::vector<std::string> folders, std::uint32_t flags) override {
        calls.push_back("request " + std::to_string(folders.size()) + " " + std::to_string(flags));
        requests.push_back({std::move(folders), flags});
        return static_cast<std::uint32_t>(requests.size());
    }
    std::optional<std::vector<std::int32_t>> take_folders(std::uint32_t id) override {
        const auto found = finished.find(id);
        if (found == finished.end()) return std::nullopt;
        std::vector<std::int32_t> rows = std::move(found->second);
        finished.erase(found);
        return rows;
    }
    void read_track_data(const std::string& folder) override {
        calls.push_back("track " + folder);
        if (track_data.empty()) return;
        reset_road_pool();
        read_road_data(track_data / folder, game_ostrel);
        read_dpath(track_data / folder);
    }
    void load_world_data(std::int32_t track, const std::string& folder) override {
        calls.push_back("world " + std::to_string(track) + " " + folder);
    }
    void upload_texture(const decoded_texture&) override { ++uploads; }
    void release_loader_textures(std::int32_t loader) override { calls.push_back("release " + std::to_string(loader)); }
    bool ninth_colour_allowed() override { return ninth_colour; }

    // The folders of the synchronous loads, in order.
    std::vector<std::string> loaded() const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.starts_with("load ")) out.push_back(c.substr(5));
        return out;
    }

    std::vector<std::string> calls;
    std::vector<request> requests;
    std::map<std::uint32_t, std::vector<std::int32_t>> finished;
    std::set<std::string> failing;
    std::int32_t next_loader = 20;
    int uploads = 0;
    bool ninth_colour = false;
    std::filesystem::path track_data;
    bool register_folders = false;
};

}  // namespace tvl::test
