// Texts of both games and an animated screen element drawn by the frame
// renderer on a real device (lavapipe): a data folder holding a white sheet
// for every font is loaded into the process-wide asset library, one glyph of
// each of the second game's 26 fonts goes through the text writer, a first-
// game text goes through the glyph layout, a moving element through the
// element list, and pixels are probed where each should be.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/bitmap_font_table.h"
#include "fixtures/catalog_writer.h"
#include "assets/loader_fixture.h"
#include "assets/object_tree.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "games/ostrel/screens/glyph_fonts.h"
#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_session.h"
#include "render/offscreen_target.h"
#include "render/pass_pipelines.h"
#include "render/passes/display_lists.h"
#include "render/passes/frame_renderer.h"
#include "render/passes/scene_staging.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "runtime/camera_state.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_size.h"
#include "runtime/text/bitmap_font_builder.h"
#include "runtime/text/glyph_layout.h"
#include "runtime/text/text_writer.h"
#include "runtime/world_quad_table.h"

namespace tvl {
namespace {

// Half of the games' 640 x 480 units: one pixel is two units.
constexpr std::uint32_t target_width = 320;
constexpr std::uint32_t target_height = 240;

// A sheet of white ARGB 4:4:4:4 texels, clamped, so a glyph shows as a
// white box wherever the writer put it.
fixtures::fixture_texture white_sheet(std::string name, std::uint16_t w, std::uint16_t h) {
    fixtures::fixture_texture t;
    t.name = std::move(name);
    t.width = w;
    t.height = h;
    t.format = 12;
    t.extra_word = 0xC2;
    t.texels.assign(fixtures::texel_bytes(t), 0xFF);
    return t;
}

fixtures::catalog_description font_folder() {
    fixtures::catalog_description d;
    d.game = 2;
    // (0, 0) and the plain texture (0, 2) of the overlay first.
    d.textures.push_back(white_sheet("FIRST", 8, 8));
    d.textures.push_back(white_sheet("SECOND", 8, 8));
    d.textures.push_back(white_sheet("PLAIN", 8, 8));
    for (const font_descriptor& f : font_descriptors()) d.textures.push_back(white_sheet(std::string(f.texture), 256, 256));
    d.textures.push_back(white_sheet("FONT1", 256, 64));
    d.textures.push_back(white_sheet("MOVER", 8, 8));
    return d;
}

struct text_rig {
    text_rig() : gpu(64, 64, true) {
        quiet q;
        clear_asset_library(q);
        fx.write("FONTS", font_folder());
        asset_registry().set_origin(fx.origin());
        loader = load_object_loader(asset_registry(), meshes, "FONTS", true);
        tree.reset();
        quads.reset();
        screen_elements().clear();
        scene_allocator = create_scene_allocator(*gpu.device);
        for (std::size_t s = 0; s < 2; ++s) {
            frame_allocators[s] = create_frame_allocator(*gpu.device);
            texture_set_allocators[s] = create_texture_set_allocator(*gpu.device);
        }
        overlay = std::make_unique<overlay_draw_list>(nullptr, gpu.device.get(), &queues.device_queue);
        load_bitmap_fonts(*overlay, asset_registry());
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
                          asset_registry(),
                          tree,
                          *overlay,
                          *world,
                          quads,
                          staging,
                          &queues},
            pipeline_target{target.render_pass(), vk::SampleCountFlagBits::e1});
        renderer->sprite_source = [] {
            const std::vector<sprite_instance>& sprites = screen_elements().collect_sprites();
            return std::span<const sprite_instance>(sprites);
        };
        vk::Device d = gpu.device->device;
        commands = d.allocateCommandBuffers(
            vk::CommandBufferAllocateInfo(gpu.device->command_pool, vk::CommandBufferLevel::ePrimary, 2));
        for (auto& f : fences) f = d.createFence(vk::FenceCreateInfo(vk::FenceCreateFlagBits::eSignaled));
        screen_size = {static_cast<float>(target_width), static_cast<float>(target_height)};
        overlay_window = {static_cast<float>(target_width), static_cast<float>(target_height), false};
        projection = projection_state{};
        setup_camera_projection(projection);
        projection.far_plane = 100.0f;
        camera.reset();
        fog = fog_state{};
    }

    ~text_rig() {
        vk::Device d = gpu.device->device;
        d.waitIdle();
        screen_elements().clear();
        renderer.reset();
        for (auto f : fences) d.destroyFence(f);
        d.freeCommandBuffers(gpu.device->command_pool, commands);
        world.reset();
        overlay.reset();
        queues.flush_all();
        tree.reset();
        quads.reset();
        quiet q;
        clear_asset_library(q);
        asset_registry().set_origin({});
        screen_size = {};
        overlay_window = {};
    }

    // One frame in the main loop's order: the tick (element behaviours and
    // the texts), then drawing; the picture is read back.
    std::vector<std::uint8_t> frame() {
        const std::uint32_t slot = frame_count++ % 2;
        vk::Device d = gpu.device->device;
        (void)d.waitForFences(fences[slot], VK_TRUE, UINT64_MAX);
        d.resetFences(fences[slot]);
        vk::CommandBuffer cb = commands[slot];
        cb.reset();
        cb.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
        renderer->begin_frame(slot);
        update_screen_elements();
        if (tick) tick(*overlay);
        renderer->record_display_lists(cb);
        renderer->update_camera({target_width, target_height}, 2);
        frame_settings settings;
        settings.game = 2;
        settings.window_width = static_cast<float>(target_width);
        settings.window_height = static_cast<float>(target_height);
        settings.sprites = {static_cast<float>(target_width), static_cast<float>(target_height), 1.0f, 1.0f};
        renderer->draw(cb, frame_target{target.render_pass(), target.framebuffer(), {target_width, target_height}, {0, 0, 0}},
                       settings);
        target.record_readback(cb);
        cb.end();
        vk::CommandBufferSubmitInfo submitted(cb, 0);
        gpu.device->graphics_queue->submit2(vk::SubmitInfo2({}, {}, submitted, {}), fences[slot]);
        (void)d.waitForFences(fences[slot], VK_TRUE, UINT64_MAX);
        renderer->end_frame();
        queues.frame_queues[slot].flush();
        return target.readback_pixels();
    }

    std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& pixels, float x, float y) const {
        return target.pixel(pixels, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }

    struct quiet final : scene_services {
        void reset_scene() override {}
        void release_loader_gpu_data(std::int32_t) override {}
        void request_descriptor_reset(int) override {}
    };

    test::gpu_session gpu;
    float anisotropy = 0.0f;
    sampler_cache samplers{*gpu.device, anisotropy};
    deletion_queues queues{nullptr};
    texture_registry textures{*gpu.device, samplers, queues};
    texture_set_plans plans;
    model_mesh_table meshes{*gpu.device, textures, plans};
    test::loader_fixture fx;
    object_tree tree{asset_registry()};
    world_quad_table quads;
    scene_staging staging{1.0f};
    int reset_frames = 0;
    std::unique_ptr<descriptor_allocator> scene_allocator;
    std::array<std::unique_ptr<descriptor_allocator>, 2> frame_allocators;
    std::array<std::unique_ptr<descriptor_allocator>, 2> texture_set_allocators;
    std::unique_ptr<overlay_draw_list> overlay;
    std::unique_ptr<game_display_list> world;
    test::offscreen_target target{*gpu.device, target_width, target_height};
    std::unique_ptr<frame_renderer> renderer;
    std::vector<vk::CommandBuffer> commands;
    std::array<vk::Fence, 2> fences{};
    std::uint64_t frame_count = 0;
    std::int32_t loader = -1;
    std::function<void(overlay_draw_list&)> tick;
};

bool lit(std::array<std::uint8_t, 4> p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool dark(std::array<std::uint8_t, 4> p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; }

// Where font i's glyph is centred, in 640 x 480 units (y up): a grid of 7 x 4.
std::array<float, 2> font_spot(std::size_t i) {
    return {50.0f + 90.0f * static_cast<float>(i % 7), 420.0f - 80.0f * static_cast<float>(i / 7)};
}

// Moves 20 pixels right each tick.
struct mover final : element_behaviour {
    bool update(screen_element& e) override {
        e.x += 20.0f;
        e.sync_instance();
        return e.x < 300.0f;
    }
};

TEST(screen_text_gpu, a_glyph_of_every_font_and_a_moving_element_show_where_they_were_put) {
    text_rig rig;
    const auto& fonts = rig.overlay->fonts.fonts();
    ASSERT_EQ(fonts.size(), bitmap_font_count);

    // The first game's text: "AB" in FONT1 at (20, 200), 2-D scale 240 / 384.
    text_cursor cursor{&ostrel::font1()};
    std::vector<screen_element_ref> glyphs;
    layout_text(glyphs, cursor, 20, 200, "AB", keep_all_glyphs);
    ASSERT_EQ(glyphs.size(), 2u);

    // An element that moves along a row as the ticks go by.
    screen_element_ref moving = add_screen_element("MOVER", 0, 170);
    moving->width = 16.0f;
    moving->height = 16.0f;
    moving->behaviour = std::make_unique<mover>();
    moving->sync_instance();

    // One glyph per font, each drawn as a 30 x 30 unit box around its spot.
    std::vector<std::uint8_t> shown(bitmap_font_count);
    rig.tick = [&](overlay_draw_list& list) {
        text_writer writer;
        writer.list = &list;
        writer.alignment = align_centre;
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            ASSERT_TRUE(writer.set_font(static_cast<std::int32_t>(i)));
            const bitmap_font& f = fonts[i];
            const auto c = static_cast<std::uint8_t>(f.descriptor->glyphs[1]);
            shown[i] = c;
            const float half_x = f.proportional ? f.unscaled_half_widths[c] : f.base_half_cell[0];
            writer.advance = {15.0f / half_x, 15.0f / f.base_half_cell[1]};
            const auto spot = font_spot(i);
            writer.pen_x = spot[0];
            writer.pen_y = spot[1];
            writer.draw_text(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    };

    for (int tick = 1; tick <= 3; ++tick) {
        const auto pixels = rig.frame();
        SCOPED_TRACE("tick " + std::to_string(tick));
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            const auto spot = font_spot(i);
            const float px = spot[0] / 2.0f;
            const float py = (480.0f - spot[1]) / 2.0f;
            EXPECT_TRUE(lit(rig.at(pixels, px, py))) << fonts[i].descriptor->texture << " '" << shown[i] << "'";
            EXPECT_TRUE(lit(rig.at(pixels, px + 5.0f, py - 5.0f))) << fonts[i].descriptor->texture;
            EXPECT_TRUE(dark(rig.at(pixels, px + 10.0f, py))) << fonts[i].descriptor->texture;
            EXPECT_TRUE(dark(rig.at(pixels, px, py + 10.0f))) << fonts[i].descriptor->texture;
        }
        // FONT1 "AB": A is 15.5 x 15.5 texels at 0.625 pixels each, B follows at 20 + 9.
        EXPECT_EQ(glyphs[1]->x, 29.0f);
        EXPECT_TRUE(lit(rig.at(pixels, 24.0f, 204.0f)));
        EXPECT_TRUE(lit(rig.at(pixels, 34.0f, 204.0f)));
        EXPECT_TRUE(dark(rig.at(pixels, 24.0f, 214.0f)));
        EXPECT_TRUE(dark(rig.at(pixels, 42.0f, 204.0f)));
        // The moving element has taken `tick` steps of 20 pixels.
        const float left = 20.0f * static_cast<float>(tick);
        EXPECT_TRUE(lit(rig.at(pixels, left + 8.0f, 178.0f)));
        EXPECT_TRUE(dark(rig.at(pixels, left - 4.0f, 178.0f)));
        EXPECT_TRUE(dark(rig.at(pixels, left + 20.0f, 178.0f)));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
}

// The program's texture registry for the writer's checks, for one test.
struct gpu_registry_in_use {
    explicit gpu_registry_in_use(texture_registry& textures) { render_refs.textures = &textures; }
    ~gpu_registry_in_use() { render_refs.textures = nullptr; }
};

// One glyph of `font` as a 30 x 30 unit box around the font's spot.
void draw_font_glyph(overlay_draw_list& list, std::size_t font, char glyph) {
    text_writer writer;
    writer.list = &list;
    writer.alignment = align_centre;
    writer.set_font(static_cast<std::int32_t>(font));
    const bitmap_font& f = list.fonts.fonts()[font];
    if (f.base_half_cell[0] > 0.0f && f.base_half_cell[1] > 0.0f)
        writer.advance = {15.0f / f.base_half_cell[0], 15.0f / f.base_half_cell[1]};
    const auto spot = font_spot(font);
    writer.pen_x = spot[0];
    writer.pen_y = spot[1];
    writer.draw_text(std::string_view(&glyph, 1));
}

constexpr std::size_t font_12x12 = 9;

std::array<std::uint8_t, 4> font_spot_pixel(const text_rig& rig, const std::vector<std::uint8_t>& pixels,
                                            std::size_t font) {
    const auto spot = font_spot(font);
    return rig.at(pixels, spot[0] / 2.0f, (480.0f - spot[1]) / 2.0f);
}

// A new scene releases the set that held the fonts' sheets while the font
// table still names them (the second game's attract does this between its
// movies): the text of those fonts is left out and the frame goes on,
// where it used to end on a texture it could not bind.
TEST(screen_text_gpu, text_in_a_font_whose_sheet_left_the_gpu_is_left_out) {
    text_rig rig;
    gpu_registry_in_use in_use(rig.textures);
    const auto& fonts = rig.overlay->fonts.fonts();
    ASSERT_EQ(fonts[font_12x12].texture.loader, rig.loader);
    rig.tick = [&](overlay_draw_list& list) { draw_font_glyph(list, font_12x12, 'A'); };
    EXPECT_TRUE(lit(font_spot_pixel(rig, rig.frame(), font_12x12)));

    release_loader_textures(&rig.textures, &rig.plans, rig.loader);
    std::vector<std::uint8_t> pixels;
    ASSERT_NO_THROW(pixels = rig.frame());
    EXPECT_TRUE(dark(font_spot_pixel(rig, pixels, font_12x12)));
    EXPECT_EQ(fonts[font_12x12].texture, missing_font_texture);
    EXPECT_EQ(fonts[font_12x12].descriptor, &font_descriptors()[font_12x12]);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// Fonts are rebuilt from the folders registered now: a sheet in a folder
// whose textures are not on the GPU leaves its font a placeholder; once the
// folder is uploaded again the font is back.
TEST(screen_text_gpu, fonts_take_only_sheets_the_gpu_holds) {
    text_rig rig;
    gpu_registry_in_use in_use(rig.textures);
    const auto& fonts = rig.overlay->fonts.fonts();
    rig.tick = [&](overlay_draw_list& list) { draw_font_glyph(list, font_12x12, 'A'); };
    release_loader_textures(&rig.textures, &rig.plans, rig.loader);

    // Without a GPU registry to ask, the sheet found by name is taken.
    load_bitmap_fonts(*rig.overlay, asset_registry(), nullptr);
    EXPECT_EQ(fonts[font_12x12].texture.loader, rig.loader);
    load_bitmap_fonts(*rig.overlay, asset_registry(), &rig.textures);
    for (std::size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(fonts[i].texture, missing_font_texture) << i;
    std::vector<std::uint8_t> pixels;
    ASSERT_NO_THROW(pixels = rig.frame());
    EXPECT_TRUE(dark(font_spot_pixel(rig, pixels, font_12x12)));

    ASSERT_EQ(load_object_loader(asset_registry(), rig.meshes, "FONTS", true), rig.loader);
    load_bitmap_fonts(*rig.overlay, asset_registry(), &rig.textures);
    EXPECT_EQ(fonts[font_12x12].texture.loader, rig.loader);
    EXPECT_TRUE(lit(font_spot_pixel(rig, rig.frame(), font_12x12)));
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// Releasing one set forgets the fonts of that set only.
TEST(screen_text_gpu, a_released_set_takes_only_its_own_fonts) {
    text_rig rig;
    const auto& fonts = rig.overlay->fonts.fonts();
    forget_fonts_of_set(*rig.overlay, rig.loader + 1);
    for (std::size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(fonts[i].texture.loader, rig.loader) << i;
    forget_fonts_of_set(*rig.overlay, rig.loader);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_EQ(fonts[i].texture, missing_font_texture) << i;
        EXPECT_EQ(fonts[i].descriptor, &font_descriptors()[i]) << i;
        EXPECT_EQ(fonts[i].glyph_centres['0'][0], 0.0f) << i;
    }
}

}  // namespace
}  // namespace tvl
