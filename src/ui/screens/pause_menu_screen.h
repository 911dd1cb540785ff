#pragma once

#include "ui/ui_screen.h"

namespace tvl {

// Over a running game: resume, settings, and quitting the race or the game.
class pause_menu_screen final : public ui_screen {
public:
    explicit pause_menu_screen(ui_shared& shared);
    void draw(const ui_viewport& viewport) override;

private:
    // The share of its full size the menu takes to fit a window of this size.
    float menu_fit(const ImVec2& viewport) const;
};

}  // namespace tvl
