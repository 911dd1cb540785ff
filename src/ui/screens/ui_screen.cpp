/*
 * Dims everything behind a screen with a viewport-sized black window at 80% opacity and tells the
 * caller whether that window is visible.
 */
#include "ui/ui_screen.h"

#include <imgui.h>

namespace tvl {

bool ui_screen::draw_backdrop(const ui_viewport& viewport) {
    ImGui::PushID(-static_cast<int>(to_byte(id_)));
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(viewport.size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.8f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // With mouse and navigation input off, the overlay never takes a click or the focus from the
    // window drawn over it.
    const bool visible = ImGui::Begin("##Overlay", nullptr,
                                      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                          ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    // ImGui wants End even when Begin returned false, so the result is kept and returned last.
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::PopID();
    return visible;
}

}  // namespace tvl
