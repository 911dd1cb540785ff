#pragma once

// A frame renderer on a real device (lavapipe) with the validation layer and
// its synchronization checks, drawing into a small off-screen target: a data
// folder written by the catalogue writer loaded onto the GPU, and the scene
// tree, world quads, overlay list and sprites a test fills. The tree, the
// loader registry and the world-quad table are the rig's own unless the test
// hands in others (the process-wide ones game code writes).
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>
#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/loader_fixture.h"
#include "assets/object_tree.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_session.h"
#include "render/offscreen_target.h"
#include "render/pass_pipelines.h"
#include "render/passes/display_lists.h"
#include "render/passes/frame_renderer.h"
#include "render/passes/scene_staging.h"
#include "render/passes/set_lifetime_checker.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "runtime/camera_state.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/screen_size.h"
#include "runtime/world_quad_table.h"
#include "fixtures/catalog_writer.h"
#include <gtest/gtest.h>

namespace tvl::test {

using namespace tvl::fixtures;

constexpr std::uint32_t width = 160;
constexpr std::uint32_t height = 120;

// ARGB 4:4:4:4 texels of one colour.
constexpr std::uint16_t white = 0xFFFF, blue = 0xF00F, green = 0xF0F0, cyan = 0xF0FF, yellow = 0xFFF0;

inline fixture_texture solid_texture(std::string name, std::uint16_t texel)
{
    fixture_texture t;
    t.name = std::move(name);
    t.width = t.height = 8;
    t.format = 12;
    t.extra_word = 0xC2;  // linear, clamped in u and v
    t.texels.resize(texel_bytes(t));
    for (std::size_t i = 0; i + 1 < t.texels.size(); i += 2) {
        t.texels[i] = static_cast<std::uint8_t>(texel);
        t.texels[i + 1] = static_cast<std::uint8_t>(texel >> 8);
    }
    return t;
}

// A 2 x 2 square around the origin facing -z, both windings, in one colour.
inline fixture_object square(std::string name, std::uint32_t argb, std::uint16_t texture)
{
    fixture_object o;
    o.name = std::move(name);
    o.radius = 1.5f;
    o.draw_distance = 1000.0f;
    fixture_part part;
    part.distance = 0.0f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        fixture_vertex v;
        v.x = c[0];
        v.y = c[1];
        v.s = (c[0] + 1) * 127.0f;
        v.t = (c[1] + 1) * 127.0f;
        v.colour = argb;
        part.vertices.push_back(v);
    }
    for (auto f : {std::array<std::uint16_t, 3>{0, 1, 2}, std::array<std::uint16_t, 3>{0, 2, 3}}) {
        part.faces.push_back({f[0], f[1], f[2], texture});
        part.faces.push_back({f[0], f[2], f[1], texture});
    }
    o.parts.push_back(std::move(part));
    return o;
}

// Texture slots of the scene folder.
// Slot 2 is the plain texture (0, 2) of the overlay when the folder is loader 0.
constexpr std::int32_t tex_white = 0, tex_blue = 1, tex_green = 3, tex_cyan = 4, tex_yellow = 5;

inline catalog_description scene_folder(std::uint16_t square_texel = white)
{
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("WHITE", square_texel), solid_texture("BLUE", blue),   solid_texture("PLAIN", white),
                  solid_texture("GREEN", green),        solid_texture("CYAN", cyan),   solid_texture("YELLOW", yellow)};
    // Red in the file's 0xAARRGGBB: shows red only if the vertex gets red in its lowest byte.
    // The same square with its part's lit flag: drawn with the reflection
    // texture when its node asks for shading.
    fixture_object shiny = square("SHINYSQUARE", 0xFFFF0000u, tex_white);
    shiny.parts[0].flags = 2;
    d.objects = {square("REDSQUARE", 0xFFFF0000u, tex_white), std::move(shiny)};
    return d;
}

// The scene objects a rig draws from, when not its own.
struct frame_rig_scene {
    loader_registry* registry = nullptr;
    object_tree* tree = nullptr;
    world_quad_table* quads = nullptr;
};

struct frame_rig {
    explicit frame_rig(bool sync_checks = true, frame_rig_scene scene = {})
        : gpu(64, 64, sync_checks),
          registry(scene.registry ? *scene.registry : own_registry),
          tree(scene.tree ? *scene.tree : own_tree),
          quads(scene.quads ? *scene.quads : own_quads)
    {
        fx.write("SCENE", scene_folder());
        registry.set_origin(fx.origin());
        loader = load_object_loader(registry, meshes, "SCENE", true);
        tree.reset();
        quads.reset();
        scene_allocator = create_scene_allocator(*gpu.device);
        for (std::size_t s = 0; s < 2; ++s) {
            frame_allocators[s] = create_frame_allocator(*gpu.device);
            texture_set_allocators[s] = create_texture_set_allocator(*gpu.device);
        }
        overlay = std::make_unique<overlay_draw_list>(nullptr, gpu.device.get(), &queues.device_queue);
        world = std::make_unique<game_display_list>(gpu.device.get(), &queues.device_queue);
        renderer = std::make_unique<frame_renderer>(
            frame_sources{*gpu.device,
                          samplers,
                          *scene_allocator,
                          {frame_allocators[0].get(), frame_allocators[1].get()},
                          {texture_set_allocators[0].get(), texture_set_allocators[1].get()},
                          reset_frames,
                          textures,
                          plans,
                          meshes,
                          registry,
                          tree,
                          *overlay,
                          *world,
                          quads,
                          staging,
                          &queues},
            pipeline_target{target.render_pass(), vk::SampleCountFlagBits::e1});
        renderer->sprite_source = [this] { return std::span<const sprite_instance>(sprites); };

        vk::Device d = gpu.device->device;
        commands = d.allocateCommandBuffers(
            vk::CommandBufferAllocateInfo(gpu.device->command_pool, vk::CommandBufferLevel::ePrimary, 2));
        for (auto& f : fences) f = d.createFence(vk::FenceCreateInfo(vk::FenceCreateFlagBits::eSignaled));

        // The camera at the origin looking along +z; a 4:3 view of 90 degrees.
        screen_size = {static_cast<float>(width), static_cast<float>(height)};
        projection = projection_state{};
        setup_camera_projection(projection);
        projection.far_plane = 100.0f;
        camera.reset();
        fog = fog_state{};
        light = scene_light{};
        active_view = view_pose{};
    }

    ~frame_rig()
    {
        vk::Device d = gpu.device->device;
        d.waitIdle();
        renderer.reset();
        for (auto f : fences) d.destroyFence(f);
        d.freeCommandBuffers(gpu.device->command_pool, commands);
        world.reset();
        overlay.reset();
        queues.flush_all();
        tree.reset();
        quads.reset();
        screen_size = {};
    }

    // One frame in the main loop's order; `readback` copies the picture out.
    // With `overlapped` set the frame is left running, as the main loop
    // leaves it, and pixels_of() waits for it.
    std::vector<std::uint8_t> frame(std::uint8_t game, bool readback = false, bool mirrored = false)
    {
        const std::uint32_t slot = frame_count++ % 2;
        offscreen_target& into = target_of(slot);
        vk::Device d = gpu.device->device;
        (void)d.waitForFences(fences[slot], VK_TRUE, UINT64_MAX);
        d.resetFences(fences[slot]);
        vk::CommandBuffer cb = commands[slot];
        cb.reset();
        cb.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
        renderer->begin_frame(slot);
        if (tick) tick(*overlay);
        renderer->record_display_lists(cb);
        renderer->update_camera({width, height}, game);
        frame_settings settings;
        settings.game = game;
        settings.mirrored = mirrored;
        settings.window_width = static_cast<float>(width);
        settings.window_height = static_cast<float>(height);
        settings.sprites = {static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f};
        renderer->draw(cb, frame_target{into.render_pass(), into.framebuffer(), {width, height}, {0, 0, 0}},
                       settings);
        if (readback) into.record_readback(cb);
        cb.end();
        vk::CommandBufferSubmitInfo submitted(cb, 0);
        gpu.device->graphics_queue->submit2(vk::SubmitInfo2({}, {}, submitted, {}), fences[slot]);
        // One frame at a time unless overlapped: then each slot has its own colour target.
        if (!overlapped) (void)d.waitForFences(fences[slot], VK_TRUE, UINT64_MAX);
        renderer->end_frame();
        queues.frame_queues[slot].flush();
        return readback && !overlapped ? into.readback_pixels() : std::vector<std::uint8_t>{};
    }

    offscreen_target& target_of(std::uint32_t slot) { return overlapped && slot == 1 ? second_target : target; }

    // Waits for the slot's last frame and returns its picture (when it was read back).
    std::vector<std::uint8_t> pixels_of(std::uint32_t slot)
    {
        (void)gpu.device->device.waitForFences(fences[slot], VK_TRUE, UINT64_MAX);
        return target_of(slot).readback_pixels();
    }

    std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) const
    {
        return target.pixel(pixels, x, y);
    }

    // The scene: the red square at (-3, 2, 6), a blue world quad to its right.
    void place_scene()
    {
        mesh_node = tree.create_node({loader, 0}, {-3.0f, 2.0f, 6.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -1, 0, 0);
        world_quad* q = quads.claim();
        q->hidden = 0;
        q->vertex_count = 4;
        q->mode = 0;
        q->value = 1.0f;
        q->texture = {loader, tex_blue};
        q->corners = {{{0.5f, 3.0f, 6.0f}, {2.5f, 3.0f, 6.0f}, {2.5f, 1.0f, 6.0f}, {0.5f, 1.0f, 6.0f}}};
        sprite_instance s;
        s.x = 120;
        s.y = 110;
        s.width = 30;
        s.height = 30;
        s.texture = {loader, tex_green};
        sprites = {s};
        tick = [this](overlay_draw_list& list) {
            // A window-pixel quad and a text-like item in 640 x 480 units.
            list.add_item(*make_quad_item({loader, tex_cyan}, 0xFFFFFFFFu, 0, 40, 25, 15, 10, 1.0f, 128, 128, 128,
                                          128, overlay_window));
            overlay_item text;
            text.flags = 0;
            text.texture = {loader, tex_yellow};
            text.vertices = {overlay_vertex{400, 80, 0, 0, 0xFFFFFFFFu, 1}, overlay_vertex{400, 40, 0, 256, 0xFFFFFFFFu, 1},
                             overlay_vertex{480, 80, 256, 0, 0xFFFFFFFFu, 1},
                             overlay_vertex{480, 40, 256, 256, 0xFFFFFFFFu, 1}};
            list.add_item(text);
        };
    }

    gpu_session gpu;
    set_lifetime_checker lifetimes;  // what the layer does not follow
    float anisotropy = 0.0f;  // the software driver's anisotropic path is not what is tested here
    sampler_cache samplers{*gpu.device, anisotropy};
    deletion_queues queues{nullptr};
    texture_registry textures{*gpu.device, samplers, queues};
    texture_set_plans plans;
    model_mesh_table meshes{*gpu.device, textures, plans};
    loader_fixture fx;
    loader_registry own_registry;
    object_tree own_tree{own_registry};
    world_quad_table own_quads;
    loader_registry& registry;
    object_tree& tree;
    world_quad_table& quads;
    scene_staging staging{1.0f};
    int reset_frames = 0;
    std::unique_ptr<descriptor_allocator> scene_allocator;
    std::array<std::unique_ptr<descriptor_allocator>, 2> frame_allocators;
    std::array<std::unique_ptr<descriptor_allocator>, 2> texture_set_allocators;
    std::unique_ptr<overlay_draw_list> overlay;
    std::unique_ptr<game_display_list> world;
    offscreen_target target{*gpu.device, width, height};
    offscreen_target second_target{*gpu.device, width, height};
    bool overlapped = false;
    std::unique_ptr<frame_renderer> renderer;
    std::vector<vk::CommandBuffer> commands;
    std::array<vk::Fence, 2> fences{};
    std::uint64_t frame_count = 0;
    std::int32_t loader = -1;
    std::int32_t mesh_node = -1;
    std::vector<sprite_instance> sprites;
    std::function<void(overlay_draw_list&)> tick;
};

// The process-wide asset library empty before and after a test (for rigs
// drawing from the library that game code looks textures up in).
struct empty_library {
    empty_library() { clear(); }
    ~empty_library() {
        clear();
        asset_registry().set_origin({});
    }
    static void clear() {
        struct quiet final : scene_services {
            void reset_scene() override {}
            void release_loader_gpu_data(std::int32_t) override {}
            void request_descriptor_reset(int) override {}
        } q;
        clear_asset_library(q);
    }
};

inline void expect_colour(std::array<std::uint8_t, 4> got, std::array<int, 3> want, const std::string& what)
{
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << what << " channel " << c;
}

}  // namespace tvl::test
