#include "ui/ui_style.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <imgui.h>

#include "resources/embedded_resources.h"
#include "ui/icon_codes.h"
#include "ui/ui_theme.h"

namespace tvl {
namespace {

// Both icon fonts come from one font file; glyph ranges list the font's own
// code points that the icon tables use (ImGui keeps a pointer to the ranges).
const ImWchar* icon_glyph_ranges(std::span<const icon_mapping> table, std::vector<ImWchar>& storage) {
    if (storage.empty()) {
        for (const icon_mapping& m : table) {
            storage.push_back(static_cast<ImWchar>(m.font_code));
            storage.push_back(static_cast<ImWchar>(m.font_code));
        }
        storage.push_back(0);
    }
    return storage.data();
}

ImFont* add_font(embedded_resource which, float size, float scale, const ImWchar* ranges = nullptr) {
    std::span<const unsigned char> bytes = resource_bytes(which);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes are part of the program
    config.RasterizerDensity = scale;
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                                              static_cast<int>(bytes.size()), size, &config, ranges);
    if (!font) throw std::runtime_error("Failed to load an embedded interface font");
    return font;
}

void map_icons(ImFont* font, std::span<const icon_mapping> table) {
    for (const icon_mapping& m : table)
        font->AddRemapChar(static_cast<ImWchar>(m.program_code), static_cast<ImWchar>(m.font_code));
}

void set_style(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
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
    m = ui_metrics{};
    for (float* pair : {m.tab_frame_padding, m.marker_frame_padding, m.dialog_button_size, m.action_button_size,
                        m.logo_size}) {
        pair[0] *= scale;
        pair[1] *= scale;
    }
}

}  // namespace

float scaled_font_size(float unscaled, float scale) { return std::floor(unscaled * scale); }

float next_lower_interface_scale(float scale) {
    float n = std::round(4.0f * scale);  // half away from zero
    if (4.0f * scale - n <= 0.01f) n -= 1.0f;
    return std::max(0.5f, n / 4.0f);
}

float rebuild_ui_style(ui_fonts& fonts, ui_metrics& metrics, float scale, std::uint8_t theme, atlas_limit limit,
                       const std::function<void()>& recreate_font_texture) {
    static std::vector<ImWchar> icon_ranges;
    static std::vector<ImWchar> prompt_ranges;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (;;) {
        const bool built_before = atlas.IsBuilt() && atlas.TexID != nullptr;
        atlas.Clear();
        fonts.body = add_font(embedded_resource::font_display_medium, scaled_font_size(20, scale), scale);
        fonts.bold = add_font(embedded_resource::font_display_semibold, scaled_font_size(20, scale), scale);
        fonts.heading = add_font(embedded_resource::font_display_regular, scaled_font_size(36, scale), scale);
        fonts.title = add_font(embedded_resource::font_display_medium, scaled_font_size(48, scale), scale);
        fonts.mono = add_font(embedded_resource::font_mono, scaled_font_size(20, scale), scale);
        fonts.icons = add_font(embedded_resource::font_icons, scaled_font_size(20, scale), scale,
                               icon_glyph_ranges(icon_font_mappings(), icon_ranges));
        fonts.prompts = add_font(embedded_resource::font_icons, scaled_font_size(48, scale), scale,
                                 icon_glyph_ranges(prompt_font_mappings(), prompt_ranges));
        if (!atlas.Build()) throw std::runtime_error("Failed to build the interface font atlas");
        map_icons(fonts.icons, icon_font_mappings());
        map_icons(fonts.prompts, prompt_font_mappings());

        if (static_cast<std::uint32_t>(atlas.TexWidth) > limit.width ||
            static_cast<std::uint32_t>(atlas.TexHeight) > limit.height) {
            if (scale <= 0.5f)
                throw std::runtime_error(
                    "Unable to rescale interface any lower to support your graphics device. This should never occur.");
            scale = next_lower_interface_scale(scale);
            continue;
        }
        if (built_before && recreate_font_texture) recreate_font_texture();
        break;
    }
    set_style(scale);
    set_metrics(metrics, scale);
    apply_theme(ImGui::GetStyle(), theme);
    return scale;
}

}  // namespace tvl
