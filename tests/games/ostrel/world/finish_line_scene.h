#pragma once

#include <memory>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "assets/object_loader.h"
#include "games/ostrel/world/world_objects.h"

namespace tvl::test {

// A scene whose attach callbacks are the world object types, over a track
// folder whose "LINE" object carries the finish-line attachment: its
// loader appends the copy "LINEFL" (object 2) when it reads its models.
struct finish_line_scene {
    struct quiet final : scene_services {
        void reset_scene() override {}
        void release_loader_gpu_data(std::int32_t) override {}
        void request_descriptor_reset(int) override {}
    };
    quiet services;
    loader_fixture fx;
    std::int32_t loader = -1;
    std::int32_t saved_copy = finish_line_object_index;

    finish_line_scene() {
        clear_asset_library(services);
        register_world_object_types(services);
        fixtures::catalog_description d;
        d.game = 1;
        fixtures::fixture_object line = plain_object("LINE", {0, 0});
        line.attachment_count = 1;
        line.first_attachment = 0;
        d.objects = {plain_object("ROAD"), line};
        d.textures = {plain_texture("ASPHALT"), plain_texture("FINISH")};
        d.attachments = {fixtures::make_attachment(21, 1)};
        std::unique_ptr<object_loader> track = fx.load("TRACKS/TRACK1", d);
        track->load_all_models();
        publish_finish_line_object(*track);
        loader = asset_library::register_loader(std::move(track));
    }
    ~finish_line_scene() {
        clear_asset_library(services);
        finish_line_object_index = saved_copy;
    }
};

}  // namespace tvl::test
