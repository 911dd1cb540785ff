/*
 * Ties the second game's flow, race code, sound, cabinet link and player data to the life of the
 * program and of each session. Construction builds the flow and installs the functions and
 * pointers through which the race code reaches it; loading a session adds the sound connection,
 * players, race flow and countdown cues, and ending it unhooks what it frees. In between, the
 * frame runs the flow, while the period calls exchange cabinet status, run the link and update the
 * player's car sounds with one shared time. Work that touches state shared with the simulation
 * thread is done under the game mutex.
 */
#include "games/vennix/vennix_game_hooks.h"

#include "base/config.h"
#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/program_front_end.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/program_services.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/remote_actions.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/link/link_period.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/car_record.h"
#include "games/vennix/race/lamp_requests.h"
#include "games/vennix/race/phantom_file_writer.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/session_race_flow.h"
#include "games/vennix/sound/player_car_sounds.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/world/race_dob_services.h"
#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/game_session.h"
#include "runtime/link/station_claim.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

// Adapters from the race code's service signatures to the sound-call layer.
void engine_voice_service(std::int16_t car) { stop_engine_voice(car); }

void car_sounds_service(std::int16_t player_slot) { stop_car_sounds(player_slot); }

// The car step (simulation thread, game mutex held) hands over each car
// record it writes for the other cabinets.
static_assert(car_record_size <= link_outgoing_message::capacity);
void send_car_record(std::span<const std::uint8_t> record) { vennix_cabinet_link().outgoing_car_state.write(record); }

// The hook is installed from construction on, but the connection exists only from load_session to
// end_session; a cue asked for outside that time is dropped.
void sound_cue_service(std::int32_t cue) {
    if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.play_sound_cue_default(cue);
}

// Runs `f` under the game mutex when there is one.
template <typename fn>
void locked(std::mutex* mutex, fn&& f) {
    if (mutex == nullptr) {
        f();
        return;
    }
    // The mutex is not recursive: the caller must not hold it already, and the work passed in must
    // not take it again.
    std::lock_guard lock(*mutex);
    f();
}

// The words the frame shares with the simulation thread, at rest.
void reset_frame_words() {
    // A mask left from an earlier session would keep overriding the pedals in
    // with_pedal_substitutes.
    vennix_flags.pedal_substitute_mask = 0;
    vennix_flags.selected_gear = 0;
    vennix_flags.previous_gear = 0;
    vennix_flags.gear_change_time_ms = 0;
}

}  // namespace

// Works on a copy, so the sampled inputs stay as read. Each set bit replaces one pedal: the
// accelerator goes fully on, brake and clutch fully off. With the accelerator and brake bits set,
// the result has 1.0 and 4096 for the accelerator and 0 for the brake, while the clutch stays as
// sampled.
sampled_inputs with_pedal_substitutes(const sampled_inputs& inputs, std::uint16_t substitutes) {
    sampled_inputs out = inputs;
    if (substitutes & pedal_bit::accelerator) {
        out.accelerator = 1.0f;
        // 4096 is the fixed form of 1.0. A pedal's forms must be changed together, or code reading
        // one would disagree with code reading another.
        out.accelerator_fixed = 4096;
    }
    if (substitutes & pedal_bit::brake) {
        out.brake = 0.0f;
        out.brake_copy = 0.0f;
        out.brake_fixed = 0;
    }
    if (substitutes & pedal_bit::clutch) {
        out.clutch = 0.0f;
        out.clutch_copy = 0.0f;
        out.clutch_fixed = 0;
    }
    return out;
}

void connect_vennix_services() {
    vennix_services.stop_engine_voice = engine_voice_service;
    vennix_services.stop_car_sounds = car_sounds_service;
    vennix_services.play_sound_cue = sound_cue_service;
    // The lamps wait for the race frame.
    vennix_services.release_skid_sound = release_skid_sound;
    vennix_services.set_lamp = request_lamp;
    vennix_services.car_record_ready = send_car_record;
}

// Puts every service back to its default, so one added to the connecting function needs no line
// here.
void disconnect_vennix_services() { vennix_services = {}; }

// The flow is built from the services and parts, so the class must declare those before it. The
// front end and the flow point at each other and can only be joined in the body, once both exist.
// The race code's globals are set after that.
vennix_game_hooks::vennix_game_hooks(std::mutex* game_mutex, const sound_bank_loader* banks, config* settings,
                                     input_manager* input, overlay_draw_list* overlay, scene_services* scene,
                                     async_asset_loader* uploads)
    : game_mutex_(game_mutex),
      banks_(banks),
      settings_(settings),
      services_(std::make_unique<program_vennix_services>(game_mutex, input, settings, game_time())),
      parts_(std::make_unique<pending_vennix_parts>()),
      front_(std::make_unique<program_front_end>(scene, overlay, settings)),
      race_loads_(std::make_unique<program_race_loads>(uploads, settings, input)),
      flow_(std::make_unique<vennix_flow>(*services_, *parts_, vennix_cabinet_link())),
      dob_services_(std::make_unique<race_dob_services>(game_mutex)) {
    flow_->front = front_.get();
    flow_->race_loads = race_loads_.get();
    front_->flow = flow_.get();
    connect_vennix_services();
    install_dob_services(dob_services_.get());
    report_zone_actions_to_link(*dob_services_, *flow_);
    vennix_race_mutex = game_mutex;
}

// The session ends first, while the flow and the hooks it uses are still there. The globals are
// then cleared before the members they point to are destroyed.
vennix_game_hooks::~vennix_game_hooks() {
    end_session();
    install_dob_services(nullptr);
    disconnect_vennix_services();
    vennix_race_mutex = nullptr;
}

void vennix_game_hooks::load_session(session_services& services) {
    // The connection may be built or replaced only with the game mutex held, because the
    // simulation thread also plays sounds through it.
    locked(game_mutex_, [this] { connect_vennix_sound(banks_); });
    start_vennix_flow(*flow_);
    reset_frame_words();
    load_screen_models(*flow_, screen_mode::attract);

    vennix_link& link = *flow_->link;
    start_vennix_link_session(link);
    player_data_services player_services;
    player_services.save_folder = services.save_folder();
    race_loads_->save_folder = services.save_folder();
    player_services.settings = settings_ ? &settings_->vennix : nullptr;
    // A reset of the records writes an empty run over every ghost-car file.
    player_services.ghosts = &vennix_phantom_files();
    // A player signing in by number gives this cabinet's status its name;
    // the simulation thread reads it under the game mutex.
    player_services.station_name = [this, &link](const std::array<std::uint8_t, player_record::name_bytes>& name) {
        locked(game_mutex_, [&] { link.own_name = name; });
    };
    // The services are moved in, so player_services must not be used after this line.
    players_ = std::make_unique<player_data>(std::move(player_services));
    flow_->players = players_.get();
    front_->players = players_.get();
    players_->load_and_verify_player_profiles();
    // A blank guest is the current player at the start of a session. The pointer leads into
    // players_ itself and is good as long as that object lives.
    players_->players.guest = player_record{};
    players_->players.current = &players_->players.guest;
    players_->load_teams();
    // Without settings the ghost is off.
    players_->set_free_game_ghost(settings_ && settings_->vennix.free_game_ghost);
    race_inputs_ = std::make_unique<session_race_flow>(*players_, link);
    install_race_flow(race_inputs_.get());
    if (settings_ != nullptr) {
        set_running_track_settings(settings_->vennix.tracks);
        // The units and the text language the game reads every frame, as saved.
        set_running_units_and_languages(settings_->metric, settings_->language, settings_->audio_language);
    }
    // Made anew for each session, with the session's save folder; end_session takes it out of the
    // flow before freeing it.
    race_calls_ = std::make_unique<program_race_calls>(game_mutex_, settings_, services.save_folder());
    flow_->race = race_calls_.get();
    countdown_cues_ = std::make_unique<vennix_countdown_cues>();
    set_countdown_cues(countdown_cues_.get());
}

// Does nothing before the first session has made the player data. The team thresholds are worked
// out again only when the switch really changed the current team's percentage.
void vennix_game_hooks::apply_free_game_ghost(bool on) {
    if (!players_) return;
    const std::uint32_t before = players_->current_team_percentage();
    players_->set_free_game_ghost(on);
    if (players_->current_team_percentage() != before) players_->compute_team_thresholds();
}

// Each pointer is taken out of the flow or the globals before its object is freed. The tests let
// it run twice, or without a loaded session, as happens when the destructor follows a normal end.
void vennix_game_hooks::end_session() {
    if (race_calls_) {
        set_countdown_cues(nullptr);
        release_countdown();
        // The flow gets an object here, not null, so a frame run after the session can still call
        // through the pointer.
        flow_->race = &no_race_calls();
        race_calls_.reset();
        countdown_cues_.reset();
    }
    if (race_inputs_) {
        install_race_flow(nullptr);
        race_inputs_.reset();
    }
    locked(game_mutex_, [] { disconnect_vennix_sound(); });
}

void vennix_game_hooks::run_frame() { vennix_frame(*flow_); }

// Must come first in a period: the time stored here is the one run_link_steps and finish_period
// use, so all three work with the same moment.
void vennix_game_hooks::exchange_cabinet_status(std::int64_t now_ms) {
    period_now_ms_ = now_ms;
    own_station_values own;
    own.game_state = race_globals.game_mode.load();
    own.timer_start_ms = race_globals.timer.start_ms.load();
    own.timer_duration_ms = race_globals.timer.duration_ms.load();
    own.timer_running = race_globals.timer.expired(now_ms) ? 0 : 1;
    own.track = static_cast<std::int8_t>(race_globals.selected_track.load());
    // The limit is applied before the cut to 8 bits. Without it a claimed number of 257 would turn
    // into station 1; with it, anything above no_station is sent as no_station.
    own.own_station = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(shared_station_claim().claimed_station_number.load(), vennix_station_status::no_station));
    exchange_vennix_cabinet_status(*flow_->link, own, now_ms);
}

void vennix_game_hooks::run_link_steps() { run_vennix_link_steps(*flow_->link, shared_station_claim(), period_now_ms_); }

// The mask is read anew on each call, so a substitute takes effect with the next inputs handed
// over. The base class sees only the changed copy.
void vennix_game_hooks::set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering,
                                          bool race_mode) {
    vennix_car_step_hooks::set_player_inputs(with_pedal_substitutes(inputs, vennix_flags.pedal_substitute_mask.load()),
                                             filtered_steering, race_mode);
}

void vennix_game_hooks::finish_period() { vennix_update_player_car_sounds(period_now_ms_); }

// Car 0 is the player's. The lock is held until the value has been copied out.
std::int32_t vennix_game_hooks::player_car_kind() {
    const auto lock = lock_vennix_race_cars();
    return car_states[0].participant_kind;
}

bool vennix_game_hooks::race_abort_flag() { return vennix_flags.race_aborted.load() != 0; }

// Sets two marks: the one race_abort_flag reads back, and the flow's own, which tells it that the
// race has ended.
void vennix_game_hooks::set_race_abort_flag() {
    vennix_flags.race_aborted = 1;
    flow_->state.race.race_ended = true;
}

// The music of a race given up: as the end-race code chooses it.
void vennix_game_hooks::select_abort_music() { select_race_music(*flow_, flow_->state.race.free_game ? 26 : 21); }

}  // namespace tvl
