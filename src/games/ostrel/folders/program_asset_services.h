#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "games/ostrel/folders/asset_services.h"

namespace tvl {

class async_asset_loader;
class scene_services;

// The first game's folder loading on the running program: the process-wide
// loader registry, mesh table and texture registry, the application's upload
// worker, and what dropping loaders does to the scene. Any of them missing
// (no renderer, a test of the game code) makes every load fail cleanly.
class program_asset_services final : public ostrel_asset_services {
public:
    // `ninth_colour` tells whether the installed data hold the drone models
    // (empty: they do not).
    program_asset_services(scene_services* scene, async_asset_loader* uploads, std::function<bool()> ninth_colour)
        : scene_(scene), uploads_(uploads), ninth_colour_(std::move(ninth_colour)) {}

    std::int32_t load_folder(std::string_view folder) override;
    void begin_scene() override;
    void register_world_object_types() override;
    std::uint32_t request_folders(std::vector<std::string> folders, std::uint32_t flags) override;
    std::optional<std::vector<std::int32_t>> take_folders(std::uint32_t request) override;
    void read_track_data(const std::string& track_folder) override;
    void load_world_data(std::int32_t track, const std::string& track_folder) override;
    void upload_texture(const decoded_texture& texture) override;
    void release_loader_textures(std::int32_t loader) override;
    bool ninth_colour_allowed() override { return ninth_colour_ && ninth_colour_(); }

private:
    scene_services* scene_;
    async_asset_loader* uploads_;
    std::function<bool()> ninth_colour_;
    // How many folders each request still to be taken asked for.
    std::unordered_map<std::uint32_t, std::size_t> requested_;
};

}  // namespace tvl
