/*
 * Brings the fog table in line with the current fog mode once per frame. apply_fog_mode picks the
 * handler, and the race and faded-track handlers compare what they need with the fog memory in the
 * flow state, so an unchanged fog is not rebuilt. In a race an active zone replaces the track's
 * own fog: its level and density come from the viewed car's distance, and a table is built from
 * them and published. The applied mode is recorded after the handler has run, because the handlers
 * still need the previous one.
 */
#include "games/ostrel/flow/fog_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// The depth at which a zone's curve is scaled to reach exactly 1.
constexpr double deepest_fog_step = 52428.8;

fog_params track_fog_params(const track_fog_row& row, float near_density, float far_density) {
    return {static_cast<std::uint32_t>(row.packed_colour), row.start, row.end, near_density, far_density};
}

// The viewed player's published position in the simulation's axes.
vector3 viewed_position_in_simulation_axes(const player_race_state& viewed) {
    // A published position of (1, 2, 3) becomes (3, 1, -2).
    return {viewed.position[2], viewed.position[0], -viewed.position[1]};
}

// A negative or too large car number falls back to slot 0, so the reference is valid in any case.
const player_race_state& viewed_player() {
    const std::int16_t car = race_globals.viewed_car.load();
    const std::size_t slot = car >= 0 && static_cast<std::size_t>(car) < player_race_states.size()
                                 ? static_cast<std::size_t>(car)
                                 : 0;
    return player_race_states[slot];
}

void apply_race_fog(ostrel_flow& flow, fog_memory& m) {
    const std::size_t row_index = track_fog_row_index(race_globals.selected_track.load());
    const fog_zone& zone = flow.state.zone;
    if (!zone.active || race_globals.demo_race_active.load() != 0) {
        // The mode is compared as well as the row: after another mode the table holds other fog,
        // even if the row is the same.
        if (m.applied_mode == static_cast<std::int32_t>(fog_mode_race) && m.source == fog_source::track_row &&
            m.row == static_cast<std::int32_t>(row_index))
            return;
        const track_fog_row& row = track_fog_rows[row_index];
        set_fog_table(track_fog_params(row, 0.0f, row.density));
        m.source = fog_source::track_row;
        m.row = static_cast<std::int32_t>(row_index);
        return;
    }
    const player_race_state& viewed = viewed_player();
    const vector3 p = viewed_position_in_simulation_axes(viewed);
    const double dx = static_cast<double>(zone.position[0]) - p[0];
    const double dy = static_cast<double>(zone.position[1]) - p[1];
    const double dz = static_cast<double>(zone.position[2]) - p[2];
    const zone_fog z = zone_fog_at(zone.level_code, std::sqrt(dx * dx + dy * dy + dz * dz), zone.radius,
                                   viewed.surface_class);
    const std::uint8_t kind = z.haze ? 1 : 0;
    // Exact comparison is enough: a standing car yields the same values again, and any movement
    // that alters them needs a new table.
    if (m.applied_mode == static_cast<std::int32_t>(fog_mode_race) && m.source == fog_source::zone && m.level == z.level &&
        m.density == z.density && m.colour_kind == kind)
        return;
    if (z.density == 0.0f) {
        clear_fog();
    } else {
        build_zone_fog_table(z.level, z.density, fog.work_table);
        publish_fog_table(z.haze ? static_cast<std::uint32_t>(zone_haze_colour) : 0u);
    }
    // Remembered after a clear too, so a zone without fog is not cleared again while nothing
    // changes.
    m.source = fog_source::zone;
    m.level = z.level;
    m.density = z.density;
    m.colour_kind = kind;
}

void apply_faded_track_fog(fog_memory& m) {
    const std::size_t row_index = track_fog_row_index(race_globals.selected_track.load());
    const float fade = fog.fade_level;
    if (m.applied_mode == static_cast<std::int32_t>(fog_mode_faded_track) && m.source == fog_source::faded_row &&
        m.row == static_cast<std::int32_t>(row_index) && m.level == fade)
        return;
    const track_fog_row& row = track_fog_rows[row_index];
    // The far density never drops below the fade: a row density of 0.3 gives 0.3 at a fade of 0.1,
    // and 0.5 at a fade of 0.5.
    set_fog_table(track_fog_params(row, fade, std::max(row.density, fade)));
    m.source = fog_source::faded_row;
    m.row = static_cast<std::int32_t>(row_index);
    m.level = fade;
}

}  // namespace

std::size_t track_fog_row_index(std::int32_t track) {
    return track >= 0 && static_cast<std::size_t>(track) < track_fog_rows.size() ? static_cast<std::size_t>(track) : 0;
}

zone_fog zone_fog_at(std::int16_t level_code, double distance, float radius, std::uint8_t surface_class) {
    // A zone the car cannot be measured against gives no fog.
    if (!std::isfinite(distance)) return {};
    const int code = level_code;
    // Code 1200 leaves 200. A negative code leaves a negative rest, which ends below as no fog.
    const int m = code % 1000;  // keeps the sign of the code
    double level = 0.0;
    double density = 0.0;
    bool haze = false;
    if (std::abs(code) <= 999) {
        if (surface_class == 0) return {};
        level = m / 255.0;
        // Falls in a line to nothing at half the radius: with radius 100, distance 25 gives 0.5
        // and distance 50 gives 0.
        density = distance < 1.0 ? 1.0 : std::max(0.0, 1.0 - 2.0 * distance / static_cast<double>(radius));
        if (!std::isfinite(density)) density = 0.0;
    } else {
        const double squared = distance * distance;
        // The level fades with the square of the distance. For code 1200 at distance 1000 it is
        // (200 - 100) / 255, about 0.39, with density 0.001; from about 1414 on it is 0.
        level = (m - std::min(static_cast<double>(m), squared / 10000.0)) / 255.0;
        density = squared > 1.0 ? 1.0 / distance : 1.0;
        haze = true;
    }
    const double capped = std::min(1.0, level);
    // Written as a negation so that a level that is not a number also counts as no fog.
    if (!(capped > 0.0)) density = 0.0;
    if (density == 0.0) return {static_cast<float>(std::max(capped, 0.0)), 0.0f, haze};
    return {static_cast<float>(capped), static_cast<float>(density), haze};
}

void build_zone_fog_table(float level, float density, std::array<float, fog_table_size>& table) {
    const double k = density;
    const double exponent = -deepest_fog_step * k;
    // Below e^-50 the term is too small to change 1.0 in a double, so it is dropped.
    const double e = exponent < -50.0 ? 0.0 : std::exp(exponent);
    const double span = 1.0 - e;
    for (std::size_t j = 0; j < fog_table_size; ++j) {
        const double d = fog_step_depth(j);
        // A density too thin for the span to show in a double: its limit.
        const double fraction = span > 0.0 ? (1.0 - std::exp(-d * k)) / span : d / deepest_fog_step;
        // The level is a ceiling on the curve. With density 0.001, depth 1000 gives about 0.63,
        // which a level of 0.39 cuts to 0.39.
        table[j] = static_cast<float>(std::min(static_cast<double>(level), std::clamp(fraction, 0.0, 1.0)));
    }
}

void apply_fog_mode(ostrel_flow& flow) {
    fog_memory& m = flow.state.fog;
    std::uint32_t mode = fog.fade_mode;
    // An unknown mode is written back as none, so other readers of the shared fog state see the
    // mode really applied.
    if (mode < fog_mode_none || mode > fog_mode_faded_track) {
        mode = fog_mode_none;
        fog.fade_mode = mode;
    }
    switch (mode) {
        case fog_mode_none:
            // Cleared on entering this mode, not on each frame spent in it.
            if (m.applied_mode != static_cast<std::int32_t>(fog_mode_none)) clear_fog();
            m.source = fog_source::none;
            break;
        case fog_mode_fade:
            set_uniform_fog();
            m.source = fog_source::none;
            break;
        case fog_mode_race:
            apply_race_fog(flow, m);
            break;
        default:
            apply_faded_track_fog(m);
            break;
    }
    m.applied_mode = static_cast<std::int32_t>(mode);
}

}  // namespace tvl
