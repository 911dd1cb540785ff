/*
 * Shows the START and JOIN NOW prompts, and the attract screen that plays a movie beneath them.
 * show_start_prompt builds the prompt as a chain of four elements and ties it to the caller's
 * group; from then on the behaviours place, show and hide the elements at each update.
 * join_now_behaviour also publishes whether a linked cabinet can be joined, which the movie player
 * reads before it ends its step. show_prompt_screen and hide_prompt_screen wrap this with a movie
 * and a hidden backdrop.
 */
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/screens/prompt_screens.h"

#include <array>
#include <memory>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/front_end_panels.h"
#include "games/ostrel/screens/movie_player.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "games/ostrel/screens/timer_pulse.h"
#include "games/ostrel/sound/race_music.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Parameter bit 4: the element has been placed.
constexpr std::int64_t placed_bit = 0x10;
// The seconds-left digits: digit group 6, tens and units, shown only while
// the join is open.
constexpr std::int32_t join_digit_tens = 0x1060;
constexpr std::int32_t join_digit_units = 0x1061;
// Overlay font style 3, FONT3.
constexpr std::int32_t prompt_font = 3;


// The prompt hides during a race and its countdown; a demo race shows it.
bool racing_now() {
    const ostrel_mode mode = current_ostrel_mode();
    const bool race_mode = mode == ostrel_mode::racing || mode == ostrel_mode::start || mode == ostrel_mode::countdown;
    return race_mode && race_globals.demo_race_active.load() == 0;
}

// The attract steps whose screens carry their own prompt.
bool step_hides_prompt(std::int32_t step) { return step == 7 || step == 16; }

void set_hidden(screen_element& e, bool hidden) {
    // Does nothing when the state already fits, so it can be called at each update without a
    // needless sync.
    if ((e.hidden != 0) == hidden) return;
    e.hidden = hidden ? 1 : 0;
    e.sync_instance();
}

// START (or the picture language's press-select picture), pulsing.
class start_prompt_behaviour final : public element_behaviour {
public:
    explicit start_prompt_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const bool racing = racing_now();
        set_hidden(e, racing);
        if (racing) return true;
        if (step_hides_prompt(flow_->state.attract.step)) {
            // The call to set_hidden above has just shown the element, so it has to be hidden
            // again before leaving.
            set_hidden(e, true);
            return true;
        }
        std::int64_t& parameter = e.parameters[0];
        // Placing happens once, at the first update that gets this far. The comparison with 1 must
        // come before the bit is set, since a parameter of 1 then becomes 0x11.
        if ((parameter & placed_bit) == 0) {
            if (parameter == 1) {
                // Parameter 1 puts the prompt near the lower right corner; other values put it at
                // the bottom, near the middle.
                e.x = classic_area.inset_right - 136.0f * classic_area.scale_x;
                e.y = classic_area.inset_bottom - 84.0f * classic_area.scale_y;
            } else {
                e.x = classic_area.centre_x - 55.0f * classic_area.scale_x;
                e.y = classic_area.inset_bottom - 85.0f * classic_area.scale_y;
            }
            parameter |= placed_bit;
        }
        const char* picture = game_language == picture_text_language ? "JPRESSSELECT" : "START";
        // Looked up again at each update, so a change of language or a newly loaded texture set
        // shows at the next one. A missing picture gives an empty reference.
        const decoded_texture* texture = find_texture(picture, texture_miss_silent);
        e.name = picture;
        e.texture = texture != nullptr ? texture->ref : texture_ref{};
        e.width = -1.0f;
        e.height = -1.0f;
        e.texels = {};
        e.depth = -1.0f;
        e.layer = no_layer_override;
        e.transparency = timer_pulse(race_globals.timer.remaining_ms(flow_->now_ms));
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// JOIN NOW while a linked cabinet is at track select; when the join closes
// the title tune that played for it stops.
class join_now_behaviour final : public element_behaviour {
public:
    explicit join_now_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        bool open = false;
        if (flow_->link != nullptr) {
            ostrel_link& link = flow_->link->stations;
            open = link.track_select_entries() != 0;
            // Stored even during a race, when the picture itself stays hidden.
            // ostrel_movie_player::advance reads it and does not end the attract step while it is
            // set.
            link.link_join_open.store(open ? 1 : 0);
        }
        if (open && !racing_now()) {
            ostrel_update_music();
            std::int64_t& parameter = e.parameters[0];
            if ((parameter & placed_bit) == 0) {
                // The picture is swapped before the size is taken, because the size comes from the
                // texture in use.
                if (game_language == picture_text_language) {
                    const decoded_texture* texture = find_texture("JJOINNOW", texture_miss_silent);
                    e.name = "JJOINNOW";
                    e.texture = texture != nullptr ? texture->ref : texture_ref{};
                }
                if (const decoded_texture* texture = get_texture_by_ref(e.texture)) {
                    // Drawn at twice its size, so the texture's own width is half the drawn width
                    // and centres it: a 128 wide texture is drawn 256 wide, starting 128 left of
                    // the centre.
                    e.width = 2.0f * texture->width * classic_area.scale_x;
                    e.height = 2.0f * texture->height * classic_area.scale_y;
                    e.x = classic_area.centre_x - texture->width * classic_area.scale_x;
                }
                parameter |= placed_bit;
            }
            e.hidden = 0;
            e.transparency = timer_pulse(race_globals.timer.remaining_ms(flow_->now_ms));
            e.sync_instance();
            return true;
        }
        ostrel_race_music& music = ostrel_race_music_state();
        // Also reached when a race begins while the join is open. Clearing the flag means the stop
        // is sent once and not at each update.
        if (music.title_tune_playing != 0) {
            music.title_tune_playing = 0;
            flow_->services->sound().stop_tune();
        }
        set_hidden(e, true);
        return true;
    }

private:
    const ostrel_flow* flow_;
};

}  // namespace

void show_start_prompt(ostrel_flow& flow, const screen_element_group& group, std::int64_t join, bool reset_count) {
    select_overlay_font(prompt_font, reset_count);
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    // The factories copy this pointer and the behaviours keep it, so flow must outlive the prompt.
    const ostrel_flow* f = &flow;
    // The position given for START is provisional: start_prompt_behaviour moves it at its first
    // visible update.
    const std::array<element_descriptor, 4> rows{{
        {"START", classic_x(0), classic_y(0), 0, 0, [f] { return std::make_unique<start_prompt_behaviour>(*f); }},
        {"JOINNOW", to_pixel(classic_area.centre_x - 128 * sx), to_pixel(classic_area.centre_y - 40 * sy), 0, 0,
         [f] { return std::make_unique<join_now_behaviour>(*f); }},
        {"DIGIT6", classic_x(218), classic_y(242), 0, join_digit_tens, [f] { return make_timer_digit_behaviour(*f); }},
        {"DIGIT6", classic_x(258), classic_y(242), 0, join_digit_units, [f] { return make_timer_digit_behaviour(*f); }},
    }};
    screen_element_group& prompt = flow.screens.start_prompt_group;
    prompt.reset();
    build_screen_element_group(prompt, rows);
    // This is the value start_prompt_behaviour compares with 1 to choose the place. It must not
    // contain bit 0x10, which would count as already placed.
    if (prompt) prompt->parameters[0] = join;
    banner_texture_marker = 3;
    // Without a group to hang on, the prompt stands alone in flow.screens.start_prompt_group.
    if (!group || !prompt) return;
    screen_element* last = group.get();
    while (last->next) last = last->next.get();
    // Appended after the last element, so the caller's own chain stays whole. Closing code names
    // only its own group, and this link ties the prompt to it.
    last->next = prompt;
}

void show_prompt_screen(ostrel_flow& flow, std::int32_t movie) {
    // A movie in the slot means the screen is up, so a second call changes nothing.
    if (flow.screens.movie) return;
    // Set to none first, so that a failed folder load leaves no claim that a set is present.
    loaded_texture_set = texture_set_kind::none;
    flow.assets->begin_scene();
    if (flow.assets->load_folder("ATTRACT") >= 0) loaded_texture_set = texture_set_kind::attract;
    play_ostrel_movie(flow, movie, true, false);
    screen_element_group& group = flow.screens.prompt_group;
    const element_descriptor backdrop{"BLACK2", classic_x(0), classic_y(0), 0, 0, {}};
    build_screen_element_group(group, std::span<const element_descriptor>(&backdrop, 1));
    // The hidden backdrop shows nothing. It gives the prompt a chain to join and gives
    // hide_prompt_screen something to test.
    if (group) {
        group->hidden = 1;
        group->sync_instance();
    }
    // The text count starts at 0 here, unlike in the high-score table, which has texts queued
    // already.
    show_start_prompt(flow, group, 0, true);
}

void hide_prompt_screen(ostrel_flow& flow) {
    screen_element_group& group = flow.screens.prompt_group;
    if (!group) return;
    flush_overlay_text();
    remove_screen_element(group);
    // Frees the slot as well; otherwise the next show_prompt_screen would return at its first
    // test.
    flow.screens.movie.reset();
    group.reset();
}

}  // namespace tvl
