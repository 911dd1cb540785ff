/*
 * Keeps a first-in, first-out queue of messages and shows the front one in a modal dialog, frame
 * after frame, until its button removes it. Posting only logs and queues, so a message appears at
 * a later draw.
 */
#include "ui/notices.h"

#include <algorithm>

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
    // OK closes the popup along with its notice, so if more are waiting, the next draw finds it
    // closed and opens it again here.
    if (!ImGui::IsPopupOpen(notice_popup)) ImGui::OpenPopup(notice_popup);
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!begin_modal_dialog(notice_popup, ui)) return;
    dialog_buttons buttons(ImVec2(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]), 1);
    const float width = std::min(480 * ui.scale, dialog_room());
    dialog_text(width, ImGui::GetStyle().ItemSpacing.y + buttons.height(), [&] {
        ImGui::Dummy(ImVec2(width, 0));
        wrapped_dialog_text(pending_.front(), width);
        note_item(pending_.front().c_str());
    });
    ImGui::Spacing();
    if (ui_button("OK", buttons.next())) {
        pending_.pop_front();
        ImGui::CloseCurrentPopup();
    }
    end_modal_dialog();
}

}  // namespace tvl
