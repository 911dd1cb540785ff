/*
 * Works out the world's fog from the requested kind and writes it to the fog state. A request is
 * only remembered, and the next fog step acts on it, following either a curve of rows keyed by
 * track progress or a fade driven by the requested level. Both track kinds keep the last
 * parameters they wrote, so an unchanged fog isn't set again.
 */
#include "games/vennix/flow/world_fog.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl {

namespace {

constexpr fog_curve_row row(float key, std::uint32_t colour, float start, float end, float near, float far) {
    return {key, {colour, start, end, near, far}};
}

// Keys must rise from row to row, because the lookup stops at the first key above the progress.
constexpr std::array track0_fog{
    row(-500, 0xffce9e95, 0, 901, 0, 1.0f),          row(2333, 0xffce9e95, 159, 1886, 0, 0.9f),
    row(4723, 0xffce9e95, 159, 1886, 0, 0.9f),       row(7610, 0xffd89e95, 159, 1886, 0, 0.409f),
    row(9999, 0xffce9e95, 159, 1886, 0, 0.9f),       row(12478, 0xffce9e95, 159, 1886, 0, 0.742f),
    row(14933, 0xffce9e95, 309, 2026, 0, 0.362f),    row(17323, 0xffce9e95, 309, 2026, 0, 0.362f),
    row(20209, 0xffce9193, 212, 2011, 0, 0.288f),
};
constexpr std::array track1_fog{row(-500, 0xffb57038, 281, 2432, 0, 0.369f)};
constexpr std::array track2_fog{row(-500, 0xff73d2ff, 200, 2000, 0, 0.286f)};
constexpr std::array track3_fog{row(-500, 0xff320000, 0, 920, 0, 0)};
constexpr std::array track4_fog{row(-500, 0xff020000, 950, 1751, 0, 0.306f)};
constexpr std::array track5_fog{row(-500, 0xff543a41, 625, 1160, 0.047f, 0.181f)};
// The rows crowd together from 10340 on, so the fog changes over a short stretch and ends at zero
// density.
constexpr std::array track6_fog{
    row(-500, 0xffffffff, 250, 500, 0, 0.75f),    row(10340, 0xffffffff, 250, 500, 0, 0.75f),
    row(10384, 0xffffffff, 250, 500, 0.15f, 0.75f), row(10494, 0xffffffff, 90, 500, 0, 0.75f),
    row(10549, 0xffffffff, 50, 150, 0.5f, 0.8f),  row(10604, 0xffffffff, 50, 150, 0.15f, 0.8f),
    row(10670, 0xffffffff, 0, 0, 0.15f, 0.8f),    row(10750, 0xff000000, 0, 0, 0, 0),
};
constexpr std::array track7_fog{row(-500, 0xff000000, 0, 0, 0, 0)};

constexpr std::array<std::span<const fog_curve_row>, 8> fog_curves{
    track0_fog, track1_fog, track2_fog, track3_fog, track4_fog, track5_fog, track6_fog, track7_fog,
};

constexpr std::array<fade_fog_row, 8> fade_fogs{{
    {212, 2011, 0.288f},
    {200, 2000, 0.286f},
    {281, 2432, 0.592f},
    {0, 920, 0},
    {200, 2000, 0},
    {200, 2000, 0},
    {200, 2000, 0},
    {200, 2000, 0},
}};

bool known_track(std::int32_t track) { return track >= 0 && track < 8; }

// Blends the three low bytes separately and forces the top byte to 0xff. Halfway from 0xffce9e95
// to 0xffd89e95 gives 0xffd39e95.
std::uint32_t mix_colour(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0xff000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xffu) / 255.0f;
        const float cb = static_cast<float>((b >> shift) & 0xffu) / 255.0f;
        const float c = std::clamp(ca + (cb - ca) * t, 0.0f, 1.0f);
        out |= static_cast<std::uint32_t>(std::lround(c * 255.0f)) << shift;
    }
    return out;
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// An empty cache matches nothing. The fade leaves the colour out, since its colour is constant.
bool same(const std::optional<fog_params>& cache, const fog_params& p, bool with_colour) {
    if (!cache) return false;
    return (!with_colour || cache->packed_colour == p.packed_colour) && cache->start == p.start &&
           cache->end == p.end && cache->near_density == p.near_density && cache->far_density == p.far_density;
}

// Which states move the curve's progress, and how; false applies nothing.
bool update_curve_progress(world_fog_state& m, const fog_step_inputs& in) {
    switch (in.state) {
    case 14: m.progress = in.player_progress; return true;
    // Progress only grows while racing, so a car driving backwards doesn't roll the fog back;
    // state 14 sets it afresh.
    case 8: m.progress = std::max(m.progress, in.player_progress); return true;
    case 9:
    // Holds the progress the race ended with.
    case 10: return true;
    case 0:
        if (!in.demo_race) return false;
        // On track 0 this falls between the last two rows; on track 6 it lies past the last one.
        m.progress = 20000.0f;
        return true;
    default: return false;
    }
}

}  // namespace

std::span<const fog_curve_row> track_fog_curve(std::int32_t track) {
    return known_track(track) ? fog_curves[static_cast<std::size_t>(track)] : std::span<const fog_curve_row>{};
}

const fade_fog_row& track_fade_fog(std::int32_t track) {
    // An unknown track makes at() throw, so callers check the number first, as run_fog_step does.
    return fade_fogs.at(static_cast<std::size_t>(track));
}

fog_params track_fog_at(std::int32_t track, float progress) {
    const std::span<const fog_curve_row> rows = track_fog_curve(track);
    if (rows.empty()) return {};
    // The negated test sends a NaN progress to the first row as well.
    if (rows.size() == 1 || !(progress >= rows.front().key)) return rows.front().fog;
    if (progress >= rows.back().key) return rows.back().fog;
    // Progress is below the last key here, so the search stops while row i + 1 still exists.
    std::size_t i = 0;
    while (i + 1 < rows.size() && !(rows[i + 1].key > progress)) ++i;
    const fog_curve_row& a = rows[i];
    const fog_curve_row& b = rows[i + 1];
    const float span = b.key - a.key;
    // Keys that practically coincide take the earlier row instead of dividing by almost zero. On
    // track 6, progress 10362 lies between 10340 and 10384, so t is 22 / 44 = 0.5 and the near
    // density 0.075.
    const float t = span < 0.00001f ? 0.0f : (progress - a.key) / span;
    return {mix_colour(a.fog.packed_colour, b.fog.packed_colour, t), mix(a.fog.start, b.fog.start, t),
            mix(a.fog.end, b.fog.end, t), mix(a.fog.near_density, b.fog.near_density, t),
            mix(a.fog.far_density, b.fog.far_density, t)};
}

// Only the fade uses the level.
void request_world_fog(fog_request_kind kind, float level, world_fog_state& fog_memory) {
    fog_memory.request = kind;
    fog_memory.level = level;
}

void run_fog_step(world_fog_state& m, const fog_step_inputs& in, fog_state& out) {
    // A request outside the known kinds counts as off.
    if (m.request < fog_off || m.request > fog_track_fade) m.request = fog_off;
    switch (m.request) {
    case fog_off:
        // Clears once, on the step where another kind gives way to off.
        if (m.applied != fog_off) clear_fog(out);
        break;
    case fog_uniform:
        set_uniform_fog(out);
        break;
    case fog_track_curve:
        if (known_track(in.track) && update_curve_progress(m, in)) {
            const fog_params p = track_fog_at(in.track, m.progress);
            // The cache counts only if the curve was also the last step's kind, since another kind
            // may have rewritten the table in between.
            if (!(m.applied == fog_track_curve && same(m.curve_cache, p, true))) {
                set_fog_table(p, out);
                m.curve_cache = p;
            }
        }
        break;
    case fog_track_fade:
        if (known_track(in.track)) {
            const fade_fog_row& r = track_fade_fog(in.track);
            // The level is the near density, and the far one never drops below the track's
            // minimum: on track 0 a level of 0.1 gives 0.288 far, and 0.5 gives 0.5.
            const fog_params p{0xff000000u, r.start, r.end, m.level, std::max(m.level, r.far_minimum)};
            if (!(m.applied == fog_track_fade && same(m.fade_cache, p, false))) {
                set_fog_table(p, out);
                m.fade_cache = p;
            }
        }
        break;
    }
    // Comes last because the cases above compare against the previous step's kind.
    m.applied = m.request;
}

}  // namespace tvl
