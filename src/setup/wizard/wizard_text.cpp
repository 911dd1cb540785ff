#include "setup/wizard/wizard_text.h"

#include "ui/widgets.h"

namespace tvl::wizard_text {

void note(std::string_view label) {
    const std::string text(label);
    note_item(text.c_str());
}

void show(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    note(text);
}

void show_warning(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, warning_colour);
    show(text);
    ImGui::PopStyleColor();
}

void show_in(ImFont* font, std::string_view text) {
    if (font != nullptr) ImGui::PushFont(font);
    show(text);
    if (font != nullptr) ImGui::PopFont();
}

void show_centred(std::string_view text) {
    draw_centred([&] {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        return false;
    });
    note(text);
}

void show_bullet(std::string_view text) {
    ImGui::Bullet();
    ImGui::SameLine();
    show(text);
}

void move_up(float fraction) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - fraction * ImGui::GetFontSize());
}

}  // namespace tvl::wizard_text
