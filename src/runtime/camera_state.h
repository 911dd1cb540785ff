#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// The renderer's camera as the games' camera code writes it: three basis
// rows (right, up, forward) and a position row, each of four floats, read by
// the renderer as the camera-to-world matrix. `ready` is set by the camera
// code and the scene reset and never cleared: from then on the view matrix
// is rebuilt from it every frame.
struct camera_state {
    std::array<std::array<float, 4>, 4> rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::uint8_t ready = 0;

    void reset() {
        rows = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        ready = 1;
    }
};

// The active view: the camera's position and its horizontal look-ahead
// offset (x, z), by which the second game orders its deferred draw list.
struct view_pose {
    std::array<float, 3> position{};
    std::array<float, 2> look_ahead{};
};

// The light of the 3-D scene. With `in_view_space` the direction reaches
// the shaders as it is; otherwise it is first turned into view space.
struct scene_light {
    std::array<float, 3> direction{0.57735026f, -0.57735026f, 0.57735026f};
    bool in_view_space = true;
    // What the shaders got last; kept while the scene has no root.
    std::array<float, 3> view_direction{0.57735026f, -0.57735026f, 0.57735026f};
};

inline camera_state camera;
inline view_pose active_view;
inline scene_light light;
// The games' 16-bit distance flag: while set, nodes with render option 0x20
// are culled at their unbiased draw distance.
inline std::uint16_t draw_distance_flag = 0;

}  // namespace tvl
