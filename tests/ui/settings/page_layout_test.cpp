#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "settings_pages_fixture.h"
#include "ui/icon_codes.h"
#include "ui/screen_id.h"
#include "ui/settings/settings_window.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

using test::settings_rig;

// Every help and restart marker on every page of the three settings windows
// lies in what shows of its table cell, so its tooltip can be reached, at
// every interface scale in a 640 x 480 window and at the largest in a larger
// one: where the page is wider than the window, once it is scrolled sideways.
TEST(settings_page_layout, markers_sit_inside_their_cells_at_every_scale) {
    struct case_ {
        float scale;
        ImVec2 size;
    };
    const std::string help = utf8_of(icon_help), restart = utf8_of(icon_restart);
    for (const case_ c : {case_{1.0f, {640, 480}}, case_{2.0f, {640, 480}}, case_{3.0f, {640, 480}},
                          case_{4.0f, {640, 480}}, case_{4.0f, {1280, 800}}}) {
        settings_rig rig(true, c.scale);
        ImGui::GetIO().DisplaySize = c.size;
        for (const screen_id id :
             {screen_id::system_settings, screen_id::first_game_settings, screen_id::second_game_settings}) {
            rig.open(id);
            int markers = 0;
            for (settings_page* page : rig.window().pages()) {
                if (!page->visible() || page->disabled()) continue;
                SCOPED_TRACE(rig.window().title() + " " + page->title() + " at " + std::to_string(c.scale) + " in " +
                             std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
                rig.open_tab(page->title());
                // Where the page is wider than the window it scrolls sideways:
                // a marker shows somewhere along the way.
                const auto markers_shown = [&] {
                    std::vector<bool> shown;
                    for (const auto& item : rig.h.items) {
                        if (item.label != help && item.label != restart) continue;
                        // Its glyph, in the middle of its frame, shows and takes the pointer.
                        const float centre = (item.min.x + item.max.x) / 2;
                        shown.push_back(centre >= item.clip_min.x && centre <= item.clip_max.x && centre >= 0 &&
                                        centre <= c.size.x);
                    }
                    return shown;
                };
                std::vector<bool> shown = markers_shown();
                ImGuiWindow* region = nullptr;
                for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                    if (w->Active && std::string_view(w->Name).find("/ScrollingRegion") != std::string_view::npos)
                        region = w;
                ASSERT_TRUE(region);
                // Half what shows at a time, to the far end.
                const float step = std::max(region->InnerRect.GetWidth() / 2, 1.0f);
                for (float x = step; x < region->ScrollMax.x + step; x += step) {
                    ImGui::SetScrollX(region, std::min(x, region->ScrollMax.x));
                    rig.frame();
                    rig.frame();
                    const std::vector<bool> now = markers_shown();
                    ASSERT_EQ(now.size(), shown.size());
                    for (std::size_t k = 0; k < shown.size(); ++k) shown[k] = shown[k] || now[k];
                }
                for (std::size_t k = 0; k < shown.size(); ++k)
                    EXPECT_TRUE(shown[k]) << "marker " << k << " never shows";
                markers += static_cast<int>(shown.size());
                ImGui::SetScrollX(region, 0);
                rig.frame();
            }
            EXPECT_GT(markers, 0) << rig.window().title();
            rig.h.ui->close_top_screen();
            rig.frame();
        }
    }
}

}  // namespace
}  // namespace tvl
