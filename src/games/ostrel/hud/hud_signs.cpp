// The HUD's signs: the wrong-way warning, the lap flag and its lap count.

#include <algorithm>
#include <cmath>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_behaviours.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/frame_helpers.h"
#include "runtime/race_globals.h"
#include "runtime/screen_areas.h"

namespace tvl::hud {

namespace {

// Decides on each update whether the wrong-way warning, the lap flag and the lap count show, and
// where. The warning is four elements running one behaviour, told apart by parameter 0; each works
// out its own share from the same angle and clock, so none has to tell the others anything. The
// flag and the count read the race HUD state and take turns at one place: the flag while
// lap_flag_hidden is 0, the digits otherwise.
constexpr float arrows_from = 1.1780972f;  // 67.5 degrees
constexpr float text_from = 2.3561945f;    // 135 degrees
constexpr std::int8_t wrong_way_marker = 1;

// Parameter 0 the text, 1..3 the arrows. Parameter 2 holds when the
// warning last began to show.
class wrong_way_behaviour final : public element_behaviour {
public:
    explicit wrong_way_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int64_t now = flow_->now_ms;
        const float a = ostrel_view.wrong_way_angle;
        const float size = std::abs(a);
        const std::int64_t k = e.parameters[0];
        const bool text = k == 0;
        bool shown = race_globals.game_mode.load() == game_mode_race && size > arrows_from;
        // The two bands do not overlap: 90 degrees shows the arrows, 150 the text, and exactly 135
        // still the arrows.
        if (shown) shown = text ? size > text_from : size <= text_from;
        if (!shown) {
            // Restarting the clock on each hidden update makes the next showing begin large and at
            // the centre.
            e.parameters[1] = now;
            // Only the text element puts the lamp out here: the arrows are hidden while the text
            // shows and would otherwise stop its blinking.
            if (text) cabinet_lamps &= ~wrong_way_lamp;
            set_hidden(e, true);
            return true;
        }
        // Parameter 1 is left alone during this wait, so the slide's clock runs on and the text
        // can reappear already moved.
        if (text && cd_player_shown_until > now) {
            set_hidden(e, true);
            return true;
        }
        if (text) {
            if (banner_texture_marker != wrong_way_marker) {
                show_picture(e, "WRONGWAYTEXT", texture_miss_warn);
                banner_texture_marker = wrong_way_marker;
            }
            if ((now & 0x100) != 0)
                cabinet_lamps |= wrong_way_lamp;
            else
                cabinet_lamps &= ~wrong_way_lamp;
        }
        const float sx = hud_area.scale_x;
        const float sy = hud_area.scale_y;
        const std::int64_t f = now - e.parameters[1];
        // Full size at the centre for 3000 ms, then 500 ms of travel to the lower left while
        // shrinking to half: f = 3250 gives g = 0.5 and h = 0.75.
        const float g = f < 3000 ? 0.0f : f > 3499 ? 1.0f : static_cast<float>(f - 3000) / 500.0f;
        const float h = 1.0f - 0.5f * g;
        float m = 0.0f;
        float o = 0.0f;
        float y = hud_area.centre_y - 64.0f * sy + g * (hud_area.inset_bottom - hud_area.centre_y + 32.0f * sy);
        if (text) {
            e.transparency = (f & 0x100) != 0 ? 208 : 0;
            m = 128.0f * sx * h;
            o = hud_area.inset_left;
        } else {
            e.mirrored = a < 0.0f ? 1 : 0;
            m = 20.0f * static_cast<float>(k) * sx * h;
            // Of the seven 50 ms steps in a cycle, `lit` is how many have transparency 208. A
            // negative angle gives arrow 1 one step and arrow 3 three; a positive angle turns that
            // round.
            const std::int64_t lit = a < 0.0f ? k : 4 - k;
            e.transparency = (f % 350) / 50 < lit ? 208 : 0;
            y += 16.0f * sy * h;
            o = hud_area.inset_left + 40.0f * sx - m;
        }
        const float centred = hud_area.centre_x - m;
        e.x = centred + g * (o - centred);
        e.y = y;
        // show_picture leaves the size at -1, and h changes during the slide, so the size is
        // worked out anew from the texture.
        if (const decoded_texture* t = texture_of(e.texture)) {
            e.width = static_cast<float>(t->width) * h * sx;
            e.height = static_cast<float>(t->height) * h * sy;
        }
        // set_hidden would skip the sync for an element already visible, but the new position and
        // size need it.
        e.hidden = 0;
        e.sync_instance();
        return true;
    }

private:
    ostrel_flow* flow_;
};

class lap_flag_behaviour final : public element_behaviour {
public:
    explicit lap_flag_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        if (const auto exit = explorer_mode_exit(e, built_)) return *exit;
        const race_hud_state& h = ostrel_hud;
        if (h.lap_flag_hidden != 0) {
            set_hidden(e, true);
            return true;
        }
        e.x = h.lap_flag_position[0];
        e.y = h.lap_flag_position[1];
        e.hidden = 0;
        e.sync_instance();
        // Five frames of 125 ms make a 625 ms loop: at 1000 ms, 8 % 5 gives frame 3.
        show_frame(e, static_cast<std::int32_t>((flow_->now_ms / 125) % 5), 15, 16);
        return true;
    }

private:
    ostrel_flow* flow_;
    bool built_ = false;
};

// Parameter 0 the units, 1 the tens; shown beside the flag's place while
// more than one lap is left.
class lap_count_digit_behaviour final : public element_behaviour {
public:
    // The digit group goes above the low four bits, which keep the digit's index: the tens
    // element's 1 becomes 0x51.
    void on_attach(screen_element& e) override { e.parameters[0] = (e.parameters[0] & 15) | (lap_digit_group << 4); }

    bool update(screen_element& e) override {
        if (const auto exit = explorer_mode_exit(e, built_)) return *exit;
        const race_hud_state& h = ostrel_hud;
        const std::int64_t i = e.parameters[0] & 15;
        // With 12 laps left the units get n = 12 and the tens n = 1, drawn as 2 and 1. With 7 the
        // tens get 0 and hide, so there is no leading zero. A negative count is taken as 0 and
        // hides both.
        const std::int32_t n = std::max<std::int32_t>(h.laps_to_go, 0) / (i == 0 ? 1 : 10);
        if (h.lap_flag_hidden == 0 || race_globals.demo_race_active.load() != 0 || n == 0) {
            set_hidden(e, true);
            return true;
        }
        e.x = h.lap_flag_position[0] + static_cast<float>(6 - 12 * i) * hud_area.scale_x;
        e.y = h.lap_flag_position[1] - 8.0f * hud_area.scale_y;
        e.hidden = 0;
        e.sync_instance();
        select_element_frame(digit_groups()[lap_digit_group], e, static_cast<std::uint8_t>(n % 10));
        return true;
    }

private:
    static constexpr std::size_t lap_digit_group = 5;
    bool built_ = false;
};

}  // namespace

std::unique_ptr<element_behaviour> make_wrong_way(ostrel_flow& flow) { return std::make_unique<wrong_way_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_lap_flag(ostrel_flow& flow) { return std::make_unique<lap_flag_behaviour>(flow); }
std::unique_ptr<element_behaviour> make_lap_count_digit(ostrel_flow&) {
    return std::make_unique<lap_count_digit_behaviour>();
}

}  // namespace tvl::hud
