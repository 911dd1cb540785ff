#include "ui/notices.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "ui/ui_screen.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

namespace {

constexpr const char* notice_popup = "Notice";

}  // namespace

void notice_board::post(std::string text) {
    spdlog::warn("Notice: {}", text);
    pending_.push_back(std::move(text));
}

void notice_board::draw(const ui_shared& ui, const ui_viewport& viewport) {
    if (pending_.empty()) return;
    if (!ImGui::IsPopupOpen(notice_popup)) ImGui::OpenPopup(notice_popup);
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!begin_modal_dialog(notice_popup, ui)) return;
    const float width = 480 * ui.scale;
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(pending_.front().c_str());
    note_item(pending_.front().c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ui_button("OK", ImVec2(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]))) {
        pending_.pop_front();
        ImGui::CloseCurrentPopup();
    }
    end_modal_dialog();
}

}  // namespace tvl
