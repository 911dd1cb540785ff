#include "ui/screens/pause_menu_screen.h"

#include "base/current_game.h"
#include "base/version.h"
#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

pause_menu_screen::pause_menu_screen(ui_shared& shared) : ui_screen(shared, screen_id::pause_menu) {}

void pause_menu_screen::draw(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::uint8_t game = current_game.load();
    const bool racing = ui.host->race_running();
    const ImVec2 button_size(256 * ui.scale, 52 * ui.scale);

    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.94f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(viewport.size);
    if (ImGui::Begin("##Menu", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
        ImGui::SetCursorPosY(viewport.centre.y - (4 * (button_size.y + style.ItemSpacing.y) +
                                                  2 * ImGui::GetFontSize() + 2 * style.ItemSpacing.y +
                                                  ui.metrics.logo_size[1]) /
                                                     2);
        void* logo = ui.images[game == 2 ? 1 : 0];
        if (logo) {
            draw_centred([&] {
                ImGui::Image(logo, ImVec2(ui.metrics.logo_size[0], ui.metrics.logo_size[1]));
                return false;
            });
        } else {
            ImGui::Dummy(ImVec2(ui.metrics.logo_size[0], ui.metrics.logo_size[1]));
        }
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
