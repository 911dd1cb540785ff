#include "games/vennix/flow/race_set_up.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <system_error>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/object_tree.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/pre_race_lines.h"
#include "games/vennix/flow/race_display_program.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/race_progress.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/delayed_contact.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_start_values.h"
#include "games/vennix/world/dob_objects.h"
#include "runtime/car_state.h"
#include "runtime/drawing_axes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

// No car's data file comes near this; a larger one is a damaged drive.
constexpr std::uintmax_t race_data_file_limit = 16u << 20;

void hide_scene_node(object_tree& tree, std::int32_t node) {
    if (node >= 0 && node < object_tree_capacity) tree.node(node).flags |= node_flag::hidden;
}

std::vector<std::uint8_t> read_loaded_data_file(const std::string& path) {
    return read_race_data_file(asset_registry().origin().data_folder, path);
}

// The current road block's centre line as the race route walks it (its
// segments' origins, the range first..last and the wrap segment); false
// without a usable road.
bool route_road_of(const road_block* block, route_road& road) {
    if (block == nullptr || block->segments.empty()) return false;
    const auto last_segment = static_cast<std::int32_t>(block->segments.size()) - 1;
    road.first = std::clamp<std::int32_t>(block->range_first, 0, last_segment);
    road.last = std::clamp<std::int32_t>(block->range_end, road.first, last_segment);
    road.wrap = std::clamp<std::int32_t>(block->wrap_segment, road.first, road.last);
    road.positions.reserve(block->segments.size());
    for (const road_segment& segment : block->segments) road.positions.push_back(segment.origin);
    return true;
}

// The race's checkpoints as the route meets them: each on the centre-line
// node nearest to it.
checkpoint_ring route_ring_of(const race_checkpoints& checkpoints, const route_road& road) {
    checkpoint_ring ring;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(checkpoints.count, 0)), max_track_checkpoints);
    for (std::size_t j = 0; j < count; ++j) {
        const track_checkpoint& c = checkpoints.entries[j];
        checkpoint_record record;
        record.position = c.position;
        record.first_lap_time = c.first_lap_bonus_ms / 1000.0f;
        record.later_lap_time = c.later_lap_bonus_ms / 1000.0f;
        float best = std::numeric_limits<float>::max();
        for (std::int32_t node = road.first; node <= road.last; ++node) {
            const vector3 p = to_drawing_axes(road.positions[static_cast<std::size_t>(node)]);
            const float dx = p[0] - c.position[0], dy = p[1] - c.position[1], dz = p[2] - c.position[2];
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best) {
                best = d;
                record.road_node = static_cast<std::int16_t>(node);
            }
        }
        ring.records.push_back(record);
    }
    const auto last = static_cast<std::int32_t>(std::max<std::size_t>(count, 1) - 1);
    ring.wrap = std::clamp<std::int32_t>(checkpoints.loop_start, 0, last);
    ring.finish = std::clamp<std::int32_t>(checkpoints.lap_line, 0, last);
    ring.direction = checkpoints.direction < 0 ? -1 : 1;
    return ring;
}

}  // namespace

std::vector<std::uint8_t> read_race_data_file(const std::filesystem::path& data_folder, const std::string& path) {
    const std::filesystem::path file = data_folder / path;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > race_data_file_limit) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
    return bytes;
}

void set_up_vennix_race_cars(vennix_flow& flow, bool race) {
    const race_start_memory& rs = flow.state.race_start;
    car_effects_state& effects = car_effects();
    delayed_contacts = {};
    // A player's race views this cabinet's car, whichever car a demo race
    // before it followed.
    if (race) race_globals.viewed_car = 0;
    race_car_setup_inputs in;
    in.full = race;
    in.now_ms = flow.now_ms;
    {
        auto lock = flow.services->lock_game();
        in.game_mutex = lock.mutex();
    }
    const dob_scene_context scene{scene_tree(), asset_registry()};
    in.scene = &scene;
    // Each car finds its parts in its own model set; a car without one
    // searches every loaded set.
    for (std::size_t car = 0; car < in.car_model.size(); ++car) {
        const std::int32_t set = rs.car_model_set_of[car];
        effects.car_loader[car] = set;
        if (set < 0) continue;
        in.car_model[car] = vennix_race_setup.car_type_choice[car];
        in.car_colour[car] = vennix_race_setup.car_colour_choice[car];
    }
    in.read_data = read_loaded_data_file;
    in.view_mode = race_start_view(flow);
    in.ghost_count = phantoms.loaded;
    // Respawns search the progress path against its direction on a track
    // raced the other way.
    vennix_placement_track.reverse_track = flow.state.race.checkpoints.direction < 0;
    // A race drives with the gearbox the player chose and may still leave
    // automatic while it starts (when the cabinet allows manual); a demo
    // race is automatic.
    const front_end_memory& fe = flow.state.front;
    const bool manual_allowed = fe.manual_allowed[0] == 1 && fe.manual_allowed[1] == 1;
    set_race_gearbox(!race || fe.automatic_gearbox != 0, race && manual_allowed);
    // The race route through the checkpoints: the demo race draws its
    // start points from it.
    route_road road;
    checkpoint_ring ring;
    if (route_road_of(current_road_block(), road) && flow.state.race.checkpoints.count > 0) {
        ring = route_ring_of(flow.state.race.checkpoints, road);
        in.checkpoints = &ring;
        in.road = &road;
    }
    set_up_race_cars(in);
    {
        // The track map's markers wait for each car's first racing step.
        auto lock = flow.services->lock_game();
        for (std::size_t car = 0; car < race_cars_used; ++car) {
            car_states[car].placement_done = 0;
            car_states[car].placement_pending = 1;
        }
        // A demo race run without sound keeps every car silent.
        const std::uint8_t sound_off = !race && !flow.state.attract_steps.sounds_on ? 1 : 0;
        for (player_race_state& player : player_race_states) player.sound_off = sound_off;
    }
    // Every car now stands at its start: the simulation thread may step them.
    race_globals.cars_ready = 1;
    // The track map's lap target starts as the set-up's HUD values say; lap
    // ends and the results change it from here.
    marker_table& markers = flow.state.race.markers;
    markers.laps_left = vennix_race_hud.lap_flag_hidden;
    markers.remaining_laps = static_cast<std::int16_t>(std::clamp(vennix_race_hud.laps_to_go, 0, 99));
    markers.lap_line = lap_line_on_map(flow.state.race.checkpoints, race_globals.selected_track.load(), vennix_race_hud);

    race_view view;
    gather_race_view(flow, view);
    set_up_race_display(view, flow.now_ms, race);
    // The header lines belong to full races only; a demo race shows none.
    race_display.pre_race = {};
    if (race) {
        const bool known_track = view.track >= 0 && static_cast<std::size_t>(view.track) < vennix_race_setup.race_laps.size();
        const std::uint32_t laps = known_track ? vennix_race_setup.race_laps[static_cast<std::size_t>(view.track)] : 0u;
        fill_pre_race_lines(race_display.pre_race, flow.players, view.track, view.link_mask, laps);
    }
}

void take_down_race_scene() {
    race_globals.cars_ready = 0;
    object_tree& tree = scene_tree();
    for (player_race_state& record : player_race_states) {
        hide_scene_node(tree, record.scene_node);
        for (car_effect_slot& slot : record.effect_slot) {
            if (slot.callback != nullptr) {
                slot.callback(slot, 0);
            } else if (slot.node_index >= 0) {
                hide_scene_node(tree, slot.node_index);
                slot.node_index = -1;
            }
        }
    }
}

}  // namespace tvl
