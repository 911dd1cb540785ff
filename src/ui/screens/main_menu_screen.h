#pragma once

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "ui/ui_screen.h"

namespace tvl {

// The launcher: both games' columns, the logos and the program's buttons.
// Which games are set up is asked every frame, so a setup that just finished
// shows at once. Its background blends between the games' colours following the pointer or
// the focused column. Never agrees to close.
class main_menu_screen final : public ui_screen {
public:
    explicit main_menu_screen(ui_shared& shared);
    void draw(const ui_viewport& viewport) override;
    bool request_close() override { return false; }

    float blend() const { return blend_; }

    // The area the menu lays out in: a 16:9 band of a wide viewport, a band
    // 0.75 x width high of a tall one, else the whole viewport.
    struct layout_area {
        float x, y, width, height;
    };
    static layout_area area_for(ImVec2 viewport);
    // Background blend target for a screen standing over the menu, or none.
    static std::optional<float> target_for_top_screen(std::uint8_t top_id);

private:
    // A big button in the current column; returns whether it was clicked.
    bool big_button(const char* label, std::uint8_t column, bool enabled);
    // The menu's size over its scaled size, at most 1: what makes every
    // column fit the area (measured inside the menu window).
    float menu_fit(const layout_area& area) const;
    void game_column(std::uint8_t game, const char* heading, bool ready, const ImVec2& size, float centre_y);

    float blend_ = 0.0f;
    float margin_ = 0.0f;
    ImGuiID focused_id_ = 0;
    std::optional<std::uint8_t> focused_column_;
    double focus_time_ = 0.0;
    ImVec2 big_button_size_{256, 52};
};

}  // namespace tvl
