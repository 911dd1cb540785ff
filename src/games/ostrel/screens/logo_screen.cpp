/*
 * Shows four spinning letters while folders load on the upload worker. show_logo_screen creates
 * the letters as scene nodes and a hidden backdrop element whose behaviour moves them at each
 * update, then starts the race load or the front-end load. The loads are only requested here:
 * their handles go into flow.state.front_end for later use. hide_logo_screen removes letters,
 * texts and backdrop, and resets the state so that the screen can be shown again.
 */
#include "games/ostrel/screens/logo_screen.h"

#include <cmath>
#include <memory>

#include "assets/asset_lookup.h"
#include "assets/object_tree.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_bookkeeping.h"
#include "games/ostrel/race/race_participants.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/sound/sound_output.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

constexpr std::uint16_t loading_sound = 0x80D3;
constexpr std::int64_t front_end_load_timer_ms = 999000;
// What the loads ask of the upload worker: everything, or the textures alone.
constexpr std::uint32_t load_everything = 0xB;
// Differs from the full load by bit 0x2 alone, which is left out here.
constexpr std::uint32_t load_textures = 0x9;

// Sine and cosine of 45 degrees, which keeps the rows of the tilted matrices at unit length.
constexpr float r = 0.70710677f;
// Each letter stands a quarter turn about the vertical axis, rolled 0, 45,
// 90 and 135 degrees about its third row's axis.
constexpr std::array<mat3_f32, 4> letter_rotations{{
    {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
    {{{0, -r, r}, {0, r, r}, {-1, 0, 0}}},
    {{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}},
    {{{0, -r, -r}, {0, -r, r}, {-1, 0, 0}}},
}};

// About 1.6 turns per second.
constexpr float spin_radians_per_second = 10.0f;
constexpr float letters_start_depth = 75.0f;
// The depth falls in a straight line from 75: 45 after one second, 15 after two.
constexpr float letters_feet_per_second = 30.0f;
constexpr float backdrop_depth = 60.0f;

bool live_node(std::int32_t index) {
    // The range is tested before the node is looked up, so an index such as no_node never reaches
    // the tree. A node that has been removed is reported as not live.
    return index >= 0 && index < object_tree_capacity && scene_tree().node(index).in_use != 0;
}

// Spins the title letters about their own axes and brings them closer, from
// the game's session time; the black backdrop it runs on stays hidden.
class logo_spin_behaviour final : public element_behaviour {
public:
    explicit logo_spin_behaviour(ostrel_flow& flow) : flow_(&flow) {}

    void on_attach(screen_element& element) override {
        // The clock starts when the element is attached, so the first update covers only the time
        // since then.
        last_ms_ = flow_->services->session_ms();
        total_s_ = 0.0;
        // The backdrop is there to receive updates, not to be seen.
        element.hidden = 1;
        element.depth = backdrop_depth;
        element.sync_instance();
    }

    bool update(screen_element&) override {
        const double now = flow_->services->session_ms();
        const double dt = (now - last_ms_) / 1000.0;
        last_ms_ = now;
        // Added up before the early return below, so that distance is never lost on short steps.
        total_s_ += dt;
        const auto angle = static_cast<float>(spin_radians_per_second * dt);
        // At 10 radians per second this passes over steps of 0.1 ms or less. The small turn is
        // dropped, while its distance shows up in the next depth.
        if (std::fabs(angle) <= 0.001f) return true;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const auto depth = static_cast<float>(letters_start_depth - letters_feet_per_second * total_s_);
        for (const std::int32_t index : flow_->screens.logo.letter_nodes) {
            if (!live_node(index)) continue;
            auto& t = scene_tree().node(index).transform;
            // Turns the first two rows into each other and leaves the third alone, which makes the
            // third the spin axis. The turn is applied to the matrix as it stands, so the four
            // letters keep their different starting rolls. Both old values are read first because
            // each new one needs them both.
            for (std::size_t k = 0; k < 3; ++k) {
                const float row0 = t[0][k];
                const float row1 = t[1][k];
                t[1][k] = row1 * c + row0 * s;
                t[0][k] = row0 * c - row1 * s;
            }
            // Taken from the total time and not stepped, so the four letters share one depth.
            t[3][2] = depth;
        }
        return true;
    }

private:
    ostrel_flow* flow_;
    double last_ms_ = 0.0;
    double total_s_ = 0.0;
};

void queue_loading_sound(ostrel_flow& flow) {
    flow.services->sound().queue_word(loading_sound);
}

// The race's folders on the upload worker, after its track files were read.
void start_race_load(ostrel_flow& flow) {
    const bool demo = race_globals.demo_race_active.load() != 0;
    start_race_bookkeeping(flow.now_ms);
    ostrel_link& link = flow.link->stations;
    build_race_car_lists(std::span<const link_station, link_slot_count>(link.stations));
    if (!demo) queue_loading_sound(flow);
    // Clears the node indexes of the cars, so that none from an earlier race is followed into the
    // new scene.
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) player_race_states[slot].scene_node = no_node;

    const std::string track_folder = track_folder_path(race_globals.selected_track.load());
    ostrel_asset_services& assets = *flow.assets;
    if (demo) assets.register_world_object_types();
    // Forgets what was loaded before the textures are replaced. Screens such as the high-score
    // table skip their own load when this marker already names their set, so it must not keep an
    // old value.
    banner_texture_marker = -1;
    loaded_texture_set = texture_set_kind::none;
    assets.read_track_data(track_folder);

    std::vector<std::string> folders{"HUD"};
    loaded_texture_set = texture_set_kind::hud;
    for (std::string& car : draw_race_car_folders(link, *flow.services, ostrel_choices.car_colour, 1))
        folders.push_back(std::move(car));
    folders.push_back(track_folder);
    folders.emplace_back("REFLECT");
    // The call hands over the folder list and stores the request, and the function ends without
    // waiting for it here.
    flow.state.front_end.race_request = assets.request_folders(std::move(folders), load_everything);
}

// The showroom's folders on the upload worker; the game moves to track select.
void start_front_end_load(ostrel_flow& flow) {
    queue_loading_sound(flow);
    // 999 seconds on the mode timer, far longer than the two seconds or so of a normal screen
    // change, leaves the load time to finish.
    set_mode_timer(flow, front_end_load_timer_ms);
    ostrel_asset_services& assets = *flow.assets;
    ostrel_front_end_memory& m = flow.state.front_end;
    m.model_request = assets.request_folders(showroom_model_folders(), load_everything);
    m.colour_request = assets.request_folders(showroom_colour_folders(assets.ninth_colour_allowed()), load_textures);
    // The mode changes last, when both request handles are already stored for track select to
    // find.
    enter_mode(flow, ostrel_mode::track_select);
}

}  // namespace

void show_logo_screen(ostrel_flow& flow, logo_kind kind) {
    logo_screen_state& logo = flow.screens.logo;
    if (logo.up()) return;
    load_front_end_folders(*flow.assets, kind == logo_kind::race_load ? 2 : 1);

    object_tree& tree = scene_tree();
    // The models are looked up by name, so this comes after the front-end folders were loaded. The
    // letters are created at the origin and get their depth from the first update that turns them.
    for (std::size_t i = 0; i < logo.letter_nodes.size(); ++i)
        logo.letter_nodes[i] = tree.create_node(find_object(title_letter_models[i]), {0.0f, 0.0f, 0.0f},
                                                letter_rotations[i], no_node, 0, 0);

    // The behaviour keeps a pointer to flow, so flow must outlive this element.
    const element_descriptor backdrop{"BLACK2", classic_x(0), classic_y(0), 0, 0,
                                      [&flow] { return std::make_unique<logo_spin_behaviour>(flow); }};
    build_screen_element_group(logo.group, std::span<const element_descriptor>(&backdrop, 1));
    logo.start_ms = flow.services->session_ms();

    if (kind == logo_kind::race_load)
        start_race_load(flow);
    else
        start_front_end_load(flow);
}

void hide_logo_screen(ostrel_flow& flow) {
    logo_screen_state& logo = flow.screens.logo;
    if (!logo.up()) return;
    for (std::int32_t& index : logo.letter_nodes) {
        // The index is cleared even when its node is already gone. Without that, a later node in
        // the same place could be taken for a letter.
        if (live_node(index)) scene_tree().remove(index);
        index = no_node;
    }
    // Empties the shared text queue, including any text another screen has put there.
    flush_overlay_text();
    if (logo.group) remove_screen_element(logo.group);
    logo.group.reset();
    logo.start_ms = -1.0;
}

}  // namespace tvl
