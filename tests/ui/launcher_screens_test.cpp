#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/environment_guard.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"
#include "ui/environment_locale.h"
#include "ui/icon_codes.h"
#include "ui/screens/main_menu_screen.h"
#include "ui/screens/text_viewer_screen.h"
#include "ui/widgets.h"
#include "ui_headless_fixture.h"

namespace fs = std::filesystem;

namespace tvl {
namespace {

using test::headless_ui;

// Runs a body with the working folder switched to `folder`.
struct working_folder {
    explicit working_folder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~working_folder() { fs::current_path(previous); }
    fs::path previous;
};

TEST(text_viewer, missing_file_shows_the_error_text) {
    test::temp_folder folder;
    working_folder cd(folder.path());
    const std::string text = text_viewer_screen::load_text("README.txt", folder.path() / "base");
    EXPECT_NE(text.find("File not found"), std::string::npos) << text;
}

TEST(text_viewer, looks_in_the_working_folder_then_usr_share_doc_then_the_base_folder) {
    test::temp_folder folder;
    working_folder cd(folder.path());
    fs::create_directories(folder.path() / "base/usr/share/doc");
    test::write_text_file(folder.path() / "base/usr/share/doc/LICENSE.txt", "from base");
    EXPECT_EQ(text_viewer_screen::load_text("LICENSE.txt", folder.path() / "base"), "from base");
    fs::create_directories(folder.path() / "usr/share/doc");
    test::write_text_file(folder.path() / "usr/share/doc/LICENSE.txt", "from doc");
    EXPECT_EQ(text_viewer_screen::load_text("LICENSE.txt", folder.path() / "base"), "from doc");
    test::write_text_file(folder.path() / "LICENSE.txt", "from here");
    EXPECT_EQ(text_viewer_screen::load_text("LICENSE.txt", folder.path() / "base"), "from here");
}

TEST(text_viewer, shows_at_most_the_first_262144_bytes_without_trailing_zeros) {
    test::temp_folder folder;
    working_folder cd(folder.path());
    {
        std::ofstream out(folder.path() / "README.txt", std::ios::binary);
        out << std::string(300000, 'a');
    }
    EXPECT_EQ(text_viewer_screen::load_text("README.txt", folder.path()).size(), 262144u);
    {
        std::ofstream out(folder.path() / "README.txt", std::ios::binary);
        out << "hello" << std::string(10, '\0');
    }
    EXPECT_EQ(text_viewer_screen::load_text("README.txt", folder.path()), "hello");
}

TEST(text_viewer, a_read_error_shows_its_message_instead_of_ending_the_program) {
    test::temp_folder folder;
    working_folder cd(folder.path());
    fs::create_directories(folder.path() / "README.txt");  // a folder: opening or reading it fails
    const std::string text = text_viewer_screen::load_text("README.txt", folder.path());
    EXPECT_FALSE(text.empty());
}

TEST(text_viewer, project_read_me_and_licence_are_found_beside_the_program) {
    working_folder cd(test::binary_dir());
    EXPECT_NE(text_viewer_screen::load_text("README.txt", test::binary_dir()).find("Tarvolt"), std::string::npos);
    EXPECT_NE(text_viewer_screen::load_text("LICENSE.txt", test::binary_dir()).find("Attribution"), std::string::npos);
}

// A text viewer keeps its text in view beside Close at every interface
// scale in windows down to 640 x 480: where its title and Close would leave
// the text no room, the whole window shrinks, as the menus do; where it
// fits it is drawn at the scale in effect.
TEST(text_viewer, keeps_its_text_in_view_beside_close_at_every_scale) {
    struct case_ {
        float scale;
        ImVec2 size;
        bool full_scale;  // fits as it is
    };
    for (const case_ c : {case_{1.0f, {1280, 800}, true}, case_{2.0f, {640, 480}, true},
                          case_{4.0f, {640, 480}, false}, case_{4.0f, {1280, 800}, true}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " in " + std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        headless_ui h(c.scale);
        ImGui::GetIO().DisplaySize = c.size;
        h.ui->push_screen(to_byte(screen_id::read_me));
        for (int i = 0; i < 3; ++i) h.frame();
        const float font_size = test::expect_page_beside_button(h, "Read Me", "Text", "Close", c.size);
        const float body = h.ui->shared().fonts.body->FontSize;
        if (c.full_scale)
            EXPECT_EQ(font_size, body);
        else
            EXPECT_LT(font_size, body);
        h.click("Close", "Read Me");
        EXPECT_TRUE(h.ui->stack().empty() || h.ui->stack().back() != to_byte(screen_id::read_me));
    }
}

TEST(main_menu, layout_area_keeps_sixteen_by_nine_and_portrait_bands) {
    const auto wide = main_menu_screen::area_for(ImVec2(2520, 1080));  // 21:9
    EXPECT_FLOAT_EQ(wide.width, 1080 * 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(wide.x, (2520 - wide.width) / 2);
    const auto tall = main_menu_screen::area_for(ImVec2(900, 1600));  // 9:16
    EXPECT_FLOAT_EQ(tall.height, 675);
    EXPECT_FLOAT_EQ(tall.y, (1600 - 675) / 2.0f);
    const auto plain = main_menu_screen::area_for(ImVec2(1280, 960));
    EXPECT_FLOAT_EQ(plain.width, 1280);
    EXPECT_FLOAT_EQ(plain.height, 960);
}

TEST(main_menu, background_follows_the_pointer_and_the_screen_above) {
    headless_ui h;
    h.ui->ensure_main_menu();
    auto menu = [&] { return static_cast<main_menu_screen*>(h.ui->screen(screen_id::main_menu)); };
    h.move_mouse(1, 360);
    for (int i = 0; i < 180; ++i) h.frame();
    EXPECT_LT(menu()->blend(), 0.01f);
    h.move_mouse(1279, 360);
    for (int i = 0; i < 180; ++i) h.frame();
    EXPECT_GT(menu()->blend(), 0.99f);
    h.ui->commands().push(app_command_code::open_screen, 4);  // system settings: half-way
    for (int i = 0; i < 180; ++i) h.frame();
    EXPECT_NEAR(menu()->blend(), 0.5f, 0.01f);
    EXPECT_EQ(main_menu_screen::target_for_top_screen(2), 1.0f);
    EXPECT_EQ(main_menu_screen::target_for_top_screen(5), 0.0f);
}

TEST(main_menu, buttons_push_their_words) {
    headless_ui h;
    h.host.availability = first_game_ready;
    h.ui->ensure_main_menu();
    h.frame();
    h.frame();
    h.click("Start");  // the first game's column comes first
    EXPECT_EQ(h.host.selected, (std::vector<std::uint8_t>{1}));
    h.click("Setup");  // the second game is not set up
    EXPECT_EQ(h.ui->stack().back(), 2);
    h.ui->close_screen(2);
    h.frame();
    h.frame();
    h.click("Quit");
    EXPECT_EQ(h.host.quits, 1);
    h.click("https://tarvolt.org");
    EXPECT_EQ(h.host.urls, (std::vector<std::string>{"https://tarvolt.org"}));
}

// The items of the "##Menu" window the last frame drew on screen (centring
// measures a line off-screen first).
std::vector<headless_ui::item> menu_items_shown(const headless_ui& h) {
    std::vector<headless_ui::item> shown;
    for (const auto& it : h.items)
        if (it.window.starts_with("##Menu") && it.min.x > -5000) shown.push_back(it);
    return shown;
}

// Every item inside a window of `size`, none overlapping another.
void expect_inside_and_apart(const std::vector<headless_ui::item>& shown, ImVec2 size) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& a = shown[i];
        EXPECT_GE(a.min.x, 0.0f) << a.label;
        EXPECT_GE(a.min.y, 0.0f) << a.label;
        EXPECT_LE(a.max.x, size.x) << a.label;
        EXPECT_LE(a.max.y, size.y) << a.label;
        for (std::size_t k = i + 1; k < shown.size(); ++k) {
            const auto& b = shown[k];
            const bool apart = a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
            EXPECT_TRUE(apart) << a.label << " overlaps " << b.label;
        }
    }
}

// The menu's items stay inside the window and apart from each other, and
// the two games' columns level, at any interface scale and window size.
TEST(main_menu, items_fit_the_window_apart_at_every_scale) {
    for (const float scale : {0.5f, 1.0f, 1.5f, 2.0f, 3.5f, 4.0f}) {
        headless_ui h(scale);  // one font atlas per scale: the large ones take a while
        h.ui->ensure_main_menu();
        for (const ImVec2 size :
             {ImVec2(1280, 800), ImVec2(1280, 720), ImVec2(1024, 768), ImVec2(1920, 1080), ImVec2(640, 480)}) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
            ImGui::GetIO().DisplaySize = size;
            for (int i = 0; i < 3; ++i) h.frame();
            const std::vector<headless_ui::item> shown = menu_items_shown(h);
            std::string labels;
            for (const auto& it : shown) labels += it.label + " (" + std::to_string(it.min.x) + ") ";
            ASSERT_EQ(shown.size(), 11u) << labels;  // two headings, six buttons, logo, version, address
            expect_inside_and_apart(shown, size);
            const auto* past = h.find("Drive the Past...");
            const auto* future = h.find("Drive the Future...");
            ASSERT_TRUE(past && future);
            EXPECT_EQ(past->min.y, future->min.y);
        }
    }
}

// The extent of what the last frame drew in `colour` (RGB, any alpha) inside
// the rectangle: a label's glyphs inside its button.
ImRect ink_inside(ImVec2 min, ImVec2 max, ImU32 colour) {
    ImRect ink(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return ink;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (const ImDrawVert& vertex : data->CmdLists[n]->VtxBuffer) {
            const bool inside = vertex.pos.x >= min.x && vertex.pos.x <= max.x && vertex.pos.y >= min.y &&
                                vertex.pos.y <= max.y;
            if (inside && (vertex.col & ~IM_COL32_A_MASK) == (colour & ~IM_COL32_A_MASK)) ink.Add(vertex.pos);
        }
    }
    return ink;
}

// The menu button's label is drawn inside the button's frame padding.
template <typename ui_t>
void expect_label_inside_padding(ui_t& h, const char* label) {
    SCOPED_TRACE(label);
    const auto* button = h.find(label, "##Menu");
    ASSERT_TRUE(button);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImRect ink = ink_inside(button->min, button->max, IM_COL32_WHITE);
    ASSERT_LT(ink.Min.x, ink.Max.x) << "the label is drawn";
    // A glyph's quad may reach a pixel past the text's own box.
    EXPECT_GE(ink.Min.x, button->min.x + pad.x - 1);
    EXPECT_LE(ink.Max.x, button->max.x - pad.x + 1);
    EXPECT_GE(ink.Min.y, button->min.y + pad.y - 1);
    EXPECT_LE(ink.Max.y, button->max.y - pad.y + 1);
}

// Shrunk to fit the window, the big buttons still keep their frame padding
// around their labels, at every interface scale the settings offer.
TEST(main_menu, big_button_labels_keep_the_frame_padding_at_every_scale) {
    for (const float scale : {0.5f, 1.0f, 2.0f, 3.5f, 4.0f}) {
        headless_ui h(scale);
        h.host.availability = first_game_ready;  // "Start" in one column, "Setup" in the other
        h.ui->ensure_main_menu();
        for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(1024, 768), ImVec2(1920, 1080), ImVec2(640, 480)}) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
            ImGui::GetIO().DisplaySize = size;
            for (int i = 0; i < 3; ++i) h.frame();
            for (const char* label : {"Start", "Setup", "Game Settings", "System Settings", "Quit"})
                expect_label_inside_padding(h, label);
        }
    }
}

TEST(main_menu, refuses_to_close) {
    headless_ui h;
    h.ui->ensure_main_menu();
    h.frame();
    h.ui->commands().push(app_command_code::request_close_screen, top_screen);
    h.frame();
    EXPECT_EQ(h.ui->stack(), (std::vector<std::uint8_t>{0}));
}

TEST(pause_menu, labels_follow_the_race_and_game_settings_without_a_game_opens_system_settings) {
    headless_ui h;
    h.ui->handle_escape();
    h.frame();
    h.frame();
    EXPECT_TRUE(h.has_item("Resume"));
    EXPECT_TRUE(h.has_item("Quit Game"));
    h.click("Game Settings");
    EXPECT_EQ(h.ui->stack().back(), 4);
    h.ui->close_top_screen();
    h.host.racing = true;
    h.frame();
    h.frame();
    EXPECT_TRUE(h.has_item("Back"));
    h.click("Quit Race");
    EXPECT_EQ(h.host.aborts, 1);
    EXPECT_TRUE(h.ui->stack().empty());
}

// Over a race in a small window, or at a large interface scale, the pause
// menu's logo and buttons stay inside the window and apart, and each button
// keeps its frame padding around its label: "Quit Race" stays in reach.
TEST(pause_menu, items_fit_the_window_apart_at_every_scale) {
    for (const float scale : {1.0f, 1.5f, 2.0f, 4.0f}) {
        headless_ui h(scale);
        h.host.racing = true;
        h.ui->handle_escape();
        for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(640, 480), ImVec2(640, 400), ImVec2(1920, 1080)}) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
            ImGui::GetIO().DisplaySize = size;
            for (int i = 0; i < 3; ++i) h.frame();
            const std::vector<headless_ui::item> shown = menu_items_shown(h);
            std::string labels;
            for (const auto& it : shown) labels += it.label + " ";
            ASSERT_EQ(shown.size(), 5u) << labels;  // the logo and four buttons
            expect_inside_and_apart(shown, size);
            for (const char* label : {"Back", "Game Settings", "System Settings", "Quit Race"})
                expect_label_inside_padding(h, label);
        }
        h.click("Quit Race", "##Menu");
        EXPECT_EQ(h.host.aborts, 1);
    }
}

TEST(loading_spinner, occupies_its_size_whether_drawn_or_not) {
    headless_ui h;
    h.ui->begin_frame({});
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("spinner");
    const float pad = ImGui::GetStyle().FramePadding.y;
    for (float radius : {10.0f, 25.0f}) {
        const ImVec2 before = ImGui::GetCursorScreenPos();
        ImGui::LoadingSpinner("##s", 0xFFFFFFFF, radius, 3.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 2 * radius);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 2 * (radius + pad));
        EXPECT_GE(ImGui::GetCursorScreenPos().y - before.y, 2 * (radius + pad));
    }
    ImGui::End();
    h.ui->draw_screens();
    h.ui->render({});
}

// A tooltip stays inside the window at every interface scale and down to a
// 640 x 480 window, whether its text asks to wrap at a width wider than the
// window or not to wrap at all, and even from an item at the window's edge.
TEST(tooltips, stay_inside_the_window_at_every_scale) {
    const char* const long_text =
        "Controls the scale of the UI you're currently looking at. The text goes on to be longer than the widest "
        "window at the largest scale.";
    const std::string icon = utf8_of(icon_help);
    struct marker_case {
        const char* name;
        std::function<void(const ui_shared&)> draw;
    };
    const marker_case markers[] = {
        {"unwrapped help", [&](const ui_shared& ui) { help_marker(ui, icon.c_str(), long_text, -1); }},
        {"wrapped help", [&](const ui_shared& ui) { help_marker(ui, icon.c_str(), long_text, 440); }},
        {"help pair", [&](const ui_shared& ui) { help_marker_pair(ui, icon.c_str(), long_text, long_text, 520); }},
        {"plain", [&](const ui_shared&) {
             ImGui::Button(icon.c_str());
             note_item(icon.c_str());
             if (ImGui::IsItemHovered()) show_tooltip(long_text);
         }},
    };
    for (const float scale : {0.5f, 1.0f, 2.0f, 4.0f}) {
        headless_ui h(scale);
        for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(640, 480)}) {
            for (const marker_case& m : markers) {
                for (const bool at_edge : {false, true}) {
                    SCOPED_TRACE(std::string(m.name) + (at_edge ? " at the edge " : " ") + std::to_string(scale) +
                                 " in " + std::to_string(size.x) + "x" + std::to_string(size.y));
                    ImGui::GetIO().DisplaySize = size;
                    const auto draw = [&] {
                        h.items.clear();
                        h.ui->begin_frame({});
                        ImGui::SetNextWindowPos(ImVec2(0, 0));
                        ImGui::SetNextWindowSize(size);
                        ImGui::Begin("markers", nullptr, ImGuiWindowFlags_NoDecoration);
                        // At the edge the marker ends a few pixels short of the window's corner.
                        const float row = ImGui::CalcTextSize("Row").x + help_marker_width(h.ui->shared());
                        const ImVec2 edge(size.x - row - 4, size.y - 3 * ImGui::GetFrameHeight());
                        ImGui::SetCursorScreenPos(at_edge ? edge : ImVec2(size.x / 3, size.y / 3));
                        ImGui::TextUnformatted("Row");
                        m.draw(h.ui->shared());
                        ImGui::End();
                        h.ui->draw_screens();
                        h.ui->render({});
                        h.ui->end_frame();
                    };
                    std::vector<headless_ui::item> recorded;
                    set_item_probe([&](const std::string& w, const std::string& label, ImVec2 min, ImVec2 max) {
                        recorded.push_back(headless_ui::probed_item(w, label, min, max));
                    });
                    draw();
                    ASSERT_FALSE(recorded.empty());
                    const ImVec2 min = recorded.back().min, max = recorded.back().max;
                    h.move_mouse((min.x + max.x) / 2, (min.y + max.y) / 2);
                    draw();
                    draw();
                    set_item_probe({});
                    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
                    ASSERT_TRUE(tooltip != nullptr && tooltip->Active && !tooltip->Hidden);
                    EXPECT_GE(tooltip->Pos.x, 0.0f);
                    EXPECT_GE(tooltip->Pos.y, 0.0f);
                    EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, size.x);
                    EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, size.y);
                    h.move_mouse(1, 1);
                    draw();
                }
            }
        }
    }
}

// A centred item keeps the line's alignment to a frame's padding, as a
// table cell beside buttons asks for, whatever the item.
TEST(draw_centred, keeps_the_line_aligned_to_frame_padding) {
    headless_ui h;
    h.ui->begin_frame({});
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("centred");
    const float pad = ImGui::GetStyle().FramePadding.y;
    for (const bool aligned : {false, true}) {
        SCOPED_TRACE(aligned);
        const ImVec2 line = ImGui::GetCursorScreenPos();
        if (aligned) ImGui::AlignTextToFramePadding();
        draw_centred([] {
            ImGui::TextUnformatted("Required");
            return false;
        });
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, line.y + (aligned ? pad : 0.0f));
        EXPECT_GT(ImGui::GetItemRectMin().x, line.x);
        // The line is as tall as an aligned line: the next one starts below it.
        EXPECT_GE(ImGui::GetCursorScreenPos().y,
                  line.y + ImGui::GetFontSize() + (aligned ? 2 * pad : 0.0f));
    }
    ImGui::End();
    h.ui->draw_screens();
    h.ui->render({});
}

// The logos cross-fade: as the second comes in, the first goes out, so the
// first's name never shows through the second's transparent ground.
TEST(draw_cross_faded_logos, gives_the_first_logo_what_the_second_does_not_have) {
    headless_ui h;
    const auto first = reinterpret_cast<ImTextureID>(std::uintptr_t{0x100});
    const auto second = reinterpret_cast<ImTextureID>(std::uintptr_t{0x200});
    // Strength given, then the alpha each logo's corners get (0: not drawn).
    const struct {
        float strength;
        int first_alpha;
        int second_alpha;
    } rows[] = {{0.0f, 255, 0}, {0.25f, 191, 64}, {0.5f, 128, 128}, {1.0f, 0, 255}, {1.5f, 0, 255}, {-1.0f, 255, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.strength);
        h.ui->begin_frame({});
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("logos");
        draw_cross_faded_logos(first, second, ImVec2(64, 32), row.strength);
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        std::map<ImTextureID, std::vector<int>> alphas;
        for (const ImDrawCmd& command : list.CmdBuffer) {
            for (unsigned int i = 0; i < command.ElemCount; ++i) {
                const ImDrawVert& vertex = list.VtxBuffer[list.IdxBuffer[command.IdxOffset + i] + command.VtxOffset];
                alphas[command.TextureId].push_back(static_cast<int>(vertex.col >> IM_COL32_A_SHIFT));
            }
        }
        ImGui::End();
        h.ui->draw_screens();
        h.ui->render({});
        for (const auto& [texture, wanted] : {std::pair{first, row.first_alpha}, std::pair{second, row.second_alpha}}) {
            if (wanted == 0) {
                EXPECT_EQ(alphas.count(texture), 0u) << "a logo at no strength is not drawn";
                continue;
            }
            ASSERT_EQ(alphas[texture].size(), 6u) << "one quad";
            for (const int alpha : alphas[texture]) EXPECT_NEAR(alpha, wanted, 1);
        }
    }
}

TEST(locale, a_locale_that_is_not_installed_falls_back_to_the_classic_one) {
    test::environment_guard guard;
    guard.set("LC_ALL", "xx_NOWHERE.UTF-8");
    const std::locale chosen = environment_locale();
    EXPECT_EQ(chosen.name(), std::locale::classic().name());
}

}  // namespace
}  // namespace tvl
