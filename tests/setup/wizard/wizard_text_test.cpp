// A paragraph given as pieces, laid out as one wrapped text.

#include "setup/wizard/wizard_text.h"
#include "ui_headless_fixture.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tvl {
namespace {

namespace wt = wizard_text;
using test::headless_ui;

struct probed {
    std::string label;
    ImVec2 min, max;
};

// Draws `body` in a window of its own at the top left, with the text
// wrapping `wrap` pixels right of the cursor, and returns what the item probe
// recorded.
std::vector<probed> draw_paragraph(headless_ui& h, float wrap, const std::function<void()>& body) {
    std::vector<probed> seen;
    set_item_probe([&](const std::string&, const std::string& label, ImVec2 min, ImVec2 max) {
        seen.push_back({label, min, max});
    });
    h.ui->begin_frame({});
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 700));
    ImGui::Begin("paragraph", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    body();
    ImGui::PopTextWrapPos();
    ImGui::End();
    h.ui->draw_screens();
    h.ui->render({});
    h.ui->end_frame();
    set_item_probe({});
    return seen;
}

// The distinct tops of the probed items, top to bottom.
std::vector<float> line_tops(const std::vector<probed>& items) {
    std::set<float> tops;
    for (const probed& item : items) tops.insert(item.min.y);
    return {tops.begin(), tops.end()};
}

// In one font, the pieces wrap exactly as their joined text does when ImGui
// wraps it: as many lines, as wide, every line starting at the left, lines a
// font size apart and the cursor left where the wrapped text leaves it. The
// pieces meet mid-word, at spaces, and with a word space of their own.
TEST(show_flowing, wraps_pieces_of_one_font_as_their_joined_text) {
    headless_ui h;
    const std::string joined =
        "Alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november oscar papa";
    // Split mid-word ("del" "ta"), after a space ("foxtrot "), before one
    // (" hotel") and with the space given by the piece ("kilo").
    const std::initializer_list<wt::text_piece> pieces = {
        {"Alpha bravo charlie del"}, {"ta echo foxtrot "}, {"golf"}, {" hotel india juliett"},
        {"kilo lima mike", nullptr, true}, {" november oscar papa"},
    };
    // From where the longest word fits: ImGui breaks a longer one mid-word.
    for (float wrap = 130; wrap < 1100; wrap += 23) {
        SCOPED_TRACE(wrap);
        float font_size = 0, wrapped_height = 0, wrapped_width = 0, wrapped_advance = 0, flowing_advance = 0;
        const auto items = draw_paragraph(h, wrap, [&] {
            font_size = ImGui::GetFontSize();
            const ImVec2 size = ImGui::CalcTextSize(joined.c_str(), nullptr, false, wrap);
            wrapped_width = size.x;
            wrapped_height = size.y;
            float y = ImGui::GetCursorPosY();
            ImGui::TextUnformatted(joined.c_str());
            wrapped_advance = ImGui::GetCursorPosY() - y;
            y = ImGui::GetCursorPosY();
            wt::show_flowing(pieces);
            flowing_advance = ImGui::GetCursorPosY() - y;
        });
        ASSERT_FALSE(items.empty());
        const std::vector<float> tops = line_tops(items);
        EXPECT_EQ(static_cast<float>(tops.size()) * font_size, wrapped_height);
        for (std::size_t line = 0; line < tops.size(); ++line)
            EXPECT_FLOAT_EQ(tops[line], tops[0] + static_cast<float>(line) * font_size);
        float widest = 0;
        for (const float line_top : tops) {
            float line_left = 1e9f, line_right = 0;
            for (const probed& item : items) {
                if (item.min.y != line_top) continue;
                line_left = std::min(line_left, item.min.x);
                line_right = std::max(line_right, item.max.x);
            }
            EXPECT_FLOAT_EQ(line_left, items.front().min.x) << "a line starts at the paragraph's left";
            widest = std::max(widest, line_right - line_left);
        }
        // Each item's width is rounded up to a whole pixel.
        EXPECT_NEAR(widest, wrapped_width, 1.0f);
        EXPECT_EQ(flowing_advance, wrapped_advance);
    }
}

// Pieces that meet without a space are one word, whatever their fonts: the
// line never breaks between "(" and ".dif", and the mono piece follows its
// neighbour directly; between ".dif" and " file" it may.
TEST(show_flowing, never_breaks_where_pieces_meet_without_a_space) {
    headless_ui h;
    ImFont* mono = h.ui->shared().fonts.mono;
    ASSERT_NE(mono, nullptr);
    const std::initializer_list<wt::text_piece> pieces = {
        {"Optionally a delta CHD ("}, {".dif", mono}, {" file) allows player profiles"}};
    std::set<std::size_t> line_counts;
    for (float wrap = 40; wrap < 700; wrap += 11) {
        SCOPED_TRACE(wrap);
        const auto items = draw_paragraph(h, wrap, [&] { wt::show_flowing(pieces); });
        std::size_t dif = items.size();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].label == ".dif") dif = i;
        ASSERT_TRUE(dif > 0 && dif + 1 < items.size());
        const probed& before = items[dif - 1];
        EXPECT_EQ(before.label, "Optionally a delta CHD (");
        EXPECT_EQ(items[dif].min.y, before.min.y) << "\"(\" and \".dif\" share a line";
        EXPECT_NEAR(items[dif].min.x, before.max.x, 1.0f);
        line_counts.insert(line_tops(items).size());
    }
    EXPECT_GT(line_counts.size(), 3u) << "the widths tried break the paragraph in several ways";
}

}  // namespace
}  // namespace tvl
