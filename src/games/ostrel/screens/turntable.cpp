/*
 * Turns the showroom table towards the chosen car's pad and, once a car is taken, plays its
 * departure, one update at a time. An update refreshes what is shown and marked, then either
 * steers the table (turn) or eases it onto the pad (settle). Both leave their result in
 * ostrel_turntable.fraction, from which the table's rotation is written. After the choice, lift
 * starts the drive-off by setting stage 1, and drive_off counts ticks through the later stages.
 * ostrel_choices is read for the chosen car and written with the marked pad, sound flag, stage and
 * ready flag.
 */
#include "games/ostrel/screens/turntable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/game_clock.h"

namespace tvl {

namespace {

constexpr std::array<std::uint16_t, 4> pad_leave_sounds{0x80B7, 0x80B9, 0x80BB, 0x8099};
constexpr std::array<std::uint16_t, 4> pad_enter_sounds{0x80B6, 0x80B8, 0x80BA, 0x8098};
constexpr std::uint16_t mark_sound = 0x808C;
constexpr std::uint16_t table_start_sound = 0x808E;
constexpr std::uint16_t table_stop_sound = 0x808F;
// Pads per tick at frame ratio 1; turn also uses it unscaled as the limit below which the table
// counts as standing still.
constexpr float max_speed = 0.05f;
constexpr float table_rest_angle = 1.7453293f;  // 100 degrees
// Milliseconds for one unit of rise, not for the whole way: with a top of 10 units the door takes
// 5000 ms.
constexpr float door_rise_ms = 500.0f;
constexpr float door_top = 10.0f;

// The range is tested before the tree is read, so any index may be passed in; a node not in use
// counts as absent, and callers must handle null.
object_tree_node* turntable_node(std::int32_t index) {
    return index >= 0 && index < object_tree_capacity && scene_tree().node(index).in_use != 0 ? &scene_tree().node(index)
                                                                                              : nullptr;
}

// Rotation rows about the vertical axis.
std::array<std::array<float, 3>, 3> about_vertical(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

std::array<std::array<float, 3>, 3> about_lateral(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {{{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}}};
}

// Only the three rotation rows are replaced, which also drops any scale they held; row 3, the
// position, stays.
void set_rotation(object_tree_node& n, const std::array<std::array<float, 3>, 3>& rows) {
    for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {rows[r][0], rows[r][1], rows[r][2], 0.0f};
}

// The node turned about one of its own axes.
void turn_node(object_tree_node& n, const std::array<std::array<float, 3>, 3>& by) {
    // The new rotation multiplies from the left, which makes it act in the node's own axes. The
    // product is built aside because each result row reads all three old rows; row 3 is untouched,
    // so the node turns in place.
    std::array<std::array<float, 4>, 3> turned{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) turned[i][k] += by[i][j] * n.transform[j][k];
    for (std::size_t i = 0; i < 3; ++i) n.transform[i] = turned[i];
}

// Scales movement per tick; an unset or negative factor counts as 1 so that nothing freezes or
// runs backwards.
double frame_ratio() {
    const double r = game_time().inverse_speed_factor.load();
    return r > 0.0 ? r : 1.0;
}

double clock_speed_factor() {
    const double s = game_time().speed_factor.load();
    return s > 0.0 ? s : 1.0;
}

// Turns a tick count meant for speed factor 1 into one for the current clock: 27 gives 54 at
// factor 2. The count is fixed when a stage begins and does not follow later changes of the
// factor.
std::int32_t ticks_for(double base) { return static_cast<std::int32_t>(std::lround(base * clock_speed_factor())); }

std::int32_t body_node(std::int32_t car) {
    if (car < 0 || car >= showroom_car_count) return no_node;
    return ostrel_car_parts[static_cast<std::size_t>(car)].nodes[car_node::body];
}

// A missing sheet takes the override away, so the node keeps its model's
// own look: {0, 0} would be a real picture here (the first loader's first).
texture_ref texture_or_none(const std::string& name) {
    const decoded_texture* t = find_texture(name, texture_miss_silent);
    return t != nullptr ? t->ref : texture_ref{-1, -1};
}

class turntable_behaviour final : public element_behaviour {
public:
    // The flow is kept by pointer, so it must outlive the behaviour.
    explicit turntable_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        hud::set_hidden(e, true);
        front_end_choices& c = ostrel_choices;
        turntable_state& t = ostrel_turntable;
        const auto r = static_cast<float>(frame_ratio());
        show_showroom();
        const bool confirmed = c.car_chosen_ms != 0;
        // Marking goes on after the choice, but silently.
        mark_pad(!confirmed);
        if (!confirmed) {
            // Reset on every tick before the choice, so that settle and lift start from fresh
            // values whenever a car is taken.
            t.ease = 0.95f;
            t.lift_offset = 0.0f;
            point_level(r);
            turn(r);
        } else {
            settle();
        }
        // A full turn runs against the angle: pad 1 of 4 is fraction 0.125, which gives -45 + 100
        // = 55 degrees.
        if (object_tree_node* table = turntable_node(flow_->screens.showroom.rotor))
            set_rotation(*table, about_vertical(-2.0f * std::numbers::pi_v<float> * t.fraction + table_rest_angle));
        if (confirmed) {
            // lift comes first because it sets stage 1, which drive_off then picks up in the same
            // tick.
            lift(r);
            drive_off(r);
            if (object_tree_node* door = turntable_node(flow_->screens.showroom.door)) {
                const float up = std::min(static_cast<float>(flow_->now_ms - c.car_chosen_ms) / door_rise_ms, door_top);
                door->transform[3] = {0.0f, up, 0.0f, 1.0f};
            }
        }
        return true;
    }

private:
    ostrel_sound_output& sound() { return flow_->services->sound(); }
    void queue_sound(std::uint16_t word) {
        const std::uint16_t words[1] = {word};
        sound().queue(words);
    }

    // Every showroom node shown, the cars undamaged, only the chosen set's bodies.
    void show_showroom() {
        const showroom_nodes& s = flow_->screens.showroom;
        for (const std::int32_t n : {s.screen, s.rotor, s.door, s.posts, s.level, s.room, s.screen_back, s.cage})
            if (turntable_node(n) != nullptr) scene_tree().show(n, 0);
        for (const std::int32_t n : s.pads)
            if (turntable_node(n) != nullptr) scene_tree().show(n, 0);
        for (std::int32_t pad = 0; pad < 4; ++pad)
            for (std::int32_t set = 0; set < 12; set += 4) {
                // Pad 1 carries cars 1, 5 and 9; with car_set 4, cars 1 and 9 are hidden.
                const std::int32_t car = pad + set;
                apply_car_damage_models(car, car, 0);
                if (set != ostrel_choices.car_set && turntable_node(body_node(car)) != nullptr)
                    scene_tree().hide(body_node(car), 2);
            }
    }

    void mark_pad(bool with_sounds) {
        front_end_choices& c = ostrel_choices;
        const std::int16_t pad = std::clamp<std::int16_t>(c.car_in_set, 0, 3);
        // Model changes and sounds happen only on a change of pad, although this runs every tick.
        if (c.marked_pad == pad) return;
        const showroom_nodes& s = flow_->screens.showroom;
        if (object_tree_node* n = turntable_node(s.pads[static_cast<std::size_t>(pad)])) n->model = find_object("CSELPAD1");
        const std::int16_t old = c.marked_pad;
        // A mark outside 0 to 3 means that no pad was marked before, so there is nothing to unmark
        // and no leaving sound.
        if (old >= 0 && old < 4) {
            if (object_tree_node* n = turntable_node(s.pads[static_cast<std::size_t>(old)])) n->model = find_object("CSELPAD");
            if (with_sounds) sound().send(pad_leave_sounds[static_cast<std::size_t>(old)]);
        }
        if (with_sounds) {
            sound().send(pad_enter_sounds[static_cast<std::size_t>(pad)]);
            queue_sound(mark_sound);
        }
        c.marked_pad = pad;
    }

    // The level indicator: the posts (the pointer, with its gradient) and
    // the level label, the two nodes that ride on the turntable, are turned
    // back by the chosen pad's angle so that they keep facing the front
    // while the table brings that pad round, and bob.
    void point_level(float r) {
        turntable_state& t = ostrel_turntable;
        const std::int16_t pad = ostrel_choices.car_in_set;
        // An eighth of a turn for each pad, the same step the table makes when pad_count is 4, so
        // the two cancel once the pad has arrived.
        const auto rows = about_vertical(static_cast<float>(pad) * std::numbers::pi_v<float> / 4.0f);
        t.bob_phase += 0.6f * r;
        // Runs from -2 to 0, so the pointer bobs below its rest height; the label takes a tenth of
        // it, between -7.7 and -7.5.
        const float bob = std::sin(t.bob_phase) - 1.0f;
        const showroom_nodes& s = flow_->screens.showroom;
        if (object_tree_node* pointer = turntable_node(s.posts)) {
            set_rotation(*pointer, rows);
            pointer->transform[3][1] = bob;
            pointer->texture_override = texture_or_none(fmt::format("GRAD{:02d}", pad));
        }
        if (object_tree_node* label = turntable_node(s.level)) {
            set_rotation(*label, rows);
            label->transform[3][1] = bob / 10.0f - 7.5f;
            const char* prefix = game_language == picture_text_language ? "J" : "";
            label->texture_override = texture_or_none(fmt::format("{}CARLEVEL{:02d}", prefix, pad));
        }
    }

    // The flag makes the stop go out once for each start, however often this is called.
    void stop_turn_sound() {
        front_end_choices& c = ostrel_choices;
        if (c.turn_sound_on != 0) queue_sound(table_stop_sound);
        c.turn_sound_on = 0;
    }

    void turn(float r) {
        front_end_choices& c = ostrel_choices;
        turntable_state& t = ostrel_turntable;
        // At least 1, as the full turn is divided by below.
        const float pads = std::max<float>(c.pad_count, 1.0f);
        // The way left is wrapped into (-pads, pads] to take the shorter direction: with 4 pads,
        // position 7 and pad 0 give -7, then +1.
        float d = static_cast<float>(c.car_in_set) - t.position;
        while (d <= -pads) d += 2.0f * pads;
        while (d > pads) d -= 2.0f * pads;
        // The sound changes only while the table is slow: near the pad it stops, further away it
        // starts. At speed the flag is left alone.
        if (std::abs(t.speed) < max_speed) {
            if (std::abs(d) < max_speed) {
                stop_turn_sound();
            } else if (c.turn_sound_on == 0) {
                queue_sound(table_start_sound);
                c.turn_sound_on = 1;
            }
        }
        t.speed = std::clamp(t.speed + turntable_acceleration(d, t.speed, r), -max_speed * r, max_speed * r);
        t.position += t.speed;
        const float full = 2.0f * pads;
        t.position = std::fmod(t.position, full);
        // fmod keeps the sign, so -0.02 becomes 7.98 with 4 pads; position stays within one full
        // turn.
        if (t.position < 0.0f) t.position += full;
        for (std::int16_t j = 0; j < static_cast<std::int16_t>(pads); ++j)
            if (std::abs(t.position - static_cast<float>(j)) <= max_speed * r) t.pad_under_pointer = j;
        t.fraction = t.position / full;
    }

    // The taken car's pad comes round to the front.
    void settle() {
        turntable_state& t = ostrel_turntable;
        const float pads = std::max<float>(ostrel_choices.pad_count, 1.0f);
        const float target = static_cast<float>(ostrel_choices.car_in_set) / (2.0f * pads);
        // Once the ease is used up the fraction rests on the target, and the stop sound is not
        // asked for again.
        if (t.ease <= 0.0f) return;
        // The share of the old fraction shrinks by 0.05 a call (0.95, 0.90, and so on), so the
        // table starts gently and arrives after about 19 calls, whatever the frame ratio.
        t.fraction = t.ease * t.fraction + (1.0f - t.ease) * target;
        t.ease = std::max(t.ease - 0.05f, 0.0f);
        if (t.ease <= 0.0f) {
            t.fraction = target;
            stop_turn_sound();
        }
    }

    void lift(float r) {
        front_end_choices& c = ostrel_choices;
        turntable_state& t = ostrel_turntable;
        const float step = 0.005f * r;
        t.lift_offset -= step;
        // The offset serves as a timer. At ratio 1 it falls by 0.005 a tick: the pad turns until
        // -0.1, about 20 ticks, and the drive-off begins just past -0.12, a few ticks later. The
        // stage test keeps a running drive-off from being restarted.
        if (t.lift_offset < -0.12f && c.drive_off_stage == 0) {
            c.drive_off_stage = 1;
            c.ready_flag = 1;
        }
        if (t.lift_offset <= -0.1f) return;
        const auto pad = static_cast<std::size_t>(std::clamp<std::int16_t>(c.car_in_set, 0, 3));
        const showroom_nodes& s = flow_->screens.showroom;
        if (object_tree_node* n = turntable_node(s.pads[pad])) turn_node(*n, about_vertical(step));
        if (pad == 3)
            if (object_tree_node* cage = turntable_node(s.cage)) cage->transform[3][1] -= 0.2f * r;
    }

    void drive_off(float r) {
        front_end_choices& c = ostrel_choices;
        turntable_state& t = ostrel_turntable;
        object_tree_node* body = turntable_node(body_node(c.car_choice));
        // Without a body the moves go into spare_, so the stages still count down and the sequence
        // reaches its end.
        auto& at = body != nullptr ? body->transform[3] : spare_;
        switch (c.drive_off_stage) {
            case 1:
                t.stage_ticks = ticks_for(27.0);
                t.step = 0.03f * r;
                t.total = 0.0f;
                c.drive_off_stage = 2;
                return;
            case 2:
                // total is the speed and step its change per tick. At ratio 1 it grows by 0.03
                // over 27 ticks to 0.81, moving the body about 10.5 units.
                at[2] += t.total * r;
                t.total += t.step;
                if (--t.stage_ticks > 0) return;
                at[1] += 0.5f;
                next_stage(3, 20.0, -0.02f * r);
                return;
            case 3:
                // 5.5 degrees a tick at ratio 1, so 110 degrees over the stage's 20 ticks, while
                // the speed falls from 0.81 to 0.41.
                if (body != nullptr) turn_node(*body, about_lateral(0.0959931f * r));
                at[2] += t.total * r;
                t.total += t.step;
                if (--t.stage_ticks > 0) return;
                next_stage(4, 10.0, 0.1f * r);
                return;
            case 4:
                if (body != nullptr) turn_node(*body, about_vertical(-0.0349066f * r));
                at[0] += t.total * r;
                t.total += t.step;
                if (--t.stage_ticks > 0) return;
                next_stage(5, 40.0, 0.32f * r);
                return;
            case 5:
                at[0] += t.total * r;
                t.total += t.step;
                if (--t.stage_ticks > 0) return;
                // Stage 6 has no case here, so the body stays where stage 5 left it.
                next_stage(6, 70.0, 0.0f);
                return;
            default: return;
        }
    }

    // total is deliberately not reset: the speed reached in one stage carries into the next, and
    // only its change per tick is new.
    void next_stage(std::int32_t stage, double base_ticks, float step) {
        ostrel_choices.drive_off_stage = stage;
        ostrel_turntable.stage_ticks = ticks_for(base_ticks);
        ostrel_turntable.step = step;
    }

    ostrel_flow* flow_;
    std::array<float, 4> spare_{};
};

}  // namespace

// Far from the pad it pushes at full strength; within half a pad it brakes down to a crawl and
// then coasts. Half a pad is the stopping distance: from 0.05 at 0.0025 a tick the table needs 20
// ticks and covers about 0.5 pads. Speed limit and push both scale with r, and so does this
// distance.
float turntable_acceleration(float d, float v, float r) {
    const float a = 0.0025f * r;
    if (d >= 0.5f * r) return a;
    if (d <= -0.5f * r) return -a;
    if (d > 0.0f) {
        if (v > a) return -a;
        // When the next step would overshoot, or the table moves away from the pad, a quarter of
        // the remaining way serves as a soft correction.
        if (v > d) return -0.25f * r * d;
        if (v < 0.0f) return 0.25f * r * d;
        return 0.0f;
    }
    // The mirror image for a pad on the other side; here d is zero or negative, so -0.25 * r * d
    // is a push forwards.
    if (v < -a) return a;
    if (d > v) return -0.25f * r * d;
    if (v > 0.0f) return 0.25f * r * d;
    return 0.0f;
}

std::unique_ptr<element_behaviour> make_turntable_behaviour(ostrel_flow& flow) {
    return std::make_unique<turntable_behaviour>(flow);
}

}  // namespace tvl
