/*
 * Writes small texture catalogues to disk, loads them through the program's loader and compares
 * the decoded bytes, GPU formats and level tables with values worked out by hand. The record
 * builder makes one texture, and the fixture writes it into a folder, loads that folder and
 * installs the device flags before a test asks for the texture. Decoding happens on that first
 * request and its result stays in the loader's slot, so flags have to be in place before it. With
 * no flags set a texture is converted to RGBA, four bytes a texel; with a matching flag the file's
 * texels stay close to their stored form. Failures are checked twice over: by what is thrown and
 * by the slot still counting as undecoded.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan_core.h>

#include "assets/asset_errors.h"
#include "assets/texture_format_choice.h"
#include "builtin_texture_images.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using bytes = std::vector<std::uint8_t>;
using fixtures::catalog_description;
using fixtures::fixture_texture;

// Fills in only what nearly every test varies; levels, colour key, colour table and offset keep
// the fixture's defaults until a test sets them. The byte count is not checked against the size,
// so a test can pass no texels and size them later with texel_bytes, or pass too few on purpose.
fixture_texture texture(std::string name, std::uint8_t format, std::uint16_t w, std::uint16_t h, bytes texels)
{
    fixture_texture t;
    t.name = std::move(name);
    t.format = format;
    t.width = w;
    t.height = h;
    t.texels = std::move(texels);
    return t;
}

// One texture in a folder of the given game, decoded against the given device.
struct decode_fixture {
    // Declared before the loader, so it is destroyed after it: members go in reverse order.
    test::loader_fixture fx;
    texture_format_flags support;
    std::unique_ptr<object_loader> loader;

    // The folder name and variant matter only to the built-in image tests at the end; the other
    // tests take the defaults.
    decode_fixture(int game, std::vector<fixture_texture> textures, texture_format_flags s = {},
                   std::string folder = "F", std::uint8_t variant = 0)
        : support(s)
    {
        catalog_description d;
        d.game = game;
        d.textures = std::move(textures);
        loader = fx.load(folder, d, variant);
        // Has to come before the first get(): a texture that is already decoded keeps the format
        // it was decoded to.
        loader->textures().use_format_support(support);
    }
    // Decodes on the first call and returns the loader's own slot, not a copy. Whatever decoding
    // throws reaches the test unchanged, which the refusal tests rely on.
    decoded_texture& get(int i = 0) { return *loader->textures().get_texture(i); }
};


TEST(texture_decoding, native_565_is_swapped_only_for_the_first_game)
{
    texture_format_flags s;
    s.r5g6b5 = true;
    const bytes file{0x12, 0x34, 0x56, 0x78};
    decode_fixture first(1, {texture("A", 10, 2, 1, file)}, s);
    // Each 16-bit texel has its two bytes exchanged, 12 34 becoming 34 12, while the order of the
    // texels stays. The second game's file already has the byte order the GPU format wants, so
    // below it passes through untouched.
    EXPECT_EQ(first.get().texels, (bytes{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(first.get().gpu_format, VK_FORMAT_R5G6B5_UNORM_PACK16);
    EXPECT_EQ(first.get().bytes_per_texel, 2);

    decode_fixture second(2, {texture("A", 10, 2, 1, file)}, s);
    EXPECT_EQ(second.get().texels, file);
}

TEST(texture_decoding, the_first_games_565_converted_reads_big_endian)
{
    decode_fixture first(1, {texture("A", 10, 1, 1, {0xF8, 0x00})});
    // F8 00 read big-endian is 0xF800: red 31, green 0, blue 0. Red widens to 255, and the
    // conversion gives a green field of 0 the value 1, so the expected bytes are not pure red. The
    // second game stores the same value as 00 F8 and must reach the same result.
    EXPECT_EQ(first.get().texels, (bytes{255, 1, 0, 255}));
    EXPECT_EQ(first.get().gpu_format, VK_FORMAT_R8G8B8A8_UNORM);
    decode_fixture second(2, {texture("A", 10, 1, 1, {0x00, 0xF8})});
    EXPECT_EQ(second.get().texels, (bytes{255, 1, 0, 255}));
}

TEST(texture_decoding, format_12_is_never_swapped)
{
    texture_format_flags native;
    native.a4r4g4b4 = true;
    decode_fixture a(1, {texture("A", 12, 1, 1, {0x0F, 0xF0})}, native);
    EXPECT_EQ(a.get().texels, (bytes{0x0F, 0xF0}));
    EXPECT_EQ(a.get().gpu_format, VK_FORMAT_A4R4G4B4_UNORM_PACK16);
    decode_fixture b(1, {texture("A", 12, 1, 1, {0x0F, 0xF0})});
    // 0F F0 read little-endian is 0xF00F: alpha 15, red 0, green 0, blue 15, each widened by 16 to
    // give 240. Read big-endian it would be 0x0FF0, with alpha 0, so a swap in the first game
    // would show here.
    EXPECT_EQ(b.get().texels, (bytes{0, 0, 240, 240}));
}

TEST(texture_decoding, alpha8_falls_back_from_a8_to_r8_to_rgba)
{
    // The first set offers both formats, so the check below proves that A8 is preferred and not
    // merely accepted.
    texture_format_flags a8, r8;
    a8.a8 = true;
    a8.r8 = true;
    r8.r8 = true;
    decode_fixture with_a8(2, {texture("A", 2, 1, 1, {0x80})}, a8);
    EXPECT_EQ(with_a8.get().gpu_format, VK_FORMAT_A8_UNORM);
    EXPECT_EQ(with_a8.get().texels, bytes{0x80});

    decode_fixture with_r8(2, {texture("A", 2, 1, 1, {0x80})}, r8);
    EXPECT_EQ(with_r8.get().gpu_format, VK_FORMAT_R8_UNORM);
    // The byte arrives in the red channel. The swizzle moves it to alpha and forces the colour to
    // zero, so a shader sees the same texel as with A8 or with the RGBA fallback below.
    EXPECT_EQ(with_r8.get().swizzle, (std::array<std::uint32_t, 4>{VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                                                                   VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_R}));
    decode_fixture without(2, {texture("A", 2, 1, 1, {0x80})});
    EXPECT_EQ(without.get().texels, (bytes{0, 0, 0, 0x80}));
    EXPECT_EQ(without.get().bytes_per_texel, 4);
}

TEST(texture_decoding, ai44_on_r8g8_spreads_over_two_bytes)
{
    texture_format_flags s;
    s.r8g8 = true;
    decode_fixture d(2, {texture("A", 4, 2, 1, {0xA5, 0x0F})}, s);
    EXPECT_EQ(d.get().gpu_format, VK_FORMAT_R8G8_UNORM);
    EXPECT_EQ(d.get().bytes_per_texel, 2);
    // The high four bits are alpha and the low four the intensity, each moved to the top of its
    // own byte: A5 becomes A0 50. The second texel, 0F, has intensity 15 but alpha 0, and a fully
    // transparent texel is cleared, so both its bytes are 0.
    EXPECT_EQ(d.get().texels, (bytes{0xA0, 0x50, 0, 0}));
    // With both flags set the packed format wins, and the bytes go through as they are: 0F keeps
    // its intensity although its alpha is 0.
    s.r4g4 = true;
    decode_fixture n(2, {texture("A", 4, 2, 1, {0xA5, 0x0F})}, s);
    EXPECT_EQ(n.get().gpu_format, VK_FORMAT_R4G4_UNORM_PACK8);
    EXPECT_EQ(n.get().texels, (bytes{0xA5, 0x0F}));
}

TEST(texture_decoding, format_choices_follow_the_device)
{
    // Every device format offered, so a row that still expects RGBA shows a format that is
    // converted whatever the device can do.
    texture_format_flags all{true, true, true, true, true, true, true, true};
    texture_format_flags b4 = {};
    b4.b4g4r4a4 = true;
    struct row {
        std::uint8_t format, game;
        texture_format_flags support;
        VkFormat expected;
        std::uint8_t bytes;
        // Whether the texel's two bytes are exchanged before use. Among these rows that holds only
        // for formats 9 and 11 of the first game; format 13 is also 16 bits wide but is not
        // swapped there.
        bool swap;
    };
    // Formats 0, 8 and 14 have no decoding, so even with every flag set they give an undefined
    // format, 0 bytes a texel and no swap.
    const row rows[] = {
        {1, 1, all, VK_FORMAT_R8G8B8A8_UNORM, 4, false},   {9, 1, all, VK_FORMAT_R8G8B8A8_UNORM, 4, true},
        {9, 2, all, VK_FORMAT_R8G8B8A8_UNORM, 4, false},   {3, 2, all, VK_FORMAT_R8_UNORM, 1, false},
        {3, 2, {}, VK_FORMAT_R8G8B8A8_UNORM, 4, false},    {11, 1, all, VK_FORMAT_A1R5G5B5_UNORM_PACK16, 2, true},
        {11, 2, {}, VK_FORMAT_R8G8B8A8_UNORM, 4, false},   {12, 2, b4, VK_FORMAT_B4G4R4A4_UNORM_PACK16, 2, false},
        {13, 1, all, VK_FORMAT_R8G8_UNORM, 2, false},      {13, 1, {}, VK_FORMAT_R8G8B8A8_UNORM, 4, false},
        {0, 1, all, VK_FORMAT_UNDEFINED, 0, false},        {8, 2, all, VK_FORMAT_UNDEFINED, 0, false},
        {14, 2, all, VK_FORMAT_UNDEFINED, 0, false},
    };
    for (const auto& r : rows) {
        auto c = choose_texture_format(r.format, r.game, r.support);
        EXPECT_EQ(c.gpu_format, static_cast<std::uint32_t>(r.expected)) << int(r.format);
        EXPECT_EQ(c.bytes_per_texel, r.bytes) << int(r.format);
        EXPECT_EQ(c.swap, r.swap) << int(r.format);
    }
    auto c = choose_texture_format(12, 2, b4);
    // The file's 16 bits hold alpha, red, green, blue from the top, but this GPU format names the
    // same bits blue, green, red, alpha. So the file's red is sampled as G, its green as R, its
    // blue as A and its alpha as B, which is the order listed.
    EXPECT_EQ(c.swizzle, (std::array<std::uint32_t, 4>{VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_R,
                                                       VK_COMPONENT_SWIZZLE_A, VK_COMPONENT_SWIZZLE_B}));
}

// Y[0] = 0 (black at index 0x00), Y[1] = 255 (white at index 0x10).
fixture_texture yiq_texture(std::uint32_t key)
{
    auto t = texture("Y", 1, 2, 1, {0x00, 0x10});
    // The texel's high four bits pick the Y entry, so 0x10 reads entry 1. No chroma entry is set,
    // which leaves red, green and blue equal to Y.
    t.ncc[1] = 255;
    t.colour_key = key;
    return t;
}

TEST(texture_decoding, yiq_colour_keys_by_game)
{
    struct row {
        int game;
        std::uint32_t key;
        bytes expected;
    };
    // Key 0 is the value that separates the games: in the second it means no key, so black stays
    // opaque, while in the first it keys black and all ones means no key. A keyed texel loses its
    // colour as well as its alpha, as white does in the second row.
    const row rows[] = {
        {2, 0, {0, 0, 0, 255, 255, 255, 255, 255}},
        {2, 0x00FFFFFF, {0, 0, 0, 255, 0, 0, 0, 0}},
        {1, 0xFFFFFFFF, {0, 0, 0, 255, 255, 255, 255, 255}},
        {1, 0, {0, 0, 0, 0, 255, 255, 255, 255}},
    };
    for (const auto& r : rows) {
        decode_fixture d(r.game, {yiq_texture(r.key)});
        EXPECT_EQ(d.get().texels, r.expected) << "game " << r.game << " key " << r.key;
    }
}

TEST(texture_decoding, alpha_yiq_of_the_first_game_is_big_endian)
{
    auto t = texture("AY", 9, 2, 1, {0x80, 0x10, 0x00, 0x10});
    t.ncc[1] = 200;
    decode_fixture first(1, {t});
    // Big-endian, 80 10 is alpha 0x80 with index 0x10, whose Y is 200. The second texel has the
    // same index but alpha 0, so its colour is cleared too.
    EXPECT_EQ(first.get().texels, (bytes{200, 200, 200, 0x80, 0, 0, 0, 0}));
    decode_fixture second(2, {t});
    // The same file read little-endian takes the first byte as the index and the second as alpha.
    // Indices 0x80 and 0x00 both land on Y entries left at 0, which gives two black texels of
    // alpha 0x10.
    EXPECT_EQ(second.get().texels, (bytes{0, 0, 0, 0x10, 0, 0, 0, 0x10}));
}

TEST(texture_decoding, an_unsupported_format_fails_every_time_and_stays_undecoded)
{
    decode_fixture d(2, {texture("A", 6, 1, 1, {0})});
    // Asked twice because a failed decode must leave nothing behind that a second request could
    // return as a finished texture.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            d.get();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported texture format: 0x06");
        }
        EXPECT_FALSE(d.loader->textures().is_decoded(0));
    }
}

TEST(texture_decoding, level_tables_of_a_three_level_texture)
{
    auto t = texture("L", 10, 64, 32, {});
    t.first_level = 3;
    t.last_level = 5;
    // Sized from the record, so the level range has to be set first.
    t.texels.assign(fixtures::texel_bytes(t), 0);
    t.texels[t.texels.size() - 2] = 0xAB;  // last texel of the third level
    for (bool native : {false, true}) {
        texture_format_flags s;
        s.r5g6b5 = native;
        decode_fixture d(2, {t}, s);
        const auto& x = d.get();
        ASSERT_EQ(x.level_count, 3);
        const std::uint32_t r = native ? 2 : 4;
        // Levels run from the largest down, numbered from last_level to first_level. Their texel
        // counts are 2048, 512 and 128, so they start at texels 0, 2048 and 2560 and end at 2688,
        // each times the bytes per texel of the output.
        const texture_level expected[3] = {{0, 5, 64, 32}, {2048 * r, 4, 32, 16}, {2560 * r, 3, 16, 8}};
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(x.levels[l].offset, expected[l].offset);
            EXPECT_EQ(x.levels[l].level_number, expected[l].level_number);
            EXPECT_EQ(x.levels[l].width, expected[l].width);
            EXPECT_EQ(x.levels[l].height, expected[l].height);
        }
        // Entries past level_count stay zeroed.
        EXPECT_EQ(x.levels[3].width, 0);
        EXPECT_EQ(x.texels.size(), 2688u * r);
        // Only the native path keeps the file's bytes, so only there can the marked byte be looked
        // for at the same distance from the end.
        if (native)
            EXPECT_EQ(x.texels[x.texels.size() - 2], 0xAB);
    }
}

TEST(texture_decoding, a_256_by_256_16_bit_texture_decodes_whole)
{
    // 128 KiB in its first level alone: more than 16-bit sizes can hold.
    auto t = texture("BIG", 11, 256, 256, {});
    t.last_level = 1;
    t.texels.assign(fixtures::texel_bytes(t), 0);
    // Byte 131070, the start of texel 65535. An offset cut to 16 bits would land elsewhere and the
    // marked texel would come out wrong.
    const std::size_t last_of_level0 = 256 * 256 * 2 - 2;
    t.texels[last_of_level0] = 0x00;
    t.texels[last_of_level0 + 1] = 0xFC;  // opaque, red 31
    t.texels.back() = 0x80;               // last texel of level 1: opaque black
    decode_fixture d(2, {t});
    const auto& x = d.get();
    ASSERT_EQ(x.texels.size(), (65536u + 16384u) * 4);
    EXPECT_EQ(x.levels[1].offset, 65536u * 4);
    // The bytes 00 FC are 0xFC00 little-endian: the alpha bit, red 31, green and blue 0. The last
    // texel of the file is 0x8000, the alpha bit alone, hence opaque black.
    EXPECT_EQ((bytes(x.texels.begin() + 65535 * 4, x.texels.begin() + 65536 * 4)), (bytes{255, 0, 0, 255}));
    EXPECT_EQ((bytes(x.texels.end() - 4, x.texels.end())), (bytes{0, 0, 0, 255}));
}

TEST(texture_decoding, odd_sized_levels_are_read_where_the_file_puts_them)
{
    // 3 x 2 of a 16-bit format: level 0 spans 12 bytes, level 1 (1 x 1) spans
    // 3 bytes of which its one texel uses 2.
    auto t = texture("ODD", 13, 3, 2, {});
    t.last_level = 1;
    // The file gives each level a quarter of the bytes of the one before, 12 and then 3, so the
    // last byte here belongs to no texel.
    t.texels = {0x10, 0xFF, 0x20, 0xFF, 0x30, 0xFF, 0x40, 0xFF, 0x50, 0xFF, 0x60, 0xFF, 0x77, 0x88, 0x00};
    texture_format_flags s;
    s.r8g8 = true;
    decode_fixture d(2, {t}, s);
    const auto& x = d.get();
    ASSERT_EQ(x.level_count, 2);
    EXPECT_EQ(x.levels[1].offset, 12u);
    // 12 bytes for level 0 and 2 for the single texel of level 1; the spare byte is not carried
    // over.
    EXPECT_EQ(x.texels.size(), 14u);
    EXPECT_EQ(x.texels[12], 0x77);
    EXPECT_EQ(x.texels[13], 0x88);
}

TEST(texture_decoding, levels_below_one_texel_are_dropped)
{
    auto t = texture("THIN", 3, 8, 2, {});
    t.first_level = 0;
    t.last_level = 3;  // 8x2, 4x1, then 2x0 and 1x0
    // The file still holds the byte count the record asks for, including the levels that have no
    // height.
    t.texels.assign(fixtures::texel_bytes(t), 0x40);
    decode_fixture d(1, {t});
    const auto& x = d.get();
    EXPECT_EQ(x.level_count, 2);
    // Dropping the two smallest levels raises first_level from 0 to 2 and leaves last_level alone,
    // so the count still equals last minus first plus one. What remains is 16 + 4 = 20 texels.
    EXPECT_EQ(x.first_level, 2);
    EXPECT_EQ(x.last_level, 3);
    EXPECT_EQ(x.levels[1].width, 4);
    EXPECT_EQ(x.levels[1].height, 1);
    EXPECT_EQ(x.texels.size(), 20u * 4);
}

TEST(texture_decoding, records_outside_the_format_are_refused_with_the_file_named)
{
    struct row {
        const char* what;
        fixture_texture t;
    };
    auto eight_levels = texture("E", 3, 256, 256, bytes(100));
    eight_levels.last_level = 7;
    auto zero_side = texture("Z", 3, 0, 8, bytes(8));
    auto far_offset = texture("F", 10, 8, 8, bytes(128));
    // An offset just under 4 GiB, far past the end of a file this small.
    far_offset.texel_offset = 0xFFFFFF00u;
    // A 256 x 256 picture of 16-bit texels needs 131072 bytes and the file has 1000.
    auto short_file = texture("S", 10, 256, 256, bytes(1000));
    auto levels_backwards = texture("B", 10, 8, 8, bytes(128));
    levels_backwards.first_level = 3;
    levels_backwards.last_level = 1;
    const row rows[] = {
        {"eight levels", eight_levels}, {"zero width", zero_side}, {"offset past the end", far_offset},
        {"texels past the end", short_file}, {"last level below the first", levels_backwards},
    };
    for (const auto& r : rows) {
        decode_fixture d(2, {r.t});
        try {
            d.get();
            // A non-fatal failure, so the remaining rows still run.
            ADD_FAILURE() << r.what;
        } catch (const std::exception& e) {
            const std::string message = e.what();
            // A level range that runs backwards is refused as an unsupported format, although
            // format 10 itself can be decoded, and so its message has no file name. The other rows
            // fail on sizes or offsets and must name the texture file.
            if (r.t.first_level <= r.t.last_level)
                EXPECT_NE(message.find("textures.rom"), std::string::npos) << r.what << ": " << message;
            else
                EXPECT_EQ(message, "Unsupported texture format: 0x0A");
        }
        EXPECT_FALSE(d.loader->textures().is_decoded(0)) << r.what;
    }
}

TEST(texture_decoding, unloading_frees_the_texels_and_the_next_use_decodes_again)
{
    decode_fixture d(2, {texture("A", 3, 2, 1, {1, 2})});
    auto& textures = d.loader->textures();
    d.get();
    // Indices outside the table are ignored when unloading, whereas get_texture throws for the
    // same two at the end of the test.
    textures.unload_texture(-1);
    textures.unload_texture(1);
    EXPECT_TRUE(textures.is_decoded(0));
    textures.unload_texture(0);
    EXPECT_FALSE(textures.is_decoded(0));
    EXPECT_TRUE(textures.slot(0).texels.empty());
    // Only the texels go; the slot keeps the record it needs to decode again.
    EXPECT_EQ(textures.slot(0).name, "A");
    EXPECT_EQ(d.get().texels.size(), 8u);
    EXPECT_THROW(textures.get_texture(1), std::out_of_range);
    EXPECT_THROW(textures.get_texture(-1), std::out_of_range);
}

TEST(texture_decoding, without_flags_of_its_own_a_loader_follows_the_published_device_support)
{
    // Puts the process-wide bytes back to "no device" whatever happens.
    struct published_support {
        // Publishing is process-wide, so a test that left its bytes in place would change the
        // formats seen by later tests in the same run. Undoing it in the destructor also covers a
        // thrown exception.
        explicit published_support(const texture_format_bytes& bytes) { publish_texture_format_support(bytes); }
        ~published_support() { publish_texture_format_support({}); }
    };
    const bytes file{0x12, 0x34};
    test::loader_fixture fx;
    catalog_description cd;
    cd.game = 2;
    cd.textures = {texture("A", 10, 1, 1, file), texture("B", 3, 2, 1, file)};
    // Loaded and decoded before anything is published; it is looked at again below, once a device
    // is there.
    auto before = fx.load("F", cd);
    EXPECT_EQ(before->textures().get_texture(0)->gpu_format, VK_FORMAT_R8G8B8A8_UNORM);  // no device yet

    // R5G6B5 (byte 2) and R8 (byte 4) offered.
    published_support device(texture_format_bytes{0, 0, 1, 0, 1, 0, 0, 0});
    auto flags = device_texture_formats();
    EXPECT_TRUE(flags.r5g6b5 && flags.r8);
    EXPECT_FALSE(flags.r4g4 || flags.b4g4r4a4 || flags.a1r5g5b5 || flags.r8g8 || flags.a4r4g4b4 || flags.a8);
    auto loader = fx.load("F", cd);
    EXPECT_EQ(loader->textures().get_texture(0)->gpu_format, VK_FORMAT_R5G6B5_UNORM_PACK16);
    // The second game's 565 needs no swap, so the native texels equal the file's bytes.
    EXPECT_EQ(loader->textures().get_texture(0)->texels, file);
    EXPECT_EQ(loader->textures().get_texture(1)->gpu_format, VK_FORMAT_R8_UNORM);
    // A texture decoded before the device was chosen keeps its decode.
    EXPECT_EQ(before->textures().get_texture(0)->gpu_format, VK_FORMAT_R8G8B8A8_UNORM);
    // Flags of a loader's own win over the device's.
    auto own = fx.load("F", cd);
    // An empty set still counts as the loader's own: it turns every native format off instead of
    // falling back to the published ones.
    own->textures().use_format_support(texture_format_flags{});
    EXPECT_EQ(own->textures().get_texture(0)->gpu_format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST(texture_decoding, decode_all_decodes_every_texture)
{
    decode_fixture d(2, {texture("A", 3, 2, 1, {1, 2}), texture("B", 2, 1, 1, {3})});
    d.loader->textures().decode_all();
    // Textures are otherwise decoded one at a time on request, so a count of 2 without any get()
    // shows that the call reached both.
    EXPECT_EQ(d.loader->textures().decoded_count(), 2u);
}

TEST(texture_decoding, the_static_folders_built_in_textures)
{
    texture_format_flags s;
    s.a4r4g4b4 = true;
    test::loader_fixture fx;
    catalog_description cd;
    cd.game = 2;
    // The catalogue lists one texture, which takes index 0; the built-in ones follow it at 1 and
    // 2.
    cd.textures = {texture("ROAD", 3, 1, 1, {9})};
    auto loader = fx.load("STATIC", cd);
    loader->textures().use_format_support(s);
    // With the texel file gone, a built-in texture that tried to read it could not decode.
    std::filesystem::remove(fx.data_folder() / "STATIC" / "textures.rom");  // never read for these

    const auto& dust = *loader->textures().get_texture(1);
    EXPECT_EQ(dust.name, "DUST01");
    EXPECT_EQ(dust.texels, test::dust_image());
    ASSERT_EQ(dust.level_count, 1);
    EXPECT_EQ(dust.levels[0].level_number, 4u);
    EXPECT_EQ(dust.levels[0].width, 64);
    const auto& white = *loader->textures().get_texture(2);
    EXPECT_EQ(white.texels, test::white_image());
    EXPECT_EQ(white.levels[0].width, 16);
}

TEST(texture_decoding, blips_is_built_in_only_in_the_kestine_select_folder)
{
    auto blips = texture("BLIPS", 4, 16, 16, bytes(256, 0x11));
    decode_fixture kestine(2, {blips}, {}, "SELECT", kestine_variant);
    const auto& k = kestine.get();
    EXPECT_EQ((bytes(k.texels.begin(), k.texels.begin() + 4)), (bytes{0, 0, 0, 240}));      // F0
    // Texel (10, 3) is number 3 * 16 + 10 = 58. Its byte FF is alpha 15 and intensity 15, so all
    // four channels are 240, while F0 above has alpha 15 and intensity 0.
    EXPECT_EQ((bytes(k.texels.begin() + (3 * 16 + 10) * 4, k.texels.begin() + (3 * 16 + 11) * 4)),
              (bytes{240, 240, 240, 240}));                                                 // FF
    decode_fixture other(2, {blips}, {}, "SELECT", 4);
    // Any other variant gets the file's own bytes: 11 is alpha 1 and intensity 1, each widened to
    // 16.
    EXPECT_EQ((bytes(other.get().texels.begin(), other.get().texels.begin() + 4)), (bytes{16, 16, 16, 16}));
}

TEST(texture_decoding, built_in_bytes_too_few_for_the_catalogue_format_are_refused)
{
    // A 16-bit BLIPS would need 512 bytes; the built-in has 256.
    auto blips = texture("BLIPS", 10, 16, 16, bytes(512));
    decode_fixture d(2, {blips}, {}, "SELECT", kestine_variant);
    EXPECT_THROW(d.get(), asset_format_error);
    EXPECT_FALSE(d.loader->textures().is_decoded(0));
}

}  // namespace
}  // namespace tvl
