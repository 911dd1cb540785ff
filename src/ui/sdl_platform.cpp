/*
 * Connects ImGui to one SDL3 window. The constructor installs callbacks and creates the cursors,
 * process_event() queues input between frames, and new_frame() sets size and time before ImGui
 * starts its frame, then brings the cursor and text input in line with what ImGui last asked for.
 * ImGui holds a pointer to this object's clipboard string, so the object must live as long as the
 * callbacks are installed, and the ImGui context and the window must outlive it.
 */
#include "ui/sdl_platform.h"

#include <spdlog/spdlog.h>

namespace tvl {
namespace {

// SDL returns an allocated string that has to be freed, yet ImGui needs a pointer that outlives
// the call. The text is therefore copied into the object's string, and the pointer holds until the
// next call. A null result becomes an empty string.
const char* get_clipboard(void* user_data) {
    auto* storage = static_cast<std::string*>(user_data);
    char* text = SDL_GetClipboardText();
    storage->assign(text ? text : "");
    SDL_free(text);
    return storage->c_str();
}

void set_clipboard(void*, const char* text) {
    if (!SDL_SetClipboardText(text)) spdlog::warn("SDL: Could not set the clipboard: {}", SDL_GetError());
}

// Tells SDL where the caret is, so an input method can place its window beside it. A position of
// (120.7, 80.2) and a line height of 18 give the area 120, 80, 1, 18. When ImGui wants nothing
// shown, the last area is left as it was.
void set_ime_data(ImGuiViewport* viewport, ImGuiPlatformImeData* data) {
    auto* window = static_cast<SDL_Window*>(viewport->PlatformHandleRaw);
    if (!window || !data->WantVisible) return;
    SDL_Rect area{static_cast<int>(data->InputPos.x), static_cast<int>(data->InputPos.y), 1,
                  static_cast<int>(data->InputLineHeight)};
    SDL_SetTextInputArea(window, &area, 0);
}

// Sends all four states each time, taken from the event's own mask, so a modifier pressed or
// released while another window had the focus is put right by the next key event. Each SDL mask
// covers the left and the right key.
void add_modifiers(ImGuiIO& io, SDL_Keymod mods) {
    io.AddKeyEvent(ImGuiMod_Ctrl, (mods & SDL_KMOD_CTRL) != 0);
    io.AddKeyEvent(ImGuiMod_Shift, (mods & SDL_KMOD_SHIFT) != 0);
    io.AddKeyEvent(ImGuiMod_Alt, (mods & SDL_KMOD_ALT) != 0);
    io.AddKeyEvent(ImGuiMod_Super, (mods & SDL_KMOD_GUI) != 0);
}

// The numbering differs: SDL counts left, middle, right, while ImGui counts left, right, middle. A
// result of -1 means the button is unknown and must not be used as a shift count.
int imgui_mouse_button(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

}  // namespace

// The scancode is tried first for the keypad, then the keycode, which follows the user's layout,
// for the rest.
ImGuiKey imgui_key_for(SDL_Keycode key, SDL_Scancode scancode) {
    // The keypad by scancode, so that Num Lock does not change what it is.
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return ImGuiKey_Keypad0;
    case SDL_SCANCODE_KP_1: return ImGuiKey_Keypad1;
    case SDL_SCANCODE_KP_2: return ImGuiKey_Keypad2;
    case SDL_SCANCODE_KP_3: return ImGuiKey_Keypad3;
    case SDL_SCANCODE_KP_4: return ImGuiKey_Keypad4;
    case SDL_SCANCODE_KP_5: return ImGuiKey_Keypad5;
    case SDL_SCANCODE_KP_6: return ImGuiKey_Keypad6;
    case SDL_SCANCODE_KP_7: return ImGuiKey_Keypad7;
    case SDL_SCANCODE_KP_8: return ImGuiKey_Keypad8;
    case SDL_SCANCODE_KP_9: return ImGuiKey_Keypad9;
    case SDL_SCANCODE_KP_PERIOD: return ImGuiKey_KeypadDecimal;
    case SDL_SCANCODE_KP_DIVIDE: return ImGuiKey_KeypadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return ImGuiKey_KeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return ImGuiKey_KeypadSubtract;
    case SDL_SCANCODE_KP_PLUS: return ImGuiKey_KeypadAdd;
    case SDL_SCANCODE_KP_ENTER: return ImGuiKey_KeypadEnter;
    case SDL_SCANCODE_KP_EQUALS: return ImGuiKey_KeypadEqual;
    default: break;
    }
    // Letters, digits and function keys run in sequence on both sides, so an offset is enough:
    // SDLK_C - SDLK_A is 2, which gives ImGuiKey_C. The function keys take two ranges because
    // SDL's codes for F12 and F13 are not adjacent.
    if (key >= SDLK_A && key <= SDLK_Z) return static_cast<ImGuiKey>(ImGuiKey_A + (key - SDLK_A));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<ImGuiKey>(ImGuiKey_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<ImGuiKey>(ImGuiKey_F1 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F24) return static_cast<ImGuiKey>(ImGuiKey_F13 + (key - SDLK_F13));
    switch (key) {
    case SDLK_TAB: return ImGuiKey_Tab;
    case SDLK_LEFT: return ImGuiKey_LeftArrow;
    case SDLK_RIGHT: return ImGuiKey_RightArrow;
    case SDLK_UP: return ImGuiKey_UpArrow;
    case SDLK_DOWN: return ImGuiKey_DownArrow;
    case SDLK_PAGEUP: return ImGuiKey_PageUp;
    case SDLK_PAGEDOWN: return ImGuiKey_PageDown;
    case SDLK_HOME: return ImGuiKey_Home;
    case SDLK_END: return ImGuiKey_End;
    case SDLK_INSERT: return ImGuiKey_Insert;
    case SDLK_DELETE: return ImGuiKey_Delete;
    case SDLK_BACKSPACE: return ImGuiKey_Backspace;
    case SDLK_SPACE: return ImGuiKey_Space;
    case SDLK_RETURN: return ImGuiKey_Enter;
    case SDLK_ESCAPE: return ImGuiKey_Escape;
    case SDLK_APOSTROPHE: return ImGuiKey_Apostrophe;
    case SDLK_COMMA: return ImGuiKey_Comma;
    case SDLK_MINUS: return ImGuiKey_Minus;
    case SDLK_PERIOD: return ImGuiKey_Period;
    case SDLK_SLASH: return ImGuiKey_Slash;
    case SDLK_SEMICOLON: return ImGuiKey_Semicolon;
    case SDLK_EQUALS: return ImGuiKey_Equal;
    case SDLK_LEFTBRACKET: return ImGuiKey_LeftBracket;
    case SDLK_BACKSLASH: return ImGuiKey_Backslash;
    case SDLK_RIGHTBRACKET: return ImGuiKey_RightBracket;
    case SDLK_GRAVE: return ImGuiKey_GraveAccent;
    case SDLK_CAPSLOCK: return ImGuiKey_CapsLock;
    case SDLK_SCROLLLOCK: return ImGuiKey_ScrollLock;
    case SDLK_NUMLOCKCLEAR: return ImGuiKey_NumLock;
    case SDLK_PRINTSCREEN: return ImGuiKey_PrintScreen;
    case SDLK_PAUSE: return ImGuiKey_Pause;
    case SDLK_LCTRL: return ImGuiKey_LeftCtrl;
    case SDLK_LSHIFT: return ImGuiKey_LeftShift;
    case SDLK_LALT: return ImGuiKey_LeftAlt;
    case SDLK_LGUI: return ImGuiKey_LeftSuper;
    case SDLK_RCTRL: return ImGuiKey_RightCtrl;
    case SDLK_RSHIFT: return ImGuiKey_RightShift;
    case SDLK_RALT: return ImGuiKey_RightAlt;
    case SDLK_RGUI: return ImGuiKey_RightSuper;
    case SDLK_APPLICATION: return ImGuiKey_Menu;
    case SDLK_AC_BACK: return ImGuiKey_AppBack;
    case SDLK_AC_FORWARD: return ImGuiKey_AppForward;
    default: return ImGuiKey_None;
    }
}

// The ImGui context must exist already, as GetIO() needs it.
sdl_imgui_platform::sdl_imgui_platform(SDL_Window* window) : window_(window) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "tarvolt_sdl3";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.ClipboardUserData = &clipboard_;
    io.GetClipboardTextFn = get_clipboard;
    io.SetClipboardTextFn = set_clipboard;
    io.SetPlatformImeDataFn = set_ime_data;
    // set_ime_data() reads the window back from here.
    ImGui::GetMainViewport()->PlatformHandleRaw = window_;

    // Indexed by ImGuiMouseCursor, so the order matters; the assertion below stops the build if
    // ImGui renumbers or adds a cursor.
    const SDL_SystemCursor system_cursor[ImGuiMouseCursor_COUNT] = {
        SDL_SYSTEM_CURSOR_DEFAULT,     SDL_SYSTEM_CURSOR_TEXT,        SDL_SYSTEM_CURSOR_MOVE,
        SDL_SYSTEM_CURSOR_NS_RESIZE,   SDL_SYSTEM_CURSOR_EW_RESIZE,   SDL_SYSTEM_CURSOR_NESW_RESIZE,
        SDL_SYSTEM_CURSOR_NWSE_RESIZE, SDL_SYSTEM_CURSOR_POINTER,     SDL_SYSTEM_CURSOR_NOT_ALLOWED};
    static_assert(ImGuiMouseCursor_Arrow == 0 && ImGuiMouseCursor_TextInput == 1 && ImGuiMouseCursor_ResizeAll == 2 &&
                  ImGuiMouseCursor_ResizeNS == 3 && ImGuiMouseCursor_ResizeEW == 4 &&
                  ImGuiMouseCursor_ResizeNESW == 5 && ImGuiMouseCursor_ResizeNWSE == 6 &&
                  ImGuiMouseCursor_Hand == 7 && ImGuiMouseCursor_NotAllowed == 8 && ImGuiMouseCursor_COUNT == 9);
    // An entry may be null if SDL cannot create the cursor; both its use and its release check for
    // that.
    for (int i = 0; i < ImGuiMouseCursor_COUNT; ++i) cursors_[i] = SDL_CreateSystemCursor(system_cursor[i]);
    last_counter_ = SDL_GetPerformanceCounter();
}

// Text input is stopped first, which still needs the window. The callbacks are cleared because
// ClipboardUserData points into this object and would dangle after it.
sdl_imgui_platform::~sdl_imgui_platform() {
    if (text_input_on_) SDL_StopTextInput(window_);
    for (SDL_Cursor* cursor : cursors_)
        if (cursor) SDL_DestroyCursor(cursor);
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = nullptr;
    io.SetClipboardTextFn = nullptr;
    io.ClipboardUserData = nullptr;
    io.SetPlatformImeDataFn = nullptr;
    io.BackendPlatformName = nullptr;
}

// Events are only queued here. ImGui works out its WantCapture flags when a frame starts, so the
// results reflect the last frame and not yet this event. An event for another window is skipped
// and reported as not taken.
ui_event_result sdl_imgui_platform::process_event(const SDL_Event& event) {
    ImGuiIO& io = ImGui::GetIO();
    ui_event_result result;
    const SDL_WindowID own = SDL_GetWindowID(window_);
    switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION:
        if (event.motion.windowID != own) break;
        // The source goes in before the position so that ImGui counts the move as touch or mouse
        // correctly.
        io.AddMouseSourceEvent(event.motion.which == SDL_TOUCH_MOUSEID ? ImGuiMouseSource_TouchScreen
                                                                      : ImGuiMouseSource_Mouse);
        io.AddMousePosEvent(event.motion.x, event.motion.y);
        result.taken = io.WantCaptureMouse;
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        if (event.wheel.windowID != own) break;
        {
            // SDL counts scrolling right as positive and ImGui scrolling left, hence the minus. A
            // wheel of (1, 2) becomes (-1, 2), or (1, -2) when the direction is flipped.
            float x = -event.wheel.x;
            float y = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            io.AddMouseWheelEvent(x, y);
        }
        result.taken = io.WantCaptureMouse;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        if (event.button.windowID != own) break;
        const int button = imgui_mouse_button(event.button.button);
        if (button < 0) break;
        io.AddMouseButtonEvent(button, event.button.down);
        // One bit per held button. Left and right together give 3; letting go of left leaves 2, so
        // capture goes on until right is released as well.
        if (event.button.down)
            buttons_down_ |= 1 << button;
        else
            buttons_down_ &= ~(1 << button);
        // Keep the mouse while a button is held outside the window.
        SDL_CaptureMouse(buttons_down_ != 0);
        result.taken = io.WantCaptureMouse;
        break;
    }
    case SDL_EVENT_TEXT_INPUT:
        if (event.text.windowID != own) break;
        io.AddInputCharactersUTF8(event.text.text);
        result.taken = io.WantTextInput;
        break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: {
        if (event.key.windowID != own) break;
        // Modifiers go first so that ImGui already knows them when the key itself arrives. They
        // are sent even for a key that has no ImGui counterpart.
        add_modifiers(io, event.key.mod);
        const ImGuiKey key = imgui_key_for(event.key.key, event.key.scancode);
        if (key != ImGuiKey_None) {
            io.AddKeyEvent(key, event.type == SDL_EVENT_KEY_DOWN);
            io.SetKeyEventNativeData(key, static_cast<int>(event.key.key), static_cast<int>(event.key.scancode),
                                     static_cast<int>(event.key.scancode));
        }
        result.taken = io.WantCaptureKeyboard;
        break;
    }
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
        if (event.window.windowID != own) break;
        // The position -FLT_MAX means there is no mouse. It is held back while a button is down,
        // so a drag that leaves the window carries on.
        if (buttons_down_ == 0) io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        if (event.window.windowID != own) break;
        // On a loss of focus ImGui releases the keys it holds as down, since their release events
        // may go to another window.
        io.AddFocusEvent(event.type == SDL_EVENT_WINDOW_FOCUS_GAINED);
        break;
    default:
        break;
    }
    // Filled in for every event, even one that was skipped.
    result.wants_mouse = io.WantCaptureMouse;
    result.wants_keyboard = io.WantCaptureKeyboard;
    return result;
}

// Has to run before ImGui::NewFrame(), which reads the size and time set here.
void sdl_imgui_platform::new_frame() {
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // A minimised window counts as having no size, which also skips the division below and keeps
    // the previous scale.
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) w = h = 0;
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    // The size is in window units and the scale leads to pixels: a 1280x720 window with 2560x1440
    // pixels gives a scale of 2.
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    if (w > 0 && h > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(pw) / w, static_cast<float>(ph) / h);

    const std::uint64_t now = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    double delta = now > last_counter_ ? static_cast<double>(now - last_counter_) / frequency : 0.0;
    // ImGui needs a time step above zero, so a counter that has not moved counts as 1/60 second.
    // Otherwise 160000 ticks at 10 MHz give 0.016.
    io.DeltaTime = delta > 0.0 ? static_cast<float>(delta) : 1.0f / 60.0f;
    last_counter_ = now;

    update_cursor();
    update_text_input();
}

// SDL is called only when something changes. Where ImGui draws the cursor itself or wants none,
// the system cursor is hidden and the chosen shape stays remembered.
void sdl_imgui_platform::update_cursor() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return;
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (io.MouseDrawCursor || cursor == ImGuiMouseCursor_None) {
        if (!cursor_hidden_) SDL_HideCursor();
        cursor_hidden_ = true;
        return;
    }
    // last_cursor_ starts at ImGuiMouseCursor_COUNT, which matches no real cursor, so the first
    // one is always set.
    if (cursor != last_cursor_ && cursor >= 0 && cursor < ImGuiMouseCursor_COUNT && cursors_[cursor]) {
        SDL_SetCursor(cursors_[cursor]);
        last_cursor_ = cursor;
    }
    if (cursor_hidden_) SDL_ShowCursor();
    cursor_hidden_ = false;
}

// SDL sends text events only while text input is on, so it follows ImGui's wish and is switched
// only when that wish changes.
void sdl_imgui_platform::update_text_input() {
    const bool want = ImGui::GetIO().WantTextInput;
    if (want == text_input_on_) return;
    if (want)
        SDL_StartTextInput(window_);
    else
        SDL_StopTextInput(window_);
    text_input_on_ = want;
}

}  // namespace tvl
