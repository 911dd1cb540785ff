/*
 * Draws the about page as a column of centred items: two logos fading into each other, the
 * version, two web links and two buttons that open text screens. Links go to the host to be
 * opened, and the buttons push commands.
 */
#include "ui/settings/about_settings_page.h"

#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "base/version.h"
#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"
#include "ui/widgets.h"

namespace tvl {

// A sine with a period of 20 seconds, moved to start at its lowest point and scaled to 0..1: 0 s
// gives 0, 5 s gives 0.5, 10 s gives 1 and 20 s is back at 0.
float about_settings_page::second_logo_alpha(double seconds) {
    const double a = (std::sin(2 * std::numbers::pi * seconds / 20.0 - std::numbers::pi / 2) + 1) / 2;
    return static_cast<float>(a);
}

void about_settings_page::draw() {
    const ui_shared& ui = shared_ui();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 logo(ui.metrics.logo_size[0], ui.metrics.logo_size[1]);
    const ImVec4 link_colour = colour_of(theme_colours(ui.theme), theme_colour::text_link);

    ImGui::Dummy(ImVec2(0, ImGui::GetFontSize() + style.ItemSpacing.y));
    // Unless both images are there, an empty space of the same size takes their place, so the
    // items below do not move.
    if (ui.images[0] && ui.images[1]) {
        draw_cross_faded_logos(ui.images[0], ui.images[1], logo, second_logo_alpha(ImGui::GetTime()));
    } else {
        draw_centred([&] {
            ImGui::Dummy(logo);
            return false;
        });
    }
    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
    const std::string version = fmt::format("{} ({})", version_number, build_id());
    draw_centred([&] {
        ImGui::TextUnformatted(version.c_str());
        return false;
    });

    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
    with_web_address(web_address::homepage, [&](const std::string& url) {
        bool clicked = false;
        draw_centred([&] {
            // The group makes label and link one item, so they are centred together.
            ImGui::BeginGroup();
            ImGui::TextUnformatted("Homepage:");
            ImGui::SameLine();
            clicked = text_link(url.c_str(), link_colour);
            ImGui::EndGroup();
            return clicked;
        });
        if (clicked) ui.host->open_url(url);
    });
    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
    with_web_address(web_address::chat, [&](const std::string& url) {
        bool clicked = false;
        draw_centred([&] {
            ImGui::BeginGroup();
            ImGui::TextUnformatted("Visit the Discord server at:");
            ImGui::SameLine();
            clicked = text_link(url.c_str(), link_colour);
            ImGui::EndGroup();
            return clicked;
        });
        if (clicked) ui.host->open_url(url);
    });

    ImGui::Dummy(ImVec2(0, 2 * style.ItemSpacing.y));
    if (draw_centred([] { return ui_button("Read Me"); })) ui.push(app_command_code::open_screen, 8);
    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
    if (draw_centred([] { return ui_button("License and Attribution"); })) ui.push(app_command_code::open_screen, 9);
}

}  // namespace tvl
