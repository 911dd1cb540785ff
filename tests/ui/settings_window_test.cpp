#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/config.h"
#include "support/temp_folder.h"
#include "ui/settings/about_settings_page.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/system_settings_window.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

// Edits the `metric` setting through a pending copy.
class metric_page final : public settings_page {
public:
    metric_page(ui_shared& ui, config& settings) : settings_page(ui, "Units"), settings_(settings) {}
    void load() override { discard(); }
    void draw() override {
        if (ImGui::Checkbox("Metric", &pending)) recompute_dirty();
    }
    void apply() override { settings_.metric = pending; }
    void after_apply() override { ++applied; }
    void discard() override { pending = settings_.metric; }
    void recompute_dirty() override { dirty_ = pending != settings_.metric; }
    void set(bool value) {
        pending = value;
        recompute_dirty();
    }

    bool pending = false;
    int applied = 0;

private:
    config& settings_;
};

class test_window final : public settings_window {
public:
    test_window(ui_shared& shared, config& settings)
        : settings_window(shared, screen_id::system_settings, settings, "Test Settings"),
          units_(shared, settings),
          about_(shared) {
        load_pages();
    }
    std::span<settings_page* const> pages() const override { return pointers_; }
    metric_page units_;
    about_settings_page about_;
    settings_page* pointers_[2] = {&units_, &about_};
};

// Opens the test window in a window of `size` and changes a setting in it,
// as a user who is about to leave it or apply sees it; null when it did not
// open.
test_window* open_changed_window(headless_ui& h, ImVec2 size) {
    auto opened = std::make_shared<test_window*>(nullptr);
    h.ui->set_screen_factory(screen_id::system_settings, [opened](ui_context& ui, screen_id) {
        auto made = std::make_unique<test_window>(ui.shared(), ui.settings());
        *opened = made.get();
        return made;
    });
    ImGui::GetIO().DisplaySize = size;
    h.ui->commands().push(app_command_code::open_screen, 4);
    for (int i = 0; i < 3; ++i) h.frame();
    if (*opened == nullptr) return nullptr;
    (*opened)->units_.set(true);
    h.frame();
    return *opened;
}

struct settings_window_test : ::testing::Test {
    headless_ui h;
    test_window* window = nullptr;

    void SetUp() override {
        h.ui->set_screen_factory(screen_id::system_settings, [this](ui_context& ui, screen_id) {
            auto made = std::make_unique<test_window>(ui.shared(), ui.settings());
            window = made.get();
            return made;
        });
        h.ui->commands().push(app_command_code::open_screen, 4);
        h.frame();
        h.frame();
        h.frame();
        ASSERT_NE(window, nullptr);
    }
    bool dialog_open() const {
        const ImGuiWindow* popup = ImGui::FindWindowByName("Close Without Applying");
        return popup && popup->Active;
    }
    bool open() const { return !h.ui->stack().empty(); }
    std::string file_text() const { return test::read_text_file(h.settings->settings_file); }
};

TEST_F(settings_window_test, a_clean_window_closes_at_once) {
    EXPECT_TRUE(window->request_close());
    h.click("Close");
    EXPECT_FALSE(open());
}

TEST_F(settings_window_test, revert_and_apply_are_disabled_while_nothing_is_dirty) {
    h.click("Apply");
    EXPECT_EQ(window->units_.applied, 0);
    h.click("Revert");
    EXPECT_EQ(ImGui::FindWindowByName("Revert"), nullptr);
}

TEST_F(settings_window_test, close_with_changes_asks_and_discard_keeps_the_configuration) {
    window->units_.set(true);
    h.click("Close");
    EXPECT_TRUE(open());
    EXPECT_TRUE(dialog_open());
    h.click("Discard", "Close Without Applying");
    EXPECT_FALSE(open());
    EXPECT_FALSE(h.settings->metric);
}

TEST_F(settings_window_test, back_escape_and_options_with_changes_open_the_dialog) {
    window->units_.set(true);
    h.frame({.pressed = menu_options});
    h.frame({.released = menu_options});
    EXPECT_TRUE(open());
    EXPECT_TRUE(dialog_open());
    h.click("Cancel", "Close Without Applying");
    EXPECT_FALSE(dialog_open());
    EXPECT_TRUE(window->any_dirty());
    // The request-close command is refused the same way.
    h.ui->commands().push(app_command_code::request_close_screen, top_screen);
    h.frame();
    h.frame();
    EXPECT_TRUE(open());
    EXPECT_TRUE(dialog_open());
}

TEST_F(settings_window_test, apply_in_the_dialog_writes_saves_and_closes) {
    window->units_.set(true);
    EXPECT_FALSE(window->request_close());
    h.frame();
    h.frame();
    ASSERT_TRUE(dialog_open());
    h.click("Apply", "Close Without Applying");
    EXPECT_FALSE(open());
    EXPECT_TRUE(h.settings->metric);
    EXPECT_NE(file_text().find("metric = true"), std::string::npos);
}

TEST_F(settings_window_test, apply_button_applies_and_disables_itself) {
    window->units_.set(true);
    h.frame();
    h.click("Apply", "Test Settings");
    EXPECT_EQ(window->units_.applied, 1);
    EXPECT_TRUE(h.settings->metric);
    EXPECT_FALSE(window->any_dirty());
    EXPECT_TRUE(window->request_close());
}

TEST_F(settings_window_test, revert_dialog_restores_the_configuration) {
    window->units_.set(true);
    h.frame();
    h.click("Revert", "Test Settings");
    h.click("Revert", "Revert");
    EXPECT_FALSE(window->units_.pending);
    EXPECT_FALSE(window->any_dirty());
}

// At a large interface scale in a window too narrow for the three action
// buttons at their full width, they share the row and stay whole in reach.
TEST(settings_window_layout, the_action_buttons_fit_the_window_at_large_scales) {
    struct case_ {
        float scale;
        ImVec2 size;
    };
    for (const case_ c : {case_{1.0f, {1280, 800}}, case_{2.0f, {640, 480}}, case_{3.0f, {800, 600}},
                          case_{4.0f, {1280, 800}}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " at " + std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        headless_ui h(c.scale);
        test_window* window = open_changed_window(h, c.size);
        ASSERT_NE(window, nullptr);
        float left = 0;
        for (const char* label : {"Close", "Revert", "Apply"}) {
            SCOPED_TRACE(label);
            const auto* button = h.find(label, "Test Settings");
            ASSERT_TRUE(button);
            EXPECT_TRUE(button->fully_visible()) << button->min.x << ".." << button->max.x << " shown "
                                                 << button->clip_min.x << ".." << button->clip_max.x;
            EXPECT_GE(button->min.x, left);
            EXPECT_LE(button->max.x, c.size.x);
            ImFont* body = h.ui->shared().fonts.body;
            EXPECT_GE(button->max.x - button->min.x,
                      body->CalcTextSizeA(button->font_size, FLT_MAX, 0, label).x + 2 * button->frame_padding.x);
            left = button->max.x;
        }
        h.click("Apply", "Test Settings");
        EXPECT_EQ(window->units_.applied, 1);
    }
}

// Where even label-wide buttons cannot share one row (a narrow window, tall
// enough for the window at the largest scales), the action buttons take a
// second row and stay whole, apart and in reach; where they fit, they stay
// on one row, and so they do where the whole window shrinks to fit a small
// one.
TEST(settings_window_layout, the_action_buttons_take_more_rows_when_one_cannot_hold_them) {
    struct case_ {
        float scale;
        ImVec2 size;
        bool one_row;
    };
    for (const case_ c : {case_{1.0f, {640, 480}, true}, case_{4.0f, {1280, 800}, true}, case_{3.0f, {640, 480}, true},
                          case_{4.0f, {720, 600}, true}, case_{3.0f, {640, 1000}, false},
                          case_{4.0f, {720, 1400}, false}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " at " + std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        headless_ui h(c.scale);
        test_window* window = open_changed_window(h, c.size);
        ASSERT_NE(window, nullptr);
        const auto shown = expect_buttons_fit(h, "Test Settings", c.size, {"Close", "Revert", "Apply"});
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0]->min.y == shown[2]->min.y, c.one_row);
        h.click("Apply", "Test Settings");
        EXPECT_EQ(window->units_.applied, 1);
    }
}

// The window's two confirmations stay inside the window at every interface
// scale and window size: their text wraps to it, their buttons go on rows
// that fit and stay in view, and a click on one still answers. Where they
// fit, their buttons share one row as before.
TEST(settings_window_layout, the_confirmations_fit_the_window_at_every_scale) {
    struct dialog_case {
        const char* name;
        std::initializer_list<const char*> buttons;
        const char* answer;
    };
    const dialog_case dialogs[] = {{"Close Without Applying", {"Cancel", "Discard", "Apply"}, "Apply"},
                                   {"Revert", {"Cancel", "Revert"}, "Revert"}};
    for (const float scale : {0.5f, 1.0f, 2.0f, 3.0f, 3.5f, 4.0f}) {
        headless_ui h(scale);  // one font atlas per scale
        for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(640, 480), ImVec2(1024, 768), ImVec2(1920, 1080)}) {
            for (const dialog_case& d : dialogs) {
                SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(scale) + " in " +
                             std::to_string(size.x) + "x" + std::to_string(size.y));
                test_window* window = open_changed_window(h, size);
                ASSERT_NE(window, nullptr);
                // The window shrinks to fit: its action buttons are in view.
                const char* opener = std::string_view(d.name) == "Revert" ? "Revert" : "Close";
                const auto* opening = h.find(opener, "Test Settings");
                ASSERT_TRUE(opening);
                EXPECT_TRUE(opening->fully_visible()) << opener;
                h.click(opener, "Test Settings");
                test::expect_dialog_inside(h, d.name, size, d.buttons);
                // The window shrunk to fit shrinks its dialogs along: no
                // scrolling to reach their buttons.
                const ImGuiWindow* dialog = ImGui::FindWindowByName(d.name);
                ASSERT_TRUE(dialog);
                EXPECT_EQ(dialog->ScrollMax.y, 0.0f);
                for (const char* label : d.buttons) {
                    const auto* button = h.find(label, d.name);
                    ASSERT_TRUE(button);
                    EXPECT_TRUE(button->fully_visible()) << label;
                }
                if (scale == 1.0f) {
                    float row = -1;
                    for (const char* label : d.buttons) {
                        const auto* button = h.find(label, d.name);
                        ASSERT_TRUE(button);
                        if (row < 0) row = button->min.y;
                        EXPECT_EQ(button->min.y, row) << label << " shares the row";
                    }
                }
                EXPECT_FALSE(h.settings->metric);
                test::scroll_to_item(h, d.name, d.answer);
                h.click(d.answer, d.name);
                if (std::string_view(d.name) == "Revert") {
                    EXPECT_FALSE(window->units_.pending);
                    EXPECT_FALSE(window->any_dirty());
                    h.ui->close_screen(4);
                } else {
                    // Applied, then closed: the window is gone, the setting stays.
                    EXPECT_TRUE(h.settings->metric);
                    EXPECT_TRUE(h.ui->stack().empty());
                }
                h.frame();
                h.settings->metric = false;
                window = nullptr;
            }
        }
    }
}

// The page region of the open settings window: what the tabs show.
const ImGuiWindow* page_region(const std::string& window) {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).starts_with(window + "/ScrollingRegion")) return w;
    return nullptr;
}

// Checks that the settings window `title` lies inside a window of `size`
// with its `tabs` whole, their labels showing, Close, Revert and Apply whole
// and in view, and its page above them with room for a couple of lines.
// Gives the font size its buttons were drawn in (0 when missing).
float expect_settings_window_inside(const headless_ui& h, const std::string& title,
                                    const std::vector<std::string>& tabs, ImVec2 size) {
    SCOPED_TRACE(title);
    const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    if (window == nullptr || !window->Active) {
        ADD_FAILURE() << "the window is open";
        return 0;
    }
    EXPECT_GE(window->Pos.x, 0.0f);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.x + window->Size.x, size.x);
    EXPECT_LE(window->Pos.y + window->Size.y, size.y);
    const ImFont* body = h.ui->shared().fonts.body;
    for (const std::string& label : tabs) {
        SCOPED_TRACE(label);
        const auto* tab = h.find(label, title);
        if (tab == nullptr) {
            ADD_FAILURE() << "no tab";
            continue;
        }
        EXPECT_TRUE(tab->fully_visible());
        EXPECT_GE(tab->min.x, window->Pos.x);
        EXPECT_LE(tab->max.x, window->Pos.x + window->Size.x);
        EXPECT_GE(tab->max.x - tab->min.x, body->CalcTextSizeA(tab->font_size, FLT_MAX, 0, label.c_str()).x)
            << "the label shows whole";
    }
    const auto shown = test::expect_buttons_fit(h, title, size, {"Close", "Revert", "Apply"});
    if (shown.size() != 3) return 0;
    const ImGuiWindow* page = page_region(title);
    if (page == nullptr) {
        ADD_FAILURE() << "no page";
        return 0;
    }
    const float line = shown[0]->font_size + 2 * shown[0]->frame_padding.y;
    EXPECT_GE(page->InnerRect.GetHeight(), 2 * line) << "the page keeps room for a couple of lines";
    EXPECT_LE(page->Pos.y + page->Size.y, shown[0]->min.y) << "the page ends above the buttons";
    return shown[0]->font_size;
}

// The system settings window keeps every control whole and inside the
// window at every interface scale the settings offer, in windows down to
// 640 x 480: its tabs with their labels, its page with room for a couple
// of lines, and Close, Revert and Apply in view below it. Where the window is
// too small for that at the scale in effect, the whole window shrinks, as
// the menus do; where it fits, it is drawn at the scale in effect.
TEST(settings_window_layout, every_control_stays_inside_the_window_at_every_scale) {
    const test::scale_fit_case cases[] = {
        {0.5f, {{{640, 480}, true}, {{1280, 800}, true}}},
        {1.0f, {{{640, 480}, true}, {{800, 600}, true}, {{1280, 800}, true}, {{1920, 1080}, true}}},
        {2.0f, {{{640, 480}, false}, {{1280, 800}, true}, {{1920, 1080}, true}}},
        {3.0f, {{{640, 480}, false}, {{800, 600}, false}}},
        {4.0f, {{{640, 480}, false}, {{720, 600}, false}, {{1280, 800}, false}, {{1920, 1080}, false}}},
    };
    const std::vector<std::string> titles = {"General", "Input",   "Display", "Audio",
                                             "Multiplayer", "Mods", "About"};
    for (const test::scale_fit_case& c : cases) {
        headless_ui h(c.scale);  // one font atlas per scale: the large ones take a while
        h.ui->commands().push(app_command_code::open_screen, 4);
        const ImFont* body = h.ui->shared().fonts.body;
        for (const test::size_fit_case& s : c.sizes) {
            SCOPED_TRACE(std::to_string(c.scale) + " in " + std::to_string(s.size.x) + "x" + std::to_string(s.size.y));
            ImGui::GetIO().DisplaySize = s.size;
            for (int i = 0; i < 3; ++i) h.frame();
            const float font_size = expect_settings_window_inside(h, "Tarvolt Settings", titles, s.size);
            if (s.full_scale)
                EXPECT_EQ(font_size, body->FontSize);
            else
                EXPECT_LT(font_size, body->FontSize);
            // Never below the lowest interface scale the settings offer.
            EXPECT_GE(font_size, std::floor(body->FontSize / c.scale * 0.5f));
        }
    }
}

// The games' settings windows fit themselves the same way at the largest
// scales in the smallest window.
TEST(settings_window_layout, the_game_windows_stay_inside_the_smallest_window_at_large_scales) {
    const ImVec2 size(640, 480);
    for (const float scale : {2.0f, 4.0f}) {
        headless_ui h(scale);
        ImGui::GetIO().DisplaySize = size;
        for (const screen_id id : {screen_id::first_game_settings, screen_id::second_game_settings}) {
            SCOPED_TRACE(std::to_string(scale) + " window " + std::to_string(static_cast<int>(id)));
            h.ui->commands().push(app_command_code::open_screen, static_cast<std::uint32_t>(id));
            for (int i = 0; i < 3; ++i) h.frame();
            const auto* window = dynamic_cast<settings_window*>(h.ui->screen(id));
            ASSERT_TRUE(window);
            std::vector<std::string> tabs;
            for (const settings_page* page : window->pages())
                if (page->visible()) tabs.push_back(page->title());
            EXPECT_GT(expect_settings_window_inside(h, window->title(), tabs, size), 0.0f);
            h.ui->close_screen(static_cast<std::uint8_t>(id));
            h.frame();
        }
    }
}

TEST(about_page, logos_cross_fade_over_twenty_seconds) {
    EXPECT_NEAR(about_settings_page::second_logo_alpha(0.0), 0.0f, 1e-6);
    EXPECT_NEAR(about_settings_page::second_logo_alpha(5.0), 0.5f, 1e-6);
    EXPECT_NEAR(about_settings_page::second_logo_alpha(10.0), 1.0f, 1e-6);
    EXPECT_NEAR(about_settings_page::second_logo_alpha(20.0), 0.0f, 1e-6);
}

struct system_window_test : ::testing::Test {
    headless_ui h;
    void SetUp() override {
        h.ui->commands().push(app_command_code::open_screen, 4);
        for (int i = 0; i < 3; ++i) h.frame();
    }
    system_settings_window& window() {
        return *static_cast<system_settings_window*>(h.ui->screen(screen_id::system_settings));
    }
    settings_page& page(const std::string& title) {
        for (settings_page* p : window().pages())
            if (p->title() == title) return *p;
        throw std::runtime_error("no page " + title);
    }
    void hover_tab(const std::string& title) {
        const auto& it = std::find_if(h.items.begin(), h.items.end(), [&](auto& i) { return i.label == title; });
        ASSERT_NE(it, h.items.end());
        h.move_mouse((it->min.x + it->max.x) / 2, (it->min.y + it->max.y) / 2);
        h.frame();
        h.frame();
    }
    void leave() {
        h.move_mouse(2, 2);
        h.frame();
    }
};

TEST_F(system_window_test, has_its_pages_in_order_and_the_about_page_is_never_dirty) {
    std::vector<std::string> titles;
    for (settings_page* p : window().pages()) titles.push_back(p->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Input", "Display", "Audio", "Multiplayer", "Mods",
                                                "About"}));
    EXPECT_EQ(window().title(), "Tarvolt Settings");
    EXPECT_FALSE(page("About").is_dirty());
    EXPECT_TRUE(page("Multiplayer").disabled());
    EXPECT_TRUE(page("Mods").disabled());
}

TEST_F(system_window_test, multiplayer_unlocks_after_twenty_hovers_and_mods_never) {
    for (int i = 0; i < 19; ++i) {
        hover_tab("Multiplayer");
        leave();
    }
    EXPECT_EQ(window().unlock_count(), 19u);
    EXPECT_TRUE(page("Multiplayer").disabled());
    hover_tab("Multiplayer");
    leave();
    EXPECT_FALSE(page("Multiplayer").disabled());
    for (int i = 0; i < 25; ++i) {
        hover_tab("Mods");
        leave();
    }
    EXPECT_TRUE(page("Mods").disabled());
}

TEST_F(system_window_test, about_page_opens_the_viewers) {
    h.click("About");
    h.frame();
    h.click("Read Me");
    EXPECT_EQ(h.ui->stack().back(), 8);
}

}  // namespace
}  // namespace tvl
