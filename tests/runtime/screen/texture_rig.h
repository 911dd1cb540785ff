#pragma once

#include <string>
#include <vector>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/loader_fixture.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_size.h"

namespace tvl::test {

// The process-wide texture lookup over one data folder of named textures of
// given sizes, and a window of 512 x 384 pixels (2-D scale 1). Undone at the
// end: registry, element list and window size.
class texture_rig {
public:
    struct texture {
        std::string name;
        std::uint16_t width;
        std::uint16_t height;
        std::uint8_t extra_byte = 0;
    };

    explicit texture_rig(const std::vector<texture>& textures, float window_height = 384.0f) {
        quiet q;
        clear_asset_library(q);
        asset_registry().set_origin(fx.origin());
        fixtures::catalog_description d;
        d.game = 2;
        for (const texture& t : textures) {
            fixtures::fixture_texture f = plain_texture(t.name, t.width, t.height);
            f.extra_byte = t.extra_byte;
            d.textures.push_back(f);
        }
        fx.write("SCREEN", d);
        asset_registry().acquire("SCREEN")->read_catalog();
        screen_size = {window_height * 4.0f / 3.0f, window_height};
        screen_elements().clear();
    }
    ~texture_rig() {
        screen_elements().clear();
        quiet q;
        clear_asset_library(q);
        asset_registry().set_origin({});
        screen_size = {};
    }

    texture_ref ref_of(const std::string& name) { return find_texture(name, texture_miss_throw)->ref; }

private:
    struct quiet final : scene_services {
        void reset_scene() override {}
        void release_loader_gpu_data(std::int32_t) override {}
        void request_descriptor_reset(int) override {}
    };
    loader_fixture fx;
};

}  // namespace tvl::test
