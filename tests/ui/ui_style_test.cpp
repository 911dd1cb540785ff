/*
 * Exercises interface scaling, the font atlas limit, icon glyphs and themes against a real ImGui
 * context. Most tests build a headless_ui, change a setting or queue a command, run a frame and
 * then read the result from the shared data, the settings and ImGui's global state. That global
 * state belongs to the current context, so it is read while the fixture is alive. Scale changes
 * are expected to show in both the interface and the stored setting.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>
#include <imgui.h>

#include "base/current_game.h"
#include "ui/icon_codes.h"
#include "ui/ui_style.h"
#include "ui/ui_theme.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

// A scale already on a quarter drops a whole quarter (0.75 to 0.5), while one in between drops to
// the quarter just below (1.3 to 1.25). 0.5 is the floor and returns itself, so a caller that
// loops must notice that the value stopped changing. Quarters are exact in binary, which allows
// the exact comparison.
TEST(interface_scale, steps_down_to_the_next_lower_quarter) {
    const struct {
        float from, to;
    } cases[] = {{1.0f, 0.75f}, {0.75f, 0.5f}, {1.3f, 1.25f}, {1.1f, 1.0f}, {0.6f, 0.5f}, {1.4f, 1.25f}, {0.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_EQ(next_lower_interface_scale(c.from), c.to) << c.from;
}

TEST(interface_scale, automatic_scale_is_the_clamped_display_scale) {
    const struct {
        float display, expected;
    } cases[] = {{1.5f, 1.5f}, {0.3f, 0.5f}, {0.25f, 0.5f}};
    for (const auto& c : cases) {
        // A scale of 0 leaves the choice to the display scale; the value chosen is then written
        // back to the setting.
        headless_ui h(0.0f, {}, c.display);
        EXPECT_EQ(h.ui->scale(), c.expected) << c.display;
        EXPECT_EQ(h.settings->interface_scale, c.expected) << c.display;
    }
    // Above the range (building fonts at 4.0 is slow, so checked directly).
    EXPECT_EQ(automatic_interface_scale(5.0f), 4.0f);
    EXPECT_EQ(automatic_interface_scale(0.0f), 1.0f);  // no display scale known
}

// The atlas size at a scale, to find a limit that the scale exceeds.
std::uint32_t atlas_height_at(float scale) {
    headless_ui h(scale);
    return static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight);
}

TEST(interface_scale, too_large_an_atlas_lowers_the_scale_and_the_setting) {
    const std::uint32_t fits_at_half = atlas_height_at(0.5f);
    const std::uint32_t at_three_quarters = atlas_height_at(0.75f);
    // ImGui may round the atlas height up, so two scales can share one height. Were they equal
    // here, a limit of fits_at_half would not rule out 0.75 and the test would prove nothing.
    ASSERT_LT(fits_at_half, at_three_quarters);
    // The scale has to come down twice, from 1.0 past 0.75, before the atlas fits.
    headless_ui h(1.0f, atlas_limit{16384, fits_at_half});
    EXPECT_EQ(h.ui->scale(), 0.5f);
    EXPECT_EQ(h.settings->interface_scale, 0.5f);
    EXPECT_LE(static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight), fits_at_half);
}

// Glyphs are rasterised at the size they are drawn: the font size already
// carries the scale, so the atlas grows with the scale, not with its square.
TEST(interface_scale, glyphs_are_rasterised_at_their_drawn_size) {
    for (const float scale : {1.5f, 4.0f}) {
        headless_ui h(scale);
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        for (const ImFont* font : {h.ui->shared().fonts.body, h.ui->shared().fonts.title}) {
            // The lookup without fallback returns null for a missing glyph, where the plain one
            // would return a substitute and hide the gap.
            const ImFontGlyph* glyph = font->FindGlyphNoFallback('H');
            ASSERT_NE(glyph, nullptr) << scale;
            const float drawn = glyph->Y1 - glyph->Y0;
            // V0 and V1 are fractions of the atlas height, so multiplying by it gives texels. One
            // texel per drawn pixel is wanted; applying the scale twice would give 1.5 times as
            // many at 1.5.
            const float texels = (glyph->V1 - glyph->V0) * static_cast<float>(atlas.TexHeight);
            // Guards the next check, which an empty glyph would pass with 0 against 0.
            EXPECT_GT(drawn, 0.5f * font->FontSize) << scale;
            EXPECT_NEAR(texels, drawn, 0.5f) << scale << " " << font->FontSize;
        }
    }
}

// The largest scale fits a device whose images may be 16384 texels a side
// (the software renderer's limit) and is not turned down.
TEST(interface_scale, the_largest_scale_fits_a_16384_texel_device) {
    headless_ui h(4.0f, atlas_limit{16384, 16384});
    EXPECT_EQ(h.ui->scale(), 4.0f);
    EXPECT_EQ(h.settings->interface_scale, 4.0f);
    // The body font is 20 at scale 1, so 20 x 4 = 80.
    EXPECT_EQ(h.ui->shared().fonts.body->FontSize, 80.0f);
    EXPECT_LE(ImGui::GetIO().Fonts->TexHeight, 16384);
    EXPECT_LE(ImGui::GetIO().Fonts->TexWidth, 16384);
}

// Even the atlas for 0.5 is larger than 16 x 16, and below 0.5 there is no further step, so
// construction has to fail instead of trying again.
TEST(interface_scale, no_scale_fits_throws) {
    EXPECT_THROW(
        {
            try {
                headless_ui h(1.0f, atlas_limit{16, 16});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(),
                             "Unable to rescale interface any lower to support your graphics device. This should "
                             "never occur.");
                // The inner catch is there to compare the message; without the rethrow
                // EXPECT_THROW would see no exception and fail.
                throw;
            }
        },
        std::runtime_error);
}

TEST(interface_scale, fonts_and_metrics_follow_the_scale) {
    headless_ui h(1.5f);
    const ui_shared& ui = h.ui->shared();
    // Sizes at scale 1 are 20, 36, 48 and 48, each multiplied by 1.5 here.
    EXPECT_EQ(ui.fonts.body->FontSize, 30.0f);
    EXPECT_EQ(ui.fonts.heading->FontSize, 54.0f);
    EXPECT_EQ(ui.fonts.title->FontSize, 72.0f);
    EXPECT_EQ(ui.fonts.prompts->FontSize, 72.0f);
    EXPECT_EQ(ui.metrics.dialog_button_size[0], 210.0f);
    // 7 x 1.5 = 10.5 is rounded down to 10, as ImGui keeps scaled style sizes whole.
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, std::floor(7 * 1.5f));
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], ui.fonts.body);  // the default font
}

// Running the command only marks the rescale as pending. The old fonts must last through render,
// because the frame's draw lists hold texture coordinates into the old atlas; end_frame then
// rebuilds.
TEST(interface_scale, a_scale_command_rebuilds_at_the_end_of_the_frame) {
    headless_ui h(1.0f);
    h.ui->commands().push(make_scale_command(1.25f));
    h.ui->begin_frame({});
    h.ui->draw_screens();
    h.ui->run_commands();
    h.ui->render({});
    EXPECT_TRUE(h.ui->rescale_pending());
    EXPECT_EQ(h.ui->scale(), 1.0f);
    h.ui->end_frame();
    EXPECT_EQ(h.ui->scale(), 1.25f);
    EXPECT_EQ(h.settings->interface_scale, 1.25f);
    EXPECT_EQ(h.ui->shared().fonts.body->FontSize, 25.0f);
}

// No command is pushed: the frame itself notices that the setting differs from the scale in use,
// and one frame is enough to apply it.
TEST(interface_scale, a_changed_setting_queues_a_rescale) {
    headless_ui h(1.0f);
    h.settings->interface_scale = 2.0f;
    h.frame();
    EXPECT_EQ(h.ui->scale(), 2.0f);
}

TEST(icon_fonts, program_codes_draw_their_mapped_glyphs) {
    headless_ui h;
    const ui_shared& ui = h.ui->shared();
    for (const icon_mapping& m : icon_font_mappings()) {
        const ImFontGlyph* glyph = ui.fonts.icons->FindGlyphNoFallback(static_cast<ImWchar>(m.program_code));
        // The code is printed in hex on failure, and the test stops there because the next check
        // dereferences the glyph.
        ASSERT_NE(glyph, nullptr) << std::hex << static_cast<std::uint32_t>(m.program_code);
        EXPECT_GT(glyph->AdvanceX, 0.0f);
    }
    for (const icon_mapping& m : prompt_font_mappings())
        EXPECT_NE(ui.fonts.prompts->FindGlyphNoFallback(static_cast<ImWchar>(m.program_code)), nullptr);
}

bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Some names differ between the two sides: tab_selected lands in TabActive and nav_cursor in
// NavHighlight.
TEST(themes, theme_colours_land_in_imgui_colours_by_name) {
    ImGuiStyle style;
    apply_theme(style, theme_second_game);
    const theme_table& t = theme_colours(theme_second_game);
    EXPECT_TRUE(same(style.Colors[ImGuiCol_WindowBg], colour_of(t, theme_colour::window_bg)));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_TabActive], colour_of(t, theme_colour::tab_selected)));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_NavHighlight], colour_of(t, theme_colour::nav_cursor)));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_TextSelectedBg], colour_of(t, theme_colour::text_selected_bg)));
    // text_link has no ImGui counterpart here; ImGuiCol_COUNT marks that and is one past the end
    // of Colors, so it must not be used as an index.
    EXPECT_EQ(imgui_colour_for(theme_colour::text_link), ImGuiCol_COUNT);
    // Any value but 1 and 2 is the launcher's theme.
    EXPECT_EQ(&theme_colours(7), &theme_colours(theme_launcher));
}

// With no override the command's own theme applies. Once the setting names the second game's
// theme, a command asking for the first game's still ends with the second's.
TEST(themes, set_theme_command_uses_the_override_when_configured) {
    headless_ui h;
    h.ui->commands().push(app_command_code::set_theme, theme_first_game);
    h.frame();
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg],
                     colour_of(theme_colours(theme_first_game), theme_colour::window_bg)));
    h.settings->user_interface_theme = theme_second_game;
    h.ui->commands().push(app_command_code::set_theme, theme_first_game);
    h.frame();
    EXPECT_EQ(h.ui->shared().theme, theme_second_game);
}

TEST(themes, end_of_frame_follows_the_configured_override) {
    headless_ui h;
    ASSERT_FALSE(h.ui->theme_in_effect());
    h.settings->user_interface_theme = theme_first_game;
    h.frame();
    // theme_in_effect holds the applied override, not the theme shown: it is empty while the
    // running game's colours are used.
    EXPECT_EQ(h.ui->theme_in_effect(), std::optional<std::uint8_t>(theme_first_game));
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_TitleBg],
                     colour_of(theme_colours(theme_first_game), theme_colour::title_bg)));
    // Clearing it restores the running game's colours (the launcher's here).
    h.settings->user_interface_theme.reset();
    h.frame();
    EXPECT_FALSE(h.ui->theme_in_effect());
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_TitleBg],
                     colour_of(theme_colours(current_game.load()), theme_colour::title_bg)));
}

// A null IniFilename stops ImGui from loading and saving window positions in the working
// directory.
TEST(themes, no_ini_or_log_file_is_used) {
    headless_ui h;
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
    EXPECT_TRUE(ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly);
}

}  // namespace
}  // namespace tvl
