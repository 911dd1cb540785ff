#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui.h>

#include "input/input_manager.h"
#include "runtime/draw_distance.h"
#include "ui/settings/display_control.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/system_settings_window.h"
#include "ui/ui_headless_fixture.h"

namespace tvl::test {

// A window manager stand-in: the displays it reports are set by the test,
// and every change the Display page asks for is recorded as a line.
class recording_display final : public display_control {
public:
    void refresh_displays() override { ++refreshes; }
    std::vector<display_info> displays() const override { return list; }
    std::uint32_t current_display() const override { return display; }
    std::int32_t current_mode() const override { return mode; }
    size_pair window_size() const override { return window; }
    size_pair current_refresh_rate() const override { return refresh; }

    void set_changing_mode(bool on) override { record("changing " + std::to_string(on)); }
    void set_fullscreen(bool on) override { record("fullscreen " + std::to_string(on)); }
    void set_resizable(bool on) override { record("resizable " + std::to_string(on)); }
    void set_bordered(bool on) override { record("bordered " + std::to_string(on)); }
    void set_window_size(std::int32_t w, std::int32_t h) override {
        record("size " + std::to_string(w) + "x" + std::to_string(h));
        window = {w, h};
    }
    void sync_window() override { record("sync"); }
    void center_window_on_display(std::uint32_t d) override {
        record("centre " + std::to_string(d));
        display = d;
    }
    void set_fullscreen_mode(std::uint32_t d, std::int32_t m, bool forced) override {
        record("fullscreen mode " + std::to_string(d) + " " + std::to_string(m) + " " + std::to_string(forced));
    }
    void set_mode(std::int32_t m) override {
        record("mode " + std::to_string(m));
        mode = m;
    }
    void refresh_window_geometry() override { record("geometry"); }
    void follow_window_size() override { record("follow"); }

    void record(std::string line) { calls.push_back(std::move(line)); }

    std::vector<display_info> list;
    std::uint32_t display = 0;
    std::int32_t mode = 0;
    size_pair window{1280, 720};
    size_pair refresh{60, 1};
    int refreshes = 0;
    std::vector<std::string> calls;
};

// One display with the given full-screen modes.
display_info make_display(std::uint32_t id, size_pair size, std::vector<display_mode_info> modes,
                          display_mode_info current, size_pair remembered = {0, 0});

// SDL's events, joysticks and gamepads, set up for one test and shut down after it.
struct sdl_input_session {
    sdl_input_session();
    ~sdl_input_session();
};

// The system settings window in a headless UI, with an input manager over
// the configuration's profiles and a recording display.
class settings_rig {
public:
    // `scale`: the configured interface scale.
    explicit settings_rig(bool with_display = true, float scale = 1.0f);
    ~settings_rig();

    // Opens a settings window (the system window unless told) and lets it settle.
    void open(screen_id id = screen_id::system_settings);
    // One frame; the items drawn are kept in h.items.
    void frame();
    // SDL events through the input manager, as the main loop pumps them.
    void pump();
    void click(const std::string& label, const std::string& window = "");
    // The item of that label in the last frame, scrolled into view first when
    // its scrolling region hides it.
    const headless_ui::item& reveal(const std::string& label, const std::string& window);
    // Ctrl+click on a slider and type a value into it.
    void type_into(const std::string& label, const std::string& value);
    // Opens a combo box and picks one of its items.
    void choose(const std::string& combo, const std::string& item);
    void open_tab(const std::string& title) { click(title); }
    // Whether an item recorded in the last frame has `fragment` in its label
    // (combo boxes are recorded as "{label}: {preview}" too).
    bool drew(const std::string& fragment) const;

    // The open settings window (the system window or a game's).
    settings_window& window();
    template <typename Page>
    Page& page(const std::string& title) {
        for (settings_page* p : window().pages())
            if (p->title() == title) return dynamic_cast<Page&>(*p);
        throw std::runtime_error("no page " + title);
    }
    bool dialog_open(const char* name) const;

    // Runs a Python script over the settings file with tomllib; the script
    // gets the parsed document as `d` and fails by assertion.
    bool python_accepts(const std::string& checks) const;

    sdl_input_session sdl;
    headless_ui h;
    std::mutex game_mutex;
    std::unique_ptr<input_manager> input;
    recording_display display;
    draw_distance_factors distance;
};

}  // namespace tvl::test
