/*
 * Runs the race frame, its controls and time-out, and releases the scene afterwards. run_race
 * calls update_race first, then the controls, and checks the clock last. Within update_race,
 * checkpoints come before progress and placings, and those before the leader sound, the time
 * extension, crashes, object hits and resets. Crashes and manual resets only raise
 * reset_requested, which take_reset_requests carries out. The simulation thread works on the same
 * car and steering records, so the steps take the race lock in short scopes of their own.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>

#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/link/link_commands.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/car_reset.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_setup.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/stuck_cars.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_output.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

// Catch-up by track: how much faster a trailing player's car may run, and
// the gap (progress units) at which that is reached.
constexpr std::array<float, 8> catch_up_gain{0.3f, 0.2f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.25f};
constexpr std::array<float, 8> catch_up_limit{400, 800, 800, 600, 900, 600, 800, 600};
constexpr float moving_speed = 4.0f;
constexpr std::int64_t leader_follow_up_ms = 3000;
constexpr std::int64_t crash_delay_step_ms = 500;
constexpr std::int64_t crash_delay_floor_ms = 1000;
constexpr std::int64_t manual_reset_after_ms = 5000;
// The lamp check uses a strict comparison, so it goes off once a full 10000 ms have passed.
constexpr std::int64_t radio_lamp_ms = 9999;
// Damage bits a manual reset keeps (unless the settings keep all of it).
constexpr std::uint32_t kept_damage_bits = 0x3FFFFF;
// The same lamp bit as the game-over lamp, 0x100.
constexpr std::uint64_t race_crash_lamp = std::uint64_t{1} << 8;
constexpr std::uint64_t race_radio_lamp = std::uint64_t{1} << 9;
constexpr std::uint8_t radio_blink_track = 7;
constexpr std::uint8_t frame_music_kind_play = 2;
constexpr std::uint8_t music_kind_stop = 3;
constexpr std::uint16_t sound_time_out = 0x809A;
constexpr std::uint16_t sound_time_back = 0x809B;
constexpr std::uint16_t sound_leader = 0x8088;
constexpr std::uint16_t sound_leader_follow_up = 0x8089;
constexpr std::uint16_t sound_crash = 0x8040;
constexpr std::uint16_t sound_crash_hit = 0x8080;
constexpr std::uint16_t sound_car_back = 0x8041;
constexpr std::uint16_t sound_scene_end = 0x8022;
// How near a car comes to a world object before it counts (world units).
constexpr float object_reach = 11.2f;
constexpr float object_side_reach = 7.0f;
constexpr float object_front_reach = 3.0f;

bool demo_race() { return race_globals.demo_race_active.load() != 0; }

// A demo race without its sound, where the race's own sounds stay quiet.
bool quiet_demo() { return demo_race() && race_globals.demo_sound_enabled.load() == 0; }

// Keeps the index inside the eight-entry catch-up tables; a track of -1 uses the values of track
// 0.
std::size_t race_track_index() {
    return static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.selected_track.load(), 0, 7));
}

// Does nothing on a cabinet without a link. The last tag tells the reports apart: update_race
// sends an interval of 0 with a finish time, run_race a race_end of 1 with no time.
void send_race_report(ostrel_flow& flow, std::uint32_t slot, std::uint32_t time_ms, std::uint32_t last_tag,
                      std::uint32_t last_value) {
    if (flow.link == nullptr) return;
    flow.link->stations.send_link_command(link_command::race_result, {{link_tag::slot, 0},
                                                                      {link_tag::player_slot, slot},
                                                                      {link_tag::finish_time, time_ms},
                                                                      {last_tag, last_value}});
}

// The game-over callback holds flow by reference, so the returned frame must not outlive it.
checkpoint_frame frame_of(ostrel_flow& flow) {
    checkpoint_frame frame;
    frame.now_ms = flow.now_ms;
    frame.race_clock_start_ms = race_globals.timer.start_ms.load();
    frame.demo = demo_race();
    frame.sound = &flow.services->sound();
    frame.show_game_over = [&flow] { flow.parts->game_over_screen(flow, true); };
    frame.final_lap_world_change = [] { change_final_lap_world(); };
    return frame;
}

// Falls back to a private mutex while no race mutex is set, so callers can lock the result in
// either case.
std::mutex& drone_mutex() {
    static std::mutex unshared;
    return ostrel_race_mutex != nullptr ? *ostrel_race_mutex : unshared;
}

// Works in two passes, first finding the leading player's distance, then easing each player's time
// scale towards a target set by the gap. It writes car state without locking, so the caller must
// hold the race lock, as update_race does.
void catch_up_players(ostrel_flow& flow) {
    const bool enabled = flow.link != nullptr && flow.link->stations.flow.race_option_flag != 0;
    const std::size_t track = race_track_index();
    std::int32_t players = 0;
    float leader = 0.0f;
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        const car_state& car = car_states[slot];
        if (car.joined == 0 || car.participant_kind != participant_player) continue;
        const float progress = player_race_states[slot].race_distance;
        // The first player's distance replaces the starting 0 outright, so the leader is right
        // even when all distances are negative.
        leader = players == 0 ? progress : std::max(leader, progress);
        ++players;
    }
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        car_state& car = car_states[slot];
        if (car.joined == 0) continue;
        // With catch-up off, every joined car, drones included, returns to normal speed at once.
        // With it on but only one player, just slot 0 is put back.
        if (!enabled || players <= 1) {
            if (!enabled || slot == 0) car.time_scale = 1.0f;
            continue;
        }
        if (car.participant_kind != participant_player) continue;
        const float gap = std::min(leader - player_race_states[slot].race_distance, catch_up_limit[track]);
        // Moves 3 percent of the way to the target each frame, so the speed never jumps. On track
        // 0 a gap of 200 gives a target of 1 + 200 * 0.3 / 400 = 1.15, and a car at 1.0 goes to
        // 1.0045 in the first frame. Gaps beyond 400 stay at a target of 1.3; the leader's own gap
        // is 0 and its target 1.0.
        car.time_scale = 0.97f * car.time_scale + 0.03f * (1.0f + gap * catch_up_gain[track] / catch_up_limit[track]);
    }
}

// Taking the lead plays 0x8088, and 0x8089 three seconds later while the
// lead holds; then nothing more until the lead is lost and taken again (a
// lead lost within the three seconds cuts the second word). Losing the lead,
// or a demo race without its sound, re-arms it.
void leader_sound(ostrel_flow& flow) {
    ostrel_race_flow& race = ostrel_race;
    const auto viewed = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, 7));
    // Position 0 is first place.
    if (quiet_demo() || player_race_states[viewed].race_position != 0) {
        race.leader_sound_ms = 0;
        race.leader_sound_done = 0;
        return;
    }
    if (race.leader_sound_done != 0) return;
    if (race.leader_sound_ms == 0) {
        flow.services->sound().queue_word(sound_leader);
        race.leader_sound_ms = flow.now_ms;
    } else if (flow.now_ms - race.leader_sound_ms >= leader_follow_up_ms) {
        flow.services->sound().queue_word(sound_leader_follow_up);
        race.leader_sound_ms = 0;
        race.leader_sound_done = 1;
    }
}

// Tracks each car's crash from its first frame to the reset request. A crash_ms of 0 means no
// crash is being followed, so the one-time work runs only on the frame that finds it 0.
void follow_crashes(ostrel_flow& flow) {
    ostrel_race_flow& race = ostrel_race;
    const std::int16_t viewed = race_globals.viewed_car.load();
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        bool crashed = false;
        vector3 position{};
        {
            // The lock covers only the copying; sounds, lamps and the explosion below run from the
            // copies without holding up the simulation.
            const auto lock = lock_race_cars();
            crashed = car_states[slot].joined != 0 && car_states[slot].crashed != 0;
            position = car_states[slot].position;
        }
        race_crash& crash = race.crashes[slot];
        const bool is_viewed = static_cast<std::int16_t>(slot) == viewed;
        if (!crashed) {
            crash.crash_ms = 0;
            crash.sequence = 0;
        } else {
            if (crash.crash_ms == 0) {
                if (is_viewed) {
                    send_reset_sound_commands();
                    ostrel_view.saved_view_mode = view_mode;
                    view_mode = race_view_mode::trailing;
                    if (!quiet_demo()) {
                        flow.services->sound().queue_word(sound_crash);
                        const std::uint16_t hit[2] = {sound_crash_hit, 255};
                        flow.services->sound().queue(hit);
                    }
                    // One delay serves all cars, but only the viewed car's crashes shorten it, and
                    // before it is used. From 3500 ms the first such crash waits 3000 ms, the next
                    // 2500, and from the fifth on the wait stays at 1000.
                    if (race.crash_reset_delay_ms > crash_delay_floor_ms)
                        race.crash_reset_delay_ms -= crash_delay_step_ms;
                }
                crash.crash_ms = flow.now_ms;
                crash.position = position;
                crash.sequence = 1;
                start_car_explosion(static_cast<std::int32_t>(slot), flow.now_ms);
            }
            if (is_viewed) flow.services->set_lamps(race_crash_lamp, 0);
            // The test on reset_requested keeps the request and its sound word from being repeated
            // while one is still standing.
            if (flow.now_ms - crash.crash_ms > race.crash_reset_delay_ms &&
                player_race_states[slot].reset_requested == 0) {
                player_race_states[slot].reset_requested = 1;
                if (is_viewed) flow.services->sound().queue_word(sound_car_back);
            }
        }
        if (car_states[slot].joined != 0) ostrel_update_car_effects(static_cast<std::int32_t>(slot), flow.now_ms);
    }
}

// Carries out the requests raised by follow_crashes earlier in the same frame and by the manual
// reset of the frame before.
void take_reset_requests(ostrel_flow& flow) {
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        if (player_race_states[slot].reset_requested == 0) continue;
        {
            const auto lock = lock_race_cars();
            car_states[slot].engine_sound_active = 0;
        }
        reset_car_for_race(car_reset_mode::repair, static_cast<std::int32_t>(slot), flow.now_ms);
        // Forgets the crash, so the next one seen on this car starts with a new time, explosion
        // and sound.
        ostrel_race.crashes[slot] = {};
        if (slot == 0) {
            // The simulation thread filters the steering into the same record.
            const auto lock = lock_race_cars();
            // Slot 0 is the car steered at this cabinet, so only its reset lets go of the wheel.
            wheel_force = 0.0f;
            recentre_drive_force(driving);
        }
    }
}

// A car's place and frame (simulation axes) as the simulation left them.
struct car_pose {
    vector3 position{};
    std::array<float, 9> frame{1, 0, 0, 0, 1, 0, 0, 0, 1};  // world = frame x body
    std::uint8_t collisions_on = 0;
};

// Reads position, matrix and collision flag under one lock, so the hit tests work on a matching
// set and need no lock themselves.
car_pose pose_of(std::size_t slot) {
    const auto lock = lock_race_cars();
    const car_state& car = car_states[slot];
    return {car.position, car.orientation.matrix, car.collisions_on};
}

// Left squared to save the root; callers compare it with a squared reach.
float squared_distance(const vector3& a, const vector3& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// World object types the race frame treats apart.
constexpr std::uint16_t fog_object_type = 9;
constexpr std::uint16_t crowd_object_type = 6;
constexpr std::uint16_t flag_object_type = 23;

bool is_fog_object(const world_object& o) {
    return o.has_attachment != 0 && o.attachment.callback() == fog_object_type;
}

// Crowds and flags react to every car near them on this cabinet alone.
bool reacts_locally(const world_object& o) {
    const std::uint16_t type = o.attachment.callback();
    return o.has_attachment != 0 && (type == crowd_object_type || type == flag_object_type);
}

// The viewed car picks the fog zone it is in; the viewed car and this
// cabinet's drones hit the world objects they touch (each hit goes to every
// linked cabinet as an object event, this one included).
void touch_world_objects(ostrel_flow& flow) {
    world_object_table& table = world_objects();
    const auto viewed = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, 7));
    const std::size_t objects = static_cast<std::size_t>(std::clamp<std::int16_t>(table.count, 0, world_object_capacity));
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        const bool is_viewed = slot == viewed;
        // Cars driven elsewhere are left to their own cabinets, apart from the viewed car, which
        // is needed for the fog.
        if (!is_viewed && ostrel_race.driven_here[slot] == 0) continue;
        const car_pose car = pose_of(slot);
        if (is_viewed) {
            world_object* nearest = nullptr;
            for (std::size_t i = 0; i < objects; ++i) {
                world_object& o = table.objects[i];
                if (!is_fog_object(o)) continue;
                o.squared_distance = squared_distance(o.position, car.position);
                // Where fog zones overlap the one with the nearer centre wins; at equal distance
                // the earlier table entry stays.
                if (o.squared_distance <= o.radius * o.radius &&
                    (nearest == nullptr || o.squared_distance < nearest->squared_distance))
                    nearest = &o;
            }
            table.active_fog = nearest;
            fog_zone& zone = flow.state.zone;
            // Outside all zones only the active flag drops; level, position and radius keep the
            // values of the last zone.
            zone.active = nearest != nullptr;
            if (nearest != nullptr) {
                zone.level_code = nearest->parameter();
                zone.position = nearest->position;
                zone.radius = nearest->radius;
            }
        }
        // Comes after the fog choice, so a viewed car with its collisions off still changes fog
        // zones but hits nothing.
        if (car.collisions_on == 0) continue;
        const std::size_t groups = static_cast<std::size_t>(std::clamp<std::int16_t>(table.group_count, 0, world_group_capacity));
        for (std::size_t g = 0; g < groups; ++g) {
            const world_object_group& group = table.groups[g];
            // A coarse test on the whole group first, so the objects of distant groups are never
            // walked. A group of radius 50 is entered when its centre is within 61.2 units of the
            // car.
            const float reach = group.radius + object_reach;
            if (group.count <= 0 || squared_distance(group.centre, car.position) > reach * reach) continue;
            std::size_t guard = 0;
            // The guard ends the walk after as many steps as the table can hold objects, even if
            // the links were to form a ring.
            for (world_object* o = group.first; o != nullptr && guard < world_object_capacity; o = o->group_next, ++guard) {
                if (o->armed == 0 || o->on_hit == nullptr || is_fog_object(*o)) continue;
                // Called directly, with no event to the link and no distance test of its own:
                // being near the group is enough, and the call repeats each frame while that
                // lasts.
                if (reacts_locally(*o)) {
                    o->on_hit(*o, static_cast<std::int32_t>(slot));
                    continue;
                }
                const float own_reach = o->radius + object_reach;
                const float d2 = squared_distance(o->position, car.position);
                if (d2 > own_reach * own_reach) continue;
                bool hit = false;
                if (o->base_model == car_model::window_a || o->base_model == car_model::window_b) {
                    // Dividing the squared reach by 9 leaves a third of the distance. A window of
                    // radius 4 has a reach of 15.2 and is hit within about 5.07 units, from
                    // whatever side.
                    hit = d2 <= own_reach * own_reach / 9.0f;
                } else {
                    // The offset in the car's frame: x forward, y sideways.
                    const vector3 d{o->position[0] - car.position[0], o->position[1] - car.position[1],
                                    o->position[2] - car.position[2]};
                    const auto& m = car.frame;
                    // The matrix turns body axes into world axes, so its columns are used here to
                    // go the other way. An object 2 units ahead and 6 to the side is a hit; one 4
                    // ahead is not, as the limits are 3 along and 7 across. Height in the car's
                    // frame is not limited separately.
                    const float along = m[0] * d[0] + m[3] * d[1] + m[6] * d[2];
                    const float across = m[1] * d[0] + m[4] * d[1] + m[7] * d[2];
                    hit = std::fabs(across) < object_side_reach && std::fabs(along) < object_front_reach;
                }
                // The object's own on_hit is not called here; the hit leaves as an event, and is
                // dropped when no sender is set.
                if (hit && send_world_object_event != nullptr)
                    send_world_object_event(static_cast<std::uint16_t>(world_object_index(*o)),
                                            static_cast<std::uint32_t>(slot));
            }
        }
    }
}

}  // namespace

// What the car sounds read of the race each frame.
void publish_race_sound_facts() {
    car_sound_facts& facts = ostrel_car_sound_state().facts;
    const auto viewed = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, 7));
    facts.squared_speed = ostrel_view.viewed_squared_speed;
    // run_race updates the time-out flag after this call, so the sounds follow a change one frame
    // later.
    facts.race_time_out = ostrel_flags.race_time_expired.load();
    facts.race_aborted = ostrel_flags.race_aborted.load();
    facts.player_finished = player_race_states[viewed].finish_state == 1 ? 1 : 0;
    facts.engine_sound_index = ostrel_race.engine_sound_kind;
    facts.attract_camera_position = ostrel_view.attract_camera;
}

// Builds its own checkpoint frame because no flow is at hand: the time comes from the game clock
// and the sound from the sender's output. The game-over callback is left unset.
void advance_checkpoint_after_reset(car_state& car) {
    const auto slot = static_cast<std::size_t>(std::clamp<std::int16_t>(car.player_slot, 0, 7));
    checkpoint_frame frame;
    frame.now_ms = game_time().now_ms.load();
    frame.race_clock_start_ms = race_globals.timer.start_ms.load();
    frame.demo = demo_race();
    frame.sound = &sender_sound_output();
    frame.final_lap_world_change = [] { change_final_lap_world(); };
    advance_checkpoint(ostrel_track, ostrel_checkpoints, car, player_race_states[slot], frame);
}

void update_race(ostrel_flow& flow) {
    update_race_view(flow.inputs.pressed, flow.inputs.held, flow.now_ms);
    publish_race_sound_facts();
    {
        const auto lock = lock_race_cars();
        catch_up_players(flow);
    }
    // This call is handed the mutex itself, so it stands outside the lock scopes before and after
    // it.
    assign_drone_targets(drone_mutex(), flow.now_ms);
    // Shared by the checkpoint crossing and the time extension, so both work with the same time
    // and the same clock start.
    const checkpoint_frame frame = frame_of(flow);
    {
        const auto lock = lock_race_cars();
        cross_checkpoints(ostrel_track, ostrel_checkpoints, frame);
    }
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        const player_race_state& p = player_race_states[slot];
        // Sent again each frame for as long as a finish time is pending and the finish state is
        // still 0.
        if (p.pending_finish_time != 0 && p.finish_state == 0)
            send_race_report(flow, static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(p.pending_finish_time),
                             link_tag::interval, 0);
    }
    {
        const auto lock = lock_race_cars();
        update_race_progress(ostrel_track, ostrel_lap_length, flow.now_ms);
        update_race_placings();
    }
    leader_sound(flow);
    {
        const auto lock = lock_race_cars();
        extend_race_time(ostrel_track, ostrel_checkpoints, ostrel_race_times, frame);
    }
    // The order matters: a crash whose wait is over raises its request here and is put back by
    // take_reset_requests in this same frame, after the object hits were tested at the old
    // position.
    follow_crashes(flow);
    touch_world_objects(flow);
    take_reset_requests(flow);
    check_stuck_cars(flow.inputs.held, flow.now_ms);
    // Last, so that the HUD gets the checkpoint values as this frame left them.
    publish_race_hud_values();
}

void publish_race_hud_values() {
    const ostrel_checkpoint_race& checkpoints = ostrel_checkpoints;
    race_hud_state& hud = ostrel_hud;
    hud.lap_time_digits = checkpoints.split_digits;
    hud.lap_time_shown_until = checkpoints.split_shown_until_ms;
    hud.bonus_shown_until = checkpoints.bonus_shown_until_ms;
    // The lap counter's digits show while more than one lap is left; the
    // flag takes their place on the final lap.
    hud.lap_flag_hidden = checkpoints.lap_counter_visible;
    hud.lap_flag_position = {checkpoints.start_marker_x, checkpoints.start_marker_z};
    hud.laps_to_go = checkpoints.laps_left;
}

void update_race_controls(ostrel_flow& flow) {
    ostrel_race_flow& race = ostrel_race;
    if (race.countdown_start_ms != 0) {
        if (flow.now_ms - race.countdown_start_ms > radio_lamp_ms) {
            // Zero marks the lamp's time as over, so the lamp is cleared once here and then left
            // alone.
            race.countdown_start_ms = 0;
            flow.services->clear_lamps(race_radio_lamp);
        } else if (music_track == radio_blink_track) {
            flow.services->set_lamps(race_radio_lamp, race_radio_lamp);
        } else {
            flow.services->clear_lamps(race_radio_lamp);
        }
    }
    if (flow.inputs.was_pressed(flow_control::radio)) {
        ostrel_sound_output& sound = flow.services->sound();
        // The stop names the playing tune, so it has to go out before music_track changes.
        sound.music(music_kind_stop, music_track);
        music_track = race.next_music_track;
        // Tunes run from 0 to 7 and wrap: after 7 the sum is 8 and becomes 0. A value of 255
        // overflows the byte and also gives 0.
        const auto next = static_cast<std::uint8_t>(music_track + 1);
        race.next_music_track = next >= 8 ? 0 : next;
        // During the countdown a press only changes the choice and the display; the new tune is
        // not started here.
        if (current_ostrel_mode() != ostrel_mode::countdown) sound.music(frame_music_kind_play, music_track);
        build_cd_player_hud(flow);
        // A radio press uses up the frame: an abort pressed in the same one is not looked at.
        return;
    }
    if (current_ostrel_mode() != ostrel_mode::racing || !flow.inputs.was_pressed(flow_control::abort)) return;
    const auto viewed = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, 7));
    // No manual reset once the time is out or the race is extended, nor, by the next line, in the
    // first five seconds of the race clock.
    if (ostrel_flags.race_time_expired.load() != 0 || flow.services->race_extended()) return;
    if (flow.now_ms - race_globals.timer.start_ms.load() < manual_reset_after_ms) return;
    {
        const auto lock = lock_race_cars();
        car_state& car = car_states[viewed];
        if (car.car_status != -1) return;
        // Without the setting, the low 22 bits of the damage survive and the bits above them are
        // cleared.
        if (!ostrel_race_switches.retain_damage_after_abort) car.damage &= kept_damage_bits;
        // The respawn position uses another axis order: a car at (10, 20, 3) gives (20, -3, 10).
        car.respawn_position = {car.position[1], -car.position[2], car.position[0]};
        car.respawn_start_time = flow.now_ms;
    }
    if (viewed == 0) send_reset_sound_commands();
    // update_race has already run in this frame, so the reset itself happens in the next one.
    player_race_states[viewed].reset_requested = 1;
}

// Ends the race in two stages. The expired timer first raises the time-out flag, then the mode
// waits until the players' cars have slowed down, and an extension in that time takes the flag
// back.
void run_race(ostrel_flow& flow) {
    take_requested_gear(flow);
    update_race(flow);
    update_race_controls(flow);

    game_timer& timer = race_globals.timer;
    if (ostrel_flags.race_time_expired.load() == 0) {
        if (!timer.expired(flow.now_ms)) return;
        ostrel_flags.race_time_expired = 1;
        flow.services->sound().queue_word(sound_time_out);
        send_reset_sound_commands();
    }
    // In the frame that raises the flag the timer is still expired, so control goes straight on to
    // the speed check. Only a later frame can find the timer running again.
    if (!timer.expired(flow.now_ms)) {
        // A late extension: the race goes on.
        ostrel_flags.race_time_expired = 0;
        flow.services->sound().queue_word(sound_time_back);
        return;
    }
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        const car_frame_copy& car = ostrel_view.cars[slot];
        // Only joined players count, so drones may still be moving. A single player above 4.0
        // holds the race open for another frame.
        if (car.joined != 0 && car.participant_kind == participant_player && car.speed > moving_speed) return;
    }
    send_race_report(flow, 0, 0, link_tag::race_end, 1);
    enter_mode(flow, ostrel_mode::finished);
}

// Takes the lock itself for the whole of its work, since the simulation thread uses the same
// driving record.
void stop_race_engine_sounds() {
    const auto lock = lock_race_cars();
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) car_states[slot].engine_sound_active = 0;
    driving.wheel_lag_limit = 0.0f;
    driving.wheel_damping = 4.0f;
    driving.lag_term = 0.0f;
}

void release_race_scene(ostrel_flow& flow) {
    // Clearing the flag makes the release a one-time step: a second call returns here until the
    // flag is set to 1 again.
    if (flow.state.scene_release_pending != 1) return;
    flow.state.scene_release_pending = 0;
    race_globals.explorer_race = 0;
    flow.parts->game_over_screen(flow, false);
    close_race_hud(flow);
    remove_cd_player_hud();
    release_race_cars();
}

// Does the release directly, without the pending flag that release_race_scene waits for, and also
// quiets the engines and the wheel, which run_finished does for a played race.
void end_demo_race(ostrel_flow& flow) {
    // The tune stop, as every game sound, only while game sound is on.
    if (flow.state.sound_timers.music_restart_ms == 0 && race_globals.demo_sound_enabled.load() != 0)
        flow.services->sound().stop_tune();
    stop_race_engine_sounds();
    wheel_force = 0.0f;
    flow.services->sound().queue_word(sound_scene_end);
    flow.parts->game_over_screen(flow, false);
    close_race_hud(flow);
    remove_cd_player_hud();
    release_race_cars();
    setup_camera_projection();
    // Whatever follows a demo race starts from a neutral view, not from the
    // last chase position.
    camera.reset();
    flow.services->clear_lamps(race_crash_lamp);
    flow.services->reset_link_state();
}

}  // namespace tvl
