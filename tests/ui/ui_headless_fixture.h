#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/config.h"
#include "support/temp_folder.h"
#include "ui/ui_context.h"
#include "ui/ui_host.h"
#include "ui/widgets.h"

namespace tvl::test {

// Records what the UI asks of the program.
class recording_host : public ui_host {
public:
    void quit() override { ++quits; }
    void select_game(std::uint8_t game) override { selected.push_back(game); }
    void abort_race() override { ++aborts; }
    void set_ui_navigation(bool on) override { navigation.push_back(on); }
    bool race_running() const override { return racing; }
    std::uint32_t game_availability() const override { return availability; }
    void open_url(const std::string& url) override { urls.push_back(url); }

    int quits = 0;
    int aborts = 0;
    std::vector<std::uint8_t> selected;
    std::vector<bool> navigation;
    std::vector<std::string> urls;
    bool racing = false;
    std::uint32_t availability = 0;
};

// A UI context without window or GPU: ImGui runs with a set display size and
// a built font atlas, and frames are driven by hand.
class headless_ui {
public:
    explicit headless_ui(float configured_scale = 1.0f, atlas_limit limit = {}, float display_scale = 1.0f,
                         std::optional<interface_font_atlas> fonts = std::nullopt);
    ~headless_ui();

    // One whole frame: begin (with menu input), draw, commands, render, end.
    void frame(const ui_menu_input& input = {});
    // Moves the mouse onto the centre of the item last recorded under `label`
    // (optionally inside `window`) and clicks it over two frames.
    void click(const std::string& label, const std::string& window = "");
    bool has_item(const std::string& label, const std::string& window = "") const;
    // Clicks the text field recorded under `label` and types `text` into it.
    void type_text(const std::string& label, const std::string& text, const std::string& window = "");
    void move_mouse(float x, float y);

    temp_folder folder;
    std::unique_ptr<config> settings;
    recording_host host;
    std::unique_ptr<ui_context> ui;

    struct item {
        std::string window, label;
        ImVec2 min, max;
        // What of the window was visible where the item was drawn: a table
        // cell's clip rectangle inside a table.
        ImVec2 clip_min{}, clip_max{};
        // The font size and frame padding it was drawn with (a window shrunk
        // to fit draws smaller than the interface scale).
        float font_size = 0;
        ImVec2 frame_padding{};

        // Not cut off by its window or table cell.
        bool fully_visible() const {
            return min.x >= clip_min.x && min.y >= clip_min.y && max.x <= clip_max.x && max.y <= clip_max.y;
        }
    };
    // An item as the probe reports it, with the clip rectangle in force.
    static item probed_item(const std::string& window, const std::string& label, ImVec2 min, ImVec2 max);
    std::vector<item> items;  // recorded during the last frame

    // The item last recorded under `label` in the last frame; null when none.
    const item* find(const std::string& label, const std::string& window = "") const;

private:
    std::vector<item> recording_;
};

// Checks that the modal dialog `name` drawn in the last frame lies inside a
// window of `size` with everything it recorded (its text across the window
// and in view where not scrolled away), and that each of `buttons` is whole,
// apart from the others, holds its label in the body font and is in view:
// all of them, unless the window is too short even for their rows (and the
// items of `kept`, a field the dialog keeps in view with them) under the
// title and a line of text and the dialog scrolls to them instead.
void expect_dialog_inside(const headless_ui& h, const std::string& name, ImVec2 size,
                          std::initializer_list<const char*> buttons, std::initializer_list<const char*> kept = {});
// Checks that each of `buttons` in the window `name` lies inside a window of
// `size` across, holds its label in the body font and is apart from the
// others; when `in_view`, also that it is whole in view inside the window's
// height. Gives those found, in order (a missing one fails the test).
std::vector<const headless_ui::item*> expect_buttons_fit(const headless_ui& h, const std::string& name, ImVec2 size,
                                                         std::initializer_list<const char*> buttons,
                                                         bool in_view = true);
// Checks that a framed window `name` drawn in the last frame keeps its one
// action button `button` whole and in view inside a window of `size`, with
// its page (the child window `page` of it) above the button and room for a
// couple of lines; gives the font size the button was drawn in (0 when
// missing).
float expect_page_beside_button(const headless_ui& h, const std::string& name, const std::string& page,
                                const char* button, ImVec2 size);

// A layout table's row: an interface scale and the window sizes it is tried
// in, each with whether the window fits there at that scale as it is (or
// must shrink as a whole).
struct size_fit_case {
    ImVec2 size;
    bool full_scale;
};
struct scale_fit_case {
    float scale;
    std::vector<size_fit_case> sizes;
};

// Scrolls the dialog `name` with the mouse wheel until its item `label` is
// whole in view, as a user would before clicking it; `frame` draws a frame
// when the caller's rig draws its own.
void scroll_to_item(headless_ui& h, const std::string& name, const std::string& label,
                    const std::function<void()>& frame = {});

}  // namespace tvl::test
