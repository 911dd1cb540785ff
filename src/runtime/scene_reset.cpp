#include "runtime/scene_reset.h"

#include <cmath>

#include "assets/object_tree.h"
#include "runtime/camera_state.h"
#include "runtime/clear_colour.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_size.h"
#include "runtime/world_quad_table.h"

namespace tvl {

namespace {

// The games' projection: the tangent of half the vertical field of view, and
// that field of view.
constexpr double half_view_tangent = 0.31066019496841685;
constexpr float vertical_field_of_view = 0.6024157f;
constexpr float vertical_tangent = 0.3106602f;
constexpr float vertical_reciprocal = 3.218951f;
// The horizontal field of a 4:3 screen that gives that vertical field.
constexpr float quarter_turn_half = 0.7853982f;

void reset_projection(projection_state& p)
{
    const float width = p.computed_width;
    const float height = p.computed_height;
    // Before the first screen size is known a 4:3 screen is assumed.
    const double aspect = width > 0 && height > 0 ? static_cast<double>(width) / height : 4.0 / 3.0;
    p.half_width = width / 2.0f;
    p.half_height = height / 2.0f;
    const double horizontal_tangent = aspect * half_view_tangent;
    p.horizontal_fov = static_cast<float>(2.0 * std::atan(horizontal_tangent));
    p.tan_half_horizontal = static_cast<float>(horizontal_tangent);
    p.inv_tan_half_horizontal = static_cast<float>(1.0 / horizontal_tangent);
    p.cos_half_horizontal = static_cast<float>(std::cos(std::atan(horizontal_tangent)));
    p.vertical_fov = vertical_field_of_view;
    p.tan_half_vertical = vertical_tangent;
    p.inv_tan_half_vertical = vertical_reciprocal;
    p.cos_half_vertical = static_cast<float>(std::cos(vertical_field_of_view / 2.0));
    p.focal_x = p.inv_tan_half_horizontal * p.half_width;
    p.focal_y = p.inv_tan_half_vertical * p.half_height;
    p.view_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p.field_of_view = quarter_turn_half;
}

}  // namespace

void reset_scene()
{
    screen_elements().clear();
    world_quads.reset();
    reset_projection(projection);
    scene_tree().reset();
    clear_colour = {0.0f, 0.0f, 0.0f};
    camera.reset();
    overlay_window.width = screen_size.width;
    overlay_window.height = screen_size.height;
}

}  // namespace tvl
