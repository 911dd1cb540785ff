/*
 * Builds the timed car panel as one element group whose behaviours redraw the gauges and labels on
 * each update. Opening resolves the digit sheets, turns layout units into pixels, builds the
 * group, queues the waiting text, then starts the select timer and queues two sounds. From then on
 * the elements follow the shared ostrel_choices and race_globals and the flow's inputs by
 * themselves. The group handle doubles as the open flag, which is how repeated calls to show or
 * hide the panel do nothing.
 */
#include "games/ostrel/screens/car_select_panel.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "games/ostrel/screens/select_prompts.h"
#include "games/ostrel/screens/turntable.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

screen_element_group car_select_panel_group;

constexpr std::int64_t car_panel_timer_ms = 16000;
constexpr std::int32_t car_panel_font = 3;
constexpr std::array<std::uint16_t, 2> car_panel_sounds{0x804F, 0x8049};

std::int64_t car_panel_time_left(const ostrel_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

bool radio_held(const ostrel_flow& flow) { return flow.inputs.is_held(flow_control::radio); }

// The picture named, changed only when the name changes.
void follow_picture(screen_element& e, const std::string& name) {
    if (e.name != name) hud::show_picture(e, name, texture_miss_warn);
}

// The bars of the car under the wheel: parameters below 16 fill towards the
// first targets, the others towards the second.
class gauge_bar_behaviour final : public element_behaviour {
public:
    void on_attach(screen_element& e) override {
        place_targets();
        // In the picture-text language the first two bars of the lower row take pictures with a J
        // prefix: COLORBAR09 becomes JCOLORBAR09.
        if (game_language == picture_text_language && (e.parameters[0] == 16 || e.parameters[0] == 17))
            hud::show_picture(e, "J" + e.name, texture_miss_warn);
    }
    // The targets are absolute pixel positions, so they have to be worked out again when the area
    // changes.
    void on_screen_resize(screen_element&) override { place_targets(); }

    bool update(screen_element& e) override {
        const front_end_choices& c = ostrel_choices;
        // Leaving here keeps the fill where it was, so the bar carries on from that point when the
        // stage changes back.
        if (c.transmission_stage == 1) {
            hud::set_hidden(e, true);
            return true;
        }
        // A car outside 0 to 3 counts as 0, which keeps the index inside the four targets.
        const auto pad = static_cast<std::size_t>(c.car_in_set >= 0 && c.car_in_set <= 3 ? c.car_in_set : 0);
        const float target = e.parameters[0] < 16 ? first_[pad] : second_[pad];
        const double ratio = game_time().inverse_speed_factor.load();
        fill_ = std::max(fill_, 0.0f);
        // Closes half the remaining distance, scaled by the speed ratio: at ratio 1 a fill of 0
        // heading for 200 goes to 100, 150, 175. A ratio that is not positive counts as 1.
        fill_ += (target - fill_) * static_cast<float>(ratio > 0.0 ? ratio : 1.0) * 0.5f;
        // Each bar tracks the tip of the whole gauge and shows its own slice of it. At scale 1
        // with the area's left at 0 and the fill at 200, the bar at 128 is a full 64 wide, the one
        // at 192 is 8 wide and the one at 256 is hidden.
        const float d = fill_ - e.x;
        if (d < 1.0f) {
            hud::set_hidden(e, true);
            return true;
        }
        e.hidden = 0;
        e.sync_instance();
        hud::show_frame(e, 0, static_cast<std::int32_t>(std::min(d, 64.0f)), 8);
        return true;
    }

private:
    void place_targets() {
        const float sx = classic_area.scale_x;
        const std::array<float, 4> units{100, 200, 350, 500};
        // The second set is the first reversed: car 0 gets 100 and 500 units, car 3 gets 500 and
        // 100.
        for (std::size_t i = 0; i < 4; ++i) {
            first_[i] = classic_area.left + units[i] * sx;
            second_[i] = classic_area.left + units[3 - i] * sx;
        }
    }

    std::array<float, 4> first_{};
    std::array<float, 4> second_{};
    float fill_ = -1.0f;
};

// Tells whether drones are on. Outside stage 1, NODRONES stays up, while DRONES appears only as
// long as the radio control is held.
class drones_label_behaviour final : public element_behaviour {
public:
    explicit drones_label_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::uint8_t drones = race_globals.drones_on.load();
        follow_picture(e, drones != 0 ? "DRONES" : "NODRONES");
        bool hidden = false;
        if (ostrel_choices.transmission_stage == 1) {
            // Stage 1 goes by bits 1 and 2 of station 0's flags: flags of 2 give 1 and hide the
            // label, flags of 4 give 2 and show it. Without a link the flags count as 0, so it
            // shows.
            const std::uint8_t flags = flow_->link != nullptr ? flow_->link->stations.stations[0].flags.load() : 0;
            hidden = ((flags >> 1) & 3) == 1;
        } else {
            hidden = !radio_held(*flow_) && drones != 0;
        }
        e.hidden = hidden ? 1 : 0;
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Names the wheel-force level. The middle level is hidden unless the radio control is held in
// stage 0; the other two stay up.
class force_label_behaviour final : public element_behaviour {
public:
    explicit force_label_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        static constexpr std::array<const char*, 3> names{"FEEDREG", "FEEDMORE", "FEEDFULL"};
        // Clamped because the level indexes three names; a level of 5 shows FEEDFULL.
        const std::uint8_t level = std::min<std::uint8_t>(ostrel_choices.steering_force_level, 2);
        follow_picture(e, names[level]);
        const bool radio = ostrel_choices.transmission_stage == 0 && radio_held(*flow_);
        e.hidden = level == 1 && !radio ? 1 : 0;
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Shows a pulsing label while the car at index 3 is the current one in stage 0.
class danger_label_behaviour final : public element_behaviour {
public:
    explicit danger_label_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        e.hidden = ostrel_choices.car_in_set == 3 && ostrel_choices.transmission_stage == 0 ? 0 : 1;
        // The low eight bits of the time left give a ramp from 63 down to 0 that restarts every
        // 256 ms. With 1000 ms left, 1000 & 0xFF is 232 and the result is 58.
        e.transparency = static_cast<std::uint8_t>((car_panel_time_left(*flow_) & 0xFF) / 4);
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Must run only while the panel is closed, which show_car_select_panel checks. The label
// behaviours keep a pointer to the flow, so the flow has to outlive the panel.
void open_car_select_panel(ostrel_flow& flow) {
    reset_digit_groups();
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    // ax and ay measure from the area's corner, while left, right and bottom measure inwards from
    // the inset edges: bottom(72) lies 72 units above the inset bottom.
    const auto ax = [&](float units) { return to_pixel(classic_area.left + units * sx); };
    const auto ay = [&](float units) { return to_pixel(classic_area.top + units * sy); };
    const auto left = [&](float units) { return to_pixel(classic_area.inset_left + units * sx); };
    const auto right = [&](float units) { return to_pixel(classic_area.inset_right - units * sx); };
    const auto bottom = [&](float units) { return to_pixel(classic_area.inset_bottom - units * sy); };
    const auto cx = [&](float units) { return to_pixel(classic_area.centre_x + units * sx); };
    const auto top = to_pixel(classic_area.inset_top);
    ostrel_flow* f = &flow;
    const behaviour_factory overlay = [f] { return make_choice_overlay_behaviour(*f); };
    const behaviour_factory swing = [f] { return make_swing_prompt_behaviour(*f); };
    const behaviour_factory choose = [f] { return make_choose_text_behaviour(*f); };
    const behaviour_factory timer = [f] { return make_select_timer_digit_behaviour(*f); };
    const behaviour_factory gauge = [] { return std::make_unique<gauge_bar_behaviour>(); };

    std::vector<std::string> bar_names;
    for (int i = 1; i <= 16; ++i) bar_names.push_back(fmt::format("COLORBAR{:02d}", i));
    std::vector<element_descriptor> rows{
        {"BLACK2", ax(0), ay(0), 0, 0, [f] { return make_turntable_behaviour(*f); }},
        {"PANEL02", ax(0), ay(256), 0, 0, {}},
        {"PANEL03", ax(256), ay(256), 0, 0, {}},
        {"SPEEDCON00", ax(0), ay(228), 0, 48, {}},
        {"SPEEDCON01", ax(256), ay(228), 0, 48, {}},
    };
    for (std::int32_t i = 0; i < 8; ++i)
        rows.push_back({bar_names[static_cast<std::size_t>(i)], ax(64.0f * static_cast<float>(i)), ay(250), 0, i, gauge});
    // Parameters 16 to 23 skip past the upper row's 0 to 7, which puts this row on the second
    // targets.
    for (std::int32_t i = 0; i < 8; ++i)
        rows.push_back({bar_names[static_cast<std::size_t>(8 + i)], ax(64.0f * static_cast<float>(i)), ay(261), 0, 16 + i, gauge});
    rows.push_back({"BLACK2", ax(0), ay(0), 255, 2, overlay});
    rows.push_back({"DRONES", left(0), top, 0, -1, [f] { return std::make_unique<drones_label_behaviour>(*f); }});
    rows.push_back({"FEEDREG", left(70), top, 0, -1, [f] { return std::make_unique<force_label_behaviour>(*f); }});
    rows.push_back({"AUTOTRANS", cx(-142), ay(0), 0, 0, overlay});
    rows.push_back({"DANGER", left(255), to_pixel(classic_area.centre_y - 86.0f * sy), 0, 0,
                    [f] { return std::make_unique<danger_label_behaviour>(*f); }});
    rows.push_back({"MANUAL", cx(14), ay(0), 0, 1, overlay});
    rows.push_back({"WHEEL", left(5), bottom(72), 0, 0, swing});
    rows.push_back({"TURNCHOOSE", left(50), bottom(100), 0, 0, choose});
    rows.push_back({"PEDAL", right(62), bottom(72), 0, 0, swing});
    rows.push_back({"PRESSSELECT", right(175), bottom(100), 0, 1, choose});
    // Bits 4 to 7 of the parameter name digit group 6, matching DIGIT6; the low bits, 0 and 1,
    // tell the two digits apart.
    rows.push_back({"DIGIT6", ax(218), ay(292), 0, 0x60, timer});
    rows.push_back({"DIGIT6", ax(258), ay(292), 0, 0x61, timer});
    // Cleared before the group is built, so the turntable does not start from an earlier opening's
    // state.
    ostrel_turntable = turntable_state{};
    build_screen_element_group(car_select_panel_group, rows);

    select_overlay_font(car_panel_font, true);
    const behaviour_factory wait = [f] { return make_wait_text_behaviour(*f); };
    if (race_globals.solo_race.load() != 0) {
        queue_overlay_text(0, false, bottom(120), "PREPARING CAR", 1, wait, 0);
    } else {
        queue_overlay_text(0, false, bottom(120), "WAITING FOR OTHERS", 1, wait, 0);
        queue_overlay_text(0, false, bottom(87), "TO CHOOSE", 1, wait, 0);
    }
    // The timer and the start mark take the same now_ms, so both count from one instant.
    race_globals.timer.set(car_panel_timer_ms, flow.now_ms);
    ostrel_choices.select_start_ms = flow.now_ms;
    for (const std::uint16_t word : car_panel_sounds) {
        const std::uint16_t words[1] = {word};
        flow.services->sound().queue(words);
    }
}

void close_car_select_panel() {
    // The waiting text was queued apart from the group, so removing the group is not relied on to
    // clear it.
    flush_overlay_text();
    if (car_select_panel_group) remove_screen_element(car_select_panel_group);
    // An empty handle is what lets the panel be opened again.
    car_select_panel_group.reset();
}

}  // namespace

void show_car_select_panel(ostrel_flow& flow, bool show) {
    if (show && !car_select_panel_group)
        open_car_select_panel(flow);
    else if (!show && car_select_panel_group)
        close_car_select_panel();
}

bool car_select_panel_open() { return static_cast<bool>(car_select_panel_group); }

}  // namespace tvl
