/*
 * Draws sampled values as a line graph in a given rectangle. fit_graph_bounds finds the samples'
 * range, graph_position maps a value pair from that range into the rectangle, and
 * draw_response_graph strokes the line and marks the optional point with the same mapping, so both
 * share one scale.
 */
#include "ui/settings/response_graph.h"

#include <algorithm>

#include "ui/widgets.h"

namespace tvl {

graph_bounds fit_graph_bounds(std::span<const float> xs, std::span<const float> ys) {
    graph_bounds b;
    if (xs.empty() || ys.empty()) return b;
    const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
    const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
    b = {*xmin, *xmax, *ymin, *ymax};
    // graph_position divides by these extents, so a flat one must not stay zero: samples all at
    // 0.5 get the range 0.5 to 1.5.
    if (!(b.x_max > b.x_min)) b.x_max = b.x_min + 1;
    if (!(b.y_max > b.y_min)) b.y_max = b.y_min + 1;
    return b;
}

ImVec2 graph_position(const graph_bounds& b, ImVec2 min, ImVec2 max, float x, float y) {
    const float fx = (x - b.x_min) / (b.x_max - b.x_min);
    const float fy = (y - b.y_min) / (b.y_max - b.y_min);
    // Screen y grows downwards, so height is measured up from max.y: a y of 0 in the range 0 to 1
    // lands on the bottom edge.
    return ImVec2(min.x + fx * (max.x - min.x), max.y - fy * (max.y - min.y));
}

void draw_response_graph(const char* id, ImVec2 size, std::span<const float> xs, std::span<const float> ys,
                         std::optional<ImVec2> point) {
    ImGui::PushID(id);
    ImGui::Dummy(size);
    ImGui::PopID();
    note_item(id);
    // The space is already taken up by now, so a hidden graph or unequal sample counts leave the
    // layout as it is.
    if (!ImGui::IsItemVisible() || xs.empty() || xs.size() != ys.size()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImGuiStyle& style = ImGui::GetStyle();
    // A little room inside so the line and point are not cut at the edges.
    const ImVec2 inner_min(min.x + style.FramePadding.x * 0.5f, min.y + style.FramePadding.y * 0.5f);
    const ImVec2 inner_max(max.x - style.FramePadding.x * 0.5f, max.y - style.FramePadding.y * 0.5f);
    const graph_bounds bounds = fit_graph_bounds(xs, ys);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(min, max, true);
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_PlotLines);
    // One segment per screen pixel is all the line can show.
    const std::size_t stride = std::max<std::size_t>(1, xs.size() / static_cast<std::size_t>(std::max(1.0f, size.x)));
    draw->PathClear();
    for (std::size_t i = 0; i < xs.size(); i += stride)
        draw->PathLineTo(graph_position(bounds, inner_min, inner_max, xs[i], ys[i]));
    // The stride can step over the last sample: with 1000 samples 200 pixels wide it is 5, the
    // loop ends at 995, and this adds 999.
    draw->PathLineTo(graph_position(bounds, inner_min, inner_max, xs.back(), ys.back()));
    draw->PathStroke(line, 0, 1.5f);
    if (point) {
        const ImVec2 at = graph_position(bounds, inner_min, inner_max, point->x, point->y);
        draw->AddCircleFilled(at, 3.5f, ImGui::GetColorU32(ImGuiCol_PlotLinesHovered));
    }
    draw->PopClipRect();
}

}  // namespace tvl
