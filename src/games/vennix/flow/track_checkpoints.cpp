/*
 * Holds each track's checkpoint rows and start values and prepares a race's checkpoints from them.
 * setup_track_checkpoints converts seconds to milliseconds, moves each checkpoint onto the nearest
 * point of the road's centre line, works out from the order of those points which way the race
 * runs, and then has orient turn each checkpoint along the road. The order is fixed: the direction
 * needs all the nearest points, and the orientation needs the direction. Without road points the
 * rows' own positions stay.
 */
#include "games/vennix/flow/track_checkpoints.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

// The tracks' checkpoint rows: track 0 starts with the three rows the
// arcade's data gives; the other positions and bonuses are this program's
// own. The race's markers are the progress steps between the rows, so on the
// tracks whose progress is a built-in function (0 to 4) each row is a point
// that function measures: the first at the track's start point, the others
// spread over the lap in race order. (A row the function does not know adds
// no distance, and the player would pass every marker at the start.)
constexpr std::array<checkpoint_row, 5> track0_rows{{
    {1823, 532, 1868, 0, 0, 10, 10},
    {2034, 541, 1168, 0, 1, 10, 10},
    {4227, 500, 1168, 0, 2, 10, 10},
    {4725, 520, 200, 0, 3, 12, 11},
    {1400, 520, -825, 0, 4, 14, 12},
}};
constexpr std::array<checkpoint_row, 5> track1_rows{{
    {2500, 150, -2800, 0, 0, 15, 13},
    {-153, 150, -2548, 0, 1, 18, 15},
    {-1213, 150, -4994, 0, 2, 16, 14},
    {786, 150, -6757, 0, 3, 15, 13},
    {3080, 150, -5401, 0, 4, 12, 11},
}};
constexpr std::array<checkpoint_row, 4> track2_rows{{
    {0, 200, 350, 0, 0, 20, 18},
    {2450, 200, 1700, 0, 1, 22, 20},
    {3050, 200, 1425, 0, 2, 20, 18},
    {1450, 200, -2875, 0, 3, 18, 16},
}};
constexpr std::array<checkpoint_row, 5> track3_rows{{
    {-766, 30, -527, 0, 0, 14, 12},
    {475, 30, -1550, 0, 1, 16, 14},
    {-75, 30, 1100, 0, 2, 15, 13},
    {-1000, 300, -175, 0, 3, 14, 12},
    {-475, 30, -450, 0, 4, 12, 10},
}};
constexpr std::array<checkpoint_row, 4> track4_rows{{
    {5995, 0, -45, 0, 0, 30, 25},
    {4700, 0, -2000, 0, 1, 35, 30},
    {3500, 0, -1850, 0, 2, 32, 28},
    {7325, 0, -3950, 0, 3, 28, 24},
}};
constexpr std::array<checkpoint_row, 6> track5_rows{{
    {1500, 30, 800, 0, 0, 12, 10},
    {3900, 45, 2100, 0, 1, 12, 10},
    {5200, 80, 4600, 0, 2, 14, 12},
    {3600, 60, 7100, 0, 3, 13, 11},
    {1100, 50, 6200, 0, 4, 12, 10},
    {200, 35, 3300, 0, 5, 11, 9},
}};
constexpr std::array<checkpoint_row, 5> track6_rows{{
    {-450, 900, 400, 0, 0, 45, 40},
    {-1800, 850, 1900, 0, 1, 20, 18},
    {-3200, 780, 3600, 0, 2, 22, 20},
    {-1500, 720, 5200, 0, 3, 20, 18},
    {-300, 760, 3100, 0, 4, 18, 16},
}};
constexpr std::array<checkpoint_row, 6> track7_rows{{
    {600, 15, 1200, 0, 0, 10, 9},
    {2100, 20, 2500, 0, 1, 10, 9},
    {3300, 25, 1400, 0, 2, 11, 9},
    {2800, 20, -300, 0, 3, 10, 9},
    {1400, 15, -1100, 0, 4, 10, 9},
    {200, 12, -200, 0, 5, 9, 9},
}};

// Indexed by track number. The rows of a track must stay in race order, because
// setup_track_checkpoints derives the driving direction from how consecutive rows fall along the
// road.
constexpr std::array<std::span<const checkpoint_row>, checkpoint_track_count> checkpoint_sources{
    track0_rows, track1_rows, track2_rows, track3_rows, track4_rows, track5_rows, track6_rows, track7_rows};

constexpr std::array<float, 8> sixty_seconds{60, 60, 60, 60, 60, 60, 60, 60};
constexpr std::array<float, 8> wide_table{70, 50, 40, 30, 20, 15, 10, 5};
constexpr std::array<float, 8> narrow_table{60, 40, 30, 20, 16, 12, 9, 5};

// Indexed by track number. The tables are in seconds here and are multiplied by 1000 during setup.
constexpr std::array<track_start_block, checkpoint_track_count> start_blocks{{
    {sixty_seconds, wide_table, 0, 0, 4, 0},
    {sixty_seconds, wide_table, 0, 0, 4, 0},
    {sixty_seconds, wide_table, 0, 0, 3, 0},
    {sixty_seconds, wide_table, 0, 0, 4, 0},
    {sixty_seconds, narrow_table, 0, 0, 3, 0},
    {sixty_seconds, wide_table, 0, 0, 5, 0},
    {sixty_seconds, narrow_table, 1, 4, 3, 0},
    {sixty_seconds, narrow_table, 0, 0, 1, 0},
}};

struct flat_point {
    float x = 0.0f, y = 0.0f;
};

// A road point seen from above, without its height c. The index is clamped to the points, and an
// empty road gives the origin.
flat_point flat(const road_section_points& road, std::int32_t index) {
    if (road.points.empty()) return {};
    const auto i = static_cast<std::size_t>(std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(road.points.size()) - 1));
    return {road.points[i].a, road.points[i].b};
}

flat_point unit_when_long(flat_point v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Vectors shorter than 0.1 are returned unscaled, which avoids dividing by zero when two
    // points coincide. The negated test catches NaN as well.
    if (!(length >= 0.1f)) return v;
    return {v.x / length, v.y / length};
}

// Turns a checkpoint along the road by averaging the heading into its nearest point and the
// heading out of it. It reads entry.nearest, so the search must have run before.
void orient(track_checkpoint& entry, const road_section_points& road, std::int16_t direction) {
    const std::int32_t n = road.end;
    const std::int32_t l = road.loop;
    const std::int32_t w = std::clamp<std::int32_t>(entry.nearest, 0, std::max(n, 0));
    std::int32_t next = 0, previous = 0;
    if (direction > 0) {
        // Forwards, the point after the road's end is the loop point, and the one before the loop
        // point is the end. With end 100 and loop 0, point 0 has neighbours 100 and 1.
        next = w >= n ? l : w + 1;
        previous = w == l ? n : std::max(w - 1, 0);
    } else {
        next = w <= 0 ? (l == 0 ? n : l) : w - 1;
        previous = (w == l && l != n) ? 0 : std::min(w + 1, n);
    }
    const flat_point here = flat(road, entry.nearest);
    const flat_point before = flat(road, previous);
    const flat_point after = flat(road, next);
    const flat_point e = unit_when_long({here.x - before.x, here.y - before.y});
    const flat_point h = unit_when_long({after.x - here.x, after.y - here.y});
    // Both headings have length 1 unless very short, so the mean halves the bend: (1, 0) and (0,
    // 1) give (0.5, 0.5), scaled below to about (0.71, 0.71).
    flat_point m{(e.x + h.x) * 0.5f, (e.y + h.y) * 0.5f};
    const float length = std::sqrt(m.x * m.x + m.y * m.y);
    // Opposite headings cancel out and leave no direction, so a fixed one is used.
    m = length >= 0.1f ? flat_point{m.x / length, m.y / length} : flat_point{1.0f, 0.0f};
    // A rotation about the vertical axis, the identity for m = (1, 0). Road a is world z and road
    // b is world x, so the last three values are the heading in world order.
    entry.orientation = {m.x, 0.0f, -m.y, 0.0f, 1.0f, 0.0f, m.y, 0.0f, m.x};
}

}  // namespace

std::span<const checkpoint_row> track_checkpoint_source(unsigned track) {
    if (track >= checkpoint_track_count) return {};
    return checkpoint_sources[track];
}

const track_start_block& track_start_block_of(unsigned track) {
    // An unknown track gets the start values of track 0, although its checkpoint source is empty.
    return start_blocks[track < checkpoint_track_count ? track : 0];
}

void setup_track_checkpoints(race_checkpoints& out, unsigned track, const road_section_points& road) {
    const track_start_block& block = track_start_block_of(track);
    for (std::size_t d = 0; d < 8; ++d) {
        out.time_limit_ms[d] = block.time_limit_s[d] * 1000.0f;
        out.second_table_ms[d] = block.second_table[d] * 1000.0f;
    }
    out.loop_start = block.loop_start;
    out.lap_line = block.lap_line;
    out.third = block.third;
    out.fourth = block.fourth;

    const std::span<const checkpoint_row> rows = track_checkpoint_source(track);
    const std::size_t n = std::min(rows.size(), max_track_checkpoints);
    out.count = static_cast<std::int16_t>(n);
    std::array<float, max_track_checkpoints> best{};
    // Squared distances: a road point must be nearer than about 3162 units to be chosen at all.
    best.fill(9999999.0f);
    for (std::size_t j = 0; j < n; ++j) {
        track_checkpoint& entry = out.entries[j];
        // Clears what an earlier race left in the entry.
        entry = {};
        entry.word = static_cast<std::uint16_t>(rows[j].word & 0xFFFFu);
        entry.first_lap_bonus_ms = rows[j].first_lap_bonus_s * 1000.0f;
        entry.later_lap_bonus_ms = rows[j].later_lap_bonus_s * 1000.0f;
        entry.fourth = rows[j].fourth;
        // Kept only when the road has no points; otherwise the snapped position replaces it.
        entry.position = {rows[j].x, rows[j].y, rows[j].z};
    }
    // The search stops before index road.end and never runs past the stored points.
    const std::int32_t usable =
        std::min<std::int32_t>(std::max(road.end, 0), static_cast<std::int32_t>(road.points.size()));
    // Must come before the snapping below, which indexes the points.
    if (road.points.empty()) {
        out.direction = 1;
        return;
    }
    for (std::int32_t p = 0; p < usable; ++p) {
        const road_centre_point& pt = road.points[static_cast<std::size_t>(p)];
        for (std::size_t j = 0; j < n; ++j) {
            // Road points map to world coordinates as (b, -c, a), hence the plus sign for the
            // height.
            const float dx = rows[j].x - pt.b, dy = rows[j].y + pt.c, dz = rows[j].z - pt.a;
            const float d = dx * dx + dy * dy + dz * dz;
            // On equal distances the lower index stays.
            if (d < best[j]) {
                best[j] = d;
                out.entries[j].nearest = static_cast<std::int16_t>(p);
            }
        }
    }
    int backwards = 0;
    for (std::size_t j = 0; j < n; ++j) {
        track_checkpoint& entry = out.entries[j];
        const road_centre_point& pt = road.points[static_cast<std::size_t>(entry.nearest)];
        entry.position = {pt.b, -pt.c, pt.a};
        // Going forwards, the index can drop once where the lap passes the start of the numbering:
        // 40, 70, 5, 20 has one drop and gives 1. Driven the other way, 70, 40, 20, 5 has three
        // and gives -1.
        if (j >= 1 && entry.nearest < out.entries[j - 1].nearest) ++backwards;
    }
    out.direction = backwards < 2 ? 1 : -1;
    for (std::size_t j = 0; j < n; ++j) orient(out.entries[j], road, out.direction);
}

}  // namespace tvl
