/*
 * Checks the fixed set of 26 font descriptors and the loading step that pairs them with glyph
 * sheets. The fixture writes catalogues and reads them into a registry of its own; load then looks
 * up the texture named by each descriptor and calls the builder where it is found. A font whose
 * sheet is absent keeps its descriptor but has zero size and the missing-texture reference. The
 * builder used here records the texture names in call order, which is how the tests see what was
 * built.
 */
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/bitmap_font_table.h"
#include "assets/decoded_texture.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

TEST(bitmap_font_table, descriptors_match_their_glyph_sheets)
{
    // Expected shape of one descriptor, picked by its position in the table. The rows cover a
    // selection of the fonts.
    struct row {
        std::size_t font;
        std::string_view texture;
        std::size_t glyphs;
        std::uint16_t cell_width, cell_height;
        std::int32_t columns;
    };
    const std::vector<row> rows = {
        {0, "FN_ZEROHOUR1", 36, 16, 10, 16}, {5, "DIGIT8", 11, 24, 32, 11},    {6, "FN_SEVENSEG", 19, 16, 32, 16},
        {8, "FONT_8X8", 76, 8, 8, 32},       {9, "FONT_12X12", 76, 12, 12, 21}, {10, "GRAYLED", 88, 20, 28, 8},
        {11, "FONT_LG", 64, 32, 32, 8},      {12, "FONT_MED", 74, 16, 16, 16},  {13, "FONT_4X6", 60, 4, 6, 16},
        {15, "ODOMETER", 32, 12, 12, 2},     {21, "BLIPS", 2, 8, 16, 2},        {23, "VERDANA", 93, 10, 26, 1},
        {24, "VERDANA2", 94, 8, 20, 1},      {25, "KEYPADFONT", 12, 20, 20, 3},
    };
    const auto all = font_descriptors();
    for (const row& r : rows) {
        SCOPED_TRACE(r.texture);
        const font_descriptor& d = all[r.font];
        EXPECT_EQ(d.texture, r.texture);
        EXPECT_EQ(d.glyphs.size(), r.glyphs);
        EXPECT_EQ(d.cell_width, r.cell_width);
        EXPECT_EQ(d.cell_height, r.cell_height);
        EXPECT_EQ(d.columns, r.columns);
    }
    // Proportional fonts: one edge more than the glyphs, then -1.
    for (const font_descriptor& d : all) {
        if (!d.proportional())
            continue;
        SCOPED_TRACE(d.texture);
        // N glyphs need N + 1 edges, and the closing -1 makes N + 2 entries: 19 glyphs would give
        // 21.
        EXPECT_EQ(static_cast<std::size_t>(d.edge_count), d.glyphs.size() + 2);
        // edge_count can be set where the edge values are not known, so the last value is read
        // only behind this check.
        if (d.edges_known())
            EXPECT_EQ(d.edges.back(), -1.0f);
    }
    EXPECT_EQ(all[8].glyphs[36], '\x01');
    EXPECT_EQ(all[8].glyphs[66], '\x07');
    // The string has 76 glyphs, so this compares the last three, at 73 to 75. The hyphen ends the
    // second hex escape because it is not a hex digit.
    EXPECT_EQ(all[9].glyphs.substr(73), "\xDC\xA1-");
    EXPECT_EQ(all[11].glyphs[27], '\xD1');
    EXPECT_EQ(all[11].glyphs[30], '\xCA');
    EXPECT_EQ(all[11].glyphs[32], 'I');
    EXPECT_EQ(all[7].glyphs, all[6].glyphs);
    EXPECT_EQ(all[6].edges[14], 212.0f);
}

class font_table_test : public ::testing::Test {
protected:
    // A folder holding the named textures.
    void add(const std::string& folder, std::vector<std::string> textures)
    {
        fixtures::catalog_description d;
        d.game = 2;
        for (auto& name : textures)
            d.textures.push_back(test::plain_texture(name));
        fx.write(folder, d);
        // Folders get their indices in the order of the add calls, and the texture references
        // below rely on that.
        registry.acquire(folder)->read_catalog();
    }

    test::loader_fixture fx;
    loader_registry registry;
    std::vector<std::string> built;
    // Captures the fixture, so it may run only while the fixture lives. It stores the reference
    // and size it is given, which lets a test tell a built font from an empty one.
    bitmap_font_builder builder = [this](bitmap_font& font, texture_ref ref, const decoded_texture& texture,
                                         const font_descriptor& d) {
        built.push_back(std::string(d.texture));
        font.texture = ref;
        font.texture_size = {static_cast<float>(texture.width), static_cast<float>(texture.height)};
    };
    font_table_test() { registry.set_origin(fx.origin()); }
};

TEST_F(font_table_test, without_font_textures_every_font_is_empty)
{
    add("F", {"SOMETHING"});
    bitmap_font_table table;
    // The one texture present matches no descriptor, so the builder must not be called at all.
    table.load(registry, builder);
    ASSERT_EQ(table.fonts().size(), 26u);
    EXPECT_TRUE(built.empty());
    for (std::size_t i = 0; i < 26; ++i) {
        // The descriptor is set even for a font without a texture, and position i in the table
        // stays descriptor i.
        EXPECT_EQ(table.fonts()[i].descriptor, &font_descriptors()[i]);
        EXPECT_EQ(table.fonts()[i].texture_size[0], 0.0f);
        EXPECT_EQ(table.fonts()[i].texture, missing_font_texture);
    }
}

TEST_F(font_table_test, fonts_are_built_where_their_texture_is_loaded_and_a_reload_replaces_them)
{
    add("F", {"OTHER", "KEYPADFONT"});
    bitmap_font_table table;
    table.load(registry, builder);
    EXPECT_EQ(built, (std::vector<std::string>{"KEYPADFONT"}));
    // KEYPADFONT is descriptor 25 and the second texture of loader 0, hence the reference {0, 1}.
    EXPECT_EQ(table.fonts()[25].texture, (texture_ref{0, 1}));
    EXPECT_EQ(table.fonts()[25].texture_size[0], 8.0f);
    EXPECT_EQ(table.fonts()[24].texture_size[0], 0.0f);

    add("G", {"DIGIT1", "KEYPADFONT"});
    // Forgets the first load, so that the list below shows the second one alone.
    built.clear();
    table.load(registry, builder);
    // A second load replaces the fonts; appending would give 52.
    ASSERT_EQ(table.fonts().size(), 26u);
    // Fonts are built in descriptor order, 1 before 25. KEYPADFONT appears once although both
    // loaders hold it.
    EXPECT_EQ(built, (std::vector<std::string>{"DIGIT1", "KEYPADFONT"}));
    EXPECT_EQ(table.fonts()[1].texture, (texture_ref{1, 0}));
    EXPECT_EQ(table.fonts()[25].texture, (texture_ref{0, 1}));  // the lowest loader wins
}

}  // namespace
}  // namespace tvl
