/*
 * Moves the asset library between the states that the attract, selection, race and high-score
 * screens draw from, and looks texture references up again after a load. load_screen_models makes
 * the scene-level changes, switch_overlay_model_set adds the HUD or high-score set on top of a
 * scene, and both record the result in flow.state.models. References are found by name, so each
 * lookup has to follow the load that brings the names in. Entering the selection also resets the
 * front end's state and this station's link record, which the selection screens then work on.
 */
#include "games/vennix/flow/screen_models.h"

#include <format>
#include <string>

#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "runtime/text/message_table.h"

namespace tvl {

namespace {

constexpr std::int32_t attract_picture_set = 1;
constexpr std::int32_t selection_picture_set = 2;
constexpr std::int32_t background_movie = 6;
constexpr std::int32_t preview_movie = 7;
constexpr std::size_t car_types = 12;
constexpr std::size_t lit_paint_type = 4;
// The two markers for a failed lookup are not interchangeable: the select and join texture tables
// take {0, 0}, the message picture slots {-1, -1}.
constexpr texture_ref missing_texture{0, 0};
constexpr texture_ref missing_picture{-1, -1};

// Sets whose language folder is loaded first.
bool is_localized(std::string_view name) { return name == "HISCORE" || name == "SELECT"; }

void stop_attract_movie(vennix_front_end_services& front) {
    if (front.has_movie(front_movie::attract)) front.stop_movie(front_movie::attract);
}

texture_ref find_or_zero(vennix_front_end_services& front, std::string_view name) {
    const auto found = front.find_texture(name);
    return found ? found->ref : missing_texture;
}

// The start values of the front end when a game starts from the attract.
void set_selection_start_values(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_station_status& own = flow.link->own_record();
    fe.preselected_item = -1;
    fe.race_setup_byte = 0;
    // -1 means that no substate is waiting to be returned to; dispatch_substate takes only 0 or 1
    // back from this field.
    fe.saved_substate = -1;
    fe.number_reentry = false;
    fe.reentry_player_index = 0;
    fe.sign_in_attempts = 0;
    fe.drawing_on = true;
    // The screen fades in again and the option icons wait for a change.
    flow.state.screen.start_ms = 0;
    flow.state.screen.option_icons.shown = false;
    fe.charset_index = 0;
    fe.back_allowance = 3;
    fe.last_applied_track = -1;
    own.chosen_track = -1;
    own.handling = 0;
    own.chosen_car = 0;
    own.paint = 0;
    own.mirror = 0;
    own.no_drones = 0;
    own.no_catch_up = 0;
    own.gearbox = 1;
    own.feedback = 1;
    fe.handling_choice = 0;
    fe.handling_shown = false;
    own.status_word = 0;
    // view2_sign_in measures its sign-in window from this moment, so a stale value would close the
    // window early.
    flow.state.selection.start_ms = flow.now_ms;
    flow.state.keypad.text_mode = false;
    clear_keypad_queue(flow.state.keypad);
    sign_out_to_guest(flow);
    fe.ring_item = 0;
    // With -1 as the last seen item, ring_check takes over the first item without playing its cue.
    fe.last_seen_ring_item = -1;
    fe.turn_counter = 0;
    fe.turn_start_ms = 0;
    fe.clip_counter = 0;
    fe.clip_start_ms = 0;
    vennix_front_end_services& front = *flow.front;
    front.play_movie(front_movie::background, background_movie, true);
    front.play_movie(front_movie::car_preview, preview_movie, true);
    fe.preview_movie = preview_movie;
    fe.substate = selection_substate::sign_in_prompt;
    fe.radio_combination = false;
    fe.car_paints.fill(0);
    fe.car_paints[lit_paint_type] = 1;
    // The table has to be filled before this read. The index is capped at 11, the last car type;
    // with car 0 chosen above, the paint becomes car_paints[0], which is 0.
    own.paint = fe.car_paints[std::min<std::size_t>(own.chosen_car.load(), car_types - 1)];
    // These lookups find the selection set's names only once "SELECT" is loaded, so
    // load_screen_models calls this function after the load. A name that is not found leaves {0,
    // 0} in its place, and the table keeps its order.
    auto& textures = flow.state.textures;
    for (std::size_t i = 0; i < select_screen_texture_names.size(); ++i)
        textures.select[i] = find_or_zero(front, select_screen_texture_names[i]);
    for (std::size_t i = 0; i < join_texture_names.size(); ++i)
        textures.join[i] = find_or_zero(front, join_texture_names[i]);
}

// Fills `names` from a range of numbered names "<prefix><n><suffix>".
template <std::size_t N>
void add_numbered(std::array<std::string, N>& names, std::size_t& at, const char* format, int first, int last) {
    // Both ends of the range are included and `at` moves on with each name, so successive calls
    // fill adjacent slots. "TRK_SEL_{:02}" from 1 to 12 gives twelve names, "TRK_SEL_01" to
    // "TRK_SEL_12".
    for (int n = first; n <= last; ++n) names[at++] = std::vformat(format, std::make_format_args(n));
}

// The position of a name is its index in textures.select, so inserting or moving one shifts those
// behind it. The four leading names take 0-3, "T_0" to "T_9" take 4-13, "T_0_LIT" to "T_5_LIT"
// take 14-19 and "TS_0" starts at 20.
std::array<std::string, select_screen_texture_count> build_select_names() {
    std::array<std::string, select_screen_texture_count> n;
    std::size_t at = 0;
    auto add = [&](std::string_view s) { n[at++] = std::string(s); };
    add("FRAME");
    add("FRAME_GLOW");
    add("WCARICON");
    add("WCARICONGLOW");
    add_numbered(n, at, "T_{}", 0, 9);
    add_numbered(n, at, "T_{}_LIT", 0, 5);
    add_numbered(n, at, "TS_{}", 0, 9);
    add_numbered(n, at, "TS_{}_GLOW", 0, 9);
    add("TRANS_AUTO_TINY");
    add("TRANS_MAN_TINY");
    add_numbered(n, at, "TRK_SEL_{:02}", 1, 12);
    add_numbered(n, at, "TRKHV_SEL_{:02}", 1, 12);
    for (std::string_view s : {"LED_01", "LED_02", "ABORT", "ABORT_LIT", "KEYPAD_SM", "MUSIC", "MUSIC_LIT",
                               "FB_LIGHT", "FB_NORMAL", "FB_HEAVY", "CATCHUP", "NO_CATCHUP", "DRONES", "NO_DRONES",
                               "REVERSE", "REVERSE_DN", "VIEW_01", "VIEW_01_LIT", "VIEW_02", "VIEW_02_LIT",
                               "VIEW_03", "VIEW_03_LIT"})
        add(s);
    add_numbered(n, at, "CAR_{:02}_ICON", 1, 12);
    for (std::string_view s : {"CAR_15_ICON", "CAR_17_ICON", "CAR_18_ICON", "CAR_19_ICON", "CAR_20_ICON",
                               "CAR_21_ICON", "CAR_06A_ICON", "CAR_07A_ICON"})
        add(s);
    add_numbered(n, at, "CUDA_ICON_{:02}", 1, 4);
    add_numbered(n, at, "CAR_{}_ICON", 22, 25);
    for (std::string_view s :
         {"CUDA_ICON_05", "CUDA_ICON_06", "COPBLUE_ICON", "CUDACOP_ICON", "GRNRACE_ICON", "PRPLCON_ICON",
          "REDCON_ICON", "RIKBLU_ICON", "PRPLF1_ICON", "RIKGRN_ICON", "TAXI_ICON", "TESTER1_ICON", "TESTER2_ICON",
          "YELOSTREL_ICON", "BRIRACE_ICON", "BUGABLU_ICON", "BUGACOINICON", "BUGAORG_ICON", "CUDA_GRN",
          "RASTA_ICON", "BRNFNL_ICON", "MCBLUE_ICON", "MCGREEN_ICON", "MCORANGE_ICON", "MCYELLOW_ICON",
          "USA_CAR_ICON", "HROD_BLUE_ICON", "HROD_RED_ICON", "TRK_BLUE_ICON", "TRK_GREN_ICON", "TRK_ORNG_ICON",
          "TRK_YELL_ICON", "CAD_BLAK_ICON", "CAD_PURP_ICON", "HROD_FLAM_ICON", "HROD_GREN_ICON", "AUTOWORDS",
          "MANWORDS", "AUTOWORDS_G", "MANWORDS_G", "TEAM_QUORRAN", "TEAM_QUORRAN_02", "POINTER", "POINTER_LIT"})
        add(s);
    add_numbered(n, at, "WHEEL_ANI{:04}", 1, 10);
    add("KEYPAD");
    add_numbered(n, at, "PEDAL{:04}", 1, 10);
    for (std::string_view s : {"JPLAY_ON", "MEMBER", "CONT_ON", "PLAY", "TQUORRAN_ON", "QUORRAN_SEL_ICON",
                               "TROPHY", "TROPHY256"})
        add(s);
    // The name count and select_screen_texture_count must be changed together. The table is built
    // while a namespace-scope constant is initialised, so this exception ends the program at
    // start-up and no caller can catch it.
    if (at != select_screen_texture_count) throw std::logic_error("selection texture table is incomplete");
    return n;
}

// Owns the characters that the public string views point to. The function-local static is built on
// first use and then stays in place, so the views stay valid while the program runs.
const std::array<std::string, select_screen_texture_count>& select_name_storage() {
    static const std::array<std::string, select_screen_texture_count> names = build_select_names();
    return names;
}

std::array<std::string_view, select_screen_texture_count> select_name_views() {
    std::array<std::string_view, select_screen_texture_count> views;
    const auto& names = select_name_storage();
    for (std::size_t i = 0; i < names.size(); ++i) views[i] = names[i];
    return views;
}

}  // namespace

// Filled by code at start-up and not at compile time, so static initialisers in other source files
// must not rely on it being ready.
const std::array<std::string_view, select_screen_texture_count> select_screen_texture_names = select_name_views();
const std::array<std::string_view, 4> join_texture_names{"JOIN", "JOIN_GLOW", "NOW", "NOW_GLOW"};

void resolve_message_pictures(vennix_flow& flow, std::int32_t set) {
    vennix_front_end_services& front = *flow.front;
    for (std::size_t i = 0; i < message_pictures.rows.size() && i < message_count; ++i) {
        const message_picture& row = message_pictures.rows[i];
        // The row's edition byte is the set its picture belongs to.
        if (row.no_picture != 0 || row.edition != set || row.name.empty()) continue;
        message_picture_slot& slot = message_pictures.slots[i];
        const auto found = front.find_texture(row.name);
        // A height of zero is treated like a missing texture because the aspect ratio below
        // divides by it. Only the texture reference is replaced then; the slot's sizes keep their
        // earlier values.
        if (!found || found->height == 0) {
            slot.texture = missing_picture;
            continue;
        }
        const float w = found->width;
        const float h = found->height;
        // Stores the reference, the aspect ratio and the half extents. A 256 x 64 picture gives 4,
        // 128 and 32.
        slot = {found->ref, w / h, w * 0.5f, h * 0.5f};
    }
}

std::int32_t load_localized_model_set(vennix_flow& flow, std::string_view name) {
    vennix_front_end_services& front = *flow.front;
    if (is_localized(name)) {
        // Text language 0 loads "HISCORE/LANG1" before "HISCORE". If the folder fails, the main
        // set is not tried; if both load, the caller gets the main set's index and not the
        // folder's.
        const std::string folder = std::format("{}/LANG{:d}", name, front.text_language() + 1);
        if (front.load_object_loader(folder) < 0) return -1;
    }
    return front.load_object_loader(name);
}

bool switch_overlay_model_set(vennix_flow& flow, std::int32_t type) {
    screen_model_state& models = flow.state.models;
    // This early return trusts overlay_set, so the scene changes in load_screen_models reset it to
    // 0 to have the overlay loaded again.
    if (models.overlay_set == type) return true;
    std::int32_t loaded = 0;
    if (type == overlay_hud) {
        loaded = flow.front->load_object_loader("HUD");
    } else if (type == overlay_high_scores) {
        loaded = load_localized_model_set(flow, "HISCORE");
    } else {
        models.overlay_set = type;
        return true;
    }
    // The picture set changes before the load result is tested, so it is the attract's even after
    // a failure. overlay_set then still holds the old type, and the next call tries the load
    // again.
    models.picture_set = attract_picture_set;
    resolve_message_pictures(flow, attract_picture_set);
    if (loaded < 0) return false;
    models.overlay_set = type;
    return true;
}

void load_screen_models(vennix_flow& flow, std::int32_t mode) {
    flow.state.front.race_setup_byte = 0;
    if (mode < 0 || mode > screen_mode::attract_race) return;
    vennix_front_end_services& front = *flow.front;
    screen_model_state& models = flow.state.models;
    switch (mode) {
    case screen_mode::attract:
        // The order matters: the library is emptied first, "STATIC" is loaded next, and only then
        // are the loaders marked, so that the mark covers it. Pictures and the element count
        // follow, since both depend on what was loaded.
        front.clear_asset_library();
        front.load_object_loader("STATIC");
        // The attract set stays across scene changes: the selection, the
        // races and the attract steps all begin new scenes, and the attract,
        // its demo races and the fonts go on needing its models, textures
        // and null object.
        front.mark_persistent_loaders();
        models.picture_set = attract_picture_set;
        resolve_message_pictures(flow, attract_picture_set);
        front.rebuild_fonts();
        models.element_mark = front.screen_element_count();
        models.overlay_set = 0;
        break;
    case screen_mode::hud_loaded:
        // Nothing is loaded here; the HUD set is only recorded as present, so a later switch to it
        // returns at once.
        models.overlay_set = overlay_hud;
        break;
    case screen_mode::selection:
        stop_attract_movie(front);
        front.begin_scene();
        load_localized_model_set(flow, "SELECT");
        models.picture_set = selection_picture_set;
        resolve_message_pictures(flow, selection_picture_set);
        // Runs after the load because it looks the selection textures up by name.
        set_selection_start_values(flow);
        front.rebuild_fonts();
        models.overlay_set = 0;
        break;
    case screen_mode::race_kept:
        models.overlay_set = 0;
        break;
    // The two race modes and the attract step begin an empty scene and load nothing here.
    // picture_set keeps its value, so the message pictures are not looked up again.
    default:  // 3, 5, 6
        stop_attract_movie(front);
        front.begin_scene();
        models.overlay_set = 0;
        break;
    }
}

}  // namespace tvl
