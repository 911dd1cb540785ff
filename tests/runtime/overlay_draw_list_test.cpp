/*
 * Fills an overlay_draw_list as a frame would and checks which items it keeps and which slot each
 * texture gets. A texture takes the next free slot when first seen, after any slots reserved for
 * fonts and the two built-in textures. Items with an unresolved texture, or past either capacity,
 * are refused and counted by reason. end_frame clears items and slots, so numbering restarts with
 * each frame.
 */
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "render/log_capture.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"

namespace tvl {
namespace {

overlay_item item_of(texture_ref texture, std::uint16_t flags = 0)
{
    overlay_item item;
    item.flags = flags;
    item.texture = texture;
    return item;
}

TEST(overlay_draw_list, a_texture_gets_the_next_slot_once)
{
    overlay_draw_list list(nullptr, nullptr, nullptr);
    EXPECT_TRUE(list.add_item(item_of({1, 5})));
    EXPECT_TRUE(list.add_item(item_of({1, 6})));
    EXPECT_TRUE(list.add_item(item_of({1, 5})));
    EXPECT_TRUE(list.add_item(item_of({0, 7})));
    // The repeated {1, 5} adds an item but no slot, hence four items and three textures.
    EXPECT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.textures, (std::vector<texture_ref>{{1, 5}, {1, 6}, {0, 7}}));
    EXPECT_EQ(list.slot_of({1, 5}), 0);
    EXPECT_EQ(list.slot_of({1, 6}), 1);
    EXPECT_EQ(list.slot_of({0, 7}), 2);
    EXPECT_EQ(list.slot_of({9, 9}), -1);
}

TEST(overlay_draw_list, reserved_textures_without_fonts_take_the_first_slots)
{
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // Reserving comes before any item is added, which is what gives these two textures slots 0 and
    // 1.
    list.register_reserved_textures();
    EXPECT_EQ(list.textures, (std::vector<texture_ref>{fallback_overlay_texture, plain_texture}));
    EXPECT_EQ(list.slot_of(plain_texture), 1);
    list.add_item(item_of(plain_texture));
    list.add_item(item_of({2, 2}));
    EXPECT_EQ(list.slot_of({2, 2}), 2);
    EXPECT_EQ(list.textures.size(), 3u);
}

TEST(overlay_draw_list, font_i_owns_slot_i_even_when_fonts_share_a_texture)
{
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // An empty registry: every font is an empty record, whose texture is the
    // placeholder no real texture matches.
    loader_registry registry;
    list.fonts.load(registry, [](bitmap_font&, texture_ref, const decoded_texture&, const font_descriptor&) {});
    ASSERT_EQ(list.fonts.fonts().size(), bitmap_font_count);
    list.register_reserved_textures();
    ASSERT_EQ(list.textures.size(), bitmap_font_count + 2);
    // Fonts are entered by position without looking for an equal texture. Merging them would shift
    // the later fonts off their own slot numbers.
    EXPECT_EQ(list.textures[0], missing_font_texture);
    EXPECT_EQ(list.textures[25], missing_font_texture);
    EXPECT_EQ(list.slot_of(missing_font_texture), 0);  // the map keeps the first slot it got
    // (0, 0) has the slot after the fonts, with its own size and scale.
    EXPECT_EQ(list.textures[26], fallback_overlay_texture);
    EXPECT_EQ(list.textures[27], plain_texture);
    EXPECT_EQ(list.slot_of(fallback_overlay_texture), 26);
    EXPECT_EQ(list.slot_of(plain_texture), 27);
    list.add_item(item_of({5, 1}));
    // Fonts hold slots 0 to 25 and the two reserved textures 26 and 27, so the first ordinary
    // texture gets 28.
    EXPECT_EQ(list.slot_of({5, 1}), 28);
}

// A picture that was looked up and not found carries an invalid reference;
// the renderer would end the frame on it.
TEST(overlay_draw_list, items_of_pictures_never_found_are_dropped)
{
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // A -1 in either half is enough to make a reference unresolved.
    for (const texture_ref unresolved : {texture_ref{-1, -1}, texture_ref{-1, 3}, texture_ref{2, -1}})
        EXPECT_FALSE(list.add_item(item_of(unresolved)));
    EXPECT_TRUE(list.add_item(item_of({2, 3})));
    EXPECT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.slot_of({-1, -1}), -1);
    EXPECT_EQ(list.dropped_unresolved, 3u);
}

TEST(overlay_draw_list, items_past_4096_are_dropped_with_one_warning)
{
    // Created before the list is filled, so that it is in place when the warning is logged.
    test::log_capture log;
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // All items share one texture, so only the item limit can be hit: 4100 - 4096 = 4 are dropped.
    for (int i = 0; i < 4100; ++i) list.add_item(item_of({0, 0}));
    EXPECT_EQ(list.items.size(), overlay_item_capacity);
    EXPECT_EQ(list.dropped_items, 4u);
    int warnings = 0;
    // The comparison adds 1 for each line that contains the text.
    for (const auto& line : log.lines()) warnings += line.find("4096 items") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(overlay_draw_list, items_needing_a_slot_past_200_are_dropped_with_one_warning)
{
    test::log_capture log;
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // Every item brings a new texture, so the last 5 of 205 find no slot. Such an item is dropped
    // whole, which is why the item count also stops at 200.
    for (int t = 0; t < 205; ++t) list.add_item(item_of({1, t}));
    EXPECT_EQ(list.textures.size(), overlay_texture_slot_capacity);
    EXPECT_EQ(list.items.size(), overlay_texture_slot_capacity);
    EXPECT_EQ(list.dropped_for_slots, 5u);
    // Textures that have a slot are still taken.
    EXPECT_TRUE(list.add_item(item_of({1, 3})));
    int warnings = 0;
    for (const auto& line : log.lines()) warnings += line.find("200 textures") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(overlay_draw_list, the_end_of_a_frame_empties_items_and_slots)
{
    overlay_draw_list list(nullptr, nullptr, nullptr);
    // The reserved textures push {4, 4} to slot 2, so finding it at 0 later shows that the
    // numbering really restarted and that nothing was reserved again by itself.
    list.register_reserved_textures();
    list.add_item(item_of({4, 4}));
    list.end_frame();
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.textures.empty());
    EXPECT_EQ(list.slot_of({4, 4}), -1);
    // The next frame numbers from 0 again, also for the texture cached last.
    list.add_item(item_of({4, 4}));
    EXPECT_EQ(list.slot_of({4, 4}), 0);
}

TEST(overlay_draw_list, a_screen_fade_covers_the_window_in_black)
{
    struct row {
        float a;
        bool added;
        std::uint32_t alpha;
    };
    // The fade takes its size from this global, which is put back at the end because other tests
    // share it.
    overlay_window = {800.0f, 600.0f, false};
    // Nothing is added at 0 or below, and values above 1 are capped: 2.0 gives alpha 255. 0.5 *
    // 255 = 127.5 is cut to 127.
    for (const row& r : {row{0.0f, false, 0}, row{-1.0f, false, 0}, row{2.0f, true, 255}, row{0.5f, true, 127}}) {
        overlay_draw_list list(nullptr, nullptr, nullptr);
        list.draw_screen_fade(r.a);
        ASSERT_EQ(list.items.size(), r.added ? 1u : 0u) << r.a;
        if (!r.added) continue;
        const overlay_item& item = list.items[0];
        EXPECT_EQ(item.flags, 0x40);
        EXPECT_EQ(item.texture, plain_texture);
        // Alpha is the top byte and the colour bytes stay 0, which is black; 127 gives 0x7F000000.
        EXPECT_EQ(item.vertices[0].colour, r.alpha << 24);
        // Vertices 0 and 3 are opposite corners, (0, 600) and (800, 0), so together they show that
        // the quad spans the whole window.
        EXPECT_EQ(item.vertices[0].x, 0.0f);
        EXPECT_EQ(item.vertices[0].y, 600.0f);
        EXPECT_EQ(item.vertices[3].x, 800.0f);
        EXPECT_EQ(item.vertices[3].y, 0.0f);
        EXPECT_EQ(item.vertices[2].u, 1.0f);
    }
    overlay_window = {};
}

}  // namespace
}  // namespace tvl
