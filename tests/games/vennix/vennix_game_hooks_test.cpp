// The second game's registered hook table driven through the simulation
// thread's period on a level Python-made track: the car moves and the
// followed car's layered engine reaches the sound-call ring through the
// sound connection the session start made.
#include "games/vennix/vennix_game_hooks.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/current_game.h"
#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_sender.h"
#include "fixtures/vennix_sound_writer.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/sound/player_car_sounds.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "input/sampled_inputs.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/drone_schedule.h"
#include "runtime/event_ring.h"
#include "runtime/fake_time.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/game_session.h"
#include "runtime/link/station_claim.h"
#include "runtime/steering_filter.h"
#include "runtime/race_globals.h"
#include "runtime/recording_services.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/running_game_settings.h"
#include "runtime/simulation_thread.h"
#include "support/saved_units.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// One simulated period in nanoseconds. run_periods() also moves now_ms by 4 for each of these, so
// a change here needs the same change there, or the two clocks drift apart.
constexpr std::int64_t period_ns = 4'000'000;
// Compared with the low 16 bits of a ring entry. The test takes the voice slot from the bits of
// the following word above bit 6.
constexpr std::uint16_t voice_update = 0x5516;

// A session's twelve banks; every engine bank has layers 0 and 2.
void write_bank_set(const test::temp_folder& folder) {
    // Writes one bank of four identical two-value samples; between bank kinds only the magic and
    // the trailer differ. The calls below make 1 common, 1 speech, 7 engine and 3 drone banks,
    // which is the full twelve.
    const auto put = [&](const std::string& name, const char* magic, std::vector<std::uint8_t> trailer) {
        fixtures::bank_file f;
        f.magic = magic;
        fixtures::bank_sample s;
        s.samples = {0, 1};
        f.samples = {s, s, s, s};
        f.trailer = std::move(trailer);
        fixtures::write_bytes(folder / ("AUDIO/" + name + ".bnk"), f.bytes());
    };
    std::vector<std::uint8_t> engine(400);
    // The first 16 bytes of an engine trailer are read as four floats, one for each layer. Zero
    // marks an absent layer, so 1, 0, 2, 0 leaves layers 0 and 2, and the tests expect exactly
    // those two to sound.
    const float layer_divisors[4] = {1.0f, 0.0f, 2.0f, 0.0f};
    std::memcpy(engine.data(), layer_divisors, sizeof layer_divisors);
    put("common", "ASND", {});
    put(std::string(speech_bank_name(0)), "ASND", {});
    for (int n = 1; n <= 7; ++n) put("engine" + std::to_string(n), "AENG", engine);
    for (int n = 1; n <= 3; ++n) put("drone" + std::to_string(n), "AMAN", std::vector<std::uint8_t>(108));
}

class vennix_game_hooks_test : public ::testing::Test {
protected:
    // The order matters in three places. The pools are emptied before the flat track is read and
    // bound, the old time source is remembered before the fake one replaces it, and the clock is
    // reset after the switch so that it starts from fake time. The remaining lines put
    // process-wide race and sound state at known values, because earlier tests in the same program
    // may have changed it.
    void SetUp() override {
        reset_road_pool();
        reset_collision_pool();
        read_road_data(test::flat_track_folder("flat"), game_vennix);
        bind_road_collision();
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        game_time().reset();
        car_states = {};
        vennix_step_states = {};
        drone_steps = {};
        race_globals.game_mode = game_mode_race;
        race_globals.cars_ready = 0;
        race_globals.viewed_car = 0;
        race_globals.solo_race = 1;
        race_globals.demo_race_active = 0;
        game_sound_enabled = 1;
        sound_calls_muted = 0;
        set_active_sound_rings(&rings_);
        write_bank_set(folder_);
        // The loader finds its files through this function, so it has to be set before the bank
        // set is loaded. It resolves paths like "AUDIO/common.bnk" against the folder just
        // written.
        banks_.set_data_path([this](std::string_view relative) { return folder_.path() / relative; });
        banks_.load_sound_bank_set(0);
        control_.clock = &game_time();
        control_.inputs = &inputs_;
    }
    // Runs after the test body, whose local hook table is destroyed by then, so the registration
    // is cleared first. The sound rings and the fake time source are members of this fixture; the
    // global pointers to them must be replaced here, before the fixture itself goes.
    void TearDown() override {
        register_game_hooks(game_vennix, nullptr);
        disconnect_vennix_sound();
        set_active_sound_rings(nullptr);
        vennix_followed_car_words = {};
        game_time().set_source(*previous_source_);
        game_time().reset();
        race_globals.game_mode = game_mode_attract;
        race_globals.cars_ready = 0;
        race_globals.solo_race = 0;
        reset_road_pool();
        reset_collision_pool();
    }

    // Registers the hooks and starts their session on the test's folder.
    void open_session(vennix_game_hooks& hooks, test::recording_services& services) {
        register_game_hooks(game_vennix, &hooks);
        // Must be set before load_session(), because the session start creates its player file
        // below this folder. Without it the test would not write to a folder of its own.
        services.saves = folder_.path();
        hooks.load_session(services);
    }

    // Puts car 0 at the track's start, with its engine inputs on, as the player's car. The spawn
    // pose is written before the physics reset and the view pose is copied after it, so the view
    // begins where the reset left the car. The caller still chooses car_type and sets cars_ready,
    // which SetUp() leaves at 0.
    car_state& place_player() {
        car_state& car = car_states[0];
        car.player_slot = 0;
        car.participant_slot = 0;
        car.joined = 1;
        car.collisions_on = 1;
        car.time_scale = 1.0f;
        car.time_factor = 1.0f;
        car.spawn_position = {0.0f, 0.0f, -0.45f};
        car.spawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        car.car_status = -1;
        vennix_reset_car_physics(car);
        car.active = 1;
        car.transmission_request = 1;
        car.gear_request = 4;
        car.ignition_input = 1;
        car.starter_input = 1;
        car.crash_limit_input = 6000;
        car.last_tick_time = game_time().ticks_10us.load();
        car.view_position = car.position;
        car.view_orientation = car.orientation.matrix;
        return car;
    }

    // 4 ms periods of the simulation thread; the ring is emptied after each.
    void run_periods(int count) {
        for (int i = 0; i < count; ++i) {
            time_.advance(period_ns);
            // The millisecond clock is stepped by hand beside the fake source, since code that
            // reads now_ms must see the same 4 ms pass.
            game_time().now_ms = game_time().now_ms.load() + 4;
            run_simulation_period(control_, game_vennix);
            while (auto e = rings_.calls.take()) {
                // The low half of the word is the code and the next 16 bits are the first
                // argument: 0x00010074 gives code 116 and a0 1. Higher bits are dropped by the
                // casts.
                calls_.push_back({static_cast<std::uint16_t>(e->words), static_cast<std::uint16_t>(e->words >> 16)});
            }
        }
    }

    struct call {
        std::uint16_t code, a0;
    };
    // Declared before banks_, whose path function reads it, so the folder is destroyed after the
    // loader.
    test::temp_folder folder_;
    test::fake_time time_;
    // The clock's source before SetUp(), borrowed and given back in TearDown().
    time_source* previous_source_ = nullptr;
    sound_bank_loader banks_;
    sound_call_rings rings_;
    std::vector<call> calls_;
    sampled_inputs inputs_;
    sim_thread_control control_;
};

TEST_F(vennix_game_hooks_test, a_race_period_drives_the_car_and_sends_its_engine_layers) {
    vennix_game_hooks hooks(nullptr, &banks_);
    register_game_hooks(game_vennix, &hooks);
    test::recording_services services;
    services.saves = folder_.path();
    // Goes through the registered table instead of the local object, so the lookup by game is
    // exercised too.
    hooks_for(game_vennix).load_session(services);
    ASSERT_NE(vennix_sound(), nullptr);

    car_state& car = place_player();
    car.car_type = 0;  // engine set 2, first cue 116
    // The race code's word for "the engine sounds".
    vennix_followed_car_words.engine_word = -1;
    race_globals.cars_ready = 1;
    inputs_.accelerator = 1.0f;
    const vector3 start = car.position;
    // 500 periods of 4 ms make two seconds. The run time is only required to pass 1.5 s, which
    // leaves room for the start.
    run_periods(500);

    EXPECT_GT(car.run_time, 1.5f);
    const float moved = std::hypot(car.position[0] - start[0], car.position[1] - start[1]);
    EXPECT_GT(moved, 5.0f) << "two seconds at full throttle";
    // Layers 0 and 2 start on their cues, then follow on their voice slots.
    std::set<std::uint16_t> starts;
    std::set<std::uint16_t> updated_slots;
    for (const call& c : calls_) {
        if (c.code == 116 || c.code == 118) starts.insert(c.code);
        // Slot 12 covers a0 values 1536 to 1663 and slot 14 covers 1792 to 1919. The slots lie two
        // apart, as do the cues 116 and 118, matching layers 0 and 2. Every updated slot is
        // collected, so an update on a different voice fails the comparison below.
        if (c.code == voice_update) updated_slots.insert(static_cast<std::uint16_t>(c.a0 >> 7));
    }
    EXPECT_EQ(starts, (std::set<std::uint16_t>{116, 118}));
    EXPECT_EQ(updated_slots, (std::set<std::uint16_t>{12, 14}));

    hooks.end_session();
    EXPECT_EQ(vennix_sound(), nullptr);
}

TEST_F(vennix_game_hooks_test, the_next_session_starts_the_players_engine_layers_again) {
    vennix_game_hooks hooks(nullptr, &banks_);
    register_game_hooks(game_vennix, &hooks);
    test::recording_services services;
    services.saves = folder_.path();
    car_state& car = place_player();
    car.car_type = 0;  // engine set 2, first cue 116
    // Written once for both sessions. The second start of the layers therefore has to come from
    // the session change and not from a new request by the test.
    vennix_followed_car_words.engine_word = -1;
    race_globals.cars_ready = 1;
    inputs_.accelerator = 1.0f;
    // Reads calls_ afresh at each use and returns a set, so a cue sent twice counts once. It
    // serves both halves of the test because calls_ is cleared between them.
    const auto started_layers = [&] {
        std::set<std::uint16_t> starts;
        for (const call& c : calls_) {
            if (c.code == 116 || c.code == 118) starts.insert(c.code);
        }
        return starts;
    };

    hooks.load_session(services);
    // 20 periods are 80 ms, enough for both layers to send their starting cue.
    run_periods(20);
    EXPECT_EQ(started_layers(), (std::set<std::uint16_t>{116, 118}));
    hooks.end_session();

    // A new session (after a switch the worker starts silent): the layers
    // start on their cues again instead of updating voices that no longer play.
    calls_.clear();
    hooks.load_session(services);
    run_periods(20);
    EXPECT_EQ(started_layers(), (std::set<std::uint16_t>{116, 118}));
    hooks.end_session();
}

TEST_F(vennix_game_hooks_test, the_table_connects_the_race_services_while_it_lives) {
    {
        // The inner block gives the table a lifetime of its own: its constructor fills the service
        // pointers, before any session exists, and its end has to empty them. end_session() is
        // deliberately not called, so the sound connection must be released by the destruction
        // alone.
        vennix_game_hooks hooks(nullptr, &banks_);
        EXPECT_NE(vennix_services.stop_engine_voice, nullptr);
        EXPECT_NE(vennix_services.stop_car_sounds, nullptr);
        EXPECT_NE(vennix_services.play_sound_cue, nullptr);
        // Before a session the cue has nowhere to go and is dropped.
        vennix_services.play_sound_cue(58);
        EXPECT_FALSE(rings_.calls.take().has_value());
        test::recording_services services;
    services.saves = folder_.path();
        hooks.load_session(services);
        vennix_services.play_sound_cue(58);
        // The same cue that was dropped above now reaches the ring; the only change between the
        // two calls is the session start.
        EXPECT_TRUE(rings_.calls.take().has_value());
    }
    EXPECT_EQ(vennix_services.stop_engine_voice, nullptr);
    EXPECT_EQ(vennix_sound(), nullptr) << "the table's end lets the sound connection go";
}

TEST_F(vennix_game_hooks_test, the_session_start_loads_the_attract_set_the_players_and_a_fresh_link) {
    vennix_game_hooks hooks(nullptr, &banks_);
    register_game_hooks(game_vennix, &hooks);
    test::recording_services services;
    services.saves = folder_.path();
    // What a previous session left.
    std::vector<std::uint8_t> part(52, 0);
    // The message has to be accepted, or the later check that remote_records is empty would prove
    // nothing about the session start. Byte 16 matches the value in this cabinet's own status
    // message, while byte 17 is 4 here and 0 there.
    part[16] = 26;
    part[17] = 4;
    ASSERT_TRUE(deliver_vennix_message(vennix_cabinet_link(), part));
    // These three values are made nonzero on purpose: each is checked for zero after the load,
    // which shows that the session start cleared it.
    hooks.flow().state.keypad.number = 55;
    vennix_flags.pedal_substitute_mask = pedal_bit::all;
    vennix_flags.gear_change_time_ms = 9;

    hooks.load_session(services);
    // The attract set is the game's own screen-model load (attract mode),
    // through its front end rather than the session's services.
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(hooks.flow().state.models.picture_set, 1);
    EXPECT_EQ(hooks.flow().state.models.overlay_set, 0);
    ASSERT_NE(hooks.flow().players, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "qrunvx" / "PLAYERS" / "players.rwm"));
    EXPECT_TRUE(vennix_cabinet_link().remote_records.empty());
    EXPECT_EQ(hooks.flow().state.keypad.number, 0u);
    EXPECT_EQ(vennix_flags.pedal_substitute_mask.load(), 0);
    EXPECT_EQ(vennix_flags.gear_change_time_ms.load(), 0);

    // A player who signs in by number names this cabinet's status.
    player_data& players = *hooks.flow().players;
    player_record& record = players.create_player_record();
    record.set_name("NORA");
    record.set_number(make_player_number("31415"));
    // The number is built a second time from the same text, so the record is found by the number's
    // value and not by the identity of an object.
    ASSERT_NE(players.sign_in_by_number(make_player_number("31415")), nullptr);
    EXPECT_EQ(vennix_cabinet_link().own_name[0], 'N');
    // The race code sees who is signed in and the session's team standings.
    EXPECT_EQ(race_flow().signed_in_player(), players.players.current);
    // Written through the session's player data and read back through race_flow(), which shows
    // that the race code looks at the live standings and not at a copy taken when the session
    // began.
    players.teams.block(2, 1).threshold = 190000;
    EXPECT_EQ(race_flow().team_threshold(2, 1), 190000);
    EXPECT_EQ(race_flow().team_threshold(8, 0), 0);

    // A reset of the records writes an empty run over each ghost-car file.
    players.reset_records();
    const auto ghost = folder_.path() / "qrunvx" / "PHAN" / "tphan3_1.rom";
    ASSERT_TRUE(std::filesystem::exists(ghost));
    // The size check tells a run that was written out from a file that was merely created.
    EXPECT_GT(std::filesystem::file_size(ghost), 38u);

    // The frame runs on the parts that exist: the attract stays.
    race_globals.game_mode = game_mode_attract;
    hooks.run_frame();
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_attract);
    hooks.end_session();
    // The race side must forget the player when the session ends, since the player data belongs to
    // that session.
    EXPECT_EQ(race_flow().signed_in_player(), nullptr);
}

TEST_F(vennix_game_hooks_test, each_session_start_takes_the_saved_units_and_languages) {
    for (const test::saved_units_and_languages& saved : test::saved_units_cases) {
        // Each case gets a folder, a settings file and a hook table of its own, so no case can
        // pass on values left by the one before. The settings are saved before the session opens
        // because the start is when they are taken over. The table is declared after the settings
        // it points to and so is destroyed first.
        test::temp_folder settings_folder;
        config settings(true, settings_folder.path() / "tarvolt.toml");
        test::save_units_and_languages(settings, saved);
        vennix_game_hooks hooks(nullptr, &banks_, &settings);
        test::recording_services services;
        open_session(hooks, services);
        test::expect_running_as_saved(saved);
        hooks.end_session();
        register_game_hooks(game_vennix, nullptr);
    }
    // The running units and languages outlive the sessions and TearDown() does not touch them, so
    // they are put back here for the tests that follow.
    test::reset_running_units_and_languages();
}

TEST_F(vennix_game_hooks_test, the_program_frame_runs_the_attract_and_starts_a_game_on_an_accelerator_press) {
    vennix_game_hooks hooks(nullptr, &banks_);
    register_game_hooks(game_vennix, &hooks);
    test::recording_services services;
    services.saves = folder_.path();
    hooks.load_session(services);
    race_globals.game_mode = game_mode_attract;
    shared_station_claim().claimed_station_number = 2;
    // The first frame runs with the pedal released and the second with it down, so the start comes
    // from a press and not from a pedal that was held from the beginning.
    current_sampled_inputs.accelerator_fixed = 0;
    hooks.run_frame();
    EXPECT_GE(hooks.flow().state.attract.entered_step, 0) << "a step of the attract is shown";
    current_sampled_inputs.accelerator_fixed = 4000;
    hooks.run_frame();
    EXPECT_EQ(race_globals.game_mode.load(), 4) << "the selection begins";
    EXPECT_EQ(hooks.flow().state.front.substate, 9) << "on the sign-in prompt";
    // Nobody has signed in yet, so the current player must be the guest record itself; the
    // pointers are compared, not the contents.
    EXPECT_TRUE(hooks.flow().players->players.current == &hooks.flow().players->players.guest);
    // The claim and the sampled pedal are shared by the whole program and not covered by
    // TearDown(), so the test restores them.
    shared_station_claim().claimed_station_number = station_claim::none;
    current_sampled_inputs.accelerator_fixed = 0;
    hooks.end_session();
}

TEST_F(vennix_game_hooks_test, a_period_sends_this_cabinets_state_and_replaces_the_pedals_the_watch_gave_up) {
    vennix_game_hooks hooks(nullptr, &banks_);
    register_game_hooks(game_vennix, &hooks);
    test::recording_services services;
    services.saves = folder_.path();
    hooks.load_session(services);
    car_state& car = place_player();
    race_globals.cars_ready = 1;
    // The real pedal is at rest, so the full throttle seen after the first period can only come
    // from the replacement mask.
    inputs_.accelerator = 0.0f;
    vennix_flags.pedal_substitute_mask = pedal_bit::accelerator;
    run_periods(1);
    EXPECT_EQ(car.throttle, 1.0f) << "a replaced accelerator is fully pressed";
    vennix_flags.pedal_substitute_mask = 0;
    // With the mask cleared, one period is enough to return to the real pedal: the replacement is
    // decided in each period and not kept.
    run_periods(1);
    EXPECT_EQ(car.throttle, 0.0f);

    const auto sent = vennix_cabinet_link().outgoing.take();
    // An assertion that stops the test, because the lines below index up to byte 20.
    ASSERT_EQ(sent.size(), 244u);
    EXPECT_EQ(sent[16], 26);
    EXPECT_EQ(sent[17], 0) << "the station state";
    EXPECT_EQ(sent[20], game_mode_race);
    hooks.end_session();
}

// The application's abort reaches the second game's race: a player racing
// in state 8 keeps at most five seconds, the cars brake, the race counts as
// ended (no time-up cue, no race button) and the end music follows, 26 in a
// free game.
TEST_F(vennix_game_hooks_test, the_applications_abort_ends_the_players_race_with_five_seconds_left) {
    struct row {
        std::int16_t car_kind;
        bool free_game;
        std::int64_t remaining_after_ms;
        bool ended;
        int music;
    };
    // At the abort 40 s of 60 s are used, so 20 s remain. For car kind 2 that is cut to 5000 ms,
    // with music 21, or 26 in a free game. Kind 1 keeps its 20000 ms and is not marked as ended,
    // though its game mode still moves to the race end.
    for (const row& c : {row{2, false, 5000, true, 21}, row{2, true, 5000, true, 26}, row{1, false, 20000, false, 21}}) {
        SCOPED_TRACE(c.car_kind * 10 + (c.free_game ? 1 : 0));
        vennix_game_hooks hooks(nullptr, &banks_);
        test::recording_services services;
        open_session(hooks, services);
        ASSERT_NE(vennix_sound(), nullptr);
        // The abort flag is shared by the program. If it were still set from before, this abort
        // would be taken for a second one and leave the time alone.
        clear_race_end_flags();
        car_states[0].participant_kind = c.car_kind;
        hooks.flow().state.race.free_game = c.free_game;
        race_globals.game_mode = game_mode_race;
        const std::int64_t now = game_time().now_ms.load();
        race_globals.timer.start_ms = now - 40000;
        race_globals.timer.duration_ms = 60000;
        race_globals.timer.skip_ms = 0;

        abort_race(game_vennix);

        EXPECT_EQ(race_globals.game_mode.load(), game_mode_race_end);
        // Remaining time is duration minus elapsed time. Computing it from both timer fields
        // checks the result without fixing which of the two the abort changes.
        EXPECT_EQ(race_globals.timer.duration_ms.load() - (now - race_globals.timer.start_ms.load()),
                  c.remaining_after_ms);
        EXPECT_EQ(vennix_flags.race_aborted.load() != 0, c.ended) << "the cars brake to a stop";
        EXPECT_EQ(hooks.flow().state.race.race_ended, c.ended);
        const music_selection& music = vennix_sound()->layer.music;
        // A new track may still be waiting or may already have begun; 0 means that none is
        // waiting, and then the current one counts.
        EXPECT_EQ(music.pending_track != 0 ? music.pending_track : music.current_track, c.music);
        // A second abort finds the flag set and leaves the time alone.
        if (c.ended) {
            // The first abort moved the mode to the race end, so the race state and the full
            // duration are put back. An abort that acted again would shorten the 60000.
            race_globals.game_mode = game_mode_race;
            race_globals.timer.duration_ms = 60000;
            abort_race(game_vennix);
            EXPECT_EQ(race_globals.timer.duration_ms.load(), 60000);
        }
        hooks.end_session();
        // The next pass builds a new table, so this one is taken out before it is destroyed. The
        // flags and cars are cleared as well, to give each row the same start.
        register_game_hooks(game_vennix, nullptr);
        clear_race_end_flags();
        car_states = {};
    }
}

// The race states follow the view the program's car frame chooses: the
// countdown lights the view's lamp, and the time in each view adds up for
// the end of the race.
TEST_F(vennix_game_hooks_test, the_race_states_follow_the_view_the_car_frame_chooses) {
    vennix_game_hooks hooks(nullptr, &banks_);
    test::recording_services services;
    open_session(hooks, services);
    place_player();
    race_globals.cars_ready = 1;
    race_globals.game_mode = state_word(vennix_state::countdown);
    race_globals.timer.set(35000, game_time().now_ms.load());
    vennix_race_memory& race = hooks.flow().state.race;
    race.ready_mask = 1;

    // Bits 5, 6 and 7. View 1 lights bit 5 and view 2 bit 6; masking with all three shows that the
    // previous view's lamp went out.
    constexpr std::uint64_t view_lamps = 7u << 5;
    const std::int64_t start = game_time().now_ms.load();
    set_race_view_mode(vennix_race_view, 2, start);
    hooks.run_frame();
    EXPECT_EQ(race.view_mode, 2);
    EXPECT_EQ(cabinet_lamps & view_lamps, 1u << 6) << "view 2's lamp alone";

    game_time().now_ms = start + 1500;
    set_race_view_mode(vennix_race_view, 1, start + 1500);
    hooks.run_frame();
    EXPECT_EQ(race.view_mode, 1);
    // View 2 was held from start to start + 1500, and its 1500 ms appear at index 1, so the totals
    // are indexed by view number minus one.
    EXPECT_EQ(race.view_totals_ms[1], 1500);
    EXPECT_EQ(cabinet_lamps & view_lamps, 1u << 5);

    hooks.end_session();
    race_globals.cars_ready = 0;
    // The lamp word is global and TearDown() leaves it alone, so no lit bit may remain for a later
    // test.
    cabinet_lamps = 0;
}

}  // namespace
}  // namespace tvl
