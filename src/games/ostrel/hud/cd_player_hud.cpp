/*
 * Puts a picture and a tune digit at the bottom of the race screen and hides them again by the
 * clock. The build call creates both elements once and gives each its own behaviour; later calls
 * only move a shared deadline. Each behaviour compares the flow's clock with that deadline on
 * every update, so nothing has to switch the banner off. The behaviours keep a pointer to the
 * flow, which must outlive the group.
 */
#include "games/ostrel/hud/cd_player_hud.h"

#include <array>
#include <memory>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

constexpr std::int8_t cd_player_marker = 6;
constexpr std::int8_t movie_marker = 2;
constexpr std::int32_t banner_digit = 0x42;  // digit group 4, index 2
constexpr std::int64_t banner_ms = 3000;

screen_element_group cd_player_group;

class cd_player_behaviour final : public element_behaviour {
public:
    // One class serves both elements; the low four bits of the first parameter tell them apart, 2
    // for the digit and 0 for the picture.
    explicit cd_player_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const bool hidden = race_globals.game_mode.load() != game_mode_race || flow_->now_ms > cd_player_shown_until;
        hud::set_hidden(e, hidden);
        if (hidden) return true;
        if ((e.parameters[0] & 15) == 2) {
            // The mask wraps the number to 0 to 7: track 0 shows 1, track 6 shows 7 and track 7
            // shows 0.
            const auto tune = static_cast<std::uint8_t>((music_track + 1) & 7);
            select_element_frame(digit_groups()[4], e, tune);
        } else if (banner_texture_marker != cd_player_marker) {
            // The picture is chosen again only when the marker names another user of the banner
            // texture, not on every frame.
            hud::show_picture(e, "CDPLAYER", texture_miss_warn);
            banner_texture_marker = cd_player_marker;
        }
        return true;
    }

private:
    const ostrel_flow* flow_;
};

}  // namespace

void build_cd_player_hud(ostrel_flow& flow) {
    if (race_globals.game_mode.load() != game_mode_race || banner_texture_marker == movie_marker) return;
    if (!cd_player_group) {
        const ostrel_flow* f = &flow;
        const behaviour_factory make = [f] { return std::make_unique<cd_player_behaviour>(*f); };
        const std::array<element_descriptor, 2> rows{{
            {"CDPLAYER", static_cast<std::int32_t>(hud_area.centre_x - 128.0f * hud_area.scale_x),
             static_cast<std::int32_t>(hud_area.inset_bottom - 64.0f * hud_area.scale_y), 0, 0, make},
            {"DIGIT2", static_cast<std::int32_t>(hud_area.centre_x + 55.0f * hud_area.scale_x),
             static_cast<std::int32_t>(hud_area.inset_bottom - 34.0f * hud_area.scale_y), 0, banner_digit, make},
        }};
        cd_player_shown_until = flow.now_ms + banner_ms;
        build_screen_element_group(cd_player_group, rows);
        banner_texture_marker = cd_player_marker;
    }
    cd_player_shown_until = flow.now_ms + banner_ms;
}

void remove_cd_player_hud() {
    if (!cd_player_group) return;
    // The elements leave the screen before the handle is dropped; the empty handle then lets the
    // next build call create them anew.
    remove_screen_element(cd_player_group);
    cd_player_group.reset();
}

}  // namespace tvl
