#pragma once

#include <memory>
#include <vector>

#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/screens/digit_groups.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl::test {

// The screen areas as the program lays them out for a window of w x h (the
// HUD at the 4:3 width).
inline void lay_out_window(float w, float h) {
    const float s = h / 384.0f;
    const auto area = [&](float width, float left, float scale_x) {
        screen_area a;
        a.width = width;
        a.height = h;
        a.left = left;
        a.right = w - left;
        a.top = 0.0f;
        a.bottom = h;
        a.inset_left = left + 5.0f;
        a.inset_right = w - left - 10.0f;
        a.inset_top = 5.0f;
        a.inset_bottom = h - 10.0f;
        a.centre_x = w / 2.0f;
        a.centre_y = h / 2.0f;
        a.scale_x = scale_x;
        a.scale_y = s;
        return a;
    };
    full_area = area(w, 0.0f, w / 512.0f);
    classic_area = area(512.0f * s, (w - 512.0f * s) / 2.0f, s);
    hud_area = classic_area;
}

// A first-game flow on recording services with the HUD's and panels'
// sheets loaded (digit sheets of ten frames in a row), a 640 x 480 window,
// and the race state the HUD reads at rest before and after.
struct hud_rig {
    front_end_rig fe;
    std::unique_ptr<texture_rig> textures;

    hud_rig() {
        textures = std::make_unique<texture_rig>(
            std::vector<texture_rig::texture>{
                {"DIGIT0", 220, 34}, {"DIGIT1", 120, 32}, {"DIGIT2", 80, 16}, {"DIGIT3", 120, 32},
                {"DIGIT4", 80, 16}, {"DIGIT5", 120, 32}, {"DIGIT6", 320, 38}, {"DIGIT8", 240, 32},
                {"DIGIT9", 320, 32}, {"MPH", 32, 16}, {"KPH", 32, 16}, {"HUDARROW", 32, 32},
                {"WRONGWAYTEXT", 256, 64}, {"TMAPDOT", 49, 7}, {"TRAFFIC", 63, 64}, {"CDPLAYER", 256, 64},
                {"WHEEL", 640, 64}, {"PEDAL", 640, 64}, {"CARICON", 216, 24}, {"MARKERS", 128, 16}},
            480.0f);
        lay_out_window(640.0f, 480.0f);
        reset_globals();
        reset_digit_groups();
    }
    ~hud_rig() {
        textures.reset();
        reset_globals();
        reset_digit_groups();
    }
    hud_rig(const hud_rig&) = delete;
    hud_rig& operator=(const hud_rig&) = delete;

    static void reset_globals() {
        ostrel_hud = race_hud_state{};
        cd_player_shown_until = 0;
        music_track = 0;
        ostrel_view = ostrel_race_view{};
        player_race_states = {};
        running_game_settings.metric = 0;
        cabinet_lamps = 0;
    }

    ostrel_flow& flow() { return fe.flow(); }
    recording_flow_services& services() { return fe.base.services; }
    sound_recorder& sounds() { return fe.base.services.recorder; }
    std::int64_t now() const { return fe.base.services.clock_ms; }

    // One game tick `ms` after the last: the frame's clock, then every
    // element's behaviour.
    void tick(std::int64_t ms = 16) {
        fe.base.services.clock_ms += ms;
        flow().now_ms = fe.base.services.clock_ms;
        flow().inputs = fe.base.services.read_inputs();
        update_screen_elements();
    }
    // The mode timer with `ms` left at the frame's clock.
    void time_left(std::int64_t ms) { race_globals.timer.set(ms, flow().now_ms); }

    // The listed elements whose picture started as `texture`, in list order.
    static std::vector<screen_element_ref> elements_named(std::string_view texture) {
        std::vector<screen_element_ref> out;
        for (const screen_element_ref& e : screen_elements().elements())
            if (e->name == texture) out.push_back(e);
        return out;
    }
};

// The frame a digit element shows (its low four bits, as the sheets keep it).
inline std::int64_t shown_digit(const screen_element& e) { return (e.parameters[1] >> 4) & 15; }

}  // namespace tvl::test
