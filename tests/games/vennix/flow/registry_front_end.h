#pragma once

// The recording front end whose asset-library calls reach the process-wide
// registry, as the program's do: catalogues only, read without a renderer.

#include <exception>
#include <string_view>

#include "assets/asset_library.h"
#include "games/vennix/flow/front_end_rig.h"

namespace tvl::test {

struct registry_scene_services final : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

class registry_front_end : public recording_front_end {
public:
    void clear_asset_library() override {
        recording_front_end::clear_asset_library();
        tvl::clear_asset_library(scene);
    }
    // A folder that cannot be read gives -1, as the program's loads do.
    std::int32_t load_object_loader(std::string_view folder) override {
        recording_front_end::load_object_loader(folder);
        try {
            asset_library::acquire_loader(folder)->read_catalog();
        } catch (const std::exception&) {
            return -1;
        }
        return asset_registry().index_of(folder);
    }
    void mark_persistent_loaders() override {
        recording_front_end::mark_persistent_loaders();
        asset_registry().mark_persistent();
    }
    void begin_scene() override {
        recording_front_end::begin_scene();
        tvl::begin_scene(scene, nullptr, 0);
    }

    registry_scene_services scene;
};

}  // namespace tvl::test
