#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SDL3/SDL.h>
#include <imgui.h>

namespace tvl {

// What the UI made of one SDL event.
struct ui_event_result {
    bool taken = false;          // the UI used the event
    bool wants_mouse = false;    // the UI wants mouse input now (io.WantCaptureMouse)
    bool wants_keyboard = false; // the UI wants keyboard input now (io.WantCaptureKeyboard)
};

// ImGui's platform side for an SDL3 window, written against ImGui's public IO
// interface: display size and scale, time, mouse, wheel, keyboard, text input,
// modifiers, focus, cursors and the clipboard. Gamepads are not read here; UI
// navigation gets its gamepad keys from the program's merged menu controls.
class sdl_imgui_platform {
public:
    explicit sdl_imgui_platform(SDL_Window* window);
    ~sdl_imgui_platform();
    sdl_imgui_platform(const sdl_imgui_platform&) = delete;
    sdl_imgui_platform& operator=(const sdl_imgui_platform&) = delete;

    // Queues the event into ImGui's IO; returns what the UI made of it.
    ui_event_result process_event(const SDL_Event& event);
    // Display size, frame scale, delta time, cursor and text-input state.
    void new_frame();

private:
    void update_cursor();
    void update_text_input();

    SDL_Window* window_;
    std::uint64_t last_counter_ = 0;
    std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors_{};
    ImGuiMouseCursor last_cursor_ = ImGuiMouseCursor_COUNT;
    bool cursor_hidden_ = false;
    bool text_input_on_ = false;
    int buttons_down_ = 0;
    std::string clipboard_;
};

// SDL keycode to ImGui key (ImGuiKey_None when ImGui has none).
ImGuiKey imgui_key_for(SDL_Keycode key, SDL_Scancode scancode);

}  // namespace tvl
