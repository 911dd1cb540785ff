/*
 * Turns the front end's finished background loads into a standing showroom. poll_front_end_loads
 * is called frame after frame and collects the car models and the colour rows separately, each
 * marked as outstanding by a non-zero request number in the flow's front-end memory. Once both
 * numbers are 0 and the logo has been up long enough, open_showroom puts the choices, link, camera
 * and attract state back to their starting values. The models and colours have to be taken before
 * that, because the scene is built there.
 */
#include <algorithm>

#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/flow/select_rosters.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/screens/showroom.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/camera/camera_views.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// The logo screen shows at least this long (abort released cuts it short).
constexpr double least_logo_ms = 2700.0;
constexpr std::uint16_t showroom_sound = 0x8046;
// Lamps 5-7, 9 and the one mirrored on the LEDs.
constexpr std::uint64_t showroom_lamps = 0x2E0 | (std::uint64_t{1} << 32);

// The showroom's cars, in their first colour, are the car folders.
void take_showroom_models(const std::vector<std::int32_t>& loaders) {
    // The smaller of the two sizes keeps the copy inside both lists. With fewer loaders than
    // showroom cars, the remaining entries of car_folder_loaders keep their old values.
    const std::size_t n = std::min<std::size_t>(loaders.size(), showroom_car_count);
    std::copy_n(loaders.begin(), n, car_folder_loaders.begin());
}

// Every car's colours, in the order they were asked for: car after car.
void take_colour_rows(ostrel_front_end_memory& m, const std::vector<std::int32_t>& rows, bool ninth_colour) {
    // The divisor has to match the number of colours requested per car, or rows slide onto the
    // wrong car. With nine rows a car, row 20 belongs to car 2 (20 / 9), as its third colour.
    const std::size_t colours = ninth_colour ? plain_car_colours + 1 : plain_car_colours;
    std::array<std::vector<std::int32_t>, showroom_car_count> by_car;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t car = i / colours;
        if (car < by_car.size()) by_car[car].push_back(rows[i]);
    }
    // The whole array is replaced, so no rows of an earlier load survive, and a car that got none
    // ends with an empty list.
    m.colour_rows = std::move(by_car);
}

// The frame the loads end: the showroom stands and track select can begin.
void open_showroom(ostrel_flow& flow) {
    hide_logo_screen(flow);
    front_end_choices& choices = ostrel_choices;
    ostrel_link_flow& link = flow.link->stations.flow;
    choices.pad_count = 0;
    choices.joined = 0;
    set_mode_timer(flow, select_timer_ms);
    resolve_car_models(false);
    choices.car_chosen_ms = 0;
    choices.ready_flag = 0;
    link.all_ready_time = 0;
    link.race_setup_received = 0;
    choices.mirror_mode = 0;
    race_globals.explorer_race = 0;
    flow.state.front_end.last_track_sent = -1;
    choices.drive_off_stage = 0;
    choices.marked_pad = -1;
    build_showroom_scene(flow);

    view_mode = view_mode_smooth_chase;
    camera_views.path_start = 0;
    camera_views.path_key = 0;
    camera_views.path_next_key = 0;
    advance_camera_path();

    flow.services->sound().queue_word(showroom_sound);
    flow.services->clear_lamps(showroom_lamps);
    flow.services->leds_off();
    loaded_texture_set = texture_set_kind::none;
    race_globals.demo_race_active = 0;
    flow.state.attract.demo_race_prepared = 0;
    flow.state.attract.shown_step = attract_step_none;
    // The demo races moved the followed slot round; a game follows its own car.
    race_globals.viewed_car = 0;
    ostrel_flags.local_player_slot = 0;
    flow.state.sound_timers = attract_sound_timers{};
}

}  // namespace

bool poll_front_end_loads(ostrel_flow& flow) {
    ostrel_front_end_memory& m = flow.state.front_end;
    const logo_screen_state& logo = flow.screens.logo;
    // The logo test keeps the polling alive after both requests are done but the least showing
    // time is still running. Without it the showroom would not open in that case.
    if (m.model_request == 0 && m.colour_request == 0 && !logo.up()) return false;
    ostrel_asset_services& assets = *flow.assets;
    if (m.model_request != 0) {
        // An empty result leaves the request number standing, so the same request is asked for
        // again on the next frame.
        if (const auto loaders = assets.take_folders(m.model_request)) {
            take_showroom_models(*loaders);
            m.model_request = 0;
        }
    }
    if (m.colour_request != 0) {
        if (const auto rows = assets.take_folders(m.colour_request)) {
            take_colour_rows(m, *rows, assets.ninth_colour_allowed());
            m.colour_request = 0;
        }
    }
    if (m.model_request != 0 || m.colour_request != 0) return true;
    // A released abort shortens the logo's wait but not the loads, since an outstanding request
    // has already returned above. A logo started at 10000 ms otherwise holds until 12700 ms.
    const bool cut_short = flow.inputs.was_released(flow_control::abort);
    if (!cut_short && logo.up() && flow.services->session_ms() - logo.start_ms < least_logo_ms) return true;
    open_showroom(flow);
    return false;
}

}  // namespace tvl
