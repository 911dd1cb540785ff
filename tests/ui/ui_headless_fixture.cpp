#include "ui_headless_fixture.h"

#include <imgui_internal.h>

#include <stdexcept>

namespace tvl::test {

headless_ui::headless_ui(float configured_scale, atlas_limit limit, float display_scale,
                         std::optional<interface_font_atlas> fonts) {
    settings = std::make_unique<config>(false, folder.path() / "tarvolt.toml");
    settings->interface_scale = configured_scale;
    ui = std::make_unique<ui_context>(*settings, host, display_scale, limit, std::move(fonts));
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    set_item_probe([this](const std::string& window, const std::string& label, ImVec2 min, ImVec2 max) {
        recording_.push_back(probed_item(window, label, min, max));
    });
}

headless_ui::item headless_ui::probed_item(const std::string& window, const std::string& label, ImVec2 min,
                                           ImVec2 max) {
    item recorded{window, label, min, max};
    if (const ImGuiWindow* current = ImGui::GetCurrentWindowRead()) {
        recorded.clip_min = current->ClipRect.Min;
        recorded.clip_max = current->ClipRect.Max;
    }
    return recorded;
}

headless_ui::~headless_ui() {
    set_item_probe({});
    ui.reset();
}

void headless_ui::frame(const ui_menu_input& input) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    recording_.clear();
    ui->begin_frame(input);
    ui->draw_screens();
    ui->run_commands();
    ui->render({});
    ui->end_frame();
    items = recording_;
}

const headless_ui::item* headless_ui::find(const std::string& label, const std::string& window) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->label == label && (window.empty() || it->window.find(window) != std::string::npos)) return &*it;
    return nullptr;
}

bool headless_ui::has_item(const std::string& label, const std::string& window) const {
    return find(label, window) != nullptr;
}

void headless_ui::move_mouse(float x, float y) {
    // Pointer motion as the event pump hands it over (it counts as activity).
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    ui->process_event(motion);
    ImGui::GetIO().AddMousePosEvent(x, y);
}

void headless_ui::click(const std::string& label, const std::string& window) {
    const item* target = find(label, window);
    if (!target) throw std::runtime_error("no item " + label + " in the last frame");
    const ImVec2 at((target->min.x + target->max.x) / 2, (target->min.y + target->max.y) / 2);
    ImGuiIO& io = ImGui::GetIO();
    move_mouse(at.x, at.y);
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
    // Let windows that appeared settle their layout.
    frame();
    frame();
}

void headless_ui::type_text(const std::string& label, const std::string& text, const std::string& window) {
    click(label, window);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
    frame();
}

}  // namespace tvl::test
