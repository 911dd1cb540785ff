// Whole frames drawn by the frame renderer on a real device (lavapipe) with
// the validation layer and its synchronization checks: a data folder written
// by the catalogue writer is loaded onto the GPU, a small scene is placed in
// the tree, the world-quad table, the overlay list and the sprite list, and
// pixels are probed where the test put each element.
#include <gtest/gtest.h>

#include "render/passes/frame_rig.h"

namespace tvl {
namespace {

using namespace tvl::test;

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
