// The HUD's gauges and numbers: tachometer and its per-frame pass, rev dot,
// speed, race time, time limit, lap time, bonus banner, place and shifter.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/hud/hud_behaviours.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/projection_state.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen_areas.h"

namespace tvl::hud {

namespace {

constexpr std::uint16_t time_tick_sound = 0x8085;
constexpr float kilometres_per_mile = 1.61f;

bool in_game_mode(std::uint16_t a, std::uint16_t b) {
    // The mode is loaded once, so both comparisons see the same value even if it changes
    // meanwhile.
    const std::uint16_t mode = race_globals.game_mode.load();
    return mode == a || mode == b;
}

// The digit an element of a digit group asks for: its group's sheet, frame n.
void show_digit(screen_element& e, std::int32_t n) {
    // Bits 4 to 7 of the parameter hold the group and bits 0 to 3 the position within it: 0x42 is
    // group 4, position 2. A group past the table leaves the element's frame as it was.
    const auto group = static_cast<std::size_t>((e.parameters[0] >> 4) & 15);
    if (group < digit_groups().size()) select_element_frame(digit_groups()[group], e, static_cast<std::uint8_t>(n));
}

std::size_t digit_index(const screen_element& e) { return static_cast<std::size_t>(e.parameters[0] & 15); }

// Digits are minutes, tens of seconds, seconds, tenths and hundredths: 83450 ms gives 1, 2, 3, 4,
// 5. Negative times count as zero, and the minutes digit wraps after nine.
void split_time(std::int64_t t, std::array<std::uint8_t, 5>& digits) {
    t = std::max<std::int64_t>(t, 0);
    digits = {static_cast<std::uint8_t>(t / 60000 % 10), static_cast<std::uint8_t>(t / 10000 % 6),
              static_cast<std::uint8_t>(t / 1000 % 10), static_cast<std::uint8_t>(t / 100 % 10),
              static_cast<std::uint8_t>(t / 10 % 10)};
}

// Where a car's marker goes: the point 4 above its published position as
// the camera sees it, in units of the HUD block's scale, and its depth.
std::array<float, 3> marker_point(const vector3& position) {
    const auto& rows = camera.rows;
    // The fourth camera row is subtracted as the camera's position; the first three then serve as
    // its right, up and depth axes.
    const float rel[3] = {position[0] - rows[3][0], position[1] + 4.0f - rows[3][1], position[2] - rows[3][2]};
    const auto dot = [&rel](const std::array<float, 4>& axis) {
        return axis[0] * rel[0] + axis[1] * rel[1] + axis[2] * rel[2];
    };
    // The floor of 3 keeps the divisions below away from zero and negative depths. A car behind
    // the camera therefore ends at exactly 3, which the marker behaviour rejects by its own
    // slightly larger limit.
    const float depth = std::max(dot(rows[2]), 3.0f);
    const float px = std::clamp(projection.half_width + projection.focal_x * dot(rows[0]) / depth, -32767.0f, 32767.0f);
    const float py = std::clamp(projection.half_height - projection.focal_y * dot(rows[1]) / depth, -32767.0f, 32767.0f);
    // A scale of zero or less, as before the screen areas are set, is taken as 1 to avoid dividing
    // by it.
    const float sx = hud_area.scale_x > 0.0f ? hud_area.scale_x : 1.0f;
    const float sy = hud_area.scale_y > 0.0f ? hud_area.scale_y : 1.0f;
    // The marker frame is 16 by 16, so moving 8 left and 16 up centres it over the point with its
    // lower edge there.
    return {px / sx - 8.0f, py / sy - 16.0f, depth};
}

// The frame's car orders: markers farthest first, map dots with the local
// player last, players' cars before drones, each by place.
void order_cars() {
    race_hud_state& h = ostrel_hud;
    // Both lists start at -1, which the marker and dot behaviours read as an empty entry and hide.
    // Entries left from a frame with more cars must not survive.
    h.car_marker_order.fill(-1);
    h.map_dot_order.fill(-1);
    const std::size_t count = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    std::array<std::int8_t, 8> slots{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t slot = car_states[i].participant_slot;
        // Cars without a valid participant slot are left out, so n can be smaller than count and
        // the list has no gaps.
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        const auto s = static_cast<std::size_t>(slot);
        h.car_screen_points[s] = marker_point(player_race_states[s].position);
        slots[n++] = static_cast<std::int8_t>(slot);
    }
    for (std::size_t i = 0; i < n; ++i) h.car_marker_order[i] = slots[i];
    // Selection sort on the depth stored above, largest first. Slots 0, 1 and 2 at depths 10, 40
    // and 25 come out as 1, 2, 0.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t far = i;
        for (std::size_t j = i + 1; j < n; ++j)
            if (h.car_screen_points[static_cast<std::size_t>(h.car_marker_order[j])][2] >
                h.car_screen_points[static_cast<std::size_t>(h.car_marker_order[far])][2])
                far = j;
        std::swap(h.car_marker_order[i], h.car_marker_order[far]);
    }

    if (n == 0) return;
    const auto local = static_cast<std::int8_t>(local_slot());
    // The list is filled from its back: the local player takes the last used entry, then players
    // and then drones go in front of it, best place nearest the end. With local slot 0, players 2
    // and 1 in that order of place and drone 3, it reads 3, 1, 2, 0.
    std::size_t at = n - 1;
    h.map_dot_order[at] = local;
    for (const std::int16_t kind : {participant_player, participant_drone}) {
        std::array<std::int8_t, 8> of_kind{};
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (slots[i] != local && ostrel_view.cars[static_cast<std::size_t>(slots[i])].participant_kind == kind)
                of_kind[k++] = slots[i];
        // A stable sort keeps cars with equal positions in their car order, so their dots do not
        // swap entries from frame to frame.
        std::stable_sort(of_kind.begin(), of_kind.begin() + static_cast<std::ptrdiff_t>(k), [](std::int8_t a, std::int8_t b) {
            return player_race_states[static_cast<std::size_t>(a)].race_position <
                   player_race_states[static_cast<std::size_t>(b)].race_position;
        });
        // The test on at stops the filling at the front of the list, whatever number of cars each
        // kind yields.
        for (std::size_t i = 0; i < k && at > 0; ++i) h.map_dot_order[--at] = of_kind[i];
    }
}

// Serves several rows by parameter: 2 swaps the unit picture, 0 does the per-frame pass for the
// whole HUD, and other values do nothing.
class tachometer_behaviour final : public element_behaviour {
public:
    explicit tachometer_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        if (e.parameters[0] == 2) {
            const std::uint8_t metric = running_game_settings.metric.load();
            // The picture is looked up only when the unit setting changes, so a change during the
            // race shows at the next update.
            if (metric != shown_units_) {
                show_picture(e, metric != 0 ? "KPH" : "MPH", texture_miss_warn);
                shown_units_ = metric;
            }
            return true;
        }
        if (e.parameters[0] != 0 || !in_game_mode(0, 8)) return true;
        race_hud_state& h = ostrel_hud;
        const player_race_state& p = player_race_states[local_slot()];
        const float speed = running_game_settings.metric.load() != 0 ? p.speedometer * kilometres_per_mile : p.speedometer;
        // Converting a float that is not finite or does not fit to an integer is undefined, so
        // such a speed becomes 0 or is clamped first.
        h.speed = std::isfinite(speed) ? static_cast<std::int16_t>(std::clamp(speed, -32767.0f, 32767.0f)) : 0;
        // Once the player has finished, the stored result replaces the running clock, which would
        // go on counting.
        const std::int64_t t =
            p.finish_state == 1 ? p.result_time : flow_->now_ms - race_globals.timer.start_ms.load();
        // Outside racing the digits keep their last values, so the race time elements can still
        // show the time after the finish.
        if (current_ostrel_mode() == ostrel_mode::racing) split_time(t, h.race_time_digits);
        // Whole seconds are held to three digits: 65400 ms gives 65 and the digits 0, 6, 5, while
        // a time below zero shows 000.
        const std::int64_t s = std::clamp<std::int64_t>(time_left(*flow_) / 1000, 0, 999);
        h.time_limit_digits = {static_cast<std::uint8_t>(s / 100), static_cast<std::uint8_t>(s / 10 % 10),
                               static_cast<std::uint8_t>(s % 10)};
        order_cars();
        // Set after the orders and screen points are filled; the car markers stay hidden until
        // they find 1 here.
        h.car_markers_ready = 1;
        return true;
    }

private:
    ostrel_flow* flow_;
    // 0xFF stands for no picture chosen yet, so the first update normally picks one for either
    // unit.
    std::uint8_t shown_units_ = 0xFF;
};

class rev_dot_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        const float engine = std::abs(static_cast<float>(player_race_states[local_slot()].tachometer));
        // The scaled value is capped at 10, which limits the dot's sweep to 100 degrees, from 215
        // to 315. A tachometer of 4000 gives 5.4 and so 269 degrees, almost straight below the
        // dial's centre.
        const float v = std::min(engine * 1.35f / 1000.0f, 10.0f);
        const double angle = (v * 10.0 + 215.0) * std::numbers::pi / 180.0;
        e.x = hud_area.centre_x - 4.0f * hud_area.scale_x + 60.0f * hud_area.scale_x * static_cast<float>(std::cos(angle));
        // The sine is subtracted because screen y grows downwards while the angle runs
        // anticlockwise.
        e.y = hud_area.inset_top - 31.0f * hud_area.scale_y - 60.0f * hud_area.scale_y * static_cast<float>(std::sin(angle));
        e.sync_instance();
        return true;
    }
};

class speed_digit_behaviour final : public element_behaviour {
public:
    // The shared speed is cleared so that a new HUD does not start with the last race's value.
    void on_attach(screen_element&) override { ostrel_hud.speed = 0; }

    bool update(screen_element& e) override {
        const auto i = static_cast<std::int32_t>(digit_index(e));
        // Digits stand 22 units apart, at -33, -11 and 11 from the centre, and are placed on every
        // update, so a resize needs no extra handling.
        e.x = hud_area.centre_x + static_cast<float>(22 * i - 33) * hud_area.scale_x;
        // The sign is dropped because the sheet digits have none: a negative speed shows its size.
        const std::int32_t speed = std::abs(static_cast<std::int32_t>(ostrel_hud.speed));
        // Each element divides down to its own place and the remainder by ten picks the digit, so
        // 87 shows 087 and 1234 shows 234.
        const std::int32_t value = i == 0 ? speed / 100 : i == 1 ? speed / 10 : speed;
        e.sync_instance();
        show_digit(e, value % 10);
        return true;
    }
};

class race_time_digit_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        const ostrel_mode mode = current_ostrel_mode();
        // In other modes the elements show zeros instead of digits left from an earlier race.
        const bool shown = mode == ostrel_mode::attract || mode == ostrel_mode::racing ||
                           mode == ostrel_mode::finished || mode == ostrel_mode::game_over;
        const std::size_t i = std::min<std::size_t>(digit_index(e), 4);
        show_digit(e, shown ? ostrel_hud.race_time_digits[i] : 0);
        return true;
    }
};

class time_limit_digit_behaviour final : public element_behaviour {
public:
    explicit time_limit_digit_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        // A result from this check ends the update at once and is handed on as the element's own.
        if (const auto exit = explorer_mode_exit(e, built_)) return *exit;
        const std::size_t i = std::min<std::size_t>(digit_index(e), 2);
        if (!in_game_mode(0, 8)) {
            show_digit(e, 0);
            return true;
        }
        std::int64_t m = time_left(*flow_);
        // Only whole seconds are added to the duration: at -2300 ms it grows by 2000 and m becomes
        // -300. The local copy gets the same amount, so the blink and tick below use the corrected
        // time.
        if (m <= -1000) {
            // Held within the last second past zero: the race waits out its end.
            const std::int64_t back = (-m) / 1000 * 1000;
            race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + back;
            m += back;
        }
        bool hidden = false;
        if (m <= 5999) {
            // Bit 0x100 flips every 256 ms of remaining time, which makes the digits blink during
            // the last six seconds.
            hidden = (m & 0x100) != 0;
            // Division rounds towards zero, so -300 would give 0 like the last positive second; -1
            // keeps the time past zero apart and gives it its own tick.
            const std::int64_t second = m >= 0 ? m / 1000 : -1;
            // The tick goes out on a change of second, not on every frame. The start value of -2
            // matches no second, so the first update under six seconds ticks too; demo races stay
            // silent.
            if (second != last_second_) {
                last_second_ = second;
                if (race_globals.demo_race_active.load() == 0) flow_->services->sound().send(time_tick_sound);
            }
        }
        set_hidden(e, hidden);
        show_digit(e, ostrel_hud.time_limit_digits[i]);
        return true;
    }

private:
    ostrel_flow* flow_;
    std::int64_t last_second_ = -2;
    bool built_ = false;
};

class lap_time_behaviour final : public element_behaviour {
public:
    explicit lap_time_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        // The remaining display time drives both hiding and fading; writing a later deadline
        // brings the digits back at full strength.
        const std::int64_t d = ostrel_hud.lap_time_shown_until - flow_->now_ms;
        const bool hidden = d < 0;
        e.hidden = hidden ? 1 : 0;
        // During the last second the digits fade: transparency is 0 at 1000 ms left, 128 at 500
        // and 255 at 0. The range test also keeps the result within a byte.
        e.transparency = !hidden && d <= 1000 ? static_cast<std::uint8_t>(255 - d * 255 / 1000) : 0;
        e.sync_instance();
        const std::size_t i = digit_index(e);
        if (i < 5) show_digit(e, ostrel_hud.lap_time_digits[i]);
        return true;
    }

private:
    ostrel_flow* flow_;
};

class bonus_behaviour final : public element_behaviour {
public:
    explicit bonus_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        if (const auto exit = explorer_mode_exit(e, built_)) return *exit;
        const std::int64_t d = ostrel_hud.bonus_shown_until - flow_->now_ms;
        // The banner goes a full second before its deadline. Until then it blinks with bit 0x80 of
        // the time left, 128 ms on and 128 off.
        const bool shown = d >= 1000 && (time_left(*flow_) & 0x80) == 0 && race_globals.demo_race_active.load() == 0;
        e.hidden = shown ? 0 : 1;
        // Transparency is 0 above 2000 ms, 170 at 2000 and 255 at 1000. Below that the formula
        // passes 255, and the clamp stops the byte from wrapping round.
        e.transparency = d <= 2000 ? static_cast<std::uint8_t>(std::clamp<std::int64_t>(255 - (d * 255 - 255000) / 3000, 0, 255)) : 0;
        e.sync_instance();
        return true;
    }

private:
    ostrel_flow* flow_;
    bool built_ = false;
};

class place_behaviour final : public element_behaviour {
public:
    explicit place_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::size_t slot = local_slot();
        set_hidden(e, solo_without_stations(*flow_) || out_of_race(slot));
        // The row with parameter 1 only follows the hiding; the others also show the digit and
        // drive the lamp.
        if (e.parameters[0] == 1) return true;
        const std::int32_t p = player_race_states[slot].race_position;
        // Positions count from zero, so 2 shows as 3. Negative values and those from 127 up show
        // 1, and the sheet is used up to 8.
        const std::int32_t shown = std::min(p > 0 && p < 127 ? p + 1 : 1, 8);
        show_digit(e, shown);
        const bool first = shown == 1 && race_globals.demo_race_active.load() == 0;
        race_hud_state& h = ostrel_hud;
        // The lamp and LEDs are written only when first place is gained or lost. The flag lives in
        // the shared HUD state, so it outlasts this behaviour.
        if (first && h.first_place_lit == 0) {
            cabinet_lamps |= first_place_lamp;
            flow_->services->set_leds(first_place_led[0], first_place_led[1], first_place_led[2]);
            h.first_place_lit = 1;
        } else if (!first && h.first_place_lit != 0) {
            // Only the first-place bit is cleared, which leaves the other cabinet lamps as they
            // are.
            cabinet_lamps &= ~first_place_lamp;
            flow_->services->set_leds(0, 0, 0);
            h.first_place_lit = 0;
        }
        return true;
    }

private:
    ostrel_flow* flow_;
};

// Manual gears on the shifter sheet: neutral, 1-4, and reverse after them.
constexpr std::int32_t reverse_frame = 5;

class shifter_behaviour final : public element_behaviour {
public:
    explicit shifter_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const bool automatic = ostrel_choices.auto_transmission == 1;
        // Only a change of transmission picks a picture. The start value of -1 counts as manual
        // here, so a race begun in manual keeps the picture its row came with.
        if (automatic != (shown_ == 1)) {
            show_picture(e, automatic ? "AUTOSHIFT" : "SHIFTER", texture_miss_warn);
            shown_ = automatic ? 1 : 0;
            // The manual branch skips unchanged frames, so the stored one is voided to make it
            // draw again on the new sheet.
            frame_ = -1;
        }
        // Frame 2 is the rest position, 0 the held reverse and 1 the step between. Press and
        // release are tested before held, so the lever passes through 1 in both directions; a
        // linked race stays on 1.
        std::int32_t frame = 2;
        if (automatic) {
            const frame_inputs& in = flow_->inputs;
            if (race_globals.game_mode.load() == game_mode_linked_race ||
                in.was_pressed(flow_control::gear_reverse) || in.was_released(flow_control::gear_reverse))
                frame = 1;
            else if (in.is_held(flow_control::gear_reverse))
                frame = 0;
            show_frame(e, frame, 40, 64);
            return true;
        }
        const std::uint8_t gear = race_globals.requested_gear.load();
        // A requested gear of 255 means reverse. Other values above 4 show as 4, so they cannot
        // reach the reverse frame.
        frame = gear == 255 ? reverse_frame : std::min<std::int32_t>(gear, 4);
        if (frame != frame_) {
            show_frame(e, frame, 51, 64);
            frame_ = frame;
        }
        return true;
    }

private:
    ostrel_flow* flow_;
    std::int32_t shown_ = -1;
    std::int32_t frame_ = -1;
};

}  // namespace

std::unique_ptr<element_behaviour> make_tachometer(ostrel_flow& flow) {
    return std::make_unique<tachometer_behaviour>(flow);
}
// The rev dot, speed and race time behaviours work from shared state alone, so their factories
// take the flow only to match the others.
std::unique_ptr<element_behaviour> make_rev_dot(ostrel_flow&) { return std::make_unique<rev_dot_behaviour>(); }
std::unique_ptr<element_behaviour> make_speed_digit(ostrel_flow&) { return std::make_unique<speed_digit_behaviour>(); }
std::unique_ptr<element_behaviour> make_race_time_digit(ostrel_flow&) {
    return std::make_unique<race_time_digit_behaviour>();
}
std::unique_ptr<element_behaviour> make_time_limit_digit(ostrel_flow& flow) {
    return std::make_unique<time_limit_digit_behaviour>(flow);
}
std::unique_ptr<element_behaviour> make_lap_time(ostrel_flow& flow) { return std::make_unique<lap_time_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_bonus(ostrel_flow& flow) { return std::make_unique<bonus_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_place(ostrel_flow& flow) { return std::make_unique<place_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_shifter(ostrel_flow& flow) { return std::make_unique<shifter_behaviour>(flow); }

}  // namespace tvl::hud
