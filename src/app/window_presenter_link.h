#pragma once

#include "render/presenter_window.h"

namespace tvl {

class window_manager;

// Lets the presenter see the window through the window manager, whose event
// watch already tracks size changes.
class window_presenter_link final : public presenter_window {
public:
    explicit window_presenter_link(window_manager& windows) : windows_(windows) {}

    vk::Extent2D pixel_size() override;
    bool take_resize_request() override;
    void wait_for_events(std::chrono::milliseconds timeout) override;
    bool quit_requested() override;

private:
    window_manager& windows_;
};

}  // namespace tvl
