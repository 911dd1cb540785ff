#include "ui/screens/pause_menu_screen.h"

#include <algorithm>

#include "base/current_game.h"
#include "base/version.h"
#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

namespace {

constexpr const char* pause_labels[] = {"Back", "Resume", "Game Settings", "System Settings", "Quit Race", "Quit Game"};

// The room the widest and tallest button label takes in the heading font.
ImVec2 pause_label_room(ImFont* font) { return label_room(font, pause_labels); }

}  // namespace

pause_menu_screen::pause_menu_screen(ui_shared& shared) : ui_screen(shared, screen_id::pause_menu) {}

float pause_menu_screen::menu_fit(const ImVec2& viewport) const {
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 label = pause_label_room(ui.fonts.heading);
    const ImVec2 button(256 * ui.scale, 52 * ui.scale);
    const float logo_w = ui.metrics.logo_size[0], logo_h = ui.metrics.logo_size[1];
    // Spacing, the window's padding and a button's frame padding do not
    // shrink; what is left of the room after them goes to what does.
    const float across = viewport.x - 2 * style.WindowPadding.x;
    const float down = viewport.y - 2 * style.WindowPadding.y - 6 * style.ItemSpacing.y;
    const float tallest = logo_h + 2 * ImGui::GetFontSize() + 4 * button.y;
    float fit = 1.0f;
    if (std::max(button.x, logo_w) > 0) fit = std::min(fit, across / std::max(button.x, logo_w));
    if (label.x > 0) fit = std::min(fit, (across - 2 * style.FramePadding.x) / label.x);
    if (tallest > 0) fit = std::min(fit, down / tallest);
    const float tallest_labels = logo_h + 2 * ImGui::GetFontSize() + 4 * label.y;
    if (tallest_labels > 0) fit = std::min(fit, (down - 8 * style.FramePadding.y) / tallest_labels);
    // Only kept above nothing: a large interface scale shrunk a long way is
    // still a readable size.
    return std::max(fit, 0.05f);
}

void pause_menu_screen::draw(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::uint8_t game = current_game.load();
    const bool racing = ui.host->race_running();

    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.94f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(viewport.size);
    if (ImGui::Begin("##Menu", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
        // A small window or a large interface scale would push the last
        // buttons out of the window, which has no scroll bar: the whole menu
        // shrinks until it fits, and a shrunk button grows back to hold its
        // label with the frame padding, which does not shrink.
        ImGui::SetWindowFontScale(1.0f);  // measured unshrunk
        const float fit = menu_fit(viewport.size);
        ImGui::SetWindowFontScale(fit);
        const ImVec2 label = pause_label_room(ui.fonts.heading);
        const ImVec2 button_size(std::max(256 * ui.scale * fit, label.x + 2 * style.FramePadding.x),
                                 std::max(52 * ui.scale * fit, label.y + 2 * style.FramePadding.y));
        const ImVec2 logo_size(ui.metrics.logo_size[0] * fit, ui.metrics.logo_size[1] * fit);
        ImGui::SetCursorPosY(viewport.centre.y - (4 * (button_size.y + style.ItemSpacing.y) +
                                                  2 * ImGui::GetFontSize() + 2 * style.ItemSpacing.y +
                                                  logo_size.y) /
                                                     2);
        void* logo = ui.images[game == 2 ? 1 : 0];
        if (logo) {
            draw_centred([&] {
                ImGui::Image(logo, logo_size);
                return false;
            });
        } else {
            ImGui::Dummy(logo_size);
        }
        note_item("##Logo");
        ImGui::PushFont(ui.fonts.body);
        draw_centred([] {
            ImGui::TextUnformatted(version_number.data(), version_number.data() + version_number.size());
            return false;
        });
        ImGui::PopFont();

        ImGui::PushFont(ui.fonts.heading);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0.96f));
        if (draw_centred([&] { return ui_button(racing ? "Back" : "Resume", button_size); }))
            ui.push(app_command_code::close_screen, top_screen);
        if (draw_centred([&] { return ui_button("Game Settings", button_size); }))
            ui.push(app_command_code::open_screen, game == 1 ? 5u : game == 2 ? 6u : 4u);
        if (draw_centred([&] { return ui_button("System Settings", button_size); }))
            ui.push(app_command_code::open_screen, 4);
        if (draw_centred([&] { return ui_button(racing ? "Quit Race" : "Quit Game", button_size); }))
            ui.push(racing ? app_command_code::abort_race : app_command_code::quit);
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

}  // namespace tvl
