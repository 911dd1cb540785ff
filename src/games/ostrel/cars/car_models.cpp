/*
 * Resolves the names of car, track and effect assets into references for one scene, then builds
 * and updates the cars' nodes from them. resolve_car_models fills car_model_refs and
 * effect_textures and empties ostrel_car_parts, so create_car_parts has to run after it for each
 * slot. The nodes made there get their reflection maps from set_car_reflections and new models
 * from apply_car_damage_models. Names are computed from an index, so the name tables here and the
 * index constants in the header must keep the same order.
 */
#include "games/ostrel/cars/car_models.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/object_tree.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_damage_bits.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

// The position is the part kind. Corner and roof names come in threes, one per damage level, while
// the H names alternate L and R within a level. Moving a name breaks the car_part constants:
// corner_fl = 17 has to be D0_FL1.
constexpr std::array<const char*, car_part_kinds> part_suffixes{
    "FRAME1", "WHEEL0", "WBLUR0", "BRAKES1", "D0_WD1", "D0_WF1", "D0_WP1", "D0_WB1", "H0_L",   "H0_R",
    "H1_L",   "H1_R",   "H2_L",   "H2_R",    "D0_FR1", "D1_FR1", "D2_FR1", "D0_FL1", "D1_FL1", "D2_FL1",
    "D0_RR1", "D1_RR1", "D2_RR1", "D0_RL1",  "D1_RL1", "D2_RL1", "D0_TOP1", "D1_TOP1", "D2_TOP1"};

// Both ends are included, and the numbers run down when `first` is above `last`: FLAG2L from 2 to
// 0 gives FLAG2L2, FLAG2L1, FLAG2L0. The end test follows the push, so equal ends give one name.
void append_numbered(std::vector<std::string>& out, const char* stem, int first, int last, const char* tail = "") {
    const int step = first <= last ? 1 : -1;
    for (int i = first;; i += step) {
        out.push_back(fmt::format("{}{}{}", stem, i, tail));
        if (i == last) break;
    }
}

// A name's position plus 348 is its model index, so an insertion shifts the car_model constants
// after it. The list must hold 203 names (348 + 203 = car_model_count), or car_model_name would
// read past its end.
std::vector<std::string> build_further_names() {
    std::vector<std::string> n{"HULKL1",       "FINISH2O1",  "CHECKPOINTL1", "AAANULLOBJ",
                               "POST2REDO1",   "POST2GREENO1", "POST2BLUEO1", "MGUVARROWS"};
    // The eight names above take 348 to 355, so CARBLAST1 lands on car_blast = 356 and, 15 names
    // later, SPARKO3 on spark = 371.
    append_numbered(n, "CARBLAST", 1, 15);
    n.push_back("SPARKO3");
    for (const char* stem : {"SMOKE", "SMOKE_FAST", "SMOKE_DARK", "DUST", "SPLASH"}) append_numbered(n, stem, 1, 16);
    n.push_back("CONE1L1");
    n.push_back("CONE2L1");
    append_numbered(n, "METERL", 1, 5);
    append_numbered(n, "TMUNCHL", 1, 6);
    // The formatted stem is a temporary that lives until the end of the full expression, so its
    // c_str() stays valid throughout the call.
    for (int g = 1; g <= 4; ++g) append_numbered(n, fmt::format("TREEHIT{}L", g).c_str(), 1, 3);
    append_numbered(n, "WINDOWAL", 1, 7);
    append_numbered(n, "WINDOWBL", 1, 7);
    for (int k = 1; k <= 3; ++k) append_numbered(n, fmt::format("PMUNCH_0{}L", k).c_str(), 1, 2);
    append_numbered(n, "FENCEL", 1, 12);
    for (int g = 0; g <= 2; ++g) append_numbered(n, fmt::format("CROWD{}L", g).c_str(), 1, 4);
    append_numbered(n, "FLAG1AL", 9, 0);
    // The FLAG2L and FLAG3L frames count down from the middle and wrap from 0 to 9: entries 531 to
    // 533 are FLAG2L2 to FLAG2L0, and 534 is FLAG2L9.
    append_numbered(n, "FLAG2L", 2, 0);
    append_numbered(n, "FLAG2L", 9, 3);
    append_numbered(n, "FLAG3L", 6, 0);
    append_numbered(n, "FLAG3L", 9, 7);
    return n;
}

// The list is built on the first call and kept, so the per-index lookups in car_model_name don't
// format all the names again.
const std::vector<std::string>& further_names() {
    static const std::vector<std::string> names = build_further_names();
    return names;
}

// Fireball numbers with a texture of their own, in table order.
constexpr std::array<int, 24> fireball_numbers{0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 12, 14,
                                               15, 16, 18, 20, 21, 22, 24, 25, 26, 27, 28, 30};
// Same order as black_cloud (32) to white_cloud_a (38), since effect_texture_name indexes it with
// the distance from black_cloud.
constexpr std::array<const char*, 7> reflection_names{"REF_BCLOUD",  "REF_WCLOUD",  "REF_BTUNNEL", "REF_WTUNNEL",
                                                      "REF_BTUNNEL2", "REF_WTUNNEL2", "REF_WCLOUDA"};

// `which` must be 0 to 68, as it is not checked here. The stored node index is, so a part that was
// not created gives null and the callers skip it.
object_tree_node* part_node(const car_parts& parts, std::int32_t which) {
    const std::int32_t index = parts.nodes[static_cast<std::size_t>(which)];
    if (index < 0 || index >= object_tree_capacity) return nullptr;
    return &scene_tree().node(index);
}

// An entry outside the table leaves the node's present model in place.
void show_model(const car_parts& parts, std::int32_t which, std::int32_t entry) {
    if (object_tree_node* n = part_node(parts, which))
        if (entry >= 0 && entry < car_model_count) n->model = car_model_refs[static_cast<std::size_t>(entry)];
}

void hide_part(const car_parts& parts, std::int32_t which, std::int32_t mode = 1) {
    const std::int32_t index = parts.nodes[static_cast<std::size_t>(which)];
    if (index >= 0 && index < object_tree_capacity) scene_tree().hide(index, mode);
}

// A texture index out of range puts an empty reference in the override, but the scale is still
// written.
void reflect(const car_parts& parts, std::int32_t which, std::int32_t texture, float amount) {
    object_tree_node* n = part_node(parts, which);
    if (n == nullptr) return;
    n->texture_override = texture >= 0 && texture < effect_texture::count ? effect_textures[static_cast<std::size_t>(texture)]
                                                                           : texture_ref{};
    n->reflection_scale = amount;
}

}  // namespace

// The folder number drops out of the name: entry 88 is folder 3, kind 1 (3 * 29 + 1), and gives
// TEMPWHEEL0 just as entry 1 does. Only the loader searched tells the cars apart.
std::string car_model_name(std::int32_t index) {
    if (index < 0 || index >= car_model_count) return {};
    if (index < further_models_first)
        return std::string("TEMP") + part_suffixes[static_cast<std::size_t>(index % car_part_kinds)];
    return further_names()[static_cast<std::size_t>(index - further_models_first)];
}

std::string effect_texture_name(std::int32_t index) {
    if (index < 0 || index >= effect_texture::count) return {};
    if (index < effect_texture::shadow) return fmt::format("SPARK0{}A", index + 1);
    if (index == effect_texture::shadow) return "SHADBLUR";
    if (index == effect_texture::skid) return "SKID04";
    if (index < effect_texture::black_cloud)
        return fmt::format("FBALL{:02d}", fireball_numbers[static_cast<std::size_t>(index - effect_texture::fireball)]);
    return reflection_names[static_cast<std::size_t>(index - effect_texture::black_cloud)];
}

// The result is a position in the table, not n itself: 9 is at position 8 and gives 8 + 8 = 16,
// which effect_texture_name turns back into FBALL09. A number not in the table, such as 7, gives
// the last one, 31.
std::int32_t fireball_texture(std::int32_t n) {
    for (std::size_t i = 0; i < fireball_numbers.size(); ++i)
        if (fireball_numbers[i] == n) return effect_texture::fireball + static_cast<std::int32_t>(i);
    return effect_texture::fireball + static_cast<std::int32_t>(fireball_numbers.size()) - 1;
}

// Every entry is rewritten on each call, with an empty reference where a folder is unused or not
// loaded, so nothing from the previous scene stays in the tables.
void resolve_car_models(bool for_race) {
    const std::int32_t folders = for_race ? static_cast<std::int32_t>(race_cars_used) : car_folder_count;
    for (std::int32_t f = 0; f < car_folder_count; ++f) {
        const std::int32_t loader = car_folder_loaders[static_cast<std::size_t>(f)];
        for (std::int32_t k = 0; k < car_part_kinds; ++k) {
            model_ref& ref = car_model_refs[static_cast<std::size_t>(car_part_entry(f, k))];
            ref = f < folders && loader >= 0
                      ? find_object_in_loaders(car_model_name(car_part_entry(f, k)), loader, loader, object_miss_empty)
                      : model_ref{};
        }
    }
    for (std::int32_t i = further_models_first; i < car_model_count; ++i)
        car_model_refs[static_cast<std::size_t>(i)] = for_race ? find_object(car_model_name(i)) : model_ref{};
    if (for_race) show_world_object_models();

    release_race_effects();
    for (car_parts& parts : ostrel_car_parts) parts = car_parts{};
    // A default car_parts has 0 in each node, which part_node would take for a real node, hence
    // the second pass.
    for (car_parts& parts : ostrel_car_parts) parts.nodes.fill(no_node);
    for (std::int32_t t = 0; t < effect_texture::count; ++t) {
        const decoded_texture* found = find_texture(effect_texture_name(t), texture_miss_silent);
        effect_textures[static_cast<std::size_t>(t)] = found != nullptr ? found->ref : texture_ref{0, 0};
    }
}

// The slot doubles as the car folder, so the models come from that folder's 29 entries. Puff and
// marker nodes are left at no_node; create_puff_nodes is declared for those.
void create_car_parts(std::int32_t slot, bool detailed) {
    if (slot < 0 || slot >= car_folder_count) return;
    car_parts& parts = ostrel_car_parts[static_cast<std::size_t>(slot)];
    parts.nodes.fill(no_node);
    parts.detail = detailed ? 0 : 2;
    parts.puff_ring = 0;
    object_tree& tree = scene_tree();
    const auto model = [slot](std::int32_t k) { return car_model_refs[static_cast<std::size_t>(car_part_entry(slot, k))]; };
    // Reads the body's node index at the time of the call, so the body has to be created before
    // the first child.
    const auto child = [&](std::int32_t which, model_ref m, std::uint32_t flags) {
        parts.nodes[static_cast<std::size_t>(which)] = tree.create_node_at_origin(m, parts.nodes[car_node::body], flags);
    };
    parts.nodes[car_node::body] = tree.create_node_at_origin(model(car_part::frame), no_node, 0);
    child(car_node::hood, model(car_part::hood_right), 0);
    for (std::int32_t w = 0; w < 4; ++w) child(car_node::wheel_detail + w, model(car_part::wheel_detail + w), 0x80000);
    const std::uint32_t panel_flags = node_flag::secondary_list | (detailed ? 0x200000u : 0u);
    constexpr std::array<std::int32_t, 4> corners{car_part::corner_fr, car_part::corner_fl, car_part::corner_rr,
                                                  car_part::corner_rl};
    for (std::int32_t c = 0; c < 4; ++c) child(car_node::corner + c, model(corners[static_cast<std::size_t>(c)]), panel_flags);
    for (std::int32_t w = 0; w < 4; ++w) child(car_node::wheel + w, model(car_part::wheel), node_flag::secondary_list);
    child(car_node::roof, model(car_part::roof), 0);
    child(car_node::brake_lights, model(car_part::brakes), node_flag::secondary_list);
    tree.node(parts.nodes[car_node::brake_lights]).opacity = 255;
    child(car_node::blast, car_model_refs[car_model::car_blast], 0);
    tree.hide(parts.nodes[car_node::blast], 1);
    if (detailed)
        for (std::int32_t f = 0; f < 3; ++f) child(car_node::flame + f, car_model_refs[car_model::spark], 0);

    // set_car_reflections reads parts.detail and the nodes, so both must be set by now.
    if (detailed) {
        const bool track_3 = race_globals.selected_track.load() == 3;
        set_car_reflections(slot, track_3 ? effect_texture::white_cloud_a : effect_texture::white_cloud,
                            effect_texture::black_cloud, 0.6f);
    } else {
        set_car_reflections(slot, effect_texture::white_tunnel2, effect_texture::black_tunnel2, 2.0f);
    }
    ostrel_players[static_cast<std::size_t>(slot)].shown = 1;
}

// The wheel details get one map; body, hood, corners and roof get the other. Parts without a node
// are skipped.
void set_car_reflections(std::int32_t slot, std::int32_t wheel_texture, std::int32_t body_texture, float amount) {
    if (slot < 0 || slot >= car_folder_count) return;
    const car_parts& parts = ostrel_car_parts[static_cast<std::size_t>(slot)];
    for (std::int32_t w = 0; w < 4; ++w) reflect(parts, car_node::wheel_detail + w, wheel_texture, amount);
    for (std::int32_t which : {car_node::body, car_node::hood, car_node::corner, car_node::corner + 1, car_node::corner + 2,
                               car_node::corner + 3, car_node::roof}) {
        reflect(parts, which, body_texture, amount);
        if (which < car_node::corner) continue;
        // Only corners and roof reach this. Bit 0x200000 is set on a detailed car; the mask for a
        // plain one clears it together with bits 3 to 7 and 27 to 31.
        if (object_tree_node* n = part_node(parts, which))
            n->flags = parts.detail == 2 ? (n->flags & 0x07DFFF07u) : (n->flags | 0x200000u);
    }
}

// `set` is stored and compared with the wreck's number, but the models come from the slot's own
// folder. With a nonzero `refresh`, a car that is not shown is left untouched, its model_set
// included.
void apply_car_damage_models(std::int32_t slot, std::int32_t set, std::int32_t refresh) {
    if (slot < 0 || slot >= car_folder_count) return;
    const auto s = static_cast<std::size_t>(slot);
    ostrel_player_extras& extras = ostrel_players[s];
    if (extras.shown == 0 && refresh != 0) return;
    extras.model_set = static_cast<std::int16_t>(set);
    const car_parts& parts = ostrel_car_parts[s];
    player_race_state& player = player_race_states[s];
    const bool viewed = slot == race_globals.viewed_car.load();
    const bool in_car = viewed && (view_mode == 1 || view_mode == 2);
    const bool levels = refresh != 0 && running_game_settings.show_damage.load() != 0;
    // Zones follow the order of `corners`: 0 front right, 1 front left, 2 rear right, 3 rear left.
    // The result is added to a part kind, so it must stay within 0 to 2 to remain among that
    // zone's three models.
    const auto level = [&](int zone) {
        return levels ? static_cast<std::int32_t>(car_damage::zone_level(player.damage, zone)) : 0;
    };
    const auto part = [slot](std::int32_t k) { return car_part_entry(slot, k); };

    // From inside the viewed car, the body node shows an H model for the front left zone. The step
    // is 2 because L and R alternate: level 2 gives 8 + 4 = 12, H2_L.
    if (set == wrecked_model_set)
        show_model(parts, car_node::body, car_model::hulk);
    else if (in_car)
        show_model(parts, car_node::body, part(car_part::hood_left + 2 * level(1)));
    else
        show_model(parts, car_node::body, part(car_part::frame));
    if (refresh != 0) show_model(parts, car_node::blast, car_model::car_blast);
    for (std::int32_t w = 0; w < 4; ++w) {
        show_model(parts, car_node::wheel + w, part(car_part::wheel));
        show_model(parts, car_node::wheel_detail + w, part(car_part::wheel_detail + w));
    }
    show_model(parts, car_node::brake_lights, part(car_part::brakes));
    show_model(parts, car_node::hood, part(car_part::hood_right));
    constexpr std::array<std::int32_t, 4> corners{car_part::corner_fr, car_part::corner_fl, car_part::corner_rr,
                                                  car_part::corner_rl};
    for (int c = 0; c < 4; ++c) show_model(parts, car_node::corner + c, part(corners[static_cast<std::size_t>(c)] + level(c)));
    show_model(parts, car_node::roof, part(car_part::roof + level(car_damage::roof_zone)));

    const std::int32_t body = parts.nodes[car_node::body];
    if (body >= 0 && body < object_tree_capacity) scene_tree().show(body, 1);
    hide_part(parts, car_node::brake_lights);
    hide_part(parts, car_node::hood);
    if (refresh != 0) {
        hide_part(parts, car_node::blast);
        for (std::int32_t f = 0; f < 3; ++f) hide_part(parts, car_node::flame + f);
    }

    // The wreck and the inside view consist of the body node's model alone, so everything from
    // wheel details to roof (4 to 16) is hidden.
    if (set == wrecked_model_set || in_car) {
        for (std::int32_t which = car_node::wheel_detail; which <= car_node::roof; ++which) hide_part(parts, which);
        hide_part(parts, car_node::brake_lights);
    }
    // Held to the end of the function, as the car record and the player record must change their
    // damage bits together.
    const auto lock = lock_race_cars();
    car_state& car = car_states[s];
    if (set == wrecked_model_set) {
        hide_part(parts, car_node::hood);
        car.damage |= car_damage::wrecked;
        player.damage |= car_damage::wrecked;
    } else if (!in_car && (player.damage & car_damage::wrecked) != 0) {
        // Leaving the wreck clears the impact levels along with the wrecked bit. The inside view
        // doesn't come here and keeps both.
        car.damage &= ~(car_damage::wrecked | car_damage::impact_levels);
        player.damage &= ~(car_damage::wrecked | car_damage::impact_levels);
    }
}

}  // namespace tvl
