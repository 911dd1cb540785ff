#include "ui/ui_context.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "base/current_game.h"
#include "games/vennix/players/save_data_import.h"
#include "ui/screens/main_menu_screen.h"
#include "ui/screens/pause_menu_screen.h"
#include "ui/screens/placeholder_screen.h"
#include "ui/screens/save_data_screen.h"
#include "ui/screens/text_viewer_screen.h"
#include "ui/settings/game_settings_window.h"
#include "ui/settings/system_settings_window.h"
#include "ui/ui_host.h"
#include "ui/ui_theme.h"
#include "ui/ui_vulkan_renderer.h"

namespace tvl {
namespace {

// Menu controls and the navigation keys they become, in the order they are queued.
struct menu_key {
    std::uint16_t control;
    ImGuiKey key;
};
constexpr menu_key menu_keys[] = {
    {menu_left, ImGuiKey_GamepadDpadLeft},  {menu_right, ImGuiKey_GamepadDpadRight},
    {menu_up, ImGuiKey_GamepadDpadUp},      {menu_down, ImGuiKey_GamepadDpadDown},
    {menu_action, ImGuiKey_GamepadFaceDown}, {menu_back, ImGuiKey_GamepadFaceRight},
    {menu_options, ImGuiKey_GamepadStart},
};

constexpr double cursor_hide_delay = 1.0;  // seconds without pointer motion

void hide_navigation_cursor() { GImGui->NavDisableHighlight = true; }

// Back from a control inside a flattened child region (a settings page's
// scrolling region) makes ImGui step out to the region's own item, which a
// flattened region never draws: the focus would sit there unseen and the next
// Back would seem to do nothing. Backing out of the parent window instead
// does what a Back there does: the focus is cleared and the cursor hidden.
void leave_unseen_child_focus() {
    ImGuiContext& g = *GImGui;
    if (g.NavId == 0 || g.NavWindow == nullptr) return;
    for (const ImGuiWindow* child : g.Windows) {
        if (!(child->Flags & ImGuiWindowFlags_ChildWindow) || !(child->Flags & ImGuiWindowFlags_NavFlattened) ||
            child->ChildId != g.NavId || child->ParentWindow != g.NavWindow)
            continue;
        if (!(g.NavWindow->Flags & ImGuiWindowFlags_ChildWindow)) g.NavWindow->NavLastIds[0] = 0;
        g.NavId = 0;
        return;
    }
}

// The frame's backdrop as the drawing record compares it: none, or its colour.
std::array<float, 4> backdrop_of(const ui_shared& shared) {
    if (!shared.backdrop) return {0, 0, 0, 0};
    return {1, (*shared.backdrop)[0], (*shared.backdrop)[1], (*shared.backdrop)[2]};
}

}  // namespace

float automatic_interface_scale(float display_scale) {
    if (!(display_scale > 0.0f)) return 1.0f;
    return std::clamp(display_scale, 0.5f, 4.0f);
}

std::optional<float> configured_interface_scale(const config& settings) {
    const float scale = settings.interface_scale;
    if (scale >= 0.5f) return scale;
    return std::nullopt;
}

float initial_interface_scale(const config& settings, float display_scale) {
    return configured_interface_scale(settings).value_or(automatic_interface_scale(display_scale));
}

ui_context::ui_context(config& settings, ui_host& host, float display_scale, atlas_limit limit,
                       std::optional<interface_font_atlas> fonts)
    : settings_(settings), host_(host), limit_(limit) {
    shared_.commands = &commands_;
    shared_.stack = &stack_;
    shared_.host = &host_;
    theme_ = settings_.user_interface_theme;

    const float scale = initial_interface_scale(settings_, display_scale);
    if (!(settings_.interface_scale >= 0.5f)) settings_.interface_scale = scale;
    shared_.scale = scale;

    // An atlas built ahead for this scale is taken as it is, unless the
    // device cannot hold its texture. One turned down to a lower scale to
    // fit a limit is what this context would build too when the device's
    // limit is no larger: every scale skipped would not fit it either.
    const bool fits_device = fonts && fonts->atlas &&
                             static_cast<std::uint32_t>(fonts->atlas->TexWidth) <= limit_.width &&
                             static_cast<std::uint32_t>(fonts->atlas->TexHeight) <= limit_.height;
    const bool take_fonts =
        fits_device && fonts->requested_scale == scale &&
        (fonts->scale == scale || (limit_.width <= fonts->limit.width && limit_.height <= fonts->limit.height));
    atlas_ = take_fonts ? std::move(fonts->atlas) : std::make_unique<ImFontAtlas>();
    atlas_built_ahead_ = take_fonts;
    imgui_ = ImGui::CreateContext(atlas_.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigWindowsMoveFromTitleBarOnly = true;

    try {
        if (take_fonts) {
            shared_.fonts = fonts->fonts;
            shared_.scale = fonts->scale;
            const std::uint8_t theme = theme_.value_or(running_theme());
            apply_ui_style(shared_.metrics, shared_.scale, theme);
            shared_.theme = theme;
        } else {
            rebuild_style(theme_.value_or(running_theme()));
        }
    } catch (...) {
        ImGui::DestroyContext(imgui_);
        throw;
    }
    if (settings_.interface_scale != shared_.scale) settings_.interface_scale = shared_.scale;
}

ui_context::~ui_context() {
    ImGui::SetCurrentContext(imgui_);
    for (int id = screen_count - 1; id >= 0; --id) slots_[id].reset();
    // After the screens: a closing setup wizard waits for jobs that fill it.
    save_import_.reset();
    detach_renderer();
    platform_.reset();
    ImGui::DestroyContext(imgui_);
}

void ui_context::attach_window(SDL_Window* window) { platform_ = std::make_unique<sdl_imgui_platform>(window); }

void ui_context::attach_renderer(vulkan_device& device, presenter& frames, sampler_cache& samplers,
                                 deletion_queue& device_queue, logo_textures logos, std::future<font_texture> font) {
    // A texture of another atlas would draw the wrong glyphs.
    if (!atlas_built_ahead_ && font.valid()) {
        font.wait();
        font = {};
    }
    renderer_ = std::make_unique<ui_vulkan_renderer>(device, frames, samplers, device_queue, std::move(logos),
                                                     std::move(font));
    refresh_images();
}

void ui_context::refresh_images() {
    shared_.images[0] = renderer_ ? renderer_->image_handle(0) : nullptr;
    shared_.images[1] = renderer_ ? renderer_->image_handle(1) : nullptr;
}

void ui_context::detach_renderer() {
    shared_.images[0] = shared_.images[1] = nullptr;
    renderer_.reset();
}

std::uint8_t ui_context::running_theme() const { return current_game.load(); }

void ui_context::rebuild_style(std::uint8_t theme) {
    atlas_built_ahead_ = false;
    shared_.scale = rebuild_ui_style(shared_.fonts, shared_.metrics, shared_.scale, theme, limit_, [this] {
        if (renderer_) renderer_->recreate_font_texture();
    });
    // The same vertices may now sample other glyphs.
    drawn_.forget();
    shared_.theme = theme;
}

ui_event_result ui_context::process_event(const SDL_Event& event) {
    if (event.type == SDL_EVENT_MOUSE_MOTION) shared_.last_pointer_time = ImGui::GetTime();
    if (!platform_) return {};
    return platform_->process_event(event);
}

bool ui_context::close_top_if_allowed() {
    if (stack_.empty()) {
        hide_navigation_cursor();
        return false;
    }
    const std::uint8_t id = stack_.back();
    if (id >= screen_count || !slots_[id] || !slots_[id]->request_close()) return false;
    close_screen(id);
    return true;
}

void ui_context::close_all_allowed() {
    for (std::size_t n = stack_.size(); n > 0 && !stack_.empty(); --n) {
        const std::uint8_t id = stack_.back();
        if (id >= screen_count || !slots_[id] || !slots_[id]->request_close()) return;
        close_screen(id);
    }
}

void ui_context::begin_frame(const ui_menu_input& input) {
    ImGuiIO& io = ImGui::GetIO();
    // The logos may have been released by the deletion queue meanwhile.
    refresh_images();
    if (renderer_) renderer_->new_frame();
    if (platform_) {
        // The platform side never reads gamepads: navigation gets its gamepad
        // keys from the merged menu controls below.
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        platform_->new_frame();
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;

    // A control with both edges in one frame gets both key events, or ImGui
    // would keep a tapped key held. ImGui's input queue defers everything
    // after a key's second change to the next frame, so the second events go
    // last and hold back nothing else.
    std::uint16_t second_down = 0;
    std::uint16_t second_up = 0;
    // The back control closes at most one screen a frame: the keyboard's own
    // back is also part of the merged controls.
    bool back_applied = false;
    for (const menu_key& k : menu_keys) {
        const bool pressed = (input.pressed & k.control) != 0;
        const bool released = (input.released & k.control) != 0;
        if (pressed && released && (input.held & k.control)) {
            // Released and pressed again: a fresh press that stays down.
            io.AddKeyEvent(k.key, false);
            second_down |= k.control;
        } else if (pressed) {
            io.AddKeyEvent(k.key, true);
            if (released) second_up |= k.control;
        } else if (released) {
            io.AddKeyEvent(k.key, false);
        }
        if (!pressed) continue;
        if (k.control == menu_back && !io.NavVisible) {
            close_top_if_allowed();
            back_applied = true;
        }
        if (k.control == menu_options) close_all_allowed();
    }
    for (const menu_key& k : menu_keys) {
        if (second_down & k.control) io.AddKeyEvent(k.key, true);
        if (second_up & k.control) io.AddKeyEvent(k.key, false);
    }
    if (!back_applied && !io.WantTextInput && (input.keyboard_pressed & menu_back) && !io.NavVisible)
        close_top_if_allowed();

    shared_.backdrop.reset();
    ImGui::NewFrame();
    if (input.pressed & menu_back) leave_unseen_child_focus();
    frame_open_ = true;
}

std::unique_ptr<ui_screen> ui_context::make_screen(std::uint8_t id) {
    const auto sid = static_cast<screen_id>(id);
    if (factories_[id]) return factories_[id](*this, sid);
    switch (sid) {
    case screen_id::main_menu: return std::make_unique<main_menu_screen>(shared_);
    case screen_id::pause_menu: return std::make_unique<pause_menu_screen>(shared_);
    case screen_id::system_settings:
        return std::make_unique<system_settings_window>(shared_, settings_, services_);
    case screen_id::first_game_settings:
    case screen_id::second_game_settings: return std::make_unique<game_settings_window>(shared_, settings_, sid, game_services_);
    case screen_id::read_me:
    case screen_id::licence: return std::make_unique<text_viewer_screen>(shared_, sid);
    case screen_id::save_data: return std::make_unique<save_data_screen>(shared_, save_import());
    case screen_id::setup_first_game:
    case screen_id::setup_second_game: return std::make_unique<placeholder_screen>(shared_, sid);
    }
    return nullptr;
}

save_data_import& ui_context::save_import() {
    if (!save_import_) save_import_ = std::make_unique<save_data_import>();
    return *save_import_;
}

void ui_context::set_screen_factory(screen_id id, screen_factory factory) {
    factories_[to_byte(id)] = std::move(factory);
}

void ui_context::draw_screens() {
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ui_viewport viewport{main->Size, ImVec2(main->Size.x * 0.5f, main->Size.y * 0.5f)};
    if (!stack_.empty()) {
        // Screens may open others while drawing; those join the stack through
        // commands, after this loop, so the stack does not change here.
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            const std::uint8_t id = stack_[i];
            if (id >= screen_count) continue;
            if (!slots_[id]) slots_[id] = make_screen(id);
            if (slots_[id]) slots_[id]->draw(viewport);
        }
    }

    // Over every screen, and over a running game as well.
    notices_.draw(shared_, viewport);

    for (std::uint8_t id : destroy_list_)
        if (id < screen_count) slots_[id].reset();
    destroy_list_.clear();

    const bool navigating = io.NavActive && !stack_.empty();
    if (navigating != navigation_mode_) {
        navigation_mode_ = navigating;
        host_.set_ui_navigation(navigating);
    }

    if (stack_.empty() && !io.NavActive) {
        const bool idle = ImGui::GetTime() - shared_.last_pointer_time > cursor_hide_delay;
        ImGui::SetMouseCursor(idle ? ImGuiMouseCursor_None : ImGuiMouseCursor_Arrow);
    } else if (ImGui::GetMouseCursor() == ImGuiMouseCursor_None) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
    }
}

void ui_context::run_commands() {
    if (settings_.interface_scale != shared_.scale) commands_.push(make_scale_command(settings_.interface_scale));
    while (auto word = commands_.pop()) execute(*word);
}

void ui_context::execute(app_command word) {
    const std::uint8_t code = app_command_byte(word);
    const std::uint32_t argument = app_command_argument(word);
    if (code > last_app_command) return;
    switch (static_cast<app_command_code>(code)) {
    case app_command_code::quit: host_.quit(); break;
    case app_command_code::set_theme: {
        const std::uint8_t theme =
            settings_.user_interface_theme ? *settings_.user_interface_theme : static_cast<std::uint8_t>(argument);
        apply_theme(ImGui::GetStyle(), theme);
        shared_.theme = theme;
        break;
    }
    case app_command_code::select_game: {
        const auto game = static_cast<std::uint8_t>(argument & 0xFF);
        host_.select_game(game);
        if (game != 0) shared_.last_pointer_time = ImGui::GetTime();
        break;
    }
    case app_command_code::open_screen:
        if (argument < screen_count) stack_.push_back(static_cast<std::uint8_t>(argument));
        break;
    case app_command_code::close_screen:
        if (argument < screen_count)
            close_screen(static_cast<std::uint8_t>(argument));
        else if (argument == top_screen)
            close_top_screen();
        break;
    case app_command_code::request_close_screen: {
        std::uint32_t id = argument;
        if (id == top_screen) {
            if (stack_.empty()) break;
            id = stack_.back();
        }
        if (id < screen_count && slots_[id] && slots_[id]->request_close()) close_screen(static_cast<std::uint8_t>(id));
        break;
    }
    case app_command_code::set_interface_scale: pending_scale_ = app_command_float(word); break;
    case app_command_code::abort_race:
        host_.abort_race();
        while (close_top_screen()) {
        }
        break;
    }
}

void ui_context::render(vk::CommandBuffer command_buffer) {
    if (!frame_open_) return;
    ImGui::Render();
    frame_open_ = false;
    // Not compared: the next frame that is compared counts as new.
    drawn_.forget();
    frame_changed_ = true;
    if (renderer_ && command_buffer) renderer_->render(ImGui::GetDrawData(), command_buffer);
}

bool ui_context::finish_frame() {
    if (!frame_open_) return frame_changed_;
    ImGui::Render();
    frame_open_ = false;
    const ImDrawData* data = ImGui::GetDrawData();
    frame_changed_ = data == nullptr || drawn_.take(*data, backdrop_of(shared_));
    return frame_changed_;
}

void ui_context::record(vk::CommandBuffer command_buffer, bool interface_pass) {
    if (renderer_) {
        if (interface_pass)
            renderer_->render_in_interface_pass(ImGui::GetDrawData(), command_buffer);
        else
            renderer_->render(ImGui::GetDrawData(), command_buffer);
    }
    drawn_.keep();
}

bool ui_context::input_held() const {
    const ImGuiIO& io = ImGui::GetIO();
    for (bool down : io.MouseDown)
        if (down) return true;
    for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key)
        if (ImGui::IsKeyDown(static_cast<ImGuiKey>(key))) return true;
    return false;
}

void ui_context::end_frame() {
    if (pending_scale_) {
        // A word from outside the configured range (or not a number) is held
        // to the range, so the fonts are never built at a nonsensical size.
        const float wanted = *pending_scale_;
        shared_.scale = wanted >= 0.5f ? std::min(wanted, 4.0f) : 0.5f;
        pending_scale_.reset();
        rebuild_style(theme_.value_or(running_theme()));
        if (settings_.interface_scale != shared_.scale) settings_.interface_scale = shared_.scale;
        return;
    }
    const std::optional<std::uint8_t>& wanted = settings_.user_interface_theme;
    if (wanted && theme_ != wanted) {
        theme_ = wanted;
        apply_theme(ImGui::GetStyle(), *wanted);
        shared_.theme = *wanted;
    } else if (!wanted && theme_) {
        theme_.reset();
        apply_theme(ImGui::GetStyle(), running_theme());
        shared_.theme = running_theme();
    }
}

void ui_context::handle_escape() {
    const auto pause = to_byte(screen_id::pause_menu);
    if (std::find(stack_.begin(), stack_.end(), pause) == stack_.end()) {
        stack_.push_back(pause);
        return;
    }
    close_all_allowed();
}

void ui_context::ensure_main_menu() {
    const auto menu = to_byte(screen_id::main_menu);
    if (std::find(stack_.begin(), stack_.end(), menu) == stack_.end()) stack_.push_back(menu);
}

void ui_context::close_screen(std::uint8_t id) {
    auto it = std::find(stack_.begin(), stack_.end(), id);
    if (it == stack_.end()) return;
    stack_.erase(it);
    destroy_list_.push_back(id);
}

bool ui_context::close_top_screen() {
    if (stack_.empty()) return false;
    destroy_list_.push_back(stack_.back());
    stack_.pop_back();
    return true;
}

}  // namespace tvl
