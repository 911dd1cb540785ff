/*
 * Carries a race from loading back to the attract sequence, with a function per flow state that
 * can be run again frame after frame until it enters the next state. Loading prepares memory,
 * world, checkpoints and cars; the countdown waits for the linked stations and derives the digits
 * from a start tick; the start arms the race timer; racing runs the frame and looks for an end;
 * finished writes the records; results waits and tears everything down. What passes between them
 * lives in flow.state.race, race_globals and this cabinet's link record, which other cabinets
 * read. Records have to be written before the teardown, because it clears the finish times they
 * come from.
 */
#include "games/vennix/flow/race_flow_states.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <spdlog/spdlog.h>

#include "audio/vennix/music_stream.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "base/style_presets.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/driving_hints.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/frame_screens.h"
#include "games/vennix/flow/race_clock.h"
#include "games/vennix/flow/race_codes.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_frame.h"
#include "games/vennix/flow/race_load_services.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/world/race_dob_services.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

inline constexpr std::int64_t loading_time_ms = 35000;
// Race ticks run at 100 per ms, so 400000 of them are 4000 ms.
inline constexpr std::int64_t start_delay_ticks = 400000;  // 4 s
inline constexpr std::int64_t results_time_ms = 4000;
inline constexpr std::int64_t attract_time_ms = 99000;
inline constexpr std::uint64_t results_lamp = 32;
// Bits 5 to 9, 992 in all. results_lamp is bit 5, the same bit as first_view_lamp, so view 1 and
// the results light the same lamp.
inline constexpr std::uint64_t race_lamps = (std::uint64_t{0x1F} << 5) | results_lamp;
inline constexpr std::uint64_t first_view_lamp = std::uint64_t{1} << 5;

bool in_state(const vennix_flow& flow, vennix_state s) { return current_state(flow) == state_word(s); }
bool drones_on(vennix_flow& flow) { return (flow.link->own_record().flags.load() & station_flag::drones) != 0; }
bool solo_without_drones(vennix_flow& flow) { return flow.state.front.solo && !drones_on(flow); }
// Bit 0 is slot 0, so a mask of 1 is an unlinked race and 3 or 4 a linked one. The answer can
// change when await_ready_stations narrows the mask to the slots that became ready.
bool linked_race(const vennix_flow& flow) { return (flow.state.race.ready_mask & ~1u) != 0; }
std::int32_t current_track(const vennix_flow&) { return race_globals.selected_track.load(); }
bool is_demo() { return race_globals.demo_race_active.load() != 0; }

unsigned track_index(const vennix_flow& flow) {
    // A track number outside 0 to 7 becomes the nearest end of the range, so the result can index
    // tables of eight tracks.
    return static_cast<unsigned>(std::clamp<std::int32_t>(current_track(flow), 0, 7));
}

// A station counts as present while its time-out value is nonzero; this
// cabinet's own record always counts, with the state it is in now.
bool station_present(vennix_flow& flow, std::size_t station) {
    return station == 0 || flow.link->station_records()[station].present.load() != 0;
}

std::uint16_t station_state(vennix_flow& flow, std::size_t station) {
    return station == 0 ? current_state(flow) : flow.link->station_records()[station].game_state.load();
}

std::size_t station_of_slot(vennix_flow& flow, std::size_t slot) {
    // The cap keeps the result a valid index into the station records whatever number the slot
    // table holds. It doesn't show that the station is there; station_present answers that.
    return std::min<std::size_t>(flow.link->slots.station_of_slot[slot].load(), link_station_count - 1);
}

// A new race: the markers, laps, finish times and modifiers of the last one gone.
void begin_race_memory(vennix_flow& flow) {
    // The view mode, the radio channel, the lead slot and the ready mask are not touched here: the
    // first two carry over from race to race, the others are set by the set-up, the countdown and
    // the teardown.
    vennix_race_memory& race = flow.state.race;
    race.markers.count = 0;
    race.markers.next_marker = 0;
    race.markers.laps_left = false;
    race.laps = {};
    race.finish_ms = {};
    race.result = {};
    race.place = {};
    race.reported_value = {};
    race.body_variant_set = {};
    // This value tells run_start_clock that the state timer has not been set to the start time
    // yet.
    race.countdown = vennix_race_memory::countdown_not_started;
    race.race_over = false;
    race.race_ended = false;
    race.ended_by_link = false;
    race.records_invalid = false;
    race.end_music_chosen = false;
    race.modifiers = {};
    race.handling_set = false;
    race.free_game = false;
    race.wrong_way = {};
    race.message.present = false;
    race.view_totals_ms = {};
    // The view mode survives from the last race, so its time has to start counting here. 0 marks a
    // view that isn't timed, which is the case for modes outside 1 to 4.
    race.view_start_ms = race.view_mode >= 1 && race.view_mode <= 4 ? flow.now_ms : 0;
}

void build_checkpoints(vennix_flow& flow) {
    // Needs the track's road section, so both loading paths call it after the race's data has been
    // taken over or loaded.
    setup_track_checkpoints(flow.state.race.checkpoints, track_index(flow), flow.race->road_section());
}

// What follows the cars' set-up in both ways of loading.
void finish_race_set_up(vennix_flow& flow) {
    flow.race->set_up_race_cars(flow);
    // The track's fog follows the player along the lap from the countdown on.
    request_world_fog(fog_track_curve, 0.0f);
    // A demo race runs without the cheats from the settings, and so does a race with no settings
    // at hand.
    if (!is_demo())
        if (vennix_settings* settings = flow.services->settings()) apply_enabled_cheats(flow, *settings);
    // The countdown waits for the stations of this race, not for whichever
    // stations the last race latched.
    const std::uint32_t stations = race_globals.race_station_mask.load();
    // An empty station mask becomes 1, slot 0 alone, so that the countdown has a slot to wait for.
    flow.state.race.ready_mask = stations != 0 ? stations : 1u;
    // Without this the latch of the previous race would let await_ready_stations pass at once with
    // the new mask unchecked.
    flow.state.race.ready_latch = false;
    enter_state(flow, vennix_state::countdown);
}

void set_mirrored_track(vennix_flow& flow) {
    // This cabinet's own mirror option decides, and a demo race is run unmirrored whatever the
    // option says.
    race_globals.mirrored_track = (flow.link->own_record().mirror.load() != 0 && !is_demo()) ? 1 : 0;
}

void stop_running_music(vennix_flow& flow) {
    // The lock covers both the question whether music plays and the stop, so the answer still
    // holds when stop_music runs.
    const auto lock = flow.services->lock_game();
    if (vennix_sound_layer* layer = flow.services->sound_layer())
        if (layer->music.music_playing()) layer->music.stop_music();
}

// Every car slot whose car races: once per race, the body variant its
// set-up stored (its effects run in the frame's car step).
void choose_body_variant(vennix_flow& flow, std::int32_t car) {
    vennix_race_memory& race = flow.state.race;
    const auto s = static_cast<std::size_t>(car);
    // The countdown calls this on every frame; the flag limits the work to the first call per car
    // until begin_race_memory clears it.
    if (race.body_variant_set[s]) return;
    flow.race->set_car_body_variant(car, flow.race->car(car).body_variant);
    race.body_variant_set[s] = true;
}

// The radio button: the next channel, and the playing music's level sent
// again at that channel's share (the music's own fade applied).
void next_radio_channel(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // The channel goes 0, 1, 2 and back to 0. It and the time of change are stored before the
    // early returns below, so a press counts even while no music plays.
    race.radio_channel = race.radio_channel >= 2 ? 0 : race.radio_channel + 1;
    race.radio_change_ms = flow.now_ms;
    const auto lock = flow.services->lock_game();
    vennix_sound_layer* layer = flow.services->sound_layer();
    if (layer == nullptr || !layer->music.music_playing()) return;
    const std::int32_t stream = layer->music.current_track;
    // The level is looked up by stream number, so a number outside 1 to music_track_count ends the
    // step with the level left as it was.
    if (stream < 1 || stream > music_track_count) return;
    float level = radio_music_level_of_stream(stream, race.radio_channel, current_state(flow));
    const float factor = flow.services->sound_calls().music.level;
    // An infinite or NaN factor is ignored, and others are held within 0 to 1. A level of 90 at
    // factor 0.5 goes out as 45; at factor 1.5 it stays 90.
    if (factor != 1.0f && std::isfinite(factor)) level *= std::clamp(factor, 0.0f, 1.0f);
    layer->music.send_music_select(static_cast<std::uint8_t>(level));
}

// Step 2 of the countdown: the stations that are ready.
bool await_ready_stations(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // Once latched, the set of racing slots is fixed for this race, so a station that drops out
    // later in the countdown doesn't hold it up again.
    if (race.ready_latch) return true;
    std::uint32_t ready = 0;
    for (std::size_t slot = 0; slot < link_station_count; ++slot) {
        if ((race.ready_mask & (1u << slot)) == 0) continue;
        const std::size_t station = station_of_slot(flow, slot);
        const std::uint16_t st = station_state(flow, station);
        // Being ready takes both a live record and one of these three states; a record left over
        // from a station that timed out doesn't count.
        if (station_present(flow, station) && (st == 8 || st == 13 || st == 14)) ready |= 1u << slot;
    }
    // Waits while a slot is missing and at least 10 s remain, then goes on with those that are
    // ready. With mask 7 and ready 5 the race goes on as 5 once less than 10 s are left. The mask
    // can become 0 here, which choose_lead_slot turns into 1.
    if (ready != race.ready_mask && state_time_left(flow) >= 10000) return false;
    race.ready_mask = ready;
    race.ready_latch = true;
    return true;
}

void show_view_lamps(vennix_flow& flow) {
    const std::uint8_t view = flow.state.race.view_mode;
    // Clears the three view lamps, bits 5 to 7 (32 x 7 = 224), before one is lit, so two can't
    // stay on together. View 2 then lights bit 6; a view outside 1 to 3 leaves all three dark.
    flow.services->set_lamp_bits(first_view_lamp * 7, false);
    if (view >= 1 && view <= 3) flow.services->set_lamp_bits(first_view_lamp << (view - 1), true);
}

void choose_lead_slot(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    if (flow.state.front.solo) {
        // A cabinet racing alone leads its own race: with no lead slot yet it
        // would never get a start time.
        if (race.lead_slot < 0) race.lead_slot = 0;
        // await_ready_stations may have emptied the mask when the time ran low, and the end check
        // in check_race_end looks only at slots in the mask.
        if (race.ready_mask == 0) race.ready_mask = 1;
        return;
    }
    if (race.ready_mask == 0) {
        race.lead_slot = 0;
        race.ready_mask = 1;
        return;
    }
    // The lowest slot in the mask leads: mask 12 gives slot 2. Cabinets that latched the same mask
    // therefore arrive at the same slot without exchanging a message about it.
    for (std::size_t slot = 0; slot < link_station_count; ++slot) {
        if (race.ready_mask & (1u << slot)) {
            race.lead_slot = static_cast<std::int8_t>(slot);
            return;
        }
    }
}

// Step 5: the common start time and the digits.
void run_start_clock(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    vennix_station_status& own = flow.link->own_record();
    const std::int64_t now_ticks = flow.race->ticks();
    if (race.lead_slot > 0) {
        const std::size_t lead = station_of_slot(flow, static_cast<std::size_t>(race.lead_slot));
        // Copied again on every countdown frame. Until the lead has put a start tick in its record
        // this stays 0, and the block below leaves the clock alone.
        own.race_start_ticks = flow.link->station_records()[lead].race_start_ticks.load();
    } else if (race.lead_slot == 0 && own.race_start_ticks.load() == 0) {
        // Set once, since the tick is no longer 0 on the next frame. reset_vennix_race_state puts
        // it back to 0 after the race; otherwise the next race would start from the old tick.
        own.race_start_ticks = now_ticks + start_delay_ticks;
    }
    if (const std::int64_t start = own.race_start_ticks.load(); start != 0) {
        const std::int64_t r = start - now_ticks;
        // Done on the first frame that has a start tick, before the countdown value is
        // overwritten. With 400000 ticks to go the state timer gets 4000 ms, and run_vennix_start
        // later reads what is left of it.
        if (race.countdown == vennix_race_memory::countdown_not_started) set_state_timer(flow, r / 100);
        // Whole seconds, cut off: 250000 ticks left give 2 and 99999 give 0. The race state is
        // therefore entered with just under a second left on the clock.
        race.countdown = static_cast<std::int32_t>(r / 100000);
    }
    // The shared value stays within 0 to 3, so the full 4 s of the first moment show as 3 and a
    // start tick already past shows as 0.
    race_globals.countdown_seconds = std::clamp(race.countdown, 0, 3);
    if (race.countdown >= 4) return;
    if (race.countdown >= 1) {
        flow.race->show_countdown(1);
        return;
    }
    // A late frame or a start tick in the past can make the value negative; it counts as 0 and the
    // race starts at once.
    race.countdown = 0;
    flow.race->show_countdown(0);
    enter_state(flow, vennix_state::start);
}

// The race's time limit in ms.
std::int64_t race_time_limit(vennix_flow& flow) {
    // A player alone without drones gets 999 s, or in explorer mode 1000000 s, more than eleven
    // days. Other races take the limit that build_checkpoints stored for the track, picked by
    // difficulty.
    if (solo_without_drones(flow)) return flow.state.race.explorer ? 1000000000 : 999000;
    const std::uint8_t difficulty = std::min<std::uint8_t>(flow.race->track_difficulty(current_track(flow)), 7);
    return static_cast<std::int64_t>(flow.state.race.checkpoints.time_limit_ms[difficulty]);
}

}  // namespace

// Packs the race's options and conditions as they are at the moment of the call. It reads the
// mirrored flag, which unloading clears, and the view totals, which run_vennix_finished completes,
// so the call belongs between those two.
race_tag race_tag_of(vennix_flow& flow) {
    const vennix_station_status& own = flow.link->own_record();
    race_tag_fields f;
    // The tag takes the low three bits of the handling value: 9 would be stored as 1.
    f.option_class = flow.state.race.handling & 7u;
    f.track = track_index(flow);
    f.mirrored = race_globals.mirrored_track.load() != 0;
    f.drones_off = !drones_on(flow);
    f.catch_up_off = (own.flags.load() & station_flag::catch_up) == 0;
    f.manual_gearbox = (own.flags.load() & station_flag::manual) != 0;
    f.variant = linked_race(flow) ? 1 : 0;
    f.laps = flow.state.race.markers.laps;
    f.car = own.chosen_car.load();
    f.feedback = own.feedback.load();
    f.radio_on = flow.state.race.radio_channel != 0;
    f.camera_class = camera_use_class(flow.state.race.view_totals_ms);
    return pack_race_tag(f);
}

namespace {

std::int32_t human_cars_in_race(vennix_flow& flow) {
    std::int32_t n = 0;
    for (std::int32_t s = 0; s < 8; ++s) {
        // The facts are fetched once per car, so both tests look at the same moment of that car.
        const race_car_facts car = flow.race->car(s);
        n += car.in_race && car.human ? 1 : 0;
    }
    return n;
}

std::int32_t drones_in_race(vennix_flow& flow) {
    std::int32_t n = 0;
    for (std::int32_t s = 0; s < 8; ++s) {
        const race_car_facts car = flow.race->car(s);
        n += car.in_race && !car.human ? 1 : 0;
    }
    return n;
}

// The miles the player's car drove in this race, whole, taken from its
// counter, which starts again at 0 (the car has stopped: the simulation
// thread adds nothing more until the next race's set-up).
std::int32_t take_race_miles(vennix_flow& flow) {
    const auto lock = flow.services->lock_game();
    const float miles = car_states[0].odometer;
    // Reset under the same lock as the read, so no miles are lost or counted twice in between. A
    // second call in the same race returns 0.
    car_states[0].odometer = 0.0f;
    player_race_states[0].odometer = 0.0f;
    // Written as a negated range so that NaN fails it too and gives 0. The upper bound is the
    // largest float below 2^31, which keeps the cast within range. 3.8 miles count as 3 and 0.9 as
    // 0.
    if (!(miles >= 1.0f && miles < 2147483520.0f)) return 0;
    return static_cast<std::int32_t>(miles);
}

bool player_finished_valid(const vennix_race_memory& race) {
    // A finish time of 0 means the car has not finished, and a result of 255 is a mark that
    // update_race_order leaves in place. Either one, or invalid records, keeps the race out of the
    // lists.
    return race.finish_ms[0] != 0 && race.result[0] != 255 && !race.records_invalid;
}

// States 9's record steps for the signed-in player, and the result record.
void record_race_end(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    race_result& result = race.result_record;
    result = {};
    const unsigned track = track_index(flow);
    const bool linked = linked_race(flow);
    const race_tag tag = race_tag_of(flow);
    // An unfinished or invalid race goes on with a time of 0, while its laps, distance and tag are
    // still recorded.
    const std::int32_t finish = player_finished_valid(race) ? static_cast<std::int32_t>(race.finish_ms[0]) : 0;
    const std::int32_t distance = take_race_miles(flow);
    // A list the race gives no value keeps no older race's entry as this
    // cabinet's latest result.
    if (flow.players != nullptr) flow.players->clear_pending_scores();
    result.set_race_time(finish);
    result.set_best_lap(race.laps.laps > 0 ? race.laps.best_lap() : 0);
    result.set_first_lap(race.laps.laps > 0 ? race.laps.times[0] : 0);
    result.set_distance(distance);
    result.set_tag(tag);
    // The other cabinets show this count (0 for a guest); it is the one
    // before this race's record update.
    flow.link->own_record().wins = 0;
    // The result record already holds the times, distance and tag here, so those are filled in
    // even without a player store.
    if (flow.players == nullptr) return;
    player_data& players = *flow.players;
    const player_record* current = players.players.current;
    const bool guest = current == nullptr || current == &players.players.guest;
    flow.link->own_record().wins = player_track_bests(current, guest, track, linked, 0.0).wins;
    if (!guest) {
        result.set_number(current->number());
        // Computed before update_player_after_race below, from the mileage as it stood before that
        // update, so this race's miles are added by hand.
        result.set_total_mileage(current->mileage() + distance);
        // A solo race's third list counts the player's coins on the track
        // (a linked race's, below, the wins).
        result.set_track_value(current->coins(track));
    }
    race_end_facts facts;
    facts.tag = tag;
    facts.race_time = finish;
    facts.first_lap = result.first_lap();
    facts.best_lap = result.best_lap();
    facts.distance = distance;
    // Places are counted from 0 inside the race and from 1 in the facts: the winner's 0 becomes 1.
    facts.place = race.place[0] + 1;
    facts.human_players = human_cars_in_race(flow);
    facts.drones = drones_in_race(flow);
    const race_end_changes changes = players.update_player_after_race(facts);
    race.new_best_race = changes.new_best_race;
    race.new_best_lap = changes.new_best_lap;
    if (race.new_best_race || race.new_best_lap)
        spdlog::info("Vennix: the race set new bests on track {}: race time {}, lap {}", track + 1, race.new_best_race,
                     race.new_best_lap);
    if (!guest) {
        // Loaded after the update, so these bests include the race just driven. They go to the
        // link record for the other cabinets and to the stats block.
        const track_bests bests = players.load_player_track_bests(track, linked, 0.0);
        vennix_station_status& own = flow.link->own_record();
        own.best_race_time = bests.best_race_ms;
        own.best_lap_word = bests.best_lap_word;
        // The results' stats block shows the bests this race left.
        flow.state.player_bests = bests;
        // Replaces the coin value set above: in a linked race the third list counts wins, and they
        // are known only after the update.
        if (linked) result.set_track_value(bests.wins);
    }
    players.record_race_result(result, true);
    // Saved last, when the update and the result are both in. A guest has no profile to save.
    if (!guest) players.save_player_profiles();
}

void resume_attract(vennix_flow& flow) {
    static constexpr std::array<std::uint8_t, 7> demo_steps{17, 19, 23, 25, 27, 29, 31};
    const std::int32_t track = current_track(flow);
    flow.state.keypad.text_mode = false;
    enter_state(flow, vennix_state::attract, attract_time_ms);
    flow.state.attract.step = 14;
    // Tracks 0 to 6 pick their own step, for example track 3 gives 25. Track 7 and numbers out of
    // range take 17, the step of track 0.
    flow.state.attract.pending_step = track >= 0 && track < 7 ? demo_steps[static_cast<std::size_t>(track)] : 17;
    flow.services->set_lamp_bits(first_view_lamp, false);
    flow.state.front.post_race_stamp = flow.now_ms;
}

// The race torn down as after the results.
void tear_down_race(vennix_flow& flow) {
    flow.services->set_lamp_bits(race_lamps, false);
    flow.services->leds_off();
    if (flow.players != nullptr) {
        flow.players->shown_track = track_index(flow);
        flow.players->shown_variant = linked_race(flow) ? 1 : 0;
        flow.players->load_and_verify_player_profiles();
    }
    // vennix_unload_race returns at once unless this is set. Setting it here also makes the unload
    // run after a load that failed halfway.
    flow.state.race.unload_pending = true;
    vennix_unload_race(flow);
    reset_vennix_race_state(flow);
    // No lead: choose_lead_slot must pick one for the next race, as an old slot could name a
    // station that is no longer in it.
    flow.state.race.lead_slot = -1;
    flow.link->own_record().requested_station = vennix_station_status::no_station;
    resume_attract(flow);
}

}  // namespace

// --- The states ---

void run_vennix_race_start(vennix_flow& flow) { flow.race->run_race_start_state(flow); }

void run_vennix_loading(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // A race that was loaded ahead is taken over here and needs only its set-up. The rest of the
    // function is the other way, loading everything in this call.
    if (flow.race->take_loaded_race(flow)) {
        race.explorer = solo_without_drones(flow) && flow.race->explorer_mode();
        begin_race_memory(flow);
        flow.race->set_up_race_world(flow);
        build_checkpoints(flow);
        set_mirrored_track(flow);
        finish_race_set_up(flow);
        return;
    }
    // A load is still under way; the state stays as it is and the next call asks again.
    if (flow.race->race_load_pending(flow)) return;

    set_state_timer(flow, loading_time_ms);
    stop_running_music(flow);
    handle_keypad_sign_in(flow);
    race.explorer = solo_without_drones(flow) && flow.race->explorer_mode();
    flow.race->release_movie_players(flow);
    set_mirrored_track(flow);
    begin_race_memory(flow);
    if (flow.race_loads != nullptr) flow.race_loads->load_track_paths();
    // A failed load goes through the full teardown, so the part that did load is released and the
    // flow ends up in the attract sequence instead of in a race without a track.
    if (!flow.race->load_race_assets(flow, current_track(flow))) {
        spdlog::error("Vennix: the race data of track {} could not be loaded; back to the attract sequence",
                      current_track(flow) + 1);
        tear_down_race(flow);
        return;
    }
    build_checkpoints(flow);
    finish_race_set_up(flow);
}

void run_vennix_countdown(vennix_flow& flow) {
    vennix_flags.selected_gear = selected_gear_of(flow.inputs);
    handle_keypad_sign_in(flow);
    // The order matters: the latch settles the mask, the mask gives the lead slot, and the lead
    // slot decides where the start tick comes from. Until the latch is set no digits run.
    if (await_ready_stations(flow)) {
        show_view_lamps(flow);
        choose_lead_slot(flow);
        run_start_clock(flow);
    }
    for (std::int32_t car = 0; car < 8; ++car)
        if (flow.race->car(car).in_race) choose_body_variant(flow, car);
    // The cars' effects sound the viewed car's tyres and wheels on the grid
    // too (a wheel spun against the brake squeals), as the race frame does
    // once the race runs.
    flow.race->update_viewed_car_sounds();
    if (flow.inputs.was_pressed(vennix_control::radio)) next_radio_channel(flow);
    // Car 0 gets its variant even when it is not marked as racing. If the loop has handled it
    // already, the flag in choose_body_variant makes this call do nothing.
    if (!is_demo()) choose_body_variant(flow, 0);
}

void run_vennix_start(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    const std::int64_t limit = race_time_limit(flow);
    const std::int64_t left = state_time_left(flow);
    race_globals.timer.duration_ms = limit;
    // The countdown reaches 0 when just under 1000 ms remain, so this puts the start at the moment
    // the last second began, however late the frame came. With 990 ms left the race started 10 ms
    // ago.
    race_globals.timer.start_ms = flow.now_ms + left - 1000;
    race_globals.timer.skip_ms = 0;
    start_timed_race(!solo_without_drones(flow), limit);
    if (flow.race->cabinet1_bug_fix()) flow.race->copy_car_parameter_defaults();
    play_race_cue(flow, 4100, 0);
    // The exchange lets this run once until the flag is cleared again. Each present station gets
    // 4000 more on its time-out value; a 0 is left alone, because adding to it would make an
    // absent station count as present.
    if (!vennix_race_started.exchange(true)) {
        const auto lock = flow.services->lock_game();
        for (vennix_station_status& station : flow.link->station_records())
            if (const std::uint32_t t = station.present.load(); t != 0) station.present = t + 4000;
    }
    enter_state(flow, vennix_state::racing);
    race.race_start_ms = flow.now_ms;
    spdlog::info("Vennix: the race on track {} starts with {:.2f} s", current_track(flow) + 1,
                 static_cast<double>(state_time_left(flow)) / 1000.0);
    publish_race_start(flow.now_ms, flow.state.race_start.slot_station_number);
    for (std::int32_t s = 0; s < 8; ++s) {
        const race_car_facts car = flow.race->car(s);
        // The progress at the start is the reference for the distance driven later. Car 0 is
        // stored even if it isn't racing.
        if (s == 0 || car.in_race) race.start_progress[static_cast<std::size_t>(s)] = car.progress;
    }
    start_race_track_music(flow, track_index(flow));
    handle_keypad_sign_in(flow);
}

void run_vennix_racing(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    vennix_flags.selected_gear = selected_gear_of(flow.inputs);
    handle_keypad_sign_in(flow);
    vennix_race_frame(flow);
    if (flow.inputs.was_pressed(vennix_control::radio)) next_radio_channel(flow);
    const std::int32_t viewed = race_globals.viewed_car.load();
    // The state is tested again because vennix_race_frame above may already have moved the flow
    // on; the button must not act on a race that has ended.
    if (flow.inputs.was_pressed(vennix_control::abort) && in_state(flow, vennix_state::racing) &&
        flow.race->car(viewed).racing && !race.race_over && !race.race_ended)
        flow.race->handle_race_button(viewed);

    // The end comes in two stages. The frame on which the timer expires sets race_over and
    // returns; later frames wait for the human cars to slow down, or go back to racing if time was
    // added.
    if (!race.race_over) {
        if (!race_globals.timer.expired(flow.now_ms)) return;
        race.race_over = true;
        vennix_flags.race_time_expired = 1;
        // If race_ended is already set, the player has finished or another cabinet has ended the
        // race, and the time-out cue is left out.
        if (!race.race_ended) request_race_cue(flow, 28);
        if (race.finish_ms[0] == 0) {
            // The last marker is the finish, not a checkpoint.
            const std::uint32_t checkpoints = race.markers.count > 0 ? race.markers.count - 1 : 0;
            // With five markers there are four checkpoints. The marker index is capped at that
            // number so the log can't report more passed than exist.
            spdlog::info("Vennix: the race's time ran out after {:.2f} s, {} of {} checkpoints passed",
                         static_cast<double>(flow.now_ms - race.race_start_ms) / 1000.0,
                         std::min(race.markers.next_marker, checkpoints), checkpoints);
        }
        return;
    }
    bool rolling = false;
    for (std::int32_t s = 0; s < 8; ++s) {
        const race_car_facts car = flow.race->car(s);
        // One human car above 4.0 is enough to keep the race open after the time-out; drones are
        // not waited for.
        if (car.in_race && car.human && car.speed > 4.0f) rolling = true;
    }
    if (!rolling) {
        // Raising this cabinet's own flag ends the race for it through check_race_end below, and
        // the linked cabinets find the same flag in its record.
        flow.link->own_record().end_flag = 1;
        check_race_end(flow);
    }
    // A car that was still rolling can have gained time. The race then goes on, and 0x801C, which
    // is 0x8000 plus 28, stops the time-out cue 28 requested above.
    if (!race_globals.timer.expired(flow.now_ms)) {
        race.race_over = false;
        request_race_cue(flow, 0x801C);
    }
}

void run_vennix_finished(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // Comes before record_race_end, whose mileage count relies on the cars standing still.
    flow.race->stop_cars();
    flow.services->set_wheel_force(race_globals.mirrored_track.load() ? -0.0f : 0.0f);
    // A demo race leaves the sound alone; after a real one the engine layers and pending calls are
    // cleared under the game lock.
    if (!is_demo()) {
        const auto lock = flow.services->lock_game();
        if (vennix_sound_layer* layer = flow.services->sound_layer()) {
            vennix_sound_calls& calls = flow.services->sound_calls();
            calls.stop_engine_layers(0);
            calls.reset_sound_calls();
            layer->calls.request_sound_cue(-1);
        }
    }
    // Adds the stretch in the current view, which no view change has closed. It has to happen
    // before record_race_end, because the race tag takes its camera class from these totals.
    if (race.view_mode >= 1 && race.view_mode <= 4 && race.view_start_ms != 0)
        race.view_totals_ms[race.view_mode - 1u] += flow.now_ms - race.view_start_ms;
    record_race_end(flow);
    show_results_overlay(flow);
    // Lets a later check_race_end choose the end music once more, for example when the player's
    // result counts as finished during the results.
    race.end_music_chosen = false;
    enter_state(flow, vennix_state::results, results_time_ms);
}

void show_results_overlay(vennix_flow& flow) {
    // The race display reads this flag: it draws the results in place of
    // the race HUD from the frame the flag is set.
    race_display_state& display = race_display;
    // The flag is set only if the model switch succeeds, so a failed switch can be tried again by
    // another call, and a successful one isn't repeated until unloading clears the flag.
    if (display.results_overlay_shown == 0 && switch_overlay_model_set(flow, overlay_hud)) display.results_overlay_shown = 1;
}

void run_vennix_results(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // The race timer or the abort button ends the results, not the state timer that was set on
    // entering this state.
    if (!race_globals.timer.expired(flow.now_ms) && !flow.inputs.was_pressed(vennix_control::abort)) {
        if (flow.front != nullptr) flow.front->set_lamps(results_lamp, 256);
        return;
    }
    if (player_finished_valid(race)) {
        const auto finish = static_cast<std::uint32_t>(race.finish_ms[0]);
        const auto laps = static_cast<std::uint8_t>(race.markers.laps);
        // A phantom is kept from a valid finish driven without drones or linked cabinets. It must
        // be recorded before the teardown clears the finish time and unloads the scene.
        if (!linked_race(flow) && !drones_on(flow)) flow.race->record_phantom(finish, laps);
        if (flow.players != nullptr)
            flow.players->record_team_result(track_index(flow), linked_race(flow) ? 1 : 0,
                                             static_cast<std::int32_t>(finish), laps, true);
    }
    // The attract the race returns to starts the earned free game.
    flow.state.attract.free_game = race.free_game;
    tear_down_race(flow);
}

// --- Race bookkeeping ---

void check_race_end(vennix_flow& flow) {
    // Ends and finishes are looked at while racing and during the results; in other states the
    // records may belong to no race.
    if (!in_state(flow, vennix_state::racing) && !in_state(flow, vennix_state::results)) return;
    vennix_race_memory& race = flow.state.race;
    // Any present station of this race that has raised its end flag ends it here as well, this
    // cabinet included. The first one found is enough.
    for (std::size_t slot = 0; slot < link_station_count; ++slot) {
        if ((race.ready_mask & (1u << slot)) == 0) continue;
        const std::size_t station = station_of_slot(flow, slot);
        if (!station_present(flow, station) || flow.link->station_records()[station].end_flag.load() == 0) continue;
        if (flow.race->car(0).human && !race.race_ended) {
            limit_race_time_left(flow.now_ms, 5000);
            race.race_ended = true;
            // Tells an end called by another cabinet from one this cabinet reached itself as
            // station 0.
            race.ended_by_link = station != 0;
        }
        enter_state(flow, vennix_state::finished);
        break;
    }
    for (std::uint8_t s = 0; s < 8; ++s) {
        const std::uint8_t word = vennix_race_setup.link_grid_table[s].car_source;
        if (word == car_source_nobody) continue;
        // The low three bits of the car source are the station number that drives this slot.
        const std::size_t station = word & 7u;
        std::uint32_t value = 0;
        if (station == 0) {
            value = static_cast<std::uint32_t>(race.finish_ms[s]);
        } else {
            // A finish word holds the time in the upper bits and a station number in the low
            // three: 720002 is 90000 ms for station 2. The list is filled from the front, so the
            // first empty word ends the search.
            for (const auto& w : flow.link->station_records()[station].finish_words) {
                const std::uint32_t f = w.load();
                if (f == vennix_station_status::empty_finish) break;
                if (flow.link->slots.slot_of(static_cast<std::uint8_t>(f & 7u)) == s) {
                    value = f >> 3;
                    break;
                }
            }
        }
        // 0 means no finish yet. The same time comes by on every later pass, which
        // update_race_order recognises and ignores.
        if (value != 0) update_race_order(flow, s, value, false);
    }
    // Placed after the loop above so that the player's place already includes the finishes just
    // read. The flag keeps the choice to one per race end.
    if ((race.result[0] == 1 || in_state(flow, vennix_state::finished)) && !race.end_music_chosen) {
        race.end_music_chosen = true;
        end_music_facts facts;
        facts.finished = race.result[0] == 1;
        facts.solo_without_drones = solo_without_drones(flow);
        facts.free_game = race.free_game;
        facts.place = facts.finished ? race.place[0] : -1;
        select_race_music(flow, end_music_track(facts));
    }
}

void update_race_order(vennix_flow& flow, std::uint8_t slot, std::uint32_t value, bool end) {
    if (slot >= 8) return;
    if (!in_state(flow, vennix_state::racing) && !in_state(flow, vennix_state::results)) return;
    vennix_race_memory& race = flow.state.race;
    if (flow.race->car(slot).human && !race.race_ended) {
        limit_race_time_left(flow.now_ms, 5000);
        // Only slot 0's finish marks the race as ended for this cabinet. When another human car
        // finishes first, the remaining time is limited but race_ended stays false.
        race.race_ended = slot == 0;
    }
    // An end without a finish enters the finished state and leaves results and places as they
    // were.
    if (end) {
        enter_state(flow, vennix_state::finished);
        return;
    }
    if (race.reported_value[slot] == value) return;
    race.reported_value[slot] = value;
    // 255 is kept, so a car marked that way doesn't become a finisher when a time arrives for it.
    if (race.result[slot] != 255) race.result[slot] = 1;
    vennix_flags.player_finished[slot] = race.result[slot];
    player_race_states[slot].finish_state = race.result[slot];
    player_race_states[slot].result_time = static_cast<std::int32_t>(value);
    // All eight slots are ranked afresh with each new time, since a time that arrives late over
    // the link can belong ahead of those already placed.
    std::array<order_entry, 8> order{};
    for (std::size_t s = 0; s < 8; ++s) {
        order[s].result = race.result[s];
        order[s].value = race.reported_value[s];
        order[s].tie_break = flow.link->station_records()[station_of_slot(flow, s)].tie_break.load();
    }
    order_race_places(order);
    // Places are read back by slot number, so order_race_places must leave the entries in slot
    // order and write just their place.
    for (std::size_t s = 0; s < 8; ++s) {
        race.place[s] = order[s].place;
        player_race_states[s].race_position = order[s].place;
    }
}

void set_view_mode(vennix_flow& flow, std::uint8_t mode) {
    vennix_race_memory& race = flow.state.race;
    // Closes the old view's time before the new one opens. View 1 from 10000 to 25000 ms adds
    // 15000 to the first total. Modes outside 1 to 4 are not timed.
    if (race.view_mode >= 1 && race.view_mode <= 4 && race.view_start_ms != 0)
        race.view_totals_ms[race.view_mode - 1u] += flow.now_ms - race.view_start_ms;
    race.view_start_ms = mode >= 1 && mode <= 4 ? flow.now_ms : 0;
    race.view_mode = mode;
}

std::uint8_t camera_use_class(const std::array<std::int64_t, 4>& view_totals_ms) {
    // Views 3, 2, 1 in turn: only a longer time displaces the chase view.
    std::uint8_t best = 2;
    // Looks at index 1, then 0, and a tie keeps the earlier choice. Totals of 5000, 5000, 3000 and
    // 9000 give 1: the second beats the third, the first only equals it, and the fourth view is
    // not considered.
    for (std::uint8_t c = 2; c-- > 0;)
        if (view_totals_ms[c] > view_totals_ms[best]) best = c;
    return best;
}

std::uint8_t race_start_view(vennix_flow& flow) {
    const player_record* current = current_record(flow);
    // Without a signed-in player there is no stored preference, and the race starts in view 3.
    if (current == nullptr || is_guest(flow)) return 3;
    const unsigned stored = current->track_settings(track_index(flow)).camera_class();
    // Stored classes 0 to 2 stand for views 1 to 3, so class 1 gives view 2. A larger stored value
    // is treated as class 2.
    return static_cast<std::uint8_t>(std::min(stored, 2u) + 1u);
}

void reset_vennix_race_state(vennix_flow& flow) {
    static const auto first_reading = std::chrono::steady_clock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - first_reading);
    {
        // The simulation thread's status exchange writes this record too.
        const auto lock = flow.services->lock_game();
        vennix_station_status& own = flow.link->own_record();
        // The low byte of the time since the first call, so 1000 ns give 232. It differs by chance
        // from cabinet to cabinet, which lets update_race_order separate equal finishes.
        own.tie_break = static_cast<std::uint8_t>(ns.count() & 0xFF);
        own.last_heard_ms = flow.now_ms;
        own.race_start_ticks = 0;
        own.end_flag = 0;
        // Readers stop at the first empty word, so clearing the list keeps the last race's times
        // from being taken for finishes of the next.
        for (auto& w : own.finish_words) w = vennix_station_status::empty_finish;
    }
    flow.state.race.finish_ms = {};
    flow.link->slots.reset();
}

bool other_station_forming_race(vennix_flow& flow) {
    constexpr std::uint8_t attract_step_left_alone = 37;
    // Asked only in the attract sequence, and step 37 is exempt even there.
    if (!in_state(flow, vennix_state::attract) || flow.state.attract.step == attract_step_left_alone) return false;
    const auto& stations = flow.link->station_records();
    // Starts at 1 because record 0 is this cabinet. Stations that are absent, leaving or playing
    // solo are not forming a race that could be joined.
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const vennix_station_status& s = stations[i];
        if (s.present.load() == 0 || s.leaving.load() != 0 || (s.flags.load() & station_flag::solo) != 0) continue;
        const std::uint16_t state = s.game_state.load();
        if (state == state_word(vennix_state::selecting_car) || state == state_word(vennix_state::race_start)) return true;
    }
    return false;
}

void vennix_unload_race(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // Makes repeated calls harmless: the first does the unloading and clears the flag on its last
    // line.
    if (!race.unload_pending) return;
    flow.race->set_race_hud_models(flow, false);
    // Until this is cleared, show_results_overlay would take the results for already shown and
    // skip the model switch in the next race.
    race_display.results_overlay_shown = 0;
    flow.race->reset_effect_timers();
    flow.race->unload_race_scene();
    race_globals.mirrored_track = 0;
    race.new_best_race = false;
    race.new_best_lap = false;
    race.explorer = false;
    race.unload_pending = false;
}

}  // namespace tvl
