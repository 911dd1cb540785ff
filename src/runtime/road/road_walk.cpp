/*
 * Finds the road polygon a point lies over and the surface there. to_road_point turns a world
 * point into integer road units, walk_road_tree finds its leaf, and pick_road_polygon tests that
 * leaf's polygons and keeps one. road_surface_frame then works in floats from the world point,
 * either on the polygon's plane or on a surface blended between two centre-line segments. Indices
 * and links are followed mostly unchecked, so blocks must satisfy find_road_block_fault first.
 */
#include "runtime/road/road_walk.h"

#include "runtime/vector_ops.h"

#include <cmath>

namespace tvl {

namespace {

// Edge cross products of far-apart outline points overflow 64 bits.
__extension__ using wide = __int128;

constexpr std::int64_t unit_one = 16384;  // 1.14

// Holds the result to 32 bits, which keeps later differences and products within 64. NaN fails
// both limit comparisons and so needs its own test before the cast.
std::int64_t clamp_units(float scaled) {
    constexpr float low = -2147483648.0f;
    constexpr float high = 2147483520.0f;  // the largest float below 2^31
    if (std::isnan(scaled)) return 0;
    if (scaled <= low) return INT32_MIN;
    if (scaled >= high) return static_cast<std::int64_t>(high);
    return static_cast<std::int64_t>(scaled);  // truncates toward zero
}

std::int64_t dot_scaled(const std::array<std::int16_t, 9>& m, std::size_t column, std::int64_t dx, std::int64_t dy,
                        std::int64_t dz) {
    // Dividing rounds toward zero, where a shift would round down: -1 / 16384 is 0.
    return (m[column] * dx + m[3 + column] * dy + m[6 + column] * dz) / unit_one;
}

vector3 blend(const vector3& a, const vector3& b, float t) {
    const float s = 1.0f - t;
    return {a[0] * s + b[0] * t, a[1] * s + b[1] * t, a[2] * s + b[2] * t};
}

void set_columns(matrix3& frame, const vector3& c0, const vector3& c1, const vector3& c2) {
    for (std::size_t r = 0; r < 3; ++r) {
        frame[r * 3] = c0[r];
        frame[r * 3 + 1] = c1[r];
        frame[r * 3 + 2] = c2[r];
    }
}

void coordinates_in(const matrix3& frame, const vector3& d, vector3& out) {
    // Multiplies by the transposed frame. Nothing is normalized, so a column that is not of unit
    // length scales its coordinate.
    for (std::size_t c = 0; c < 3; ++c) out[c] = frame[c] * d[0] + frame[3 + c] * d[1] + frame[6 + c] * d[2];
}

template <std::size_t n>
bool surface_values_finite(const std::array<float, n>& values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

const road_vertex& origin_of(const road_block& b, const road_polygon& g) {
    return b.vertices[b.polygon_index[static_cast<std::size_t>(g.outline_start) + 1]];
}

void curved_road_surface(const road_block& b, const road_polygon& g, const vector3& p, matrix3& frame,
                         vector3& coordinates) {
    const auto start = static_cast<std::size_t>(g.outline_start);
    // The segment follows the count and the outline vertices: with a count of 4 it is 5 entries
    // after the start.
    const std::size_t seg = b.polygon_index[start + 1 + b.polygon_index[start]];
    const road_segment& s = b.segments[seg];
    const road_segment& t = b.segments[b.following_segment(seg)];

    const vector3 d{p[0] - s.origin[0], p[1] - s.origin[1], p[2] - s.origin[2]};
    const float along = d[0] * s.basis[0] + d[1] * s.basis[3] + d[2] * s.basis[6];
    const float across = d[0] * s.basis[1] + d[1] * s.basis[4] + d[2] * s.basis[7];
    // Fraction across the road, 0 at the negative edge, 1 at the positive one.
    const float g_across = across <= 0.0f
                               ? 0.5f - 0.5f * across / (s.half_width_neg[0] + s.half_width_neg[1] * along)
                               : 0.5f + 0.5f * across / (s.half_width_pos[0] + s.half_width_pos[1] * along);
    // The ends are skewed, so the length varies across the road. With length 100, skews 0.1 and
    // 0.2 and 10 across, the ends lie at 1 and 102 along: the length is 101, and `f` runs from 0
    // to 1 between them.
    const float length = s.length + (s.end_skew - s.start_skew) * across;
    const float f = (along - across * s.start_skew) / length;

    const vector3 forward = blend(blend(s.edge_forward_neg, s.edge_forward_pos, g_across),
                                  blend(t.edge_forward_neg, t.edge_forward_pos, g_across), f);
    const vector3 lateral = blend(s.lateral, t.lateral, f);
    const vector3 normal = cross(forward, lateral);
    set_columns(frame, forward, lateral, normal);

    // The vertical profile: a cubic along the segment between the two ends' crowns.
    const float q = s.profile[0] + (s.profile[1] - s.profile[0]) * g_across;
    const float r = t.profile[0] + (t.profile[1] - t.profile[0]) * g_across;
    // The cubic is 0 at both ends, so it adds nothing where segments meet; it leaves with slope q
    // and arrives with slope -r. With q and r both 0.1, halfway along a length of 100 it gives
    // 2.5, which then scales the normal.
    const float c = ((q - r) * f * f * f - (2.0f * q - r) * f * f + q * f) * length;
    const float side = g_across - 0.5f;
    vector3 surface{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float on_s = s.origin[i] + side * s.width * s.lateral[i];
        const float on_t = t.origin[i] + side * t.width * t.lateral[i];
        surface[i] = c * normal[i] + (1.0f - f) * on_s + f * on_t;
    }
    coordinates_in(frame, {p[0] - surface[0], p[1] - surface[1], p[2] - surface[2]}, coordinates);
}

}  // namespace

// False for NaN or infinity, with `out` left as it was; a finite point too far away is clamped
// instead.
bool to_road_point(const vector3& p, road_point& out) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    out = {clamp_units(p[0] * road_units_per_unit), clamp_units(p[1] * road_units_per_unit),
           clamp_units(p[2] * road_units_per_unit)};
    return true;
}

std::int64_t to_road_units(float value) { return clamp_units(value * road_units_per_unit); }

std::int32_t walk_road_tree(const road_block& b, std::int32_t start, const road_point& p, std::int32_t& last_node) {
    const std::size_t count = b.nodes.size();
    if (count == 0) {
        last_node = 0;
        return 0;
    }
    std::size_t at = start >= 0 && static_cast<std::size_t>(start) < count ? static_cast<std::size_t>(start) : 0;
    for (;;) {
        const road_node& n = b.nodes[at];
        const bool inside = p.y >= n.y_min && p.y <= n.y_max && p.x >= n.x_min && p.x <= n.x_max;
        // A point outside the root's box still descends from the root, so it gets a leaf too.
        if (inside || n.parent < 0) break;
        at = static_cast<std::size_t>(n.parent);
    }
    for (;;) {
        const road_node& n = b.nodes[at];
        const std::int64_t mid_y = (static_cast<std::int64_t>(n.y_min) + n.y_max) >> 1;
        const std::int64_t mid_x = (static_cast<std::int64_t>(n.x_min) + n.x_max) >> 1;
        // Bit 0 is the upper half in y, bit 1 the lower half in x; a point on a midline counts as
        // upper. High y with low x gives 3.
        const std::size_t q = (p.y >= mid_y ? 1u : 0u) | (p.x < mid_x ? 2u : 0u);
        const std::int32_t child = n.child[q];
        if (child <= 0) {
            // Passing this node as the next `start` skips the climb while the point stays in its
            // box.
            last_node = static_cast<std::int32_t>(at);
            return child;
        }
        at = static_cast<std::size_t>(child);
    }
}

bool test_road_polygon(const road_block& b, std::size_t polygon, const road_point& p,
                       std::array<std::int64_t, 2>& foot, std::int64_t& height) {
    const road_polygon& g = b.polygons[polygon];
    const auto start = static_cast<std::size_t>(g.outline_start);
    const std::size_t count = b.polygon_index[start];
    const road_vertex& o = b.vertices[b.polygon_index[start + 1]];
    const std::int64_t dx = p.x - o.x;
    const std::int64_t dy = p.y - o.y;
    const std::int64_t dz = p.z - o.z;
    const std::int64_t u = dot_scaled(g.basis, 0, dx, dy, dz);
    const std::int64_t v = dot_scaled(g.basis, 1, dx, dy, dz);
    // Set even when the outline test below fails.
    foot = {u, v};
    height = dot_scaled(g.basis, 2, dx, dy, dz);

    std::int64_t ax = 0;
    std::int64_t ay = 0;
    // Point 0 is the origin at (0, 0) and is not read here; the last step returns to it and closes
    // the outline.
    for (std::size_t k = 1; k <= count; ++k) {
        std::int64_t bx = 0;
        std::int64_t by = 0;
        if (k < count) {
            const road_vertex& pt = b.vertices[b.polygon_index[start + 1 + k]];
            bx = pt.x;
            by = pt.y;
        }
        // Negative means right of the edge, so outlines must run counter-clockwise in (u, v), and
        // a point on an edge is not rejected. For the edge (0, 0) to (10, 0), v = 5 gives 50 and v
        // = -1 gives -10.
        const wide turn = static_cast<wide>(bx - ax) * (v - ay) - static_cast<wide>(by - ay) * (u - ax);
        if (turn < 0) return false;
        ax = bx;
        ay = by;
    }
    return true;
}

road_pick pick_road_polygon(const road_block& b, std::int32_t leaf, const road_point& p, std::int64_t reach_units,
                            bool skip_soft) {
    road_pick best;
    if (leaf >= 0) return best;
    const auto entry = static_cast<std::size_t>(-static_cast<std::int64_t>(leaf));
    const std::size_t count = b.leaf_index[entry];
    std::int64_t best_height = road_height_floor;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t polygon = b.leaf_index[entry + 1 + i];
        if (skip_soft && b.polygons[polygon].kind() == road_soft_kind) continue;
        std::array<std::int64_t, 2> foot;
        std::int64_t height = 0;
        if (!test_road_polygon(b, polygon, p, foot, height)) continue;
        // Keeps the greatest height below the reach; on a tie the first in the list stays. With a
        // reach of 10 and a floor under them all, heights -200, -40 and 15 leave -40.
        if (height >= reach_units || height <= best_height) continue;
        best_height = height;
        best.polygon = static_cast<std::int32_t>(polygon);
        best.height = height;
    }
    return best;
}

void flat_road_surface(const road_block& b, const road_polygon& g, const vector3& p, matrix3& frame,
                       vector3& coordinates) {
    // From 1.14 to float: 8192 becomes 0.5.
    for (std::size_t i = 0; i < 9; ++i) frame[i] = static_cast<float>(g.basis[i]) / 16384.0f;
    const road_vertex& o = origin_of(b, g);
    const vector3 d{p[0] - static_cast<float>(o.x) / road_units_per_unit,
                    p[1] - static_cast<float>(o.y) / road_units_per_unit,
                    p[2] - static_cast<float>(o.z) / road_units_per_unit};
    coordinates_in(frame, d, coordinates);
}

void road_surface_frame(const road_block& b, const road_polygon& g, const vector3& p, matrix3& frame,
                        vector3& coordinates) {
    if (g.curved()) {
        curved_road_surface(b, g, p, frame, coordinates);
        // A half-width narrowing to nothing along its slope, or values too
        // large to blend, give no surface at this point: the polygon's own
        // plane stands in rather than a frame that is not a number.
        if (surface_values_finite(frame) && surface_values_finite(coordinates)) return;
    }
    flat_road_surface(b, g, p, frame, coordinates);
}

}  // namespace tvl
