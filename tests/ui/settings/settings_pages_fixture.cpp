/*
 * Drives the UI without a real window: it builds the services that the settings pages use, feeds
 * ImGui synthetic mouse and keyboard events, and reads back what was drawn. Every frame replaces
 * the recorded items in h.items, and the clicking, typing and text checks all search that list, so
 * they see only the last frame. Screens are opened through the command queue, which a frame
 * empties after drawing.
 */
#include "settings_pages_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <imgui_internal.h>

#include "support/temp_folder.h"

namespace tvl::test {

// Displays stand side by side by id, counted from 1: with a width of 1920, id 1 starts at x = 0
// and id 2 at x = 1920.
display_info make_display(std::uint32_t id, size_pair size, std::vector<display_mode_info> modes,
                          display_mode_info current, size_pair remembered) {
    display_info d;
    d.id = id;
    d.name = std::to_string(id) + ": Test Display";
    d.size = size;
    d.position = {static_cast<std::int32_t>(id - 1) * size.first, 0};
    d.fullscreen_modes = std::move(modes);
    d.current_mode = current;
    d.remembered_window_size = remembered;
    return d;
}

sdl_input_session::sdl_input_session() {
    if (!SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD))
        throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
}

sdl_input_session::~sdl_input_session() { SDL_Quit(); }

settings_rig::settings_rig(bool with_display, float scale) : h(scale) {
    input = std::make_unique<input_manager>(
        device_profile_store{h.settings->joystick_profiles, h.settings->gamepad_profiles, h.settings->keyboard_profile},
        game_mutex);
    // The first two modes differ only in refresh rate, 60/1 against 60000/1001 (about 59.94), so a
    // page has to keep the fraction to tell them apart.
    display.list = {make_display(1, {1920, 1080},
                                 {{1920, 1080, 1.0f, 60, 1}, {1920, 1080, 1.0f, 60000, 1001}, {1280, 720, 1.0f, 60, 1}},
                                 {1920, 1080, 1.0f, 60, 1}, {1600, 900})};
    display.display = 1;
    settings_services services;
    // The services hold plain pointers to the rig's members, so the UI must be gone before those
    // members are.
    services.input = input.get();
    services.display = with_display ? &display : nullptr;
    services.draw_distance = &distance;
    services.graphics = {"Test Processor", 16.0f, 0x0F, 0x0F};
    h.ui->set_settings_services(services);
}

settings_rig::~settings_rig() {
    // The window (and its SDL event watches) goes before the input manager and SDL.
    while (h.ui->close_top_screen()) {
    }
    h.frame();
    h.ui.reset();
    input.reset();
}

void settings_rig::open(screen_id id) {
    h.ui->commands().push(app_command_code::open_screen, static_cast<std::uint32_t>(id));
    // The command runs after the first frame has drawn its screens, so the window can appear in
    // the second frame at the earliest.
    for (int i = 0; i < 4; ++i) frame();
}

void settings_rig::frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    h.items.clear();
    std::vector<headless_ui::item> recorded;
    // The probe writes to a local vector by reference, so it has to be removed before this
    // function returns.
    set_item_probe([&](const std::string& w, const std::string& label, ImVec2 min, ImVec2 max) {
        recorded.push_back(headless_ui::probed_item(w, label, min, max));
    });
    h.ui->begin_frame({});
    h.ui->draw_screens();
    h.ui->run_commands();
    h.ui->render({});
    h.ui->end_frame();
    h.items = recorded;
    set_item_probe({});
}

void settings_rig::pump() {
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) input->handle_event(e);
}

// The last drawn match wins. The returned reference points into h.items and dies with the next
// frame, so callers copy the position before drawing again.
const headless_ui::item& settings_rig::reveal(const std::string& label, const std::string& window) {
    const auto find = [&]() -> const headless_ui::item* {
        const auto it = std::find_if(h.items.rbegin(), h.items.rend(), [&](const headless_ui::item& i) {
            return i.label == label && (window.empty() || i.window.find(window) != std::string::npos);
        });
        if (it == h.items.rend()) throw std::runtime_error("no item " + label + " in the last frame");
        return &*it;
    };
    const headless_ui::item* item = find();
    // An item below or above a scrolling region's visible part is scrolled to first.
    if (ImGuiWindow* w = ImGui::FindWindowByName(item->window.c_str())) {
        const float centre = (item->min.y + item->max.y) / 2;
        if (centre < w->InnerClipRect.Min.y || centre > w->InnerClipRect.Max.y) {
            // Brings the item to the middle of the view: with 100 to 300 visible, a centre at 500
            // and no scroll yet, the new scroll is 300 and the item lands at 200.
            ImGui::SetScrollY(w, w->Scroll.y + centre - (w->InnerClipRect.Min.y + w->InnerClipRect.Max.y) / 2);
            frame();
            frame();
            item = find();
        }
    }
    return *item;
}

void settings_rig::click(const std::string& label, const std::string& window) {
    const headless_ui::item* it = &reveal(label, window);
    const ImVec2 at((it->min.x + it->max.x) / 2, (it->min.y + it->max.y) / 2);
    ImGuiIO& io = ImGui::GetIO();
    h.move_mouse(at.x, at.y);
    frame();
    // Press and release fall in separate frames because ImGui buttons act on the release of a
    // press they have already seen.
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
    frame();
    frame();
}

void settings_rig::type_into(const std::string& label, const std::string& value) {
    const headless_ui::item* it = &reveal(label, "");
    const ImVec2 at((it->min.x + it->max.x) / 2, (it->min.y + it->max.y) / 2);
    ImGuiIO& io = ImGui::GetIO();
    h.move_mouse(at.x, at.y);
    frame();
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    frame();
    io.AddKeyEvent(ImGuiKey_A, true);  // whatever the field held is replaced
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    frame();
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    // Ctrl is released before the characters are queued, since an ImGui text field ignores
    // characters while it is held.
    io.AddInputCharactersUTF8(value.c_str());
    frame();
    io.AddKeyEvent(ImGuiKey_Enter, true);
    frame();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    frame();
    frame();
}

void settings_rig::choose(const std::string& combo, const std::string& item) {
    click(combo);
    // Limiting the search to the combo's popup keeps an equally labelled item on the page from
    // being clicked.
    click(item, "##Combo");
}

settings_window& settings_rig::window() {
    for (screen_id id : {screen_id::system_settings, screen_id::first_game_settings, screen_id::second_game_settings})
        if (auto* w = dynamic_cast<settings_window*>(h.ui->screen(id))) return *w;
    throw std::runtime_error("no settings window is open");
}

bool settings_rig::drew(const std::string& fragment) const {
    return std::any_of(h.items.begin(), h.items.end(),
                       [&](const headless_ui::item& i) { return i.label.find(fragment) != std::string::npos; });
}

bool settings_rig::dialog_open(const char* name) const {
    const ImGuiWindow* popup = ImGui::FindWindowByName(name);
    // ImGui keeps a closed popup's window, so finding it by name is not enough; it must also be
    // active.
    return popup && popup->Active;
}

bool settings_rig::python_accepts(const std::string& checks) const {
    const auto script = h.folder / "check.py";
    write_text_file(script, "import sys, tomllib\nwith open(sys.argv[1], 'rb') as f:\n    d = tomllib.load(f)\n" + checks);
    const std::string command = "python3 " + script.string() + " " + h.settings->settings_file.string();
    // A failed assertion, a file that does not parse or a missing interpreter all give a non-zero
    // status, hence false.
    return std::system(command.c_str()) == 0;
}

}  // namespace tvl::test
