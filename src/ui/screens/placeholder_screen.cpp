/*
 * Draws a small centred window with a short message and a Close button over the backdrop, or
 * nothing at all when draw_backdrop returns false.
 */
#include "ui/screens/placeholder_screen.h"

#include <imgui.h>

#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

void placeholder_screen::draw(const ui_viewport& viewport) {
    if (!draw_backdrop(viewport)) return;
    const ui_shared& ui = shared();
    ImGui::PushID(to_byte(id()));
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("##Unavailable", nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted("Coming soon.");
        // The command carries this screen's own number and not top_screen, so it names this screen
        // whatever is on top.
        if (ui_button("Close", ImVec2(ui.metrics.action_button_size[0], ui.metrics.action_button_size[1])))
            ui.push(app_command_code::close_screen, to_byte(id()));
    }
    ImGui::End();
    ImGui::PopID();
}

}  // namespace tvl
