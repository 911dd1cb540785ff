#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

struct decoded_texture;

// What the first game's front end and race loading need of the asset
// library, the upload worker and the renderer: data folders loaded on the
// main thread or on the worker, a new scene, the track's own files and the
// GPU textures of a movie. The program's implementation works on the live
// registry and renderer (without them every load fails); tests record.
// Main thread only.
class ostrel_asset_services {
public:
    virtual ~ostrel_asset_services() = default;

    // A data folder read in full (catalogue, models, textures) and put on the
    // GPU; its loader index, or -1 when it failed (the reason is logged).
    virtual std::int32_t load_folder(std::string_view folder) = 0;
    // A new scene: every loader above the persistent ones released with its
    // GPU data, the scene tree and screen elements emptied.
    virtual void begin_scene() = 0;
    // The same with the world object types installed as the scene's attach
    // callbacks and their records reset.
    virtual void register_world_object_types() = 0;

    // Queues folders for the upload worker; `flags` as the worker takes them.
    // 0 when nothing could be queued.
    virtual std::uint32_t request_folders(std::vector<std::string> folders, std::uint32_t flags) = 0;
    // The folders of a finished request, registered: one loader index per
    // requested folder in request order, -1 for one that could not be
    // registered (all -1 when the load failed). Nothing while it runs.
    virtual std::optional<std::vector<std::int32_t>> take_folders(std::uint32_t request) = 0;

    // The track's road data and drone paths, read from its folder after the
    // road pool was emptied; failures throw (a bad track leaves the frame).
    virtual void read_track_data(const std::string& track_folder) = 0;
    // The track's world, built into the scene from its folder.
    virtual void load_world_data(std::int32_t track, const std::string& track_folder) = 0;

    // A decoded texture put on the GPU now (nothing without a renderer).
    virtual void upload_texture(const decoded_texture& texture) = 0;
    // The GPU textures of a loader index retired (frame-delayed).
    virtual void release_loader_textures(std::int32_t loader) = 0;

    // The installed data hold the drone models, so the showroom offers a
    // ninth car colour.
    virtual bool ninth_colour_allowed() = 0;
};

}  // namespace tvl
