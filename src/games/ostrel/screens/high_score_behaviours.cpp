/*
 * Moves and restyles the elements of the high-score table and the name entry. Some behaviours do
 * their work in one update and then detach themselves; the others run on and keep their progress
 * in members and in the element's two parameter words, parameters[0] and parameters[1], which the
 * header counts from 1. A fly-in takes its target from the element's position when the behaviour
 * is attached, so elements must be placed before that. The entry letters share one scroll step in
 * the name-entry state, which letter 0 computes for the rest.
 */
#include "games/ostrel/screens/high_score_behaviours.h"

#include <algorithm>
#include <string>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/flow/name_entry.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/screens/glyph_fonts.h"
#include "games/ostrel/screens/high_score_screen.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/screens/timer_pulse.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// The icon's flags sit above the row number, which takes the low four bits of parameters[0].
constexpr std::int64_t current_car_bit = 0x10;
constexpr std::int64_t icon_set_bit = 0x20;
constexpr std::int64_t row_highlight_bit = 0x80;
// The two fly bits lie in parameters[1], just above the packed target in bits 0 to 31.
constexpr std::int64_t fly_target_bit = std::int64_t{1} << 32;
constexpr std::int64_t fly_arrived_bit = std::int64_t{1} << 33;
// Share of the distance kept at each step; after ten steps about 19 percent is left.
constexpr float fly_decay = 0.84765625f;
constexpr float fly_distance = 65535.0f;
constexpr std::int16_t icon_layer = 0x7fff;
constexpr std::int32_t panel_cut_rows = 22;
constexpr std::int64_t banner_switched_bit = 0x10;
constexpr std::int64_t letter_placed = 0x200;
constexpr std::int64_t letter_yellow = 0x100;
// Highest letter index; the right arrow disappears once the strip ends on it.
constexpr std::int16_t last_letter = 40;

// Frames run this many board frames (1 before the clock measured any).
float screen_frame_ratio() {
    const double r = game_time().inverse_speed_factor.load();
    return r > 0.0 ? static_cast<float>(r) : 1.0f;
}

float board_speed_factor() {
    const double s = game_time().speed_factor.load();
    return s > 0.0 ? static_cast<float>(s) : 1.0f;
}

// Restores the sign of a packed coordinate: 0xFFF6 reads as -10.
std::int16_t low16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Keeps the name even when the picture is missing. It is copied before the assignment, so the view
// may point into e.name itself.
void set_texture_named(screen_element& e, std::string_view name, std::int32_t policy) {
    const decoded_texture* t = find_texture(name, policy);
    e.name = std::string(name);
    e.texture = t != nullptr ? t->ref : texture_ref{};
}

// The fly-in's fields: where from (parameter 1, bits 32..63), where to
// (parameter 2, bits 0..31, with bit 32), and its remaining and initial
// distance.
struct fly_in {
    float remaining = 0.0f;
    float initial = 0.0f;

    // Chooses a random start and stores it with the target. e.x and e.y must still hold the final
    // place, since step overwrites them.
    void start(screen_element& e, const ostrel_flow& flow) {
        // The width also sets the vertical range, so start spots spread over a square.
        const float w = full_area.width > 0.0f ? full_area.width : classic_area.width;
        const std::int16_t x0 = fly_in_start(flow.services->random15(), w);
        const std::int16_t y0 = fly_in_start(flow.services->random15(), w);
        // The low half holds the row and the flags and has to survive the packing.
        const std::int64_t low = e.parameters[0] & 0xFFFFFFFF;
        // Each value passes through an unsigned 16-bit type first; otherwise the sign bits of a
        // negative x would spill into y.
        e.parameters[0] = low | (std::int64_t{static_cast<std::uint16_t>(x0)} << 32) |
                          (std::int64_t{static_cast<std::uint16_t>(y0)} << 48);
        // -1 counts as an unset word. Taken literally, its set bits would mark the flight as
        // already over.
        const std::int64_t kept = e.parameters[1] == -1 ? 0 : (e.parameters[1] & fly_arrived_bit);
        const auto tx = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.x));
        const auto ty = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.y));
        e.parameters[1] = std::int64_t{tx} | (std::int64_t{ty} << 16) | fly_target_bit | kept;
        const float f = board_speed_factor();
        // The speed factor enters squared: 0.5 gives 16383.75.
        remaining = initial = fly_distance * f * f;
    }

    // Places the element between target and start by the share of distance left. With a frame
    // ratio of 1, a flight from -300 to 100 shows x = -300 first and about -239 next.
    void step(screen_element& e) {
        if ((e.parameters[1] & fly_target_bit) == 0 || (e.parameters[1] & fly_arrived_bit) != 0) return;
        const float r = remaining;
        // Shrinks only after r was read, so the first step still uses the full distance.
        remaining = r * fly_decay;
        const float tx = low16(e.parameters[1]);
        const float ty = low16(e.parameters[1] >> 16);
        const float sx = low16(e.parameters[0] >> 32);
        const float sy = low16(e.parameters[0] >> 48);
        // Guards the division when the initial distance is 0.
        const float k = initial > 0.0f ? r / initial * screen_frame_ratio() : 0.0f;
        e.x = tx + (sx - tx) * k;
        e.y = ty + (sy - ty) * k;
        if (r <= 0.0f || initial <= 0.0f) {
            e.x = tx;
            e.y = ty;
            e.parameters[1] |= fly_arrived_bit;
        }
        e.sync_instance();
    }
};

// offset_ is how far the banner still is to the left of its resting place, so both halves move
// rightwards as it shrinks.
class banner_slide_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        if (game_language == picture_text_language && (e.parameters[0] & banner_switched_bit) == 0) {
            // Set whether or not the picture exists; without it each update would put another "J"
            // before the name.
            e.parameters[0] |= banner_switched_bit;
            // A missing picture is reported and left empty, never thrown out
            // of the frame.
            set_texture_named(e, "J" + e.name, texture_miss_warn);
        }
        const float ratio = screen_frame_ratio();
        // A negative offset means not started. The slide begins one classic width plus the left
        // margin away.
        if (offset_ < 0.0f) {
            offset_ = classic_area.left + classic_area.width;
            speed_ = classic_area.scale_x * ratio;
        } else if (speed_ <= offset_) {
            // Steps only while the whole step fits. Overshooting would make offset_ negative and
            // start the slide again, so it halts with a remainder smaller than one step.
            offset_ -= speed_;
            // At scale and ratio 1 the steps are 1, 1.4, 1.8 and so on.
            speed_ += 0.4f * classic_area.scale_x * ratio;
        }
        e.parameters[1] = static_cast<std::int64_t>(offset_);
        e.x = 16.0f * classic_area.scale_x + classic_area.left - offset_;
        // The left half rests near 16 scaled units from the edge, the right half 242 further on,
        // near 258.
        if ((e.parameters[0] & 0xF) == 1) e.x += 242.0f * classic_area.scale_x;
        e.sync_instance();
        return true;
    }

private:
    float offset_ = -1.0f;
    float speed_ = 0.0f;
};

// Chooses its picture in the first update and flies from the second on; the current car's icon
// stays where it was placed.
class score_icon_behaviour final : public element_behaviour {
public:
    score_icon_behaviour(const ostrel_flow& flow, const high_score_book& book) : flow_(&flow), book_(&book) {}

    void on_attach(screen_element& e) override { fly_.start(e, *flow_); }

    bool update(screen_element& e) override {
        // This icon comes from the player's choice and not from the book. Its fly-in was started
        // on attaching but is not stepped.
        if ((e.parameters[0] & current_car_bit) != 0) {
            show_icon(e, car_icon_name(ostrel_choices.car_choice), 2.0f);
            e.behaviour.reset();
            return true;
        }
        if ((e.parameters[0] & icon_set_bit) == 0) {
            // A negative track becomes a huge unsigned value and fails the range test below.
            const auto track = static_cast<std::size_t>(race_globals.selected_track.load());
            const auto row = static_cast<std::size_t>(e.parameters[0] & 0xF);
            if (track < high_score_tables && row < high_score_entries) {
                const high_score_entry& entry = book_->table[track][row];
                e.mirrored = entry.mirrored != 0 ? 1 : 0;
                show_icon(e, car_icon_name(entry.car & 0xF), 1.0f);
            }
            // Set even when track or row was out of range, so the book is consulted once.
            e.parameters[0] |= icon_set_bit;
            return true;
        }
        fly_.step(e);
        return true;
    }

private:
    // An empty name or a missing picture hides the element. Otherwise the size follows the
    // texture: 32 by 16 at scale 2 and classic scale 1 gives 64 by 32.
    static void show_icon(screen_element& e, std::string_view name, float scale) {
        const decoded_texture* t = name.empty() ? nullptr : find_texture(name, texture_miss_warn);
        e.name = std::string(name);
        e.texture = t != nullptr ? t->ref : texture_ref{};
        e.hidden = t != nullptr ? 0 : 1;
        e.width = t != nullptr ? scale * static_cast<float>(t->width) * classic_area.scale_x : -1.0f;
        e.height = t != nullptr ? scale * static_cast<float>(t->height) * classic_area.scale_y : -1.0f;
        e.texels = texel_rectangle{};
        e.depth = 0.0f;
        e.layer = icon_layer;
        e.sync_instance();
    }

    const ostrel_flow* flow_;
    const high_score_book* book_;
    fly_in fly_;
};

// Runs the fly-in and the highlight pulse side by side.
class score_glyph_behaviour final : public element_behaviour {
public:
    explicit score_glyph_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    void on_attach(screen_element& e) override { fly_.start(e, *flow_); }

    bool update(screen_element& e) override {
        if ((e.parameters[0] & row_highlight_bit) != 0) {
            e.transparency = inverted_timer_pulse(mode_time_left(*flow_));
            // step syncs only during a flight, so the pulse needs a sync of its own to go on
            // afterwards.
            e.sync_instance();
        }
        fly_.step(e);
        return true;
    }

private:
    const ostrel_flow* flow_;
    fly_in fly_;
};

class track_name_frame_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        // A missing sheet leaves the element without a picture (set_frame
        // would throw looking for it again by name).
        const decoded_texture* sheet = texture_of(e.texture);
        if (sheet != nullptr && sheet->width > 0) {
            e.set_frame(race_globals.selected_track.load(), 256, 16);
            e.sync_instance();
        }
        // Detaches even without a sheet, so the frame is not tried again.
        e.behaviour.reset();
        return true;
    }
};

// Crops once and sizes the element to what remains.
class panel_crop_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        if (const decoded_texture* t = texture_of(e.texture)) {
            const float w = t->width;
            const float h = t->height;
            // A picture of 64 by 128 at scale 1 gets texels 106 to 1 vertically and 0 to 65
            // across, and a size of 65 by 107.
            e.texels.top = h - static_cast<float>(panel_cut_rows);
            e.texels.bottom = 1.0f;
            e.texels.left = 0.0f;
            e.texels.right = w + 1.0f;
            e.width = w * classic_area.scale_x + 1.0f;
            e.height = (h - static_cast<float>(panel_cut_rows)) * classic_area.scale_y + 1.0f;
            e.sync_instance();
        }
        e.behaviour.reset();
        return true;
    }
};

// A held arrow blinks at double height and transparency 0; an idle one has normal height and
// transparency 128, and vanishes when the strip can go no further its way.
class entry_arrow_behaviour final : public element_behaviour {
public:
    explicit entry_arrow_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const name_entry_state& s = flow_->state.name_entry;
        const bool left = e.parameters[0] <= 2;
        const bool held = left ? s.scroll_left != 0 : s.scroll_right != 0;
        // Flips every 256 ms.
        const bool blink_off = ((flow_->now_ms >> 8) & 1) != 0;
        bool hidden = false;
        if (blink_off && held)
            hidden = true;
        else if (!held)
            hidden = left ? s.strip_first == 0 : s.strip_last == last_letter;
        e.mirrored = left ? 1 : 0;
        e.hidden = hidden ? 1 : 0;
        if (const decoded_texture* t = texture_of(e.texture)) {
            // Only the visible half of the blink counts as big.
            const bool big = !hidden && held;
            e.height = (big ? 2.0f : 1.0f) * static_cast<float>(t->height) * classic_area.scale_y;
            e.transparency = big ? 0 : 128;
        }
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Follows the strip by adding the common step, so all letters move alike and keep their spacing.
class entry_letter_behaviour final : public element_behaviour {
public:
    explicit entry_letter_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        name_entry_state& s = flow_->state.name_entry;
        const std::int64_t i = e.parameters[0];
        // No letter is highlighted while the strip is scrolling.
        const bool target = s.scroll_left == 0 && s.scroll_right == 0 && i == s.highlight;
        // Measured once, before the first halving; reading e.height again later would shrink the
        // letter each time.
        if (full_height_ < 0.0f) full_height_ = e.height;
        e.height = target ? full_height_ : full_height_ / 2.0f;
        // The highlighted letter switches between 0 and 255 every 128 ms.
        e.transparency = target && ((flow_->now_ms >> 7) & 1) != 0 ? 255 : 0;

        // Centres the visible range: with letters 0 to 8 the centre is 4, so letter 0 stands 128
        // scaled units to the left and letter 5 stands 32 to the right.
        const auto place_of = [&s](std::int64_t index) {
            const float centre = static_cast<float>(s.strip_first + s.strip_last) / 2.0f;
            return classic_area.centre_x + 32.0f * classic_area.scale_x * (static_cast<float>(index) - centre);
        };
        std::int64_t state = e.parameters[1] < 0 ? 0 : e.parameters[1];
        // The first update jumps straight to the place and clears the common step, so a new strip
        // appears without sliding.
        if ((state & letter_placed) == 0) {
            e.x = place_of(i);
            s.scroll_step = 0;
            state |= letter_placed;
        } else {
            // Letter 0 sets the step that the others add in their own updates, so it has to be
            // updated before them.
            if (i == 0) {
                const auto d = static_cast<std::int16_t>(static_cast<std::int32_t>(place_of(0) - e.x));
                s.scroll_step = entry_scroll_step(d, s.last_scroll_step);
                s.last_scroll_step = s.scroll_step;
            }
            e.x += static_cast<float>(s.scroll_step);
        }
        // Hidden letters are still moved, so they are in position when the strip reaches them.
        e.hidden = (i < s.strip_first || i > s.strip_last) ? 1 : 0;

        const bool yellow = target && e.hidden == 0;
        // Looks up a texture only when the colour changes. Both fonts share a glyph table, so the
        // letter's texels stay right.
        if (yellow != ((state & letter_yellow) != 0)) {
            const glyph_font& font = yellow ? ostrel::font1_yellow() : ostrel::font1();
            set_texture_named(e, font.texture, texture_miss_silent);
        }
        e.parameters[1] = yellow ? (letter_placed | letter_yellow) : letter_placed;
        e.sync_instance();
        return true;
    }

private:
    ostrel_flow* flow_;
    float full_height_ = -1.0f;
};

}  // namespace

// Steers the last step towards half the distance, changing it by at most 8. From rest with d = 64
// the goal is 32 and the step becomes 8; with d = 56 it becomes 16.
std::int16_t entry_scroll_step(std::int16_t d, std::int16_t last) {
    // 1 is kept as it is because halving would give 0. The shift rounds negative distances down,
    // so -3 aims for -2.
    const std::int32_t u = d == 1 ? 1 : (static_cast<std::int32_t>(d) >> 1);
    // Positive when the last step was faster than the goal. A difference of exactly 1 is corrected
    // by 1, since 1 / 2 would truncate to no change.
    const std::int32_t e = last - u;
    std::int32_t adjust = 0;
    if (e < -16)
        adjust = -8;
    else if (e < 0)
        adjust = e / 2;
    else if (e == 0)
        adjust = 0;
    else if (e > 17)
        adjust = 8;
    else if (e < 2)
        adjust = 1;
    else
        adjust = e / 2;
    return static_cast<std::int16_t>(last - adjust);
}

// For a width of 640 the results run from -641 at 0 to 1279 at 32767. Only the low 15 bits of the
// random value count.
std::int16_t fly_in_start(std::uint32_t random15, float window_width) {
    const auto w = static_cast<std::int64_t>(window_width);
    const std::int64_t v = static_cast<std::int64_t>(random15 & 0x7FFF) * 3 * w / 32767 - (w + 1);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

std::unique_ptr<element_behaviour> make_banner_slide_behaviour() { return std::make_unique<banner_slide_behaviour>(); }

// The behaviour keeps pointers to flow and book, so both must outlive the element.
std::unique_ptr<element_behaviour> make_score_icon_behaviour(const ostrel_flow& flow, const high_score_book& book) {
    return std::make_unique<score_icon_behaviour>(flow, book);
}

std::unique_ptr<element_behaviour> make_score_glyph_behaviour(const ostrel_flow& flow) {
    return std::make_unique<score_glyph_behaviour>(flow);
}

std::unique_ptr<element_behaviour> make_track_name_frame_behaviour() {
    return std::make_unique<track_name_frame_behaviour>();
}

std::unique_ptr<element_behaviour> make_panel_crop_behaviour() { return std::make_unique<panel_crop_behaviour>(); }

std::unique_ptr<element_behaviour> make_entry_arrow_behaviour(const ostrel_flow& flow) {
    return std::make_unique<entry_arrow_behaviour>(flow);
}

// Needs a flow it can change, because the letters write the common scroll step into it.
std::unique_ptr<element_behaviour> make_entry_letter_behaviour(ostrel_flow& flow) {
    return std::make_unique<entry_letter_behaviour>(flow);
}

}  // namespace tvl
