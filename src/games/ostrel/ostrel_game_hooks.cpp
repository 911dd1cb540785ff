/*
 * Joins the frame loop and the simulation thread to this game's flow, sound and link code. The
 * constructor builds the flow on its services and fills process-wide pointers that the race code
 * calls through; the destructor ends the session and clears them. load_session puts the flow,
 * flags, fog, settings and scores at their start values, finish_session_start starts the link
 * session, and end_session takes the screens, race flow and link down. Most hooks called in
 * between only forward to the process-wide cabinet link or the car sounds. The two functions that
 * read car_states take the game mutex first when one was given.
 */
#include "games/ostrel/ostrel_game_hooks.h"

#include <algorithm>

#include "assets/asset_library.h"
#include "audio/ostrel/sound_senders.h"
#include "base/current_game.h"
#include "games/ostrel/flow/fog_modes.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/game_mode_tick.h"
#include "games/ostrel/screens/front_end_panels.h"
#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/flow/program_flow_parts.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/flow/program_flow_services.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/program_asset_services.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/ostrel_random.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/world/world_objects.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/front_end_screens.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/race_music.h"
#include "games/ostrel/sound/sound_sources.h"
#include "runtime/car_state.h"
#include "runtime/fog_state.h"
#include "runtime/game_clock.h"
#include "runtime/game_session.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/steering_filter.h"
#include "base/config.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

// Adapters from the race code's service signatures to the sound and link code.
void car_sounds_service(std::int32_t mode, std::int32_t argument) { update_car_sounds(mode, argument); }

void engine_volumes_service(std::int16_t player_slot) { set_engine_volumes(player_slot); }

void impact_sounds_service() { reset_impact_sounds(); }

// The race code names only the message and its id; the destination is the link's group address,
// looked up again at each send.
std::int32_t link_send_service(std::span<const std::uint8_t> message, std::uint8_t id) {
    cabinet_link& link = ostrel_cabinet_link().link;
    return link.link_send(message, id, link.group_address());
}

void respawn_camera_service(bool flying) { set_respawn_camera(flying); }

void camera_impulse_service(float scale) { scale_camera_impulse(scale); }

void object_event_service(std::uint16_t index, std::uint32_t player_slot) {
    ostrel_cabinet_link().stations.send_object_event(index, player_slot);
}

// The loaders of the first game read its data as variant 2.
constexpr std::uint8_t ostrel_running_variant = 2;

// The first track's road, read at every session start: the track the
// attract starts on, whose centre-line range the race code starts from.
void read_first_track_road(ostrel_flow& flow) {
    loader_registry& registry = asset_registry();
    loader_origin origin = registry.origin();
    // Only the variant is replaced. The rest of the origin goes back as it was read, and its data
    // folder leads to the road file below.
    origin.running_variant = ostrel_running_variant;
    registry.set_origin(origin);
    // Must come before the read; the other way round it would act on the road just loaded.
    reset_road_pool();
    read_road_data(origin.data_folder / track_folder_path(0), game_ostrel);
}

// The race flags the simulation thread reads, at rest.
void reset_ostrel_flags() {
    ostrel_flags.crash_immunity = 0;
    ostrel_flags.contact_crash = 0;
    ostrel_flags.race_time_expired = 0;
    ostrel_flags.race_aborted = 0;
    ostrel_flags.local_player_slot = 0;
    ostrel_flags.own_station = static_cast<std::uint16_t>(station_claim::none);
    ostrel_flags.drone_tire_sounds = 0;
    for (auto& finished : ostrel_flags.player_finished) finished = 0;
}

}  // namespace

void connect_ostrel_services() {
    ostrel_services.update_car_sounds = car_sounds_service;
    ostrel_services.set_engine_volumes = engine_volumes_service;
    ostrel_services.reset_impact_sounds = impact_sounds_service;
    ostrel_services.link_send = link_send_service;
    ostrel_services.set_respawn_camera = respawn_camera_service;
    ostrel_services.scale_camera_impulse = camera_impulse_service;
    send_world_object_event = object_event_service;
    ostrel_cabinet_link().stations.set_world_objects(&world_objects());
    connect_front_end_panels();
}

// Assigning an empty table clears every service in it at once. The object event pointer, the world
// objects and the panels lie outside that table, so anything else connect_ostrel_services sets up
// outside it needs its own line here.
void disconnect_ostrel_services() {
    ostrel_services = {};
    send_world_object_event = nullptr;
    ostrel_cabinet_link().stations.set_world_objects(nullptr);
    disconnect_front_end_panels();
}

// The flow is built from the objects behind services_ and parts_, so both must exist before it.
// The header declares flow_ after them, which also makes it the first of the three to be
// destroyed.
ostrel_game_hooks::ostrel_game_hooks(std::mutex* game_mutex, config* settings, input_manager* input,
                                     ostrel_asset_links assets)
    : game_mutex_(game_mutex),
      settings_(settings),
      services_(std::make_unique<program_flow_services>(game_mutex, input, ostrel_cabinet_link(), game_time())),
      assets_(std::make_unique<program_asset_services>(assets.scene, assets.uploads, std::move(assets.ninth_colour))),
      parts_(std::make_unique<program_flow_parts>()),
      flow_(std::make_unique<ostrel_flow>(*services_, *parts_, ostrel_high_scores())) {
    flow_->link = &ostrel_cabinet_link();
    flow_->assets = assets_.get();
    connect_ostrel_services();
    track_checkpoint_setup = [] { set_up_track_checkpoints(); };
    ostrel_race_mutex = game_mutex;
    // This points into the flow's own state, so it must be cleared before flow_ goes.
    ostrel_effects.skid_fades = &flow_->state.skid_fades;
    // The music draws from the shared generator, so each of its draws also moves the sequence that
    // other users of ostrel_random() see.
    ostrel_race_music_state().random = [] { return static_cast<int>(ostrel_random().next()); };
}

// The session ends first, while the services and the flow still exist. The pointers are cleared in
// the body because members are destroyed only after it, so none of them is left pointing into a
// dead flow.
ostrel_game_hooks::~ostrel_game_hooks() {
    end_session();
    ostrel_race_music_state().random = nullptr;
    track_checkpoint_setup = nullptr;
    ostrel_effects.skid_fades = nullptr;
    ostrel_race_mutex = nullptr;
    disconnect_ostrel_services();
}

// The front end's start values and what it takes from the settings.
void ostrel_game_hooks::reset_front_end() {
    release_front_end_screens(*flow_);
    ostrel_choices = front_end_choices{};
    ostrel_race_link_options = race_link_options{};
    loaded_texture_set = texture_set_kind::none;
    banner_texture_marker = -1;
    // Language 0 stands when there are no settings.
    game_language = 0;
    if (settings_ != nullptr) game_language = settings_->language;
}

// Settings may be null throughout: the car colour, track settings, units and languages then keep
// the values they had, while the switches further down get fixed defaults.
void ostrel_game_hooks::load_session(session_services& services) {
    start_flow(*flow_, game_time().now_ms.load());
    reset_front_end();
    published_steering.position = 0;
    published_steering.rate = 0.0f;
    read_first_track_road(*flow_);
    renumber_sound_sources();
    reset_ostrel_flags();
    fog.fade_mode = fog_mode_none;
    fog.fade_level = 0.0f;
    fog.fade_white = false;
    flush_overlay_text();
    reset_digit_groups();
    flow_->score_session = {services.save_folder(), settings_};
    // The || binds tighter than the ?:, so missing settings or show_damage on gives 1, and only
    // settings with it off give 0.
    running_game_settings.show_damage = settings_ == nullptr || settings_->show_damage ? 1 : 0;
    if (settings_ != nullptr) {
        running_game_settings.car_color = settings_->car_color;
        set_running_track_settings(settings_->first_game_tracks);
        // Only an applied settings page wrote these before: a restarted
        // program showed miles and English whatever was saved.
        set_running_units_and_languages(settings_->metric, settings_->language, settings_->audio_language);
    }
    load_high_scores(*flow_->scores, services.save_folder());
    // The race flow is replaced as a whole. Unlike show_damage, the two switches after it are off
    // when there are no settings.
    ostrel_race = ostrel_race_flow{};
    ostrel_race_switches.explorer_mode = settings_ != nullptr && settings_->explorer_mode;
    ostrel_race_switches.retain_damage_after_abort = settings_ != nullptr && settings_->retain_damage_after_manual_abort;
}

void ostrel_game_hooks::finish_session_start(session_services& services) {
    (void)services;
    ostrel_link_system& system = ostrel_cabinet_link();
    start_ostrel_link_session(system, game_mutex_);
    // The waiting music reads the status table the simulation thread keeps.
    std::mutex* mutex = game_mutex_;
    // The lambda copies the mutex pointer and does not capture this, so it does not depend on the
    // hooks object. The mutex itself must live until end_session removes the source.
    set_cabinet_report_source([mutex] {
        ostrel_link_system& link = ostrel_cabinet_link();
        // Without a mutex the table is read unlocked. With one, the reports are built before the
        // guard lets go, since the return value is made first.
        if (mutex == nullptr) return cabinet_reports_from(link.status);
        std::lock_guard lock(*mutex);
        return cabinet_reports_from(link.status);
    });
}

// The destructor calls this too, so it can run a second time after an explicit call, and each step
// has to bear being repeated.
void ostrel_game_hooks::end_session() {
    // Screen elements, scene nodes and movie textures go while the renderer runs.
    close_ostrel_panels(*flow_);
    release_front_end_screens(*flow_);
    end_race_flow_session();
    // Removed before the link is ended, so the music cannot ask for reports of a link that is
    // going down.
    set_cabinet_report_source(nullptr);
    cabinet_link& link = ostrel_cabinet_link().link;
    // The link is ended while still in its enabled state and switched off after that. From then on
    // exchange_cabinet_status does nothing, since it tests enabled() first.
    link.end_session();
    link.set_enabled(false);
}

void ostrel_game_hooks::run_frame() { game_mode_tick(*flow_); }

std::int32_t ostrel_game_hooks::race_player_count() {
    // An empty unique_lock owns nothing and releases nothing, so one code path serves both with
    // and without a mutex.
    std::unique_lock<std::mutex> lock;
    if (game_mutex_) lock = std::unique_lock(*game_mutex_);
    std::int32_t players = 0;
    const std::size_t listed = std::min<std::size_t>(race_globals.race_car_count.load(), 8);
    for (std::size_t k = 0; k < listed; ++k) {
        // Each of the first eight entries names a slot, and the kind is read from that slot's
        // entry, not from entry k. With three cars naming slots 0, 2 and -1, where slot 0 is a
        // player and slot 2 is not, the result is 1. A slot named twice would count twice.
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot >= 0 && slot < 8 && car_states[static_cast<std::size_t>(slot)].participant_kind == participant_player) ++players;
    }
    return players;
}

std::int32_t ostrel_game_hooks::player_car_kind() {
    std::unique_lock<std::mutex> lock;
    if (game_mutex_) lock = std::unique_lock(*game_mutex_);
    return car_states[0].participant_kind;
}

// Reads the flag alone, without the game mutex; reset_ostrel_flags clears it at session start.
bool ostrel_game_hooks::race_abort_flag() { return ostrel_flags.race_aborted.load() != 0; }

void ostrel_game_hooks::set_race_abort_flag() { ostrel_flags.race_aborted = 1; }

void ostrel_game_hooks::exchange_cabinet_status(std::int64_t now_ms) {
    (void)now_ms;  // the exchange reads the link's own clock
    ostrel_link_system& system = ostrel_cabinet_link();
    if (system.link.enabled()) exchange_ostrel_cabinet_status(system);
}

// The tvl:: is needed: the member hides the free function of the same name, and an unqualified
// call would call itself without end.
void ostrel_game_hooks::drain_sound_commands() { tvl::drain_sound_commands(); }

void ostrel_game_hooks::run_link_steps() { run_ostrel_link_steps(ostrel_cabinet_link()); }

void ostrel_game_hooks::discard_remote_updates() { discard_ostrel_remote_updates(ostrel_cabinet_link()); }

void ostrel_game_hooks::dispatch_link_messages() { dispatch_ostrel_car_states(ostrel_cabinet_link()); }

void ostrel_game_hooks::apply_remote_car_updates() { apply_ostrel_remote_cars(ostrel_cabinet_link()); }

void ostrel_game_hooks::step_drone(std::int16_t car, std::int64_t ticks) {
    // The base step goes first, so the tire sounds are worked out from the car's state after this
    // step.
    ostrel_car_step_hooks::step_drone(car, ticks);
    if (ostrel_flags.drone_tire_sounds.load() != 0) update_tire_sounds(car);
}

void ostrel_game_hooks::finish_period() {
    // Only a demo race with its sound on runs the full pass here; otherwise
    // this pass only keeps the road sounds' warm-up going.
    const bool demo_sound =
        race_globals.demo_race_active.load() != 0 && race_globals.demo_sound_enabled.load() != 0;
    // The second argument is 0 for the full pass and 1 for the short one. A demo race with its
    // sound off therefore still passes 1, as does an ordinary race.
    update_car_sounds(1, demo_sound ? 0 : 1);
}

}  // namespace tvl
