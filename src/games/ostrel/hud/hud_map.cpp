// The HUD's map and radar: the track map pictures and their transform, the
// cars' map dots, the map frame, the traffic radar and the markers over the
// other players' cars.

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_behaviours.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/radar_placement.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Per track: the map's two reference points in the world (X, Z) and on the
// picture (P), the origin's offsets (O) and the mirrored track's x offset (M).
struct map_reference {
    // The first group is in world units and the others in picture units, which are multiplied by
    // the HUD scale where they are used.
    double x0, z0, x1, z1;
    double p0x, p0y, p1x, p1y;
    double ox, oy, mx;
};
constexpr std::array<map_reference, 8> map_references{{
    {1996.686, -6510.893, -3557.542, 3124.747, 0, 0, 101, 174, 33, 56, -11},
    {-6050, 600, 1430, -4540, 0, 0, 128, 89, 97, 75, -103},
    {-8510, -1680, -1250, 4150, 0, 136, 169, 0, 184, -43, -232},
    {-2360, 1998, 752, -1238, 0, 0, 90, 92, 65, 56, -31},
    {48.8, 2578.6, 3691.3, 258.9, 96, 46, 12, 2, 0, -50, 15},
    {2900, 2320, 10, 550, 57, 50, 116, 13, 54, -42, -106},
    {-205.3, 1725.6, 2173.3, -6274.9, 10, 17, 42, 121, 2, 20, 4},
    {-2360, 1998, 752, -1238, 0, 0, 90, 92, 65, 56, 65},
}};
// How far left of the safe right edge the map sits, per track (units).
constexpr std::array<float, 8> map_widths{100, 125, 165, 112, 126, 122, 58, 112};

}  // namespace

// Works out where a map picture goes and, for picture 1, how world positions turn into screen
// positions. It changes no shared state; the caller publishes the result. Track numbers outside 0
// to 7 are clamped to the table.
track_map_place place_track_map_picture(std::int32_t track, bool mirrored, std::int32_t picture) {
    const auto t = static_cast<std::size_t>(std::clamp(track, 0, 7));
    const float sx = hud_area.scale_x;
    const float sy = hud_area.scale_y;
    track_map_place place;
    float x = hud_area.inset_right - map_widths[t] * sx;
    if (mirrored && t == 0) x = hud_area.inset_right - 128.0f * sx;
    const float y = hud_area.inset_top + 82.0f * sy;
    if (picture != 1) {
        // Only tracks 0 and 2 have a second picture. The others get a hidden place that still has
        // valid coordinates.
        place.hidden = t != 0 && t != 2;
        if (t == 0) {
            place.x = x + (mirrored ? 58.0f : 62.0f) * sx;
            place.y = y + 128.0f * sy;
        } else {
            // The second half of track 2 stands 128 units right of the first. When mirrored it
            // takes the left position instead, and picture 1 moves right below.
            place.x = t == 2 && !mirrored ? x + 128.0f * sx : x;
            place.y = y;
        }
        return place;
    }
    if (mirrored && t == 2) x += 32.0f * sx;
    place.x = x;
    place.y = y;
    const map_reference& r = map_references[t];
    // The scale is stored divided by 40, and the map dots multiply it back. For track 1 at HUD
    // scale 1 it is 128 / 40 / 7480, about 0.00043, so a dot moves about 0.017 units for each
    // world unit.
    const double scale_x = (r.p1x - r.p0x) * sx / 40.0 / (r.x1 - r.x0);
    const double scale_y = (r.p1y - r.p0y) * sy / 40.0 / (r.z1 - r.z0);
    // The offsets line the dot's corner up with the picture. On track 1 unmirrored at scale 1, the
    // origin is about 99.6 right of x; world X -6050 then lands about 3.9 left of the picture's
    // edge, which roughly centres the 7-wide dot on it.
    const double origin_x = mirrored ? x + r.p1x * sx + r.x0 * scale_x + r.mx * sx
                                     : x + r.p0x * sx - r.x0 * scale_x + r.ox * sx;
    const double origin_y = y + r.p0y * sy - r.z0 * scale_x + r.oy * sy;
    place.scale = {static_cast<float>(scale_x), static_cast<float>(scale_y)};
    place.origin = {static_cast<float>(origin_x), static_cast<float>(origin_y)};
    return place;
}

namespace hud {

namespace {

// The colour a player's car shows on the map and radar: the ninth colour as the seventh.
std::int32_t shown_colour() { return ostrel_choices.car_colour == 8 ? 6 : ostrel_choices.car_colour; }

bool is_player_car(std::size_t slot) { return ostrel_view.cars[slot].participant_kind == participant_player; }

class track_map_behaviour final : public element_behaviour {
public:
    // Placing the element on attachment also publishes the map transform before the first update,
    // so dots have a scale and origin to work with.
    void on_attach(screen_element& e) override { place(e); }
    void on_screen_resize(screen_element& e) override {
        place(e);
        e.sync_instance();
    }

    bool update(screen_element& e) override {
        // Track and mirroring are read for the picture once, at the first update; afterwards only
        // a resize moves the element.
        if (done_) return true;
        done_ = true;
        const std::int32_t track = std::clamp<std::int32_t>(race_globals.selected_track.load(), 0, 7);
        // Picture names count tracks from 1: track 2 with parameter 1 asks for TRACK3_1.
        show_picture(e, fmt::format("TRACK{:d}_{:d}", track + 1, e.parameters[0]),
                     texture_miss_warn);
        e.mirrored = race_globals.mirrored_track.load() != 0 ? 1 : 0;
        e.transparency = 128;
        // Smaller depths lie in front, so the map dots, at 0 to 0.2, are drawn over the map.
        e.depth = 0.3f;
        place(e);
        e.sync_instance();
        return true;
    }

private:
    void place(screen_element& e) {
        const track_map_place p = place_track_map_picture(race_globals.selected_track.load(),
                                                          race_globals.mirrored_track.load() != 0,
                                                          static_cast<std::int32_t>(e.parameters[0]));
        e.x = p.x;
        e.y = p.y;
        e.hidden = p.hidden ? 1 : 0;
        // Only picture 1 carries a transform. Publishing the empty one of the second picture would
        // break the place of every dot.
        if (e.parameters[0] == 1) {
            ostrel_hud.track_map_scale = p.scale;
            ostrel_hud.track_map_origin = p.origin;
        }
    }

    bool done_ = false;
};

class map_dot_behaviour final : public element_behaviour {
public:
    explicit map_dot_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const race_hud_state& h = ostrel_hud;
        const std::int8_t who = h.map_dot_order[static_cast<std::size_t>(std::clamp<std::int64_t>(e.parameters[0], 0, 7))];
        // Entries without a car hold -1. The test must come before the slot is used as an index.
        if (who < 0 || who >= static_cast<std::int8_t>(race_cars_used)) {
            set_hidden(e, true);
            return true;
        }
        const auto slot = static_cast<std::size_t>(who);
        const vector3& at = player_race_states[slot].position;
        // World X and Z go through the published transform; height plays no part. The factor 40
        // cancels the division made when the scale was computed.
        e.x = h.track_map_origin[0] + h.track_map_scale[0] * 40.0f * at[0];
        e.y = h.track_map_origin[1] + h.track_map_scale[1] * 40.0f * at[2];
        e.hidden = 0;
        const bool blink = (flow_->now_ms & 0x100) != 0;
        std::int32_t frame = 0;
        if (slot == local_slot()) {
            // The local player's dot lies in front of the other players' at 0.1 and the drones' at
            // 0.2, so it stays visible in a pack.
            e.depth = 0.0f;
            // The own dot blinks all the time, changing every 256 ms; other dots blink only once
            // their car is out of the race.
            e.transparency = blink ? 160 : 0;
            frame = is_player_car(slot) ? shown_colour() + 1 : who + 1;
        } else {
            const bool player = is_player_car(slot);
            e.depth = player ? 0.1f : 0.2f;
            e.transparency = blink && out_of_race(slot) ? 160 : 0;
            // Frame 0 is the drones' common dot, and players use their slot plus 1. The local
            // player's car uses its chosen colour plus 1 instead.
            frame = player ? who + 1 : 0;
        }
        e.sync_instance();
        show_frame(e, frame, 7, 7);
        return true;
    }

private:
    ostrel_flow* flow_;
};

class map_frame_behaviour final : public element_behaviour {
public:
    explicit map_frame_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    // The sides' place and the frame's size are set from the screen
    // metrics, so a resize sets them again.
    void on_screen_resize(screen_element& e) override {
        // Before the first update, or when the frame is hidden for a solo race, there is no
        // placement to redo.
        if (!placed_) return;
        place(e);
        e.sync_instance();
    }

    bool update(screen_element& e) override {
        if (done_) return true;
        done_ = true;
        if (solo_without_stations(*flow_)) {
            set_hidden(e, true);
            return true;
        }
        placed_ = true;
        place(e);
        e.sync_instance();
        return true;
    }

private:
    static void place(screen_element& e) {
        const std::int64_t p = e.parameters[0];
        // Parameters 2 and 3 are the sides, which get a place and a full size; 1 gets only a
        // height, and other rows keep what they came with.
        if (p == 2 || p == 3) {
            e.y = hud_area.inset_top + 108.0f * hud_area.scale_y;
            e.height = 192.0f * hud_area.scale_y;
            const decoded_texture* t = texture_of(e.texture);
            // The width follows the texture's own pixels. Without a texture it is zero, so the
            // side does not show.
            e.width = (t != nullptr ? static_cast<float>(t->width) : 0.0f) * hud_area.scale_x;
        } else if (p == 1) {
            e.height = 48.0f * hud_area.scale_y;
        }
    }

    ostrel_flow* flow_;
    bool done_ = false;
    bool placed_ = false;
};

// Whether the slot's car is one of the race's participants.
bool in_race(std::size_t slot) {
    // The lock is held for the whole scan, so the count and the slots belong to the same state of
    // the race cars.
    const auto lock = lock_race_cars();
    const std::size_t count = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t i = 0; i < count; ++i)
        if (car_states[i].participant_slot == static_cast<std::int16_t>(slot)) return true;
    return false;
}

}  // namespace

// Sorts the other car's heading into one of eight classes relative to the own car, treating
// opposite directions as the same line. Both matrices hold the forward axis in elements 2, 5 and
// 8.
std::int32_t radar_heading_class(const matrix3& own, const matrix3& other) {
    const float c = own[2] * other[2] + own[5] * other[5] + own[8] * other[8];
    const float a = std::abs(c);
    // The limits are the cosines of 15, 45 and 75 degrees, so class 3 means nearly parallel and 0
    // nearly square.
    std::int32_t k = a > 0.966f ? 3 : a > 0.707f ? 2 : a > 0.259f ? 1 : 0;
    const float side = own[0] * other[2] + own[3] * other[5] + own[6] * other[8];
    // Flipping all three bits maps 0 to 3 onto 7 to 4 for a lean to the other side: 30 degrees
    // gives 2 and -30 gives 5. Multiplying by c makes 150 degrees agree with -30, since both lie
    // on the same line.
    if (side * c < 0.0f) k ^= 7;
    return k;
}

namespace {

class traffic_behaviour final : public element_behaviour {
public:
    explicit traffic_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const auto slot = static_cast<std::size_t>(std::clamp<std::int64_t>(e.parameters[0], 0, 7));
        // Participation is looked up once, at the first update, which also avoids taking the lock
        // on every frame. A slot found absent stays hidden for the element's life.
        if (!checked_) {
            checked_ = true;
            gone_ = !in_race(slot) || solo_without_stations(*flow_);
        }
        if (gone_) {
            set_hidden(e, true);
            return true;
        }
        const std::size_t own = local_slot();
        // The own car stays at the radar's centre with heading class 3, straight ahead; only other
        // cars replace these values.
        std::int32_t heading = 3;
        float x = ostrel::radar_centre[0];
        float y = ostrel::radar_centre[1];
        if (slot != own) {
            if (out_of_race(slot)) {
                set_hidden(e, true);
                return true;
            }
            const player_race_state& me = player_race_states[own];
            const player_race_state& it = player_race_states[slot];
            const float d[3] = {it.position[0] - me.position[0], it.position[1] - me.position[1],
                                it.position[2] - me.position[2]};
            const matrix3& m = me.orientation;
            // The world offset is projected on the own car's sideways and forward axes, so the
            // radar turns with the car and its heading always points the same way.
            x += ostrel::radar_scale[0] * (m[0] * d[0] + m[3] * d[1] + m[6] * d[2]);
            y += ostrel::radar_scale[1] * (m[2] * d[0] + m[5] * d[1] + m[8] * d[2]);
            const float sx = hud_area.scale_x;
            const float sy = hud_area.scale_y;
            // Cars outside the radar's strip, 51 by 242 units, are hidden and come back once they
            // are inside again.
            if (x < hud_area.inset_left + 3.0f * sx || x > hud_area.inset_left + 54.0f * sx ||
                y < hud_area.inset_top + 63.0f * sy || y > hud_area.inset_top + 305.0f * sy) {
                set_hidden(e, true);
                return true;
            }
            heading = radar_heading_class(m, it.orientation);
        }
        // The sheet has nine frames for each heading class: the first for drones, then one for
        // each colour or slot. Heading 5 with another player's slot 2 gives 45 + 3 = 48.
        std::int32_t frame = 9 * heading;
        if (ostrel_view.cars[slot].participant_kind != participant_drone) {
            const bool own_player = slot == own && is_player_car(slot);
            frame += (own_player ? shown_colour() : static_cast<std::int32_t>(slot)) + 1;
        }
        e.x = x;
        e.y = y;
        e.hidden = 0;
        e.sync_instance();
        show_frame(e, frame, 7, 8);
        return true;
    }

private:
    ostrel_flow* flow_;
    bool checked_ = false;
    bool gone_ = false;
};

// A car whose depth is at most this far before the camera has no marker:
// it is behind the camera (its depth was raised to 3) or right at it.
constexpr float marker_near_depth = 3.3f;

class car_marker_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        const race_hud_state& h = ostrel_hud;
        const std::int8_t who = h.car_marker_order[static_cast<std::size_t>(std::clamp<std::int64_t>(e.parameters[0], 0, 7))];
        const float sx = hud_area.scale_x;
        const float sy = hud_area.scale_y;
        // An invalid entry settles the matter here, so the slot checks below never index with it.
        bool hidden = who < 0 || who >= static_cast<std::int8_t>(race_cars_used);
        std::array<float, 3> point{};
        if (!hidden) {
            const auto slot = static_cast<std::size_t>(who);
            point = h.car_screen_points[slot];
            // The stored points are in HUD units, so the limits hold for any screen size. They
            // reach 32 units past the left and upper edges, which lets a marker slide out of view
            // before it goes.
            hidden = slot == local_slot() || out_of_race(slot) || point[0] < -32.0f || point[0] > 544.0f ||
                     point[1] < -32.0f || point[1] > 416.0f || point[2] <= marker_near_depth;
            // Markers also need the enabling bit, another player's car, a race that is not solo,
            // and the tachometer pass to have filled the points.
            hidden = hidden || (h.car_markers_enabled & 1) == 0 || !is_player_car(slot) ||
                     race_globals.solo_race.load() != 0 || h.car_markers_ready != 1;
        }
        if (hidden) {
            set_hidden(e, true);
            return true;
        }
        // Multiplying by the scale undoes the division made when the point was stored. The depth
        // below runs from 0.4 at the near limit towards 0.9: a car at 33 gives 0.85.
        e.x = point[0] * sx;
        e.y = point[1] * sy;
        // Farther markers lie deeper, all inside the visible depth range
        // and behind the gauges (0 to 0.3).
        e.depth = 0.4f + 0.5f * (1.0f - marker_near_depth / point[2]);
        e.hidden = 0;
        e.sync_instance();
        // The slot number picks the frame, so each player keeps the same marker whatever its place
        // in the drawing order.
        show_frame(e, who, 16, 16);
        return true;
    }
};

}  // namespace

// Car markers and track maps read only shared state, so their factories leave the flow unused.
std::unique_ptr<element_behaviour> make_car_marker(ostrel_flow&) { return std::make_unique<car_marker_behaviour>(); }
std::unique_ptr<element_behaviour> make_track_map(ostrel_flow&) { return std::make_unique<track_map_behaviour>(); }
std::unique_ptr<element_behaviour> make_map_dot(ostrel_flow& flow) { return std::make_unique<map_dot_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_map_frame(ostrel_flow& flow) { return std::make_unique<map_frame_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_traffic(ostrel_flow& flow) { return std::make_unique<traffic_behaviour>(flow); }

}  // namespace hud
}  // namespace tvl
