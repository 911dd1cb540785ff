#pragma once

#include "ui/ui_screen.h"

namespace tvl {

// Stands in for a screen whose factory the program has not been given (the
// setup wizards and the Save Data screen come from elsewhere): says so and
// offers "Close".
class placeholder_screen final : public ui_screen {
public:
    placeholder_screen(ui_shared& shared, screen_id id) : ui_screen(shared, id) {}
    void draw(const ui_viewport& viewport) override;
};

}  // namespace tvl
