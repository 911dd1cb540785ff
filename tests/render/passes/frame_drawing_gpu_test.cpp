// Whole frames drawn by the frame renderer on a real device (lavapipe) with
// the validation layer and its synchronization checks: a data folder written
// by the catalogue writer is loaded onto the GPU, a small scene is placed in
// the tree, the world-quad table, the overlay list and the sprite list, and
// pixels are probed where the test put each element.
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/catalog_writer.h"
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

namespace tvl {
namespace {

constexpr std::uint32_t width = 160;
constexpr std::uint32_t height = 120;

// ARGB 4:4:4:4 texels of one colour.
constexpr std::uint16_t white = 0xFFFF, blue = 0xF00F, green = 0xF0F0, cyan = 0xF0FF, yellow = 0xFFF0;

test::fixture_texture solid_texture(std::string name, std::uint16_t texel)
{
    test::fixture_texture t;
    t.name = std::move(name);
    t.width = t.height = 8;
    t.format = 12;
    t.extra_word = 0xC2;  // linear, clamped in u and v
    t.texels.resize(test::texel_bytes(t));
    for (std::size_t i = 0; i + 1 < t.texels.size(); i += 2) {
        t.texels[i] = static_cast<std::uint8_t>(texel);
        t.texels[i + 1] = static_cast<std::uint8_t>(texel >> 8);
    }
    return t;
}

// A 2 x 2 square around the origin facing -z, both windings, in one colour.
test::fixture_object square(std::string name, std::uint32_t argb, std::uint16_t texture)
{
    test::fixture_object o;
    o.name = std::move(name);
    o.radius = 1.5f;
    o.draw_distance = 1000.0f;
    test::fixture_part part;
    part.distance = 0.0f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        test::fixture_vertex v;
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

test::catalog_description scene_folder(std::uint16_t square_texel = white)
{
    test::catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("WHITE", square_texel), solid_texture("BLUE", blue),   solid_texture("PLAIN", white),
                  solid_texture("GREEN", green),        solid_texture("CYAN", cyan),   solid_texture("YELLOW", yellow)};
    // Red in the file's 0xAARRGGBB: shows red only if the vertex gets red in its lowest byte.
    d.objects = {square("REDSQUARE", 0xFFFF0000u, tex_white)};
    return d;
}

struct frame_rig {
    explicit frame_rig(bool sync_checks = true) : gpu(64, 64, sync_checks)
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
        test::offscreen_target& into = target_of(slot);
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

    test::offscreen_target& target_of(std::uint32_t slot) { return overlapped && slot == 1 ? second_target : target; }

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

    test::gpu_session gpu;
    test::set_lifetime_checker lifetimes;  // what the layer does not follow
    float anisotropy = 0.0f;  // the software driver's anisotropic path is not what is tested here
    sampler_cache samplers{*gpu.device, anisotropy};
    deletion_queues queues{nullptr};
    texture_registry textures{*gpu.device, samplers, queues};
    texture_set_plans plans;
    model_mesh_table meshes{*gpu.device, textures, plans};
    test::loader_fixture fx;
    loader_registry registry;
    object_tree tree{registry};
    world_quad_table quads;
    scene_staging staging{1.0f};
    int reset_frames = 0;
    std::unique_ptr<descriptor_allocator> scene_allocator;
    std::array<std::unique_ptr<descriptor_allocator>, 2> frame_allocators;
    std::array<std::unique_ptr<descriptor_allocator>, 2> texture_set_allocators;
    std::unique_ptr<overlay_draw_list> overlay;
    std::unique_ptr<game_display_list> world;
    test::offscreen_target target{*gpu.device, width, height};
    test::offscreen_target second_target{*gpu.device, width, height};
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

void expect_colour(std::array<std::uint8_t, 4> got, std::array<int, 3> want, const std::string& what)
{
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << what << " channel " << c;
}

// Probe points: inside each element, and one where nothing is.
struct probes {
    static constexpr std::array<std::uint32_t, 2> mesh{40, 33};
    static constexpr std::array<std::uint32_t, 2> world_quad{100, 33};
    static constexpr std::array<std::uint32_t, 2> sprite{135, 25};
    static constexpr std::array<std::uint32_t, 2> overlay_quad{40, 95};
    static constexpr std::array<std::uint32_t, 2> overlay_text{110, 105};
    static constexpr std::array<std::uint32_t, 2> empty{80, 60};
};

TEST(frame_drawing_gpu, every_element_is_drawn_where_it_was_put_for_300_frames)
{
    frame_rig rig;
    rig.place_scene();
    for (int f = 0; f < 300; ++f) {
        const bool probe = f == 0 || f == 1 || f == 299;
        const auto pixels = rig.frame(2, probe);
        if (!probe) continue;
        const std::string when = "frame " + std::to_string(f);
        expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, when + " mesh");
        expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]), {0, 0, 255}, when + " world quad");
        expect_colour(rig.at(pixels, probes::sprite[0], probes::sprite[1]), {0, 255, 0}, when + " sprite");
        expect_colour(rig.at(pixels, probes::overlay_quad[0], probes::overlay_quad[1]), {0, 255, 255},
                      when + " overlay quad");
        expect_colour(rig.at(pixels, probes::overlay_text[0], probes::overlay_text[1]), {255, 255, 0},
                      when + " overlay text");
        expect_colour(rig.at(pixels, probes::empty[0], probes::empty[1]), {0, 0, 0}, when + " background");
    }
    EXPECT_EQ(rig.renderer->models.draws, 300u);
    EXPECT_EQ(rig.world->uploads, 300u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    for (const auto& f : rig.lifetimes.faults()) ADD_FAILURE() << f;
}

TEST(frame_drawing_gpu, fog_covers_the_scene_but_not_the_2d_layers)
{
    frame_rig rig;
    rig.place_scene();
    // Full density at every depth, in green.
    set_fog_table({0x0000FF00u, 0.0f, 0.5f, 1.0f, 1.0f}, fog);
    const auto pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {0, 255, 0}, "mesh");
    expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]), {0, 255, 0}, "world quad");
    expect_colour(rig.at(pixels, probes::overlay_quad[0], probes::overlay_quad[1]), {0, 255, 255}, "overlay");
    expect_colour(rig.at(pixels, probes::overlay_text[0], probes::overlay_text[1]), {255, 255, 0}, "text");
    fog.enabled = false;
    const auto clear = rig.frame(2, true);
    expect_colour(rig.at(clear, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, "mesh without fog");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, world_quads_are_drawn_by_the_games_but_not_the_launcher)
{
    frame_rig rig;
    rig.place_scene();
    for (std::uint8_t game : {0, 1, 2}) {
        const auto pixels = rig.frame(game, true);
        const bool drawn = game != 0;
        expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]),
                      drawn ? std::array<int, 3>{0, 0, 255} : std::array<int, 3>{0, 0, 0},
                      "game " + std::to_string(game));
        expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, "game " + std::to_string(game));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, a_moved_camera_and_a_mirrored_frame_move_the_scene)
{
    frame_rig rig;
    rig.place_scene();
    // The camera three units to the right: the square shows 3/6 of the half width further left.
    camera.rows[3] = {3.0f, 0.0f, 0.0f, 1.0f};
    auto pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {0, 0, 0}, "moved away");
    expect_colour(rig.at(pixels, 0, probes::mesh[1]), {255, 0, 0}, "at the left edge");
    camera.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Mirrored: the square appears on the right, the sprite stays put.
    pixels = rig.frame(2, true, true);
    expect_colour(rig.at(pixels, width - 45, probes::mesh[1]), {255, 0, 0}, "mirrored mesh");
    expect_colour(rig.at(pixels, probes::sprite[0], probes::sprite[1]), {0, 255, 0}, "sprite not mirrored");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, a_sprite_texture_not_yet_on_the_gpu_is_uploaded_inside_the_frame)
{
    frame_rig rig;
    // A second folder whose catalogue is read but whose textures never went up.
    test::catalog_description extra;
    extra.game = 2;
    extra.textures = {solid_texture("MAGENTA", 0xFF0F)};
    rig.fx.write("EXTRA", extra);
    auto other = rig.registry.acquire("EXTRA");
    other->read_catalog();
    ASSERT_EQ(rig.textures.find({other->index(), 0}), nullptr);
    sprite_instance s;
    s.x = 10;
    s.y = 110;
    s.width = 20;
    s.height = 20;
    s.texture = {other->index(), 0};
    rig.sprites = {s};
    const auto pixels = rig.frame(1, true);
    expect_colour(rig.at(pixels, 20, 20), {255, 0, 255}, "sprite of the new texture");
    EXPECT_EQ(rig.renderer->sprites.recorded_uploads(), 1u);
    EXPECT_NE(rig.textures.find({other->index(), 0}), nullptr);
    rig.frame(1);  // the next frame of the other slot reuses the texture
    rig.frame(1);  // and this slot's staging buffer has gone
    EXPECT_EQ(rig.renderer->sprites.recorded_uploads(), 1u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, kept_sets_of_both_slots_show_a_texture_replaced_in_place)
{
    frame_rig rig;
    rig.place_scene();
    rig.frame(2);  // both slots' sprite and overlay sets now hold green and cyan
    rig.frame(2);
    // Magenta put into the sprite's, world quad's and overlay quad's textures: the old
    // views are retired and destroyed, so their handles may come back.
    test::catalog_description extra;
    extra.game = 2;
    extra.textures = {solid_texture("MAGENTA", 0xFF0F)};
    rig.fx.write("EXTRA", extra);
    auto other = rig.registry.acquire("EXTRA");
    other->read_catalog();
    const decoded_texture* magenta = get_texture_by_ref(rig.registry, {other->index(), 0});
    ASSERT_NE(magenta, nullptr);
    decoded_texture as_green = *magenta;
    as_green.ref = {rig.loader, tex_green};
    decoded_texture as_cyan = *magenta;
    as_cyan.ref = {rig.loader, tex_cyan};
    decoded_texture as_blue = *magenta;
    as_blue.ref = {rig.loader, tex_blue};
    const std::array<const decoded_texture*, 3> records{&as_green, &as_cyan, &as_blue};
    const std::uint64_t generation = rig.textures.removal_generation();
    rig.textures.upload_batch(records);
    EXPECT_EQ(rig.textures.removal_generation(), generation + 3);
    for (int f = 0; f < 2; ++f) {
        const auto pixels = rig.frame(2, true);
        const std::string when = "slot " + std::to_string(f);
        expect_colour(rig.at(pixels, probes::sprite[0], probes::sprite[1]), {255, 0, 255}, when + " sprite");
        expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]), {255, 0, 255},
                      when + " world quad");
        expect_colour(rig.at(pixels, probes::overlay_quad[0], probes::overlay_quad[1]), {255, 0, 255},
                      when + " overlay quad");
        expect_colour(rig.at(pixels, probes::overlay_text[0], probes::overlay_text[1]), {255, 255, 0},
                      when + " overlay text");
    }
    // Unchanged frames write nothing more.
    const std::uint64_t sprite_writes = rig.renderer->passes.sprites.element_sets.writes();
    const std::uint64_t overlay_writes = rig.renderer->passes.overlay.slot_sets.writes();
    const std::uint64_t world_quad_writes = rig.renderer->passes.world_quads.texture_sets.sets.writes();
    rig.frame(2);
    rig.frame(2);
    EXPECT_EQ(rig.renderer->passes.sprites.element_sets.writes(), sprite_writes);
    EXPECT_EQ(rig.renderer->passes.overlay.slot_sets.writes(), overlay_writes);
    EXPECT_EQ(rig.renderer->passes.world_quads.texture_sets.sets.writes(), world_quad_writes);

    // The world quad shows another texture: each slot's set follows it.
    rig.quads.entries[0].texture = {rig.loader, tex_yellow};
    for (int f = 0; f < 2; ++f) {
        const auto pixels = rig.frame(2, true);
        expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]), {255, 255, 0},
                      "slot " + std::to_string(f) + " world quad of another texture");
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    for (const auto& f : rig.lifetimes.faults()) ADD_FAILURE() << f;
}

TEST(frame_drawing_gpu, hidden_sprites_keep_their_slot_and_missing_textures_are_skipped)
{
    frame_rig rig;
    sprite_instance hidden;
    hidden.hidden = true;
    hidden.texture = {rig.loader, tex_green};
    sprite_instance missing;
    missing.texture = {rig.loader, 77};  // no such texture in the catalogue
    sprite_instance shown;
    shown.x = 10;
    shown.y = 110;
    shown.width = 20;
    shown.height = 20;
    shown.texture = {rig.loader, tex_green};
    rig.sprites = {hidden, missing, shown};
    const auto pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, 20, 20), {0, 255, 0}, "third element");
    EXPECT_EQ(rig.renderer->sprites.prepared_count(), 1u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, more_than_1000_sprites_draw_the_first_1000)
{
    frame_rig rig(false);
    sprite_instance s;
    s.x = 0;
    s.y = 120;
    s.width = 4;
    s.height = 4;
    s.texture = {rig.loader, tex_green};
    rig.sprites.assign(1003, s);
    rig.sprites.back().x = 100;  // past the 1000 slots: not drawn
    const auto pixels = rig.frame(1, true);
    expect_colour(rig.at(pixels, 1, 1), {0, 255, 0}, "first sprites");
    expect_colour(rig.at(pixels, 101, 1), {0, 0, 0}, "sprite 1003");
    EXPECT_EQ(rig.renderer->sprites.prepared_count(), sprite_capacity);
    EXPECT_EQ(rig.renderer->sprites.dropped(), 1u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, an_overlay_texture_the_gpu_lacks_ends_the_frame_with_an_error)
{
    frame_rig rig;
    rig.tick = [&](overlay_draw_list& list) {
        overlay_item item;
        item.texture = {rig.loader, 55};
        list.add_item(item);
    };
    try {
        rig.frame(2);
        FAIL() << "expected the missing texture to be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Texture was not prepared prior to use");
    }
    // The half-recorded frame is dropped with its command buffer.
    rig.commands[0].reset();
    rig.tick = nullptr;
    rig.overlay->end_frame();
    rig.frame_count = 1;
    rig.frame(2);
}

TEST(frame_drawing_gpu, an_item_without_a_slot_draws_from_the_fallback_slot_or_not_at_all)
{
    frame_rig rig;
    auto item = *make_quad_item({rig.loader, tex_cyan}, 0xFFFFFFFFu, 0, 40, 25, 15, 10, 1.0f, 128, 128, 128, 128,
                                overlay_window_state{static_cast<float>(width), static_cast<float>(height), false});
    // Written past add_item, as a writer building items in place might: no slot of its own.
    rig.tick = [&](overlay_draw_list& list) { list.items.push_back(item); };
    auto pixels = rig.frame(2, true);
    // The slot of (0, 0) (slot 0 without fonts) gives the uniforms; the item's own texture is sampled.
    expect_colour(rig.at(pixels, probes::overlay_quad[0], probes::overlay_quad[1]), {0, 255, 255}, "fallback slot");
    // Without the reserved textures there is no fallback slot: the batch is skipped.
    rig.tick = [&](overlay_draw_list& list) {
        list.end_frame();
        list.items.push_back(item);
    };
    pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, probes::overlay_quad[0], probes::overlay_quad[1]), {0, 0, 0}, "no fallback");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, a_scene_change_rebuilds_the_cached_sets_in_both_slots)
{
    frame_rig rig;
    rig.place_scene();
    rig.frame(2);
    rig.frame(2);
    rig.reset_frames = 2;
    const auto first = rig.frame(2, true);
    EXPECT_EQ(rig.reset_frames, 1);
    const auto second = rig.frame(2, true);
    EXPECT_EQ(rig.reset_frames, 0);
    expect_colour(rig.at(first, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, "first slot");
    expect_colour(rig.at(second, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, "second slot");
    // Both texture-set allocators were cleared and refilled: nothing stale was bound.
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    for (const auto& f : rig.lifetimes.faults()) ADD_FAILURE() << f;
}

// The main loop leaves each frame running while it records the next, in the
// other slot: what one frame changes must not reach the sets the other
// slot's running frame reads. The synchronisation checks see every set,
// view and pool the running frame still uses.
TEST(frame_drawing_gpu, a_scene_change_with_two_frames_in_flight_leaves_the_running_frame_its_sets)
{
    frame_rig rig;
    rig.overlapped = true;
    rig.place_scene();
    rig.frame(2);
    rig.frame(2);
    rig.reset_frames = 2;
    for (int round = 0; round < 2; ++round) {
        rig.frame(2, true);  // slot 0, while slot 1's frame runs
        rig.frame(2, true);  // slot 1, while slot 0's frame runs
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const auto pixels = rig.pixels_of(slot);
            const std::string when = "round " + std::to_string(round) + " slot " + std::to_string(slot);
            expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {255, 0, 0}, when + " mesh");
            expect_colour(rig.at(pixels, probes::world_quad[0], probes::world_quad[1]), {0, 0, 255},
                          when + " world quad");
        }
    }
    EXPECT_EQ(rig.reset_frames, 0);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    for (const auto& f : rig.lifetimes.faults()) ADD_FAILURE() << f;
}

TEST(frame_drawing_gpu, a_folder_reload_with_two_frames_in_flight_shows_the_new_textures_in_both_slots)
{
    frame_rig rig;
    rig.overlapped = true;
    rig.place_scene();
    rig.frame(2);
    rig.frame(2);
    // The square's texture changes on disk: half red, so the red square turns dark red.
    rig.fx.write("SCENE", scene_folder(0xF8FF));
    const auto place = rig.tick;
    int reloads = 0;
    rig.tick = [&](overlay_draw_list& list) {
        // Reloaded by the tick, as the games do. The rig's queues have no
        // presenter: what is retired goes to the queue flushed after the
        // next slot-1 frame, as the main loop's do during a slot-0 frame.
        if (reloads++ == 0) {
            EXPECT_EQ(rig.frame_count % 2, 1u) << "reloaded in a slot-0 frame";
            EXPECT_EQ(load_object_loader(rig.registry, rig.meshes, "SCENE", true), rig.loader);
        }
        place(list);
    };
    for (int round = 0; round < 3; ++round) {
        rig.frame(2, true);
        rig.frame(2, true);
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const auto pixels = rig.pixels_of(slot);
            const std::string when = "round " + std::to_string(round) + " slot " + std::to_string(slot);
            expect_colour(rig.at(pixels, probes::mesh[0], probes::mesh[1]), {136, 0, 0}, when + " mesh");
            expect_colour(rig.at(pixels, probes::sprite[0], probes::sprite[1]), {0, 255, 0}, when + " sprite");
        }
    }
    EXPECT_EQ(reloads, 6);
    // Once both slots have rebuilt their sets, frames allocate none.
    const std::uint64_t allocated = rig.lifetimes.sets_allocated();
    rig.frame(2);
    rig.frame(2);
    EXPECT_EQ(rig.lifetimes.sets_allocated(), allocated);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    for (const auto& f : rig.lifetimes.faults()) ADD_FAILURE() << f;
}

// A font whose texture is in no folder holds no real texture's reference:
// the overlay slot of (0, 0) keeps its own size and scale.
TEST(frame_drawing_gpu, a_quad_of_texture_0_0_samples_the_whole_texture_when_fonts_are_missing)
{
    frame_rig rig;
    ASSERT_EQ(rig.loader, 0);
    // (0, 0) becomes red on the left, green on the right.
    const auto halves = test::make_rgba_texture({0, 0}, 2, 1, {{255, 0, 0, 255, 0, 255, 0, 255}});
    const std::array<const decoded_texture*, 1> records{&halves};
    rig.textures.upload_batch(records);
    // None of the fonts' textures is in the scene folder.
    rig.overlay->fonts.load(rig.registry, [](bitmap_font&, texture_ref, const decoded_texture&, const font_descriptor&) {
        ADD_FAILURE() << "no font texture was expected";
    });
    ASSERT_EQ(rig.overlay->fonts.fonts().size(), bitmap_font_count);
    const auto item = *make_quad_item(fallback_overlay_texture, 0xFFFFFFFFu, 0, 40, 25, 15, 10, 1.0f, 128, 128, 128,
                                      128, overlay_window_state{static_cast<float>(width), static_cast<float>(height), false});
    rig.tick = [&](overlay_draw_list& list) { list.add_item(item); };
    const auto pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, 28, probes::overlay_quad[1]), {255, 0, 0}, "left of the quad");
    expect_colour(rig.at(pixels, 52, probes::overlay_quad[1]), {0, 255, 0}, "right of the quad");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, a_texture_set_with_empty_slots_gives_a_partially_written_set)
{
    frame_rig rig;
    // Set 7: textures in slots 0 and 2 only, one set for the whole set.
    const auto red = test::make_rgba_texture({7, 0}, 1, 1, {{255, 0, 0, 255}});
    const auto green_texture = test::make_rgba_texture({7, 2}, 1, 1, {{0, 255, 0, 255}});
    const std::array<const decoded_texture*, 2> records = {&red, &green_texture};
    rig.textures.upload_batch(records);
    texture_set_plans::entry& entry = rig.plans.at(7);
    entry.plan.mode = texture_plan_mode::shared_samplers;
    entry.plan.sampler_lists = {{0}};
    std::uint16_t slot = 99;
    rig.samplers.get(texture_sampler_info(0, false, 16.0f), &slot);
    ASSERT_EQ(slot, 0);
    rig.plans.fill_descriptors(7, rig.textures);
    ASSERT_EQ(rig.textures.infos_of(7).size(), 3u);
    EXPECT_FALSE(rig.textures.infos_of(7)[1].imageView);

    frame_context frame;
    frame.texture_set_allocator = rig.texture_set_allocators[0].get();
    frame.commands = rig.commands[0];
    const vk::DescriptorSet set = rig.renderer->models.texture_set_descriptor(frame, 7, 0, std::nullopt);
    EXPECT_TRUE(set);
    // Cached: the same set again.
    EXPECT_EQ(rig.renderer->models.texture_set_descriptor(frame, 7, 3, std::nullopt), set);
    EXPECT_FALSE(rig.renderer->models.texture_set_descriptor(frame, 8, 0, std::nullopt));  // nothing planned
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(frame_drawing_gpu, the_overlay_list_hands_its_five_buffers_to_the_queue)
{
    test::gpu_session gpu(64, 64);
    deletion_queue queue;
    {
        overlay_draw_list list(nullptr, gpu.device.get(), &queue);
        game_display_list world(gpu.device.get(), &queue);
        EXPECT_EQ(queue.buffer_count(), 0u);
    }
    EXPECT_EQ(queue.buffer_count(), 10u);
    queue.flush();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
}  // namespace tvl
