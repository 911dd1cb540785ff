/*
 * Builds the interface's fonts, sizes and colours for one scale. A font build starts at the scale
 * asked for and retries at lower ones until the texture fits the limit, so the scale returned may
 * be smaller, and it is the one sizes must use. An atlas can be built on its own, with its pixels
 * copied out for upload, or rebuilt in place in the current ImGui context, where style and metrics
 * then follow at the scale reached.
 */
#include "ui/ui_style.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "resources/embedded_resources.h"
#include "ui/icon_codes.h"
#include "ui/ui_theme.h"

namespace tvl {
namespace {

// Both icon fonts come from one font file; glyph ranges list the font's own
// code points that the icon tables use (ImGui keeps a pointer to the ranges,
// so they live for the program's life).
std::vector<ImWchar> icon_glyph_ranges(std::span<const icon_mapping> table) {
    std::vector<ImWchar> ranges;
    for (const icon_mapping& m : table) {
        // ImGui reads the list as inclusive first/last pairs up to a zero, so pushing a code twice
        // makes a range of one: codes a and b give a, a, b, b, 0.
        ranges.push_back(static_cast<ImWchar>(m.font_code));
        ranges.push_back(static_cast<ImWchar>(m.font_code));
    }
    ranges.push_back(0);
    return ranges;
}

// The size already carries the interface scale, so glyphs are rasterised at
// the size they are drawn (density 1): a density of the scale again would
// make the atlas scale-squared times larger than what is drawn from it.
ImFont* add_font(ImFontAtlas& atlas, embedded_resource which, float size, const ImWchar* ranges = nullptr) {
    std::span<const unsigned char> bytes = resource_bytes(which);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes are part of the program
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                              size, &config, ranges);
    if (!font) throw std::runtime_error("Failed to load an embedded interface font");
    return font;
}

// Only the font's own codes are rasterised; this makes the program's codes find those glyphs. The
// program codes of the two icon fonts overlap from U+E900 up, so each font needs its own table.
void map_icons(ImFont* font, std::span<const icon_mapping> table) {
    for (const icon_mapping& m : table)
        font->AddRemapChar(static_cast<ImWchar>(m.program_code), static_cast<ImWchar>(m.font_code));
}

void set_style(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    // ScaleAllSizes multiplies in place, so start from unscaled defaults or repeated rescales
    // would compound. This also resets the colours, which is why the theme must be applied
    // afterwards.
    style = ImGuiStyle();
    style.Alpha = 1.0f;
    style.DisabledAlpha = 0.35f;
    style.WindowRounding = 3;
    style.WindowBorderSize = 1;
    style.WindowTitleAlign = {0.5f, 0.5f};
    style.ChildRounding = 3;
    style.PopupRounding = 3;
    style.FramePadding = {7, 5};
    style.FrameRounding = 3;
    style.FrameBorderSize = 1;
    style.ItemSpacing = {8, 6};
    style.ItemInnerSpacing = {6, 4};
    style.CellPadding = {4, 4};
    style.TouchExtraPadding = {2, 2};
    style.IndentSpacing = 21;
    style.ScrollbarSize = 16;
    style.ScrollbarRounding = 6;
    style.GrabMinSize = 16;
    style.GrabRounding = 3;
    style.ScaleAllSizes(scale);
}

void set_metrics(ui_metrics& m, float scale) {
    // Back to the unscaled defaults first, for the same reason: a 140 by 34 dialog button at scale
    // 1.5 is 210 by 51 however often this runs.
    m = ui_metrics{};
    for (float* pair : {m.tab_frame_padding, m.marker_frame_padding, m.dialog_button_size, m.action_button_size,
                        m.logo_size}) {
        pair[0] *= scale;
        pair[1] *= scale;
    }
}

}  // namespace

// Rounds down to whole pixels: 20 at scale 1.33 is 26.6 and gives 26.
float scaled_font_size(float unscaled, float scale) { return std::floor(unscaled * scale); }

// Next quarter step below `scale`, never under 0.5. Rounding may land above or on the scale, and
// then one more step is taken: 1.2 gives 4.8, rounds to 5, drops to 4 and returns 1.0; 1.1 gives
// 4.4, rounds to 4 and returns 1.0 directly. The 0.01 tolerance treats a scale barely above a step
// as being on it.
float next_lower_interface_scale(float scale) {
    float n = std::round(4.0f * scale);  // half away from zero
    if (4.0f * scale - n <= 0.01f) n -= 1.0f;
    return std::max(0.5f, n / 4.0f);
}

float build_font_atlas(ImFontAtlas& atlas, ui_fonts& fonts, float scale, atlas_limit limit) {
    // Made once, by whichever thread builds first (static initialisation is thread-safe).
    static const std::vector<ImWchar> icon_ranges = icon_glyph_ranges(icon_font_mappings());
    static const std::vector<ImWchar> prompt_ranges = icon_glyph_ranges(prompt_font_mappings());
    for (;;) {
        // Drops the fonts of a previous build or attempt; pointers taken from them are invalid, so
        // every member of `fonts` is assigned again below.
        atlas.Clear();
        fonts.body = add_font(atlas, embedded_resource::font_display_medium, scaled_font_size(20, scale));
        fonts.bold = add_font(atlas, embedded_resource::font_display_semibold, scaled_font_size(20, scale));
        fonts.heading = add_font(atlas, embedded_resource::font_display_regular, scaled_font_size(36, scale));
        fonts.title = add_font(atlas, embedded_resource::font_display_medium, scaled_font_size(48, scale));
        fonts.mono = add_font(atlas, embedded_resource::font_mono, scaled_font_size(20, scale));
        fonts.icons =
            add_font(atlas, embedded_resource::font_icons, scaled_font_size(20, scale), icon_ranges.data());
        fonts.prompts =
            add_font(atlas, embedded_resource::font_icons, scaled_font_size(48, scale), prompt_ranges.data());
        if (!atlas.Build()) throw std::runtime_error("Failed to build the interface font atlas");
        // ImGui accepts remaps only once the font is built, and a retry discards them, so they are
        // added after each build.
        map_icons(fonts.icons, icon_font_mappings());
        map_icons(fonts.prompts, prompt_font_mappings());

        if (static_cast<std::uint32_t>(atlas.TexWidth) > limit.width ||
            static_cast<std::uint32_t>(atlas.TexHeight) > limit.height) {
            // The lowest step was tried already; without this check the loop would repeat 0.5
            // forever. A start at 1.5 goes through 1.25, 1.0, 0.75 and 0.5 before giving up.
            if (scale <= 0.5f)
                throw std::runtime_error(
                    "Unable to rescale interface any lower to support your graphics device. This should never occur.");
            scale = next_lower_interface_scale(scale);
            continue;
        }
        return scale;
    }
}

interface_font_atlas build_interface_font_atlas(float scale, atlas_limit limit) {
    const auto start = std::chrono::steady_clock::now();
    interface_font_atlas built;
    built.atlas = std::make_unique<ImFontAtlas>();
    built.scale = build_font_atlas(*built.atlas, built.fonts, scale, limit);
    // Kept beside the scale reached, since the two differ when the limit forced a smaller atlas.
    built.requested_scale = scale;
    built.limit = limit;
    // The renderer uploads the atlas's one channel of coverage as it is.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    built.atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels && width > 0 && height > 0) {
        built.coverage.width = static_cast<std::uint32_t>(width);
        built.coverage.height = static_cast<std::uint32_t>(height);
        // The pixels belong to the atlas, so they are copied, one byte per texel.
        built.coverage.texels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    spdlog::info("Interface fonts built at scale {} in {} ms ({}x{})", built.scale,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
                 width, height);
    return built;
}

// Defaulted here, where imgui.h makes ImFontAtlas a complete type, which deleting the owned atlas
// requires.
interface_font_atlas::interface_font_atlas() = default;
interface_font_atlas::interface_font_atlas(interface_font_atlas&&) noexcept = default;
interface_font_atlas& interface_font_atlas::operator=(interface_font_atlas&&) noexcept = default;
interface_font_atlas::~interface_font_atlas() = default;

void apply_ui_style(ui_metrics& metrics, float scale, std::uint8_t theme) {
    set_style(scale);
    set_metrics(metrics, scale);
    apply_theme(ImGui::GetStyle(), theme);
}

float rebuild_ui_style(ui_fonts& fonts, ui_metrics& metrics, float scale, std::uint8_t theme, atlas_limit limit,
                       const std::function<void()>& recreate_font_texture) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Must be read before the build, which leaves the atlas built in any case. A null TexID means
    // no texture has been made from it yet, so there is none to recreate.
    const bool built_before = atlas.IsBuilt() && atlas.TexID != nullptr;
    scale = build_font_atlas(atlas, fonts, scale, limit);
    if (built_before && recreate_font_texture) recreate_font_texture();
    apply_ui_style(metrics, scale, theme);
    return scale;
}

}  // namespace tvl
