/*
 * Declares an implementation of the settings page's display_control that works on a window_manager
 * and a config, together with a free function that turns a vulkan_device into the record shown for
 * the graphics processor.
 */
#pragma once

#include "ui/settings/display_control.h"
#include "ui/settings/settings_services.h"

namespace tvl {

class config;
class vulkan_device;
class window_manager;

// The Display page's view of the window manager.
class window_display_control final : public display_control {
public:
    window_display_control(window_manager& windows, config& settings) : windows_(windows), settings_(settings) {}

    void refresh_displays() override;
    std::vector<display_info> displays() const override;
    std::uint32_t current_display() const override;
    std::int32_t current_mode() const override;
    size_pair window_size() const override;
    size_pair current_refresh_rate() const override;

    void set_changing_mode(bool on) override;
    void set_fullscreen(bool on) override;
    void set_resizable(bool on) override;
    void set_bordered(bool on) override;
    void set_window_size(std::int32_t width, std::int32_t height) override;
    void sync_window() override;
    void center_window_on_display(std::uint32_t display) override;
    void set_fullscreen_mode(std::uint32_t display, std::int32_t mode, bool forced) override;
    void set_mode(std::int32_t mode) override;
    void refresh_window_geometry() override;
    void follow_window_size() override;

private:
    // Both are borrowed, not owned: the window manager and the settings must outlive this object,
    // and as references they cannot be pointed elsewhere after construction.
    window_manager& windows_;
    config& settings_;
};

// What the Display page shows of the graphics processor in use.
graphics_processor_info graphics_info_of(const vulkan_device& device);

}  // namespace tvl
