/*
 * Passes a new window size on to whatever is laid out from it. The metrics come first, because the
 * radar placement reads the HUD area they rewrite, and the screen elements are told last.
 */
#include "app/screen_resize.h"

#include "base/current_game.h"
#include "app/screen_metrics.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/radar_placement.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_size.h"

namespace tvl {

void follow_screen_resize(std::int32_t width, std::int32_t height, float hud_position_bias) {
    update_screen_metrics(width, height, hud_position_bias);
    screen_size = {static_cast<float>(width), static_cast<float>(height)};
    // The radar and race HUD are re-placed only while this game is current; the notification below
    // goes out for every game.
    if (current_game == game_ostrel) {
        ostrel::place_radar(hud_area.scale_x, hud_area.scale_y, hud_area.inset_left, hud_area.inset_top);
        follow_race_hud_resize();
    }
    // Animated screen elements re-place themselves for the new metrics.
    notify_screen_elements_of_resize();
}

}  // namespace tvl
