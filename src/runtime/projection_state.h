#pragma once

#include <array>

namespace tvl {

// Camera and projection values shared by the camera code, the screen metrics
// and the renderer.
struct projection_state {
    float field_of_view = 0.0f;  // radians, horizontal, meant for a 4:3 screen
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    float shading_constant = 0.3f;
    std::array<float, 16> view_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int root_index = 0;

    // Derived from the window's shape by update_screen_metrics.
    float computed_width = 0.0f;
    float computed_height = 0.0f;
    float horizontal_fov = 0.0f;
    float vertical_fov = 0.0f;
    float tan_half_horizontal = 0.0f;
    float tan_half_vertical = 0.0f;
    float inv_tan_half_horizontal = 0.0f;
    float inv_tan_half_vertical = 0.0f;
    float cos_half_horizontal = 0.0f;
    float cos_half_vertical = 0.0f;
    float half_width = 0.0f;
    float half_height = 0.0f;
    float focal_x = 0.0f;
    float focal_y = 0.0f;
};

inline projection_state projection;

}  // namespace tvl
