#pragma once

#include <imgui.h>

#include "ui/screen_id.h"

namespace tvl {

struct ui_shared;

// Where screens lay out: the main viewport's size and its centre.
struct ui_viewport {
    ImVec2 size;
    ImVec2 centre;
};

// Base of every launcher screen. Screens never change the program directly:
// they push command words into the shared queue.
class ui_screen {
public:
    ui_screen(ui_shared& shared, screen_id id) : shared_(&shared), id_(id) {}
    virtual ~ui_screen() = default;
    ui_screen(const ui_screen&) = delete;
    ui_screen& operator=(const ui_screen&) = delete;

    virtual void draw(const ui_viewport& viewport) = 0;
    // Whether the screen may close now.
    virtual bool request_close() { return true; }

    screen_id id() const { return id_; }

    // A dark full-window layer under a screen's own window; returns whether it
    // is visible.
    bool draw_backdrop(const ui_viewport& viewport);

protected:
    ui_shared& shared() const { return *shared_; }

private:
    ui_shared* shared_;
    screen_id id_;
};

}  // namespace tvl
