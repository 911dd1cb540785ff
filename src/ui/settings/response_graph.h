#pragma once

#include <optional>
#include <span>

#include <imgui.h>

namespace tvl {

// The value range a graph shows: the samples' own extent (a flat extent is
// widened so that it has a height).
struct graph_bounds {
    float x_min = 0, x_max = 1, y_min = 0, y_max = 1;
};
graph_bounds fit_graph_bounds(std::span<const float> xs, std::span<const float> ys);
// Where a value pair lands in a rectangle (y upwards).
ImVec2 graph_position(const graph_bounds& bounds, ImVec2 min, ImVec2 max, float x, float y);

// A frameless line graph of `size` through the samples, drawn with the
// window's draw list, with an optional marked point; takes no input.
void draw_response_graph(const char* id, ImVec2 size, std::span<const float> xs, std::span<const float> ys,
                         std::optional<ImVec2> point);

}  // namespace tvl
