// The coin and win counts, the best-time plate and the car icons as the
// overlay items they add.
#include "games/vennix/flow/hud_counters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr texture_ref obverse{3, 1};
constexpr texture_ref reverse{3, 2};

// Sets the global overlay window to a plain 640 by 480 and restores it at the end. The lookup
// captures this, so a rig must stay where it was built. Each lookup is counted before the missing
// check, so failed ones count too.
struct coin_rig {
    coin_rig() {
        overlay_window = {640.0f, 480.0f, false};
        cache.lookup = [this](std::string_view name) -> std::optional<texture_ref> {
            ++lookups;
            if (missing) return std::nullopt;
            return name == "GOLDCOIN64_O" ? obverse : reverse;
        };
    }
    ~coin_rig() { overlay_window = {}; }

    overlay_draw_list list{nullptr, nullptr, nullptr};
    coin_texture_cache cache;
    int lookups = 0;
    bool missing = false;
};

// Vertex 0 is the top left corner, vertex 1 the bottom left, and vertex 2 lies on the right edge,
// with y growing upwards. In a mirrored window the "left" edge therefore has the larger x.
float left_of(const overlay_item& i) { return i.vertices[0].x; }
float right_of(const overlay_item& i) { return i.vertices[2].x; }

TEST(coin_count, the_angle_picks_the_side_and_narrows_the_coin) {
    struct row {
        float angle;
        texture_ref side;
        float width;
    };
    // The half width is size times the cosine, cut towards zero. For the last two rows 10 * 0.479
    // = 4.79 becomes 4, a coin 8 wide. The sign of the cosine picks the side, which is why
    // negative angles behave like positive ones.
    const std::vector<row> rows{
        {0.0f, obverse, 20.0f},
        {pi, reverse, 20.0f},
        {-pi, reverse, 20.0f},
        {pi / 2.0f + 0.3f, reverse, 4.0f},        // cos = -0.2955: w = -2
        {3.0f * pi / 2.0f + 0.5f, obverse, 8.0f},  // past 3 pi / 2 the obverse again: w = 4
        {-3.0f * pi / 2.0f - 0.5f, obverse, 8.0f},
    };
    for (const row& r : rows) {
        coin_rig rig;
        draw_coin_count(rig.list, rig.cache, 1000, 3, 0xFF000000u, false, 100.0f, 100.0f, 10.0f, r.angle, 0.0f);
        ASSERT_EQ(rig.list.items.size(), 1u) << r.angle << ": the coin only (no fonts loaded)";
        const overlay_item& coin = rig.list.items[0];
        EXPECT_EQ(coin.texture, r.side) << r.angle;
        EXPECT_FLOAT_EQ(right_of(coin) - left_of(coin), r.width) << r.angle;
        EXPECT_FLOAT_EQ((right_of(coin) + left_of(coin)) / 2.0f, 90.0f) << "centred size units left of x";
        EXPECT_FLOAT_EQ(coin.vertices[0].y, 110.0f);
        EXPECT_FLOAT_EQ(coin.vertices[1].y, 90.0f);
        EXPECT_EQ(coin.vertices[0].colour, 0xFFFFFFFFu);
    }
}

// The first call has a cosine of practically zero and the second a size of 0.5, and both are cut
// to a half width of 0. A texture step of 127.5 over that width would not be finite, so the
// coordinates are checked before the list is required to be empty.
TEST(coin_count, a_coin_without_width_is_skipped) {
    coin_rig rig;
    draw_coin_count(rig.list, rig.cache, 1000, 3, 0xFF000000u, false, 100.0f, 100.0f, 10.0f, 3.0f * pi / 2.0f, 0.0f);
    draw_coin_count(rig.list, rig.cache, 1000, 3, 0xFF000000u, false, 100.0f, 100.0f, 0.5f, 0.0f, 0.0f);
    for (const overlay_item& i : rig.list.items)
        for (const overlay_vertex& v : i.vertices) EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
    EXPECT_TRUE(rig.list.items.empty());
}

TEST(coin_count, clipped_at_the_left_and_bottom_edges_with_the_texture_moved_alike) {
    coin_rig rig;
    // Edges -8..12 and -5..15: 8 of 20 units cut at the left, 5 at the bottom.
    draw_coin_count(rig.list, rig.cache, 1000, 3, 0x80000000u, false, 12.0f, 5.0f, 10.0f, 0.0f, 0.0f);
    ASSERT_EQ(rig.list.items.size(), 1u);
    const overlay_item& coin = rig.list.items[0];
    EXPECT_FLOAT_EQ(left_of(coin), 0.0f);
    // The texture advances 127.5 / 10 = 12.75 per unit, so 8 units cut away move u from 0 to 102,
    // and the 5 cut at the bottom move v from 255 to 191.25. The visible part keeps its scale
    // instead of being squeezed.
    EXPECT_FLOAT_EQ(coin.vertices[0].u, 8.0f * 127.5f / 10.0f);
    EXPECT_FLOAT_EQ(coin.vertices[2].u, 255.0f);
    EXPECT_FLOAT_EQ(coin.vertices[1].y, 0.0f);
    EXPECT_FLOAT_EQ(coin.vertices[1].v, 255.0f - 5.0f * 127.5f / 10.0f);
    EXPECT_EQ(coin.vertices[0].colour, 0x80FFFFFFu) << "alpha's top byte";
}

TEST(coin_count, mirrored_shadowed_and_anchored) {
    coin_rig rig;
    rig.list.hud_shift = 2.0f;
    overlay_window.mirrored = true;
    draw_coin_count(rig.list, rig.cache, 1000, 3, 0xFF000000u, true, 100.0f, 100.0f, 10.0f, 0.0f, 4.0f);
    ASSERT_EQ(rig.list.items.size(), 2u);
    const overlay_item& shadow = rig.list.items[0];
    const overlay_item& coin = rig.list.items[1];
    EXPECT_EQ(shadow.vertices[0].colour, 0x7F000000u);
    // The coin's edges 80 and 100 first move by the shift of 2 to 82 and 102, and are then
    // mirrored to 558 and 538. The shadow's offset of 4 is also added before mirroring, so its
    // edge is 640 - 86. The shadow is the first item, which puts it beneath the coin.
    EXPECT_FLOAT_EQ(left_of(coin), 640.0f - 82.0f);
    EXPECT_FLOAT_EQ(right_of(coin), 640.0f - 102.0f);
    EXPECT_FLOAT_EQ(left_of(shadow), 640.0f - 86.0f);
    EXPECT_FLOAT_EQ(shadow.vertices[0].y, 106.0f);
    EXPECT_EQ(coin.flags, 10);
}

TEST(coin_count, textures_are_looked_up_once_a_second_and_on_every_call_while_missing) {
    coin_rig rig;
    // Exactly 1000 ms after a lookup the cached textures still serve, so 2000 causes none, and
    // only 2001 looks up the two names again.
    for (std::int64_t t : {1000, 1500, 2000, 2001, 2500}) draw_coin_count(rig.list, rig.cache, t, 1, 0xFF000000u, false, 50, 50, 8, 0, 0);
    EXPECT_EQ(rig.lookups, 4) << "at 1000 and 2001, two names each";
    rig.missing = true;
    rig.list.items.clear();
    // 3100 is 1099 ms after the last lookup, so the cache is already stale there. A failed lookup
    // does not start a new second of waiting: each of the three calls asks for both names again.
    for (std::int64_t t : {3100, 3200, 3300}) draw_coin_count(rig.list, rig.cache, t, 1, 0xFF000000u, false, 50, 50, 8, 0, 0);
    EXPECT_EQ(rig.lookups, 4 + 2 + 2 + 2);
    EXPECT_TRUE(rig.list.items.empty()) << "no coin and no shadow without a texture";
}

TEST(coin_count, the_count_is_drawn_right_aligned_left_of_the_coin_even_without_a_texture) {
    test::texture_rig textures{{{"FONT_12X12", 256, 256}}};
    coin_rig rig;
    rig.missing = true;
    load_bitmap_fonts(rig.list);
    draw_coin_count(rig.list, rig.cache, 1000, -5, 0xFF000000u, false, 100.0f, 100.0f, 10.0f, 0.0f, 0.0f);
    ASSERT_EQ(rig.list.items.size(), 2u) << "'-' and '5'";
    EXPECT_LT(left_of(rig.list.items[0]), left_of(rig.list.items[1]));
    // The text ends two coin sizes and a gap of 2 left of x: 100 - 20 - 2 = 78. That place is kept
    // free although no coin is drawn.
    EXPECT_NEAR(right_of(rig.list.items[1]), 100.0f - 20.0f - 2.0f, 0.01f);
    EXPECT_EQ(rig.list.items[1].vertices[0].colour, 0xFF00B0CCu);
    rig.list.items.clear();
    draw_coin_count(rig.list, rig.cache, 1000, 12, 0xFF000000u, false, 100.0f, 100.0f, 10.0f, 0.0f, 3.0f);
    ASSERT_EQ(rig.list.items.size(), 4u) << "a shadow pass and the text";
    EXPECT_EQ(rig.list.items[0].vertices[0].colour, 0xAF000000u);
    // Items 0 and 1 are the shadows of '1' and '2', items 2 and 3 the digits themselves, so 0 and
    // 2 are the same glyph 3 units apart.
    EXPECT_FLOAT_EQ(left_of(rig.list.items[0]) - 3.0f, left_of(rig.list.items[2]));
}

TEST(car_icon, table_entry_fallback_and_clipping) {
    overlay_window = {640.0f, 480.0f, false};
    selection_textures textures;
    // Each texture is given its own position in the table as its number, so the number in a drawn
    // item shows which entry was picked.
    for (std::size_t i = 0; i < textures.select.size(); ++i) textures.select[i] = {2, static_cast<std::int32_t>(i)};
    struct row {
        std::int32_t car, paint, texture;
    };
    // Car 0 with paint 0 and car 10 with paint 1 have entries of their own. Paints past a car's
    // last one, car 11 and a negative car all fall back to entry 88 and still draw one icon.
    for (const row& r : std::vector<row>{{0, 0, 94}, {10, 1, 148}, {0, 6, 88}, {11, 0, 88}, {3, 8, 88}, {-1, 0, 88}}) {
        overlay_draw_list list{nullptr, nullptr, nullptr};
        draw_car_icon(list, textures, r.car, r.paint, 0xFFFFFFFFu, 100.0f, 100.0f);
        ASSERT_EQ(list.items.size(), 1u);
        EXPECT_EQ(list.items[0].texture.texture, r.texture) << r.car << " " << r.paint;
        EXPECT_FLOAT_EQ(left_of(list.items[0]), 93.0f);
        EXPECT_FLOAT_EQ(list.items[0].vertices[1].v, 127.5f);
    }
    overlay_draw_list list{nullptr, nullptr, nullptr};
    // The position is not in window units: going from x 100 to x 10 moves the left edge from 93 to
    // -19, which is 112 units for 90. The 19 units cut off move u to 19 * 127.5 / 31.5, about
    // 76.9.
    draw_car_icon(list, textures, 0, 0, 0xFFFFFFFFu, 10.0f, 100.0f);  // edges -19..44
    EXPECT_FLOAT_EQ(left_of(list.items[0]), 0.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[0].u, 19.0f * 127.5f / 31.5f);
    overlay_window.mirrored = true;
    draw_car_icon(list, textures, 0, 0, 0xFFFFFFFFu, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(left_of(list.items[1]), 640.0f - 93.0f);
    overlay_window = {};
}

// Gives every character a width of 10, so a line's width is ten times its length. Lines are cut
// from the original name, which keeps trailing spaces and newlines visible, and the squeeze is
// cut, not rounded, to five characters: 0.77205 reads 0.772.
std::vector<std::string> lines_of(std::string_view name) {
    std::array<float, 256> widths{};
    widths.fill(10.0f);
    const plate_lines lines = break_plate_name(name, widths);
    std::vector<std::string> out;
    for (std::size_t k = 0; k < lines.count; ++k) {
        const plate_line& l = lines.lines[k];
        out.push_back(std::string(name.substr(l.begin, l.length)) + "@" + std::to_string(l.squeeze).substr(0, 5));
    }
    return out;
}

TEST(time_plate, names_break_into_lines_that_fit) {
    struct row {
        std::string_view name;
        std::vector<std::string> lines;
    };
    // A line holds 131.25 units, about 13 characters. The trailing space counts towards the width:
    // "ABCDEFGHIJKLMN " is 150 wide and gives 131.25 / 150 = 0.875. The short last word KLM keeps
    // its line at full size although it reaches 140. A comma is no place to break, and an empty
    // name gives no lines.
    const std::vector<row> rows{
        {"SHORT NAME", {"SHORT NAME@1.000"}},
        {"ABCDEFGH IJKLMNOP", {"ABCDEFGH @1.000", "IJKLMNOP@1.000"}},
        {"ABCDEFGHIJ KLM", {"ABCDEFGHIJ KLM@1.000"}},            // a last word under 6 stays on the line
        {"ABCDEFGHIJKLMNOPQ", {"ABCDEFGHIJKLMNOPQ@0.772"}},      // squeezed by 131.25 / 170
        {"AB\nCD", {"AB\n@1.000", "CD@1.000"}},
        {"ABCDEFGHIJKLMN OP,QRSTUVWX", {"ABCDEFGHIJKLMN @0.875", "OP,QRSTUVWX@1.000"}},
        {"", {}},
    };
    for (const row& r : rows) EXPECT_EQ(lines_of(r.name), r.lines) << r.name;
}

TEST(time_plate, the_bar_fades_to_the_right_and_mirrors) {
    for (bool mirrored : {false, true}) {
        overlay_window = {640.0f, 480.0f, mirrored};
        overlay_draw_list list{nullptr, nullptr, nullptr};
        draw_time_plate(list, false, 61234, "NAME", 0x12345678u, 0xFFFFFFFFu, 200.0f, 0xFFFFFFFFu);
        ASSERT_EQ(list.items.size(), 1u) << "no fonts: the bar alone";
        const overlay_item& bar = list.items[0];
        EXPECT_EQ(bar.texture, plain_texture);
        EXPECT_FLOAT_EQ(left_of(bar), mirrored ? 540.0f : 100.0f);
        EXPECT_FLOAT_EQ(right_of(bar), mirrored ? 340.0f : 300.0f);
        // Only the low three bytes of the given colour 0x12345678 are used. Its alpha 0x12 is
        // replaced by 0x7F at vertex 0 and 0x3F at vertex 3. The fade turns with the bar: in the
        // mirrored window vertex 0 lies at 640 - 100 = 540 and keeps the stronger alpha.
        EXPECT_EQ(bar.vertices[0].colour, 0x7F345678u);
        EXPECT_EQ(bar.vertices[3].colour, 0x3F345678u);
        EXPECT_FLOAT_EQ(bar.vertices[0].y, 429.0f);
        EXPECT_FLOAT_EQ(bar.vertices[1].y, 401.0f);
    }
    overlay_window = {};
}

}  // namespace
}  // namespace tvl
