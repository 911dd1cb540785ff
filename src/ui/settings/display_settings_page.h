#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>

#include "ui/settings/display_modes.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_services.h"

namespace tvl {

class config;
class display_control;
struct draw_distance_factors;

// "Display": window mode, display, resolution, refresh rate, interface scale,
// HUD bias, draw distance, MSAA and anisotropy. Keeps its table of displays
// current through an SDL event watch while the window is open (its tables
// and pending copy sit behind a mutex for that), and drives the window
// manager through a mode change on Apply.
class display_settings_page final : public settings_page {
public:
    // `display` and `draw_distance` may be null: the page then edits only the
    // settings (no display table, no window changes).
    display_settings_page(ui_shared& ui, config& settings, display_control* display,
                          draw_distance_factors* draw_distance, graphics_processor_info graphics);
    ~display_settings_page() override;

    void load() override;
    void draw() override;
    void apply() override;
    void after_apply() override;
    void discard() override;
    void recompute_dirty() override;
    // Under the page's lock: the event watch may change the flag from another thread.
    bool is_dirty() const override;

    // Rebuilds the display table from the window manager and reloads the
    // pending copy from the configuration (load and display events).
    void rebuild_display_table();
    // Makes a display, resolution and refresh rate the pending choice.
    void select_display_mode(std::uint32_t display, std::size_t resolution, std::size_t refresh);

    // The SDL event watch (user data: the page); always returns false.
    static bool display_event_watch(void* user_data, SDL_Event* event);
    bool watching() const { return watching_; }

    // For tests and the draw; callers hold no lock (main thread).
    const display_block& pending() const { return pending_; }
    display_block& pending() { return pending_; }
    std::uint32_t pending_display() const { return pending_display_; }
    std::size_t selected_resolution() const { return selected_resolution_; }
    std::size_t selected_refresh() const { return selected_refresh_; }
    const display_table& table() const { return table_; }
    const std::vector<std::int32_t>& msaa_sample_choices() const { return msaa_choices_; }

    // The stored form of the interface-scale percentage (steps of 0.05).
    static float stored_interface_scale(float percent);

private:
    void discard_locked();
    void rebuild_locked();
    void recompute_dirty_locked();
    void select_locked(std::uint32_t display, std::size_t resolution, std::size_t refresh);
    void handle_event(const SDL_Event& event);
    void sync_selection();
    void draw_display_section();
    void draw_graphics_section();
    size_pair window_size() const;

    config& settings_;
    display_control* display_;
    draw_distance_factors* draw_distance_;
    graphics_processor_info graphics_;
    std::vector<std::int32_t> msaa_choices_;

    display_block pending_;
    std::uint32_t pending_display_ = 0;
    std::atomic<bool> applying_{false};
    // What Apply found changed about the window itself.
    bool window_change_ = false;
    mutable std::mutex mutex_;
    std::size_t selected_resolution_ = 0;
    std::size_t selected_refresh_ = 0;
    display_table table_;
    bool watching_ = false;
};

// The configuration's display block.
display_block read_display_block(const config& settings);

}  // namespace tvl
