#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <SDL3/SDL.h>
#include <vulkan/vulkan.hpp>

#include "ui/app_command.h"
#include "ui/draw_data_record.h"
#include "ui/font_texture.h"
#include "ui/logo_images.h"
#include "ui/notices.h"
#include "ui/screen_id.h"
#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_services.h"
#include "ui/sdl_platform.h"
#include "ui/ui_screen.h"
#include "ui/ui_shared.h"
#include "ui/ui_style.h"

struct ImGuiContext;

namespace tvl {

class config;
class deletion_queue;
class presenter;
class sampler_cache;
struct save_data_import;
class ui_host;
class ui_vulkan_renderer;
class vulkan_device;

// Menu controls of this frame as the input manager merged them (bit = menu
// control id: 0 up, 1 right, 2 down, 3 left, 4 action, 5 back, 6 options).
struct ui_menu_input {
    std::uint16_t pressed = 0;
    std::uint16_t released = 0;
    // The keyboard-and-mouse device's own pressed mask (its back control).
    std::uint16_t keyboard_pressed = 0;
    // Held at the end of the frame: tells a press-then-release from a
    // release-then-press when a control has both edges.
    std::uint16_t held = 0;
};

inline constexpr std::uint16_t menu_up = 1u << 0;
inline constexpr std::uint16_t menu_right = 1u << 1;
inline constexpr std::uint16_t menu_down = 1u << 2;
inline constexpr std::uint16_t menu_left = 1u << 3;
inline constexpr std::uint16_t menu_action = 1u << 4;
inline constexpr std::uint16_t menu_back = 1u << 5;
inline constexpr std::uint16_t menu_options = 1u << 6;

// The user-interface part of the application: ImGui's state, fonts, themes
// and scale, the logos, the command queue, the stack of open screens and
// their objects. Main thread only.
//
// Each frame the main loop calls, in order: process_event for each SDL event;
// begin_frame; draw_screens; run_commands; render (inside the frame's render
// pass); end_frame after presenting. The launcher finishes the frame before it
// decides to present: finish_frame, then record inside the render pass only
// when the frame changed.
class ui_context {
public:
    using screen_factory = std::function<std::unique_ptr<ui_screen>(ui_context&, screen_id)>;

    // Creates ImGui's context and builds fonts and style. `display_scale` is
    // the window's display scale, used when the configured scale is automatic.
    // `fonts`, when given, is an atlas built ahead (see
    // initial_interface_scale): taken when it fits `limit`, else built anew.
    ui_context(config& settings, ui_host& host, float display_scale, atlas_limit limit = {},
               std::optional<interface_font_atlas> fonts = std::nullopt);
    ~ui_context();
    ui_context(const ui_context&) = delete;
    ui_context& operator=(const ui_context&) = delete;

    // Connects ImGui's input side to the window.
    void attach_window(SDL_Window* window);
    // Sets up ImGui's Vulkan back-end, its descriptor pool and the logo
    // textures `logos` (samplers from `samplers`) for the presenter's render pass,
    // and leaves their release in `device_queue`, the device-lifetime
    // deletion queue, whose final flush then runs it. Call after attach_window.
    // `font`, when valid, is the upload of the atlas built ahead that the
    // constructor was given; it is awaited and dropped if that atlas was not taken.
    void attach_renderer(vulkan_device& device, presenter& frames, sampler_cache& samplers,
                         deletion_queue& device_queue, logo_textures logos, std::future<font_texture> font = {});
    // Releases whatever of the Vulkan back-end, its pool and the logos the
    // deletion queue has not; call before the device goes (the device must
    // be idle). Idempotent.
    void detach_renderer();
    // The attached renderer, or null.
    const ui_vulkan_renderer* renderer() const { return renderer_.get(); }

    // Feeds one SDL event to the UI; pointer motion also counts as activity.
    ui_event_result process_event(const SDL_Event& event);
    // Back-end frames, menu controls as navigation keys with the back and
    // options close rules, then ImGui's new frame.
    void begin_frame(const ui_menu_input& input);
    // Draws the open screens bottom to top, destroys the closed ones, sets the
    // navigation mode and the cursor, and queues a rescale when the configured
    // scale changed.
    void draw_screens();
    // Runs the queued command words.
    void run_commands();
    // Finishes ImGui's frame and records it into `command_buffer` (inside the
    // render pass); a null buffer (a skipped frame) only finishes the frame.
    void render(vk::CommandBuffer command_buffer);
    // Finishes ImGui's frame without recording it; true when it draws
    // anything other than the last frame recorded. Idempotent per frame.
    bool finish_frame();
    // Records the finished frame, which becomes the last frame recorded:
    // inside the frame's render pass, or inside the swap chain's interface
    // pass when `interface_pass` is set.
    void record(vk::CommandBuffer command_buffer, bool interface_pass = false);
    // The colour the finished frame asks to be cleared to, if any (the main
    // menu's background).
    const std::optional<std::array<float, 3>>& backdrop() const { return shared_.backdrop; }
    // The window lost what it showed: the next frame counts as changed.
    void forget_drawing() { drawn_.forget(); }
    // Whether a key or mouse button is held down (ImGui repeats held keys by
    // itself, without new events).
    bool input_held() const;
    // After presenting: a pending rescale, else the theme override follows the
    // configuration.
    void end_frame();

    // Escape from the main loop's event pumping while a game runs: opens the
    // pause menu, or closes screens from the top while they agree.
    void handle_escape();
    // With no game running the launcher always shows the main menu.
    void ensure_main_menu();

    // Removes the lowest occurrence of `id` from the stack; it is destroyed at
    // the end of the frame's drawing.
    void close_screen(std::uint8_t id);
    // Pushes a screen whatever is open already (the start button's pause menu).
    void push_screen(std::uint8_t id) { stack_.push_back(id); }
    // Pops the top screen; false with an empty stack.
    bool close_top_screen();
    // Replaces the factory of one screen (setup wizards, save data).
    void set_screen_factory(screen_id id, screen_factory factory);
    // The services the system settings window hands its pages; set by the
    // application once they exist.
    void set_settings_services(const settings_services& services) { services_ = services; }
    settings_services& services() { return services_; }
    void set_game_settings_services(game_settings_services services) { game_services_ = std::move(services); }
    game_settings_services& game_services() { return game_services_; }

    // Shows `text` once over whatever is open, until the user dismisses it.
    void post_notice(std::string text) { notices_.post(std::move(text)); }
    const notice_board& notices() const { return notices_; }

    // The second game's save data imported by the setup wizard, whose keep
    // flags the Save Data screen edits; created on first use.
    save_data_import& save_import();

    const std::vector<std::uint8_t>& stack() const { return stack_; }
    ui_screen* screen(screen_id id) const { return slots_[to_byte(id)].get(); }
    ui_shared& shared() { return shared_; }
    app_command_queue& commands() { return commands_; }
    config& settings() { return settings_; }
    ui_host& host() { return host_; }
    float scale() const { return shared_.scale; }
    std::optional<std::uint8_t> theme_in_effect() const { return theme_; }
    bool rescale_pending() const { return pending_scale_.has_value(); }

private:
    std::unique_ptr<ui_screen> make_screen(std::uint8_t id);
    // The logos' texture handles as the renderer has them now.
    void refresh_images();
    bool close_top_if_allowed();
    void close_all_allowed();
    void execute(app_command word);
    void rebuild_style(std::uint8_t theme);
    std::uint8_t running_theme() const;

    config& settings_;
    ui_host& host_;
    atlas_limit limit_;
    // ImGui's font atlas; it goes after the context that points to it.
    std::unique_ptr<ImFontAtlas> atlas_;
    // The atlas is still the one built ahead, as given to the constructor.
    bool atlas_built_ahead_ = false;
    ImGuiContext* imgui_ = nullptr;
    app_command_queue commands_;
    std::vector<std::uint8_t> stack_;
    ui_shared shared_;
    std::vector<std::uint8_t> destroy_list_;
    std::array<std::unique_ptr<ui_screen>, screen_count> slots_;
    std::array<screen_factory, screen_count> factories_;
    settings_services services_;
    game_settings_services game_services_;
    std::optional<std::uint8_t> theme_;
    std::optional<float> pending_scale_;
    bool navigation_mode_ = false;
    bool frame_open_ = false;
    bool frame_changed_ = true;
    draw_data_record drawn_;
    std::unique_ptr<save_data_import> save_import_;
    notice_board notices_;
    std::unique_ptr<sdl_imgui_platform> platform_;
    std::unique_ptr<ui_vulkan_renderer> renderer_;
};

// The automatic interface scale: the display scale clamped to 0.5..4.0.
float automatic_interface_scale(float display_scale);

// The interface scale the settings fix, or none when it follows the display's.
std::optional<float> configured_interface_scale(const config& settings);

// The scale a new ui_context starts at: the configured one, or the automatic
// one when none is configured.
float initial_interface_scale(const config& settings, float display_scale);

}  // namespace tvl
