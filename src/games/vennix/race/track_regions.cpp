/*
 * Turns a point on tracks 0 to 6 into a distance along the lap and a place name. On tracks 0 to 4
 * the chosen function clears the place record, refuses points outside a bounding box, then runs an
 * ordered chain of tests that cuts the track into straights and arcs, whose formulas join end to
 * end. Later tests rely on earlier ones having taken their points, so their order matters. Tracks
 * 5 and 6 get the value from data_region_progress and pick a name by the share of the lap, which
 * needs the lap length in vennix_progress to be set.
 */
#include "games/vennix/race/track_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "runtime/game_math.h"

namespace tvl {

namespace {

constexpr float region_pi = std::numbers::pi_v<float>;

// The city's place names: one per region number (tracks 0, 1, 2 and 4), and
// one per stretch of the lap on tracks 5 and 6. Our own names.
constexpr std::array<std::string_view, 52> region_names = {
    "",                                                                  // 0: none
    "Founders Square", "Lantern Row", "Copperline Avenue", "Skybridge Jump", "Old Mill Bend",  // 1-5
    "Glassworks", "Ferris Park", "Rivergate Tunnel", "Tannery Hill", "Market Steps",          // 6-10
    "Clocktower Turn", "Quarry Cut",                                                          // 11-12
    "Canal Street", "Park Leap", "Fountain Terrace", "Greenway", "South Docks",               // 13-17
    "Hilltop Loop", "Gallery Row", "Museum Mile", "Harbour Point", "Lighthouse Drive",        // 18-22
    "Arcade Lane", "Pier Boulevard", "Sea Wall", "Warehouse Row", "", "", "Shipyard Curve",   // 23-29
    "Downtown Ring", "Central Station", "Theatre District", "Bank Plaza", "Lantern Gate",     // 30-34
    "City Hall Curve",                                                                        // 35
    "Airfield Road", "Hangar Row", "Runway Crossing", "Control Tower", "Freight Yard",        // 36-40
    "Cargo Gate", "Overpass", "Bayshore Highway", "Salt Flats", "Marina Bend",                // 41-45
    "Yacht Club", "Boardwalk", "Pier Jump", "Beach Road", "Dune Hill", "Seaside Split",       // 46-51
};

// lap_stretch picks the index, so the names divide the lap into equal parts in driving order.
// Adding or removing a name moves the boundaries of all the others.
constexpr std::array<std::string_view, 11> track5_stretch_names = {
    "Northgate", "Foundry Lane", "Tram Depot", "Union Bridge", "Old Town", "Spice Market",
    "Stadium Way", "Riverside", "Gasworks", "Parliament Hill", "Eastgate"};
constexpr std::array<std::string_view, 7> track6_stretch_names = {
    "Summit Road", "Vineyard Bends", "Observatory", "Pine Ridge", "Reservoir", "Switchbacks", "Valley Floor"};
// Track 6 above Z 2200: the first and the second half of the lap.
constexpr std::array<std::string_view, 2> track6_upper_names = {"Cliff Top", "Eagle Pass"};

// The angle of (x - cx, z - cz) in [0, 2 pi).
float arc_angle(float x, float z, float cx, float cz) {
    // atan2 returns negative angles for z below cz; the full turn added here lets an arc that
    // passes the half turn keep rising. A point straight below the centre gives -pi/2, which
    // becomes 3 pi/2.
    float a = std::atan2(z - cz, x - cx);
    if (a < 0.0f) a += 2.0f * region_pi;
    return a;
}

// Sets number and name together so that they can't disagree. The name is a view of a string
// literal, so the record may keep it without owning it.
void name_region(place_name_record& place, int region) {
    place.region = region;
    place.name = region_place_name(region);
}

// What every built-in function does first.
void begin_region(place_name_record& place, bool clear_height) {
    // The special flag is not cleared here. The track functions do that after their bounds test,
    // so a point outside the box leaves the flag as it was.
    place.name = {};
    place.note = {};
    place.note_colour = -1;
    place.region = 0;
    if (clear_height) place.height_record = 0.0f;
}

float track0_progress(place_name_record& place, const vector3& p, std::int64_t now_ms) {
    const float x = p[0], y = p[1], z = p[2];
    begin_region(place, true);
    // Written as a negated "inside" test so that a NaN coordinate also ends in no_progress, since
    // every comparison with NaN is false.
    if (!(x >= 500 && x <= 5500 && z >= -3000 && z <= 2200 && y >= -1000)) return no_progress;
    place.special = 0;
    float v = 0.0f;
    int region = 0;
    if (x < 1700 && z > 500) {
        // Half turn about (1700, 1500), worth 2000: pi/2 gives 0 and 3 pi/2 gives 2000, where the
        // straight takes over. The point (1200, 1500) lies at pi and gives 1000.
        v = (arc_angle(x, z, 1700, 1500) - region_pi / 2) / region_pi * 2000;
    } else if (x >= 1500 && x <= 4000 && z >= 1300 && z <= 1600 &&
               (y < 530 || (x >= 1550 && x <= 2570 && z >= 1420 && z <= 1580))) {
        // The jump: its own region, and the maximum follows for 15 s.
        v = x - 1700 + 2000;
        // A region set here skips the choice by value further down. The value uses the same
        // formula as the plain straight, so progress doesn't step when a car enters or leaves the
        // jump.
        region = 4;
        place.special = 1;
        place.hold_until = now_ms + 15000;
    } else {
        // Roads cross at different heights here, so x and z alone don't settle the piece. Above y
        // 625 and before x 3350 the point belongs to the upper road, late in the lap, not to the
        // straight near its start.
        const bool high = x < 3350 && y > 625;
        if (z >= 1200 && x > 2300 && (z > 1300 || high)) {
            v = arc_angle(x, z, 2300, 1200) / (region_pi / 2) * 1000 + 11000;
        } else if (x >= 1700 && x <= 4000 && z >= 900 && z <= 1500 && (!high || x > 3200)) {
            v = x - 1700 + 2000;
        } else if (x > 4000 || z < 500) {
            // These two corners beside the big arc have no progress. The return comes before any
            // naming, so the name stays empty.
            if (z < -1200 && (x > 3900 || x < 1100)) return no_progress;
            const float a = arc_angle(x, z, 4000, 500);
            // Three quarters of a turn about (4000, 500), driven with falling angle, hence the
            // sign change. Just under pi/2 gives 4300, angle 0 gives 6300, 3 pi/2 gives 8300 and
            // pi gives 10300, where the last straights begin.
            v = ((a < region_pi / 2 ? -a : 2 * region_pi - a) + region_pi / 2) / (3 * region_pi / 2) * 6000 + 4300;
        } else if (z <= 500 || z > 1200) {
            if (x < 1700 || x >= 2300 || z < 1500) {
                // The place gets a name although it has no progress, so a caller can't take a name
                // as proof of a valid value.
                name_region(place, 1);
                return no_progress;
            }
            // Runs from 12000 at x 2300 to 12600 at x 1700, the built-in lap length, which meets
            // the 0 of the first arc.
            v = 2300 - x + 12000;
        } else {
            v = z - 500 + 10300;
        }
    }
    // Every piece but the jump names its region by the value.
    if (region == 0) {
        // Region 1 spans the start line, so it needs both ends of the range. Region 3 appears
        // twice because region 5 lies inside it.
        if (v >= 12000 || v < 600) region = 1;
        else if (v < 1400) region = 2;
        else if (v < 3666) region = 3;
        else if (v < 3939) region = 5;
        else if (v < 4666) region = 3;
        else if (v < 5150) region = 6;
        else if (v < 6500) region = 7;
        else if (v < 8580) region = 8;
        else if (v < 9875) region = 9;
        else if (v < 11000) region = 10;
        else region = 11;
    }
    // Position overrides the choice by value: the far part of the big arc is region 12 whatever
    // its progress.
    if (z < -1200 && region != 0) {
        region = 12;
        place.special = 1;
    }
    name_region(place, region);
    return v;
}

float track1_progress(place_name_record& place, const vector3& p, std::int64_t) {
    const float x = p[0], y = p[1], z = p[2];
    begin_region(place, true);
    if (!(x >= -2300 && x <= 4400 && z >= -7500 && z <= -2000 && y >= -500)) return no_progress;
    place.special = 0;
    // The whole lap is one circle about (1000, -4500), worth 18000 for a full turn. A point at
    // (1000, -2500) lies at pi/2, gives 4500 and falls in region 30.
    const float v = arc_angle(x, z, 1000, -4500) / (2 * region_pi) * 18000;
    // Region 35 remains for the values no test below claims, from 10500 up to 13700.
    int region = 35;
    if (v >= 13700 || v <= 1540) region = 31;
    else if (v <= 2925) region = 33;
    else if (v < 7500) region = 30;
    else if (v < 9500) region = 32;
    else if (v < 10500) region = 34;
    name_region(place, region);
    return v;
}

float track2_progress(place_name_record& place, const vector3& p, std::int64_t now_ms) {
    const float x = p[0], y = p[1], z = p[2];
    const bool inside = x >= -3100 && x <= 4500 && z >= -3200 && z <= 3000 && y >= -500;
    // Worked out before begin_region because height_record must survive from call to call while
    // the car is in the jump area; elsewhere it is cleared.
    const bool in_jump = inside && !(z > 0 && z <= 300 && x <= 1000) && z >= 300 && x <= 1000;
    begin_region(place, !in_jump);
    place.record_colour = -1;
    if (!inside) return no_progress;
    place.special = 0;
    float v = 0.0f;
    int region = 0;
    if (z > 0 && z <= 300 && x <= 1000) {
        v = z;
        region = 13;
    } else if (in_jump) {
        const float a = arc_angle(x, z, 1000, 300);
        // The angle falls along this quarter turn, so the fraction is turned round: pi gives 300,
        // 3 pi/4 gives 1750 and pi/2 gives 3200.
        v = ((a - region_pi / 2) / (-region_pi / 2) + 1) * 2900 + 300;
        place.jump_state = 1;
        const auto cycle = static_cast<std::int32_t>(color_cycle_at(0, 9, now_ms));
        if (x < -1100) {
            place.special = 1;
            region = 14;
            place.jump_state = 2;
            // Keeps the greatest height above y 340 reached so far: y 400 gives 60, and a later y
            // 380 leaves it at 60. Dropping below y 165 ends the attempt and clears the record.
            place.height_record = std::max(place.height_record, y - 340);
            if (y < 165) place.height_record = 0.0f;
            place.note_colour = cycle;
        } else {
            region = (z > 500 && z < 2000 && x > 100 && x < 700 && y > 263) ? 15 : z <= 1900 ? 16 : 18;
            place.height_record = std::max(place.height_record, y - 263);
        }
        // Without a positive height the jump state set above is taken back, so 1 or 2 is reported
        // just for a car that has risen above the reference height.
        if (place.height_record <= 0) {
            place.jump_state = 0;
            place.note = {};
        }
        if (place.height_record > 97) place.record_colour = cycle;
    } else {
        place.jump_state = 0;
        place.note = {};
        place.height_record = 0.0f;
        if (z >= 1700 && x >= 1000 && x <= 3400) {
            v = x - 1000 + 3200;
            region = x > 2100 ? 20 : (x < 1500 && z > 2400) ? 23 : 19;
        } else if (x >= 3400) {
            // Measures the angle from the +z direction towards +x, the way this half turn is
            // driven. The point (4400, 1700) gives pi/2 and so 7150, halfway between 5600 and
            // 8700.
            float b = region_pi / 2 - std::atan2(z - 1700, x - 3400);
            while (b < 0) b += 2 * region_pi;
            v = b / region_pi * 3100 + 5600;
            region = x <= 3700 ? 22 : b > 0.8f * region_pi ? 25 : b > region_pi / 2 ? 24 : 21;
        } else if (z < 300 && x >= 1000 && z >= -500) {
            v = 300 - z + 9700;
            region = 26;
        } else if (z <= -500) {
            const float a = arc_angle(x, z, 1000, -500);
            // Half turn with falling angle: 2 pi gives 10500 and pi gives 16500. The straight
            // after it ends at 17000 for z 0, the built-in lap length.
            v = ((a - region_pi) / (-region_pi) + 1) * 6000 + 10500;
            region = x <= 200 ? 17 : 29;
        } else if (z < 300) {
            v = z + 1500 + 15500;
            region = 17;
        } else {
            // Quarter turn from 8700 to 9700 for what the earlier tests leave: z from 300 up to
            // 1700, between x 1000 and 3400.
            float b = std::atan2(z - 300, x - 3400) - region_pi / 2;
            while (b < 0) b += 2 * region_pi;
            v = b / (region_pi / 2) * 1000 + 8700;
            region = 26;
        }
    }
    name_region(place, region);
    return v;
}

float track3_progress(place_name_record& place, const vector3& p, std::int64_t) {
    const float x = p[0], y = p[1], z = p[2];
    begin_region(place, true);
    if (!(x >= -1000 && x <= 1000 && z >= -2500 && z <= 1900 && y >= -500)) return no_progress;
    place.special = 0;
    constexpr float pi = region_pi;
    // Track 3 gives no region or name, just a value. Its roads overlap in x and z, so the tests
    // also use y and slanted lines, and each return depends on the ones above it having failed.
    if (z >= -1300 && z <= 500 && x != 0 && 29 * x + 3 * z >= 10200) return z + 1300;
    if (z >= 500 && y <= 250 && x - z > -1100 && x + z > 300 && x + z - y > 650) {
        return arc_angle(x, z, -600, 500) / (pi / 4) * 800 + 1800;
    }
    if (z >= 1000 && z <= 1500 && x - z < -1100 &&
        ((z <= 1100 && y < 250 && x + z - y > 650) || (z > 1100 && (y < 330 || x < -300)))) {
        return (5 * pi / 4 - arc_angle(x, z, 400, 1500)) / (pi / 4) * 800 + 2600;
    }
    if (z >= 1500) return (pi - arc_angle(x, z, -300, 1500)) / pi * 800 + 3400;
    // The upper road running back towards lower z. The height test keeps it apart from the roads
    // beneath, and the value goes from 4200 at z 1500 to 7200 at z -1500.
    if (z >= -1500 && z <= 1500 && (y > 250 || (x > -400 && y > 230)) &&
        ((z >= 400 && 10 * x - 5 * z < -6500 && (y > 350 || (x < 200 && z < 900))) || (z <= 400 && x <= -500) ||
         (z <= -600 && 9 * x + 4 * z < -6900))) {
        return 5700 - z;
    }
    if (z >= -2050 && z <= -1500 && x >= -500 && x <= 400 && y > 100) {
        return (arc_angle(x, z, -100, -1500) - pi) / pi * 800 + 7200;
    }
    if (z >= -1500 && z <= 500 && x > -500 && x < 500 && 9 * x + 4 * z > -6900) return z + 9500;
    if (z > 500) return arc_angle(x, z, -200, 500) / pi * 1200 + 10000;
    if (z > -2000 && x < 0) return 11700 - z;
    if (x >= 0) {
        // The last quarter arc lies below z -1300. Points above that with x at or over 0 that no
        // earlier test took are off the road.
        if (z >= -1300) return no_progress;
        return (arc_angle(x, z, 0, -1300) - 3 * pi / 2) / (pi / 2) * 1600 + 14300;
    }
    return (arc_angle(x, z, 0, -2000) - pi) / (pi / 2) * 600 + 13700;
}

float track4_progress(place_name_record& place, const vector3& p, std::int64_t now_ms);

// Two values of track 4 at other depths blended by t; without both, the one there is.
float track4_blend(place_name_record& place, const vector3& p, float z1, float z2, float t, std::int64_t now_ms) {
    // Both calls write to the same record, so its region is provisional until the caller names the
    // blended value. The depths passed in lie outside the blending strips, which keeps the
    // recursion one level deep.
    const float v1 = track4_progress(place, {p[0], p[1], z1}, now_ms);
    const float v2 = track4_progress(place, {p[0], p[1], z2}, now_ms);
    if (v1 == no_progress) return v2;
    if (v2 == no_progress) return v1;
    return (1 - t) * v1 + t * v2;
}

float track4_progress(place_name_record& place, const vector3& p, std::int64_t now_ms) {
    const float x = p[0], y = p[1], z = p[2];
    begin_region(place, true);
    if (!(x >= 3500 && x <= 8100 && z >= -4000 && z <= 700 && y >= -500)) return no_progress;
    place.special = 0;
    constexpr float pi = region_pi;
    float v = 0.0f;
    if (x >= 5500 && x <= 6000 && z >= -1500 && z <= -1120) {
        // Smooths the value across a strip where pieces meet. The weight is 0 at z -1100 and 1 at
        // z -1600, so z -1350 takes half of each value.
        v = track4_blend(place, p, -1100, -1600, (-1100 - z) * 0.002f, now_ms);
    } else if (z > -800 && x > 5200 && x - z <= 6800) {
        v = (arc_angle(x, z, 6000, -800) - pi / 4) / (3 * pi / 4) * 3300;
    } else if (x >= 5300 && x <= 5700 && z >= -1300 && z <= -800) {
        v = (arc_angle(x, z, 5750, -800) - pi) / (pi / 2) * 400 + 3300;
    } else if (x >= 5700 && x <= 6350 && z >= -1800 && z <= -900) {
        const float a = arc_angle(x, z, 5700, -1300);
        // Turns the angle into one measured from +z towards +x, continuous across angle 0. There b
        // is pi/2, which gives 4550.
        const float b = a < pi / 2 ? pi / 2 - a : a > 3 * pi / 2 ? 2 * pi - a + pi / 2 : pi;
        v = b / pi * 1700 + 3700;
    } else if (x >= 4300 && x <= 5700 && z >= -2000 && z <= -500) {
        v = ((arc_angle(x, z, 5700, -500) - pi) / (-pi / 2) + 1) * 1700 + 5400;
    } else if (z >= -500 && x <= 5200) {
        v = arc_angle(x, z, 4300, -500) / pi * 2500 + 7100;
    } else if (z >= -2700 && z <= -500 && x <= 4300) {
        v = -500 - z + 9600;
    } else if (x <= 4500 && z <= -2700) {
        v = (arc_angle(x, z, 4500, -2700) - pi) / (pi / 2) * 1500 + 11800;
    } else if (x >= 4500 && x <= 6000 && z <= -2500) {
        v = x - 4500 + 13300;
    } else if (x >= 6000 && z <= -2500 && x + z <= 3500) {
        v = (arc_angle(x, z, 6000, -2500) - 3 * pi / 2) / (pi / 4) * 1150 + 14800;
    } else if (z > -2500 && z < -2000 && x > 6500 && x < 7250) {
        v = track4_blend(place, p, -2501, -1999, (z + 2500) * 0.002f, now_ms);
    } else if (x + z >= 3500 && x + z <= 4700) {
        // A diagonal straight: x + z grows by 1200 between its ends while progress grows by 900,
        // hence the factor 0.75.
        v = (x + z - 3500) * 0.75f + 15950;
    } else if (z <= -2300 && x + z >= 4700) {
        v = (arc_angle(x, z, 7000, -2300) - 7 * pi / 4) / (pi / 4) * 400 + 16850;
    } else if (x >= 7200 && z >= -2300) {
        v = arc_angle(x, z, 7200, -2300) / (pi / 2) * 950 + 17250;
    } else if (x <= 7200 && z >= -2300) {
        v = ((arc_angle(x, z, 7200, 200) - 5 * pi / 4) / (-pi / 4) + 1) * 1500 + 18200;
    } else {
        name_region(place, 42);
        return no_progress;
    }
    // A blend whose two samples both fail ends here, before no_progress can be compared with the
    // region limits.
    if (v == no_progress) return no_progress;
    int region = 50;
    // Values up to 71 fail this test and fall to the next one, which gives region 42. Region 50 is
    // left for values from 18489 upwards.
    if (v > 71 && v < 1950) region = 36;
    else if (v < 2111) region = 42;
    else if (v < 3500) region = 37;
    else if (v < 4318) region = 38;
    else if (v < 4818) region = 39;
    else if (v < 6250) region = 40;
    else if (v < 8105) region = 41;
    else if (v < 8592) region = 42;
    else if (v < 12595) region = 43;
    else if (v < 13400) region = 44;
    else if (v < 14800) region = 45;
    else if (v < 17100) region = 46;
    else if (v < 17900) region = 47;
    else if (v < 18300) region = 48;
    else if (v < 18489) region = 49;
    // Comes last because it cuts across regions 36, 42 and 37: a value of 2200 would be 37 but
    // becomes 51 when z is below -190.
    if (z < -190 && v > 1600 && v < 2323) region = 51;
    name_region(place, region);
    return v;
}

// The stretch of the lap a value lies in, out of `count`.
std::size_t lap_stretch(float v, std::size_t count) {
    const float lap = vennix_progress.lap_length;
    if (!(lap > 0.0f)) return 0;
    // fmod keeps the sign, so a negative value is moved up by one lap. With a lap of 11000 and 11
    // names, -500 becomes about 0.955 and picks index 10. The min below guards against a fraction
    // that rounds up to 1.
    float fraction = std::fmod(v, lap) / lap;
    if (fraction < 0.0f) fraction += 1.0f;
    return std::min(static_cast<std::size_t>(fraction * static_cast<float>(count)), count - 1);
}

float track5_progress(place_name_record& place, const vector3& p, std::int64_t now_ms) {
    const float v = data_region_progress(place, p, now_ms);
    // Assigned after the lookup so that the stretch name replaces any name the lookup left. The
    // region number is not touched here.
    if (v != no_progress) place.name = track5_stretch_names[lap_stretch(v, track5_stretch_names.size())];
    return v;
}

float track6_progress(place_name_record& place, const vector3& p, std::int64_t now_ms) {
    const float v = data_region_progress(place, p, now_ms);
    if (v == no_progress) return v;
    // The two upper names each cover half the lap, the seven others a seventh, so the same value
    // gives a different index on either side of z 2200.
    if (p[2] > 2200) {
        place.name = track6_upper_names[lap_stretch(v, track6_upper_names.size())];
    } else {
        place.name = track6_stretch_names[lap_stretch(v, track6_stretch_names.size())];
    }
    return v;
}

}  // namespace

std::string_view region_place_name(int region) {
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    // Numbers 27 and 28 are in range but have empty names.
    return region >= 0 && static_cast<std::size_t>(region) < region_names.size()
               ? region_names[static_cast<std::size_t>(region)]
               : std::string_view{};
}

region_function builtin_region_function(int track) {
    // The functions are local to this file, so this switch is how other code reaches them. They
    // keep what they remember between calls in the caller's place record.
    switch (track) {
        case 0: return track0_progress;
        case 1: return track1_progress;
        case 2: return track2_progress;
        case 3: return track3_progress;
        case 4: return track4_progress;
        case 5: return track5_progress;
        case 6: return track6_progress;
        default: return nullptr;
    }
}

}  // namespace tvl
