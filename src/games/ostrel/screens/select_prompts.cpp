/*
 * Supplies the behaviours that the select screens attach to their prompts, timer digits, overlays
 * and waiting texts through the factory functions at the end. Their updates compare the front-end
 * choices with the element's parameters to decide whether it shows, and most take their animation
 * from the race timer's remaining time, so they hold no clock of their own. The choice overlay is
 * the exception: it advances one step per update and keeps its slide position in the object.
 */
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/screens/select_prompts.h"

#include <algorithm>
#include <string>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/race_globals.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

constexpr std::size_t timer_digit_group = 6;

std::int64_t select_time_left(const ostrel_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

bool picture_language() { return game_language == picture_text_language; }

// The picture of a text, with "J" in front in the picture language.
std::string text_picture(std::string_view name) {
    return picture_language() ? "J" + std::string(name) : std::string(name);
}

// The prompts go once the player confirmed what the screen asks for.
bool prompt_hidden() {
    // Each mode has its own confirming choice: joining at track select, the transmission at car
    // select. In other modes the prompts stay up.
    const ostrel_mode mode = current_ostrel_mode();
    return (mode == ostrel_mode::track_select && ostrel_choices.joined != 0) ||
           (mode == ostrel_mode::car_select && ostrel_choices.transmission_chosen != 0);
}

// The saw-tooth fade of the select screens' texts: out over each 1024 ms.
std::uint8_t saw_fade(std::int64_t time_left_ms) { return static_cast<std::uint8_t>((time_left_ms & 0xFF) / 4); }

class swing_prompt_behaviour final : public element_behaviour {
public:
    explicit swing_prompt_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        hud::set_hidden(e, prompt_hidden());
        if (e.hidden == 0) hud::show_frame(e, swing_frame(select_time_left(*flow_)), 64, 64);
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Parameter 0 picks the text and parameter 1 remembers which language form was applied, so the
// picture is looked up again only when the language setting changes.
class choose_text_behaviour final : public element_behaviour {
public:
    explicit choose_text_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int64_t language = picture_language() ? 1 : 0;
        if (e.parameters[1] != language) {
            hud::show_picture(e, text_picture(e.parameters[0] == 0 ? "TURNCHOOSE" : "PRESSSELECT"), texture_miss_warn);
            e.parameters[1] = language;
        }
        e.hidden = prompt_hidden() ? 1 : 0;
        e.transparency = saw_fade(select_time_left(*flow_));
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Shows one digit of the whole seconds left. With 16000 ms left the tens element shows 1 and the
// units element 6; at 9999 ms they show 0 and 9.
class select_timer_digit_behaviour final : public element_behaviour {
public:
    explicit select_timer_digit_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int64_t m = select_time_left(*flow_);
        // Clamped because the digit arithmetic below needs a value that is not negative.
        const std::int64_t s = std::max<std::int64_t>(m / 1000, 0);
        // Gone in the last quarter second, and blinking in 256 ms halves during the last six
        // seconds.
        bool hidden = m < 250 || (m < 6000 && (m & 0x100) != 0);
        // The rules can only add reasons to hide; none of them brings back a digit the timer has
        // hidden.
        switch ((e.parameters[0] >> 12) & 15) {
            case 0: hidden = hidden || ostrel_choices.transmission_chosen != 0; break;
            case 1: {
                const bool open = flow_->link != nullptr && flow_->link->stations.link_join_open.load() != 0;
                hidden = hidden || !open;
                break;
            }
            case 3: e.y = 220.0f * classic_area.scale_y; break;
            case 4: hidden = true; break;
            default: break;
        }
        hud::set_hidden(e, hidden);
        e.sync_instance();
        if (hidden) return true;
        const std::int64_t digit = (e.parameters[0] & 15) == 0 ? s / 10 % 10 : s % 10;
        select_element_frame(digit_groups()[timer_digit_group], e, static_cast<std::uint8_t>(digit));
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// One class for two jobs, chosen by parameter 0: values 2 and 3 fade a darkening picture in over
// the full area, 0 and 1 slide a transmission label down into place. Until the awaited choice is
// made the element stays hidden and its animation does not advance.
class choice_overlay_behaviour final : public element_behaviour {
public:
    // Reads only the front-end choices; takes the flow like its siblings.
    explicit choice_overlay_behaviour(const ostrel_flow&) {}

    void on_attach(screen_element&) override {
        // With this offset a selected label starts at centre_y - 105 - (centre_y + 60) = -165
        // scaled units, above the top edge.
        offset_ = classic_area.centre_y + 60.0f * classic_area.scale_y;
        speed_ = classic_area.scale_y;
    }

    bool update(screen_element& e) override {
        const front_end_choices& c = ostrel_choices;
        const std::int64_t p = e.parameters[0];
        // The track select overlay waits for the player to join; the other three wait for
        // transmission stage 1.
        const bool waiting = p == 3 ? c.joined == 0 : c.transmission_stage != 1;
        if (waiting) {
            hud::set_hidden(e, true);
            return true;
        }
        if (p >= 2) {
            // Eight less per update: from 255 it takes 24 updates and ends at 63.
            if (e.transparency > 64) e.transparency = static_cast<std::uint8_t>(e.transparency - 8);
            // The value -5 in parameter 1 marks that the element has already been stretched over
            // the full area, so this is done once.
            if (e.parameters[1] != -5) {
                e.x = full_area.left;
                e.y = full_area.top;
                e.width = full_area.right - full_area.left;
                e.height = full_area.bottom - full_area.top;
                e.parameters[1] = -5;
            }
            e.hidden = 0;
            e.sync_instance();
            return true;
        }
        const bool language = picture_language();
        // named_ forces the first lookup, as shown_language_ starts out equal to a language that
        // is not the picture one.
        if (language != shown_language_ || !named_) {
            hud::show_picture(e, text_picture(p == 0 ? "AUTOTRANS" : "MANUAL"), texture_miss_warn);
            shown_language_ = language;
            named_ = true;
        }
        const float sy = classic_area.scale_y;
        // The label slides into place, faster and faster, and stops there.
        if (speed_ <= offset_) {
            offset_ -= speed_;
            speed_ += 0.25f * sy;
        }
        // The selected label is opaque and sits higher; the other is faint, 25 units lower, and
        // vanishes once the transmission is chosen.
        const bool selected = c.auto_transmission == (p == 0 ? 1 : 0);
        if (selected) {
            e.hidden = 0;
            e.transparency = 0;
            e.y = classic_area.centre_y - 105.0f * sy - offset_;
        } else {
            e.hidden = c.transmission_chosen == 1 ? 1 : 0;
            e.transparency = 144;
            e.y = classic_area.centre_y - 80.0f * sy - offset_;
        }
        e.sync_instance();
        return true;
    }

private:
    float offset_ = 0.0f;
    float speed_ = 0.0f;
    bool shown_language_ = false;
    bool named_ = false;
};

class wait_text_behaviour final : public element_behaviour {
public:
    explicit wait_text_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        // Parameter 0 waits for joining, any other value for the transmission.
        const bool waiting = e.parameters[0] == 0 ? ostrel_choices.joined == 0 : ostrel_choices.transmission_chosen == 0;
        e.hidden = waiting ? 1 : 0;
        e.transparency = saw_fade(select_time_left(*flow_));
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

}  // namespace

std::int32_t swing_frame(std::int64_t time_left_ms) {
    // The 16-bit cast keeps the phase within 0-9 even for a negative time. At 16000 ms, 16000 /
    // 128 = 125 gives phase 5 and so frame 1; a full swing lasts 1280 ms.
    const std::int32_t phase = static_cast<std::uint16_t>(time_left_ms) / 128 % 10;
    if (phase <= 3) return phase;
    if (phase <= 6) return 6 - phase;
    return 0;
}

std::unique_ptr<element_behaviour> make_swing_prompt_behaviour(const ostrel_flow& flow) {
    return std::make_unique<swing_prompt_behaviour>(flow);
}
std::unique_ptr<element_behaviour> make_choose_text_behaviour(const ostrel_flow& flow) {
    return std::make_unique<choose_text_behaviour>(flow);
}
std::unique_ptr<element_behaviour> make_select_timer_digit_behaviour(const ostrel_flow& flow) {
    return std::make_unique<select_timer_digit_behaviour>(flow);
}
std::unique_ptr<element_behaviour> make_choice_overlay_behaviour(const ostrel_flow& flow) {
    return std::make_unique<choice_overlay_behaviour>(flow);
}
std::unique_ptr<element_behaviour> make_wait_text_behaviour(const ostrel_flow& flow) {
    return std::make_unique<wait_text_behaviour>(flow);
}

}  // namespace tvl
