// The frame's sound phase on the cue layer over a recording sender: timed
// cues, the keypad tone's fade, the race ambience, the emitters' pass with
// its voice limit and sound zones, the mute, queued music and the radio lamp.
#include "games/vennix/flow/frame_sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/vennix/cue_rig.h"
#include "audio/vennix/cue_tables.h"
#include "audio/vennix/sound_call_codes.h"
#include "games/vennix/flow/emitter_pass.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/road/collision_instance.h"

namespace tvl {
namespace {

constexpr std::uint16_t race_state = 8;
constexpr std::uint16_t attract_state = 0;

// Joins the cue rig, whose sender records calls, with the state that the sound phase keeps between
// frames. Zones, lamps and sound state are members, so a later frame sees what an earlier one
// left. The shared flags that most tests touch are reset when the rig goes away; a test that
// changes other shared state must restore it itself.
struct sound_rig : test::cue_rig {
    sound_rig() {
        race_globals.viewed_car = 0;
        race_globals.demo_race_active = 0;
        player_race_states[0].race_flags_byte = 0;
        // The clock belongs to the base rig, which is built before race_calls and destroyed after
        // it, so the pointer stays valid for as long as it is held.
        race_calls.clock = &clock;
    }
    ~sound_rig() {
        player_race_states[0].race_flags_byte = 0;
        sound_calls_muted = 0;
    }
    void frame(std::uint16_t state, std::int64_t after_ms = 16) {
        // Time moves before the phase runs. An event scheduled 36 ms ahead is therefore 20 ms away
        // when the first default frame looks at it.
        advance(after_ms);
        frame_sound_context context{layer, race_calls, zones, lamps};
        context.race_set_up = race_set_up;
        run_frame_sound(sound, context, state, clock.now_ms.load());
    }
    // The calls with this code sent since the last look.
    std::vector<test::recorded_call> sent(std::uint16_t code) {
        std::vector<test::recorded_call> out;
        // The first word of a call is its code. Searching leaves the record as it is, so a test
        // can look for several codes in the same frame.
        for (const auto& c : sender.calls)
            if (c.words[0] == code) out.push_back(c);
        return out;
    }
    // Returns the recorded calls and empties the record, so that a later search sees only what
    // came after.
    std::vector<test::recorded_call> take_calls() { return std::exchange(sender.calls, {}); }

    frame_sound_state sound;
    vennix_sound_calls race_calls;
    std::vector<const collision_instance*> zones;
    std::uint64_t lamps = 0;
    bool race_set_up = false;
};

TEST(frame_sound, a_cue_due_within_20_ms_plays_in_this_frame) {
    sound_rig r;
    r.layer.calls.schedule_sound_event(30, 36);   // due 20 ms after the next frame
    r.layer.calls.schedule_sound_event(31, 37);   // 21 ms after it
    r.frame(race_state);
    EXPECT_EQ(r.sent(cue_sound_code(30)).size(), 1u);
    EXPECT_TRUE(r.sent(cue_sound_code(31)).empty());
    r.take_calls();
    // One more millisecond brings the second cue from 21 ms to 20 ms away, which is just inside
    // the limit.
    r.frame(race_state, 1);
    EXPECT_EQ(r.sent(cue_sound_code(31)).size(), 1u);
    r.take_calls();
    r.frame(race_state, 100);
    EXPECT_TRUE(r.sent(cue_sound_code(30)).empty() && r.sent(cue_sound_code(31)).empty()) << "each plays once";
}

TEST(frame_sound, the_keypad_tone_fades_after_4_seconds_and_stops_at_7001_ms) {
    sound_rig r;
    start_keypad_tone(r.sound, r.layer, r.clock.now_ms.load());
    const std::uint32_t tone = r.sound.keypad_tone;
    ASSERT_NE(tone, 0u);
    EXPECT_EQ(r.sent(cue_sound_code(keypad_tone_cue)).size(), 1u);
    // The tone's level is scaled by the factor of environment 0 before it is sent, so the expected
    // value needs the same factor.
    const float factor = sound_environment_row(0).cue_level_factor;
    // After 4000 ms the level falls from 255 to 0 over 3000 ms, with fractions dropped: at 5500 it
    // is 255 * 1500 / 3000 = 127.5, sent as 127. At exactly 4000 no level is sent yet.
    const struct {
        std::int64_t at_ms;
        int level;  // -1: no level call
    } steps[] = {{4000, -1}, {4001, 254}, {5500, 127}, {7000, 0}};
    std::int64_t t = 0;
    for (const auto& s : steps) {
        r.take_calls();
        // The steps count from the start of the tone, while a frame takes the time since the last
        // one, hence the difference.
        r.frame(attract_state, s.at_ms - t);
        t = s.at_ms;
        const auto levels = r.sent(sound_code::voice_levels);
        if (s.level < 0) {
            EXPECT_TRUE(levels.empty()) << s.at_ms;
        } else {
            ASSERT_EQ(levels.size(), 1u) << s.at_ms;
            // The level sits in the high byte of the third word.
            EXPECT_EQ(levels[0].words[2] >> 8, static_cast<int>(static_cast<float>(s.level) * factor)) << s.at_ms;
        }
    }
    r.take_calls();
    // This frame lands on 7001 ms. The tone is stopped, its handle returns to 0 and the sound call
    // layer no longer finds the call.
    r.frame(attract_state, 1);
    ASSERT_EQ(r.sent(sound_code::voice_stop).size(), 1u);
    EXPECT_EQ(r.sound.keypad_tone, 0u);
    EXPECT_EQ(r.layer.calls.find(tone), nullptr);
}

TEST(frame_sound, the_ambience_rises_in_25_frames_and_falls_to_its_switch_off) {
    sound_rig r;
    player_race_states[0].race_flags_byte = 0x20;
    r.frame(race_state);
    const auto first = r.take_calls();
    ASSERT_EQ(first.size(), 2u);
    // The first frame rises by 0.04, and 0.04 * 32767 cut to a whole number is 1310. The preset
    // follows the levels and is sent once, when the ambience starts; later frames send levels
    // alone.
    EXPECT_EQ(first[0].words, (std::vector<std::uint16_t>{sound_code::reverb_levels, 1310, 1310}));
    EXPECT_EQ(first[1].words, (std::vector<std::uint16_t>{sound_code::reverb_preset, 1}));
    int frames = 1;
    // The cap of 100 ends the loop if the ambience stops rising. At 0.04 a frame, 1.0 is reached
    // in the 25th.
    while (r.sound.ambience < 1.0f && frames < 100) {
        r.frame(race_state);
        ++frames;
        const auto levels = r.take_calls();
        ASSERT_EQ(levels.size(), 1u);
        const auto v = static_cast<std::uint16_t>(static_cast<std::int32_t>(r.sound.ambience * 32767.0f) & 0x7FFF);
        EXPECT_EQ(levels[0].words, (std::vector<std::uint16_t>{sound_code::reverb_levels, v, v}));
    }
    EXPECT_EQ(frames, 25);

    // No longer asked for: down by 0.03 a frame, then switched off.
    player_race_states[0].race_flags_byte = 0x40;
    int down = 0;
    while (r.sound.ambience > 0.0f && down < 100) {
        r.frame(race_state);
        ++down;
    }
    // After 33 frames 0.99 is gone and a little is left, so the 34th frame reaches 0. That last
    // frame sends the preset 0 in place of levels, which makes 34 calls in all.
    EXPECT_EQ(down, 34);
    const auto falling = r.take_calls();
    ASSERT_EQ(falling.size(), 34u);
    EXPECT_EQ(falling.back().words, (std::vector<std::uint16_t>{sound_code::reverb_preset, 0}));
    r.frame(race_state);
    EXPECT_TRUE(r.take_calls().empty()) << "silent stays silent";
}

TEST(frame_sound, the_ambience_follows_demo_races_with_sound_and_stays_quiet_when_muted) {
    // Flag 0x10 asks for the ambience in each case, so state, demo and mute decide the result. In
    // the attract state it takes a demo race with its sound enabled. The muted row still raises
    // the ambience value but sends no call.
    const struct {
        std::uint16_t state;
        std::uint8_t demo, demo_sound;
        bool muted;
        bool starts, sends;
    } cases[] = {
        {race_state, 0, 0, false, true, true},
        {9, 0, 0, false, true, true},
        {14, 0, 0, false, true, true},
        {10, 0, 0, false, false, false},
        {attract_state, 1, 1, false, true, true},
        {attract_state, 1, 0, false, false, false},
        {race_state, 0, 0, true, true, false},
    };
    for (const auto& c : cases) {
        sound_rig r;
        player_race_states[0].race_flags_byte = 0x10;
        race_globals.demo_race_active = c.demo;
        race_globals.demo_sound_enabled = c.demo_sound;
        sound_calls_muted = c.muted ? 1 : 0;
        r.advance(16);
        frame_sound_context context{r.layer, r.race_calls, r.zones, r.lamps};
        run_frame_sound(r.sound, context, c.state, r.clock.now_ms.load());
        EXPECT_EQ(r.sound.ambience > 0.0f, c.starts) << c.state << " " << int(c.demo);
        EXPECT_EQ(!r.sent(sound_code::reverb_preset).empty(), c.sends) << c.state << " " << int(c.demo);
        // The rig's destructor leaves the demo fields alone, so they are set back here for the
        // tests that follow.
        race_globals.demo_race_active = 0;
        race_globals.demo_sound_enabled = 1;
    }
}

// Nine cue emitters on a line 10, 20 ... 90 units from the listener.
TEST(frame_sound, of_nine_audible_emitters_the_farthest_is_silenced) {
    sound_rig r;
    // Cues 31 to 39 lie at distances 10 to 90, far inside the limit of 1000, so distance alone
    // silences none of them; the ninth loses to the limit of eight voices.
    for (int i = 1; i <= 9; ++i)
        r.layer.emitters.add(1, 30 + i, 0, nullptr, {10.0f * static_cast<float>(i), 0.0f, 0.0f}, 0.0f, 1.0f, 50.0f,
                             1000.0f);
    r.frame(race_state);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(r.sent(cue_sound_code(static_cast<std::uint32_t>(30 + i))).size(), i < 9 ? 1u : 0u) << i;
    for (const std::uint8_t index : r.layer.emitters.active_indices()) {
        const positional_sound& e = r.layer.emitters.at(index);
        // The cue number gives the place in order of distance, with 0 for the nearest. The low
        // four bits of the priority run the other way: 7 for the nearest and 0 for the eighth.
        const int rank = e.cue - 31;
        EXPECT_EQ(e.audible, rank < 8) << e.cue;
        if (rank < 8) EXPECT_EQ(e.priority & 0xFu, static_cast<std::uint32_t>(7 - rank)) << e.cue;
    }
}

TEST(frame_sound, engines_and_cue_emitters_rank_by_weighted_distance) {
    positional_sound engine, near_cue, far_cue;
    engine.kind = 0;
    engine.distance_squared = 100.0f;  // x3 = 300
    near_cue.kind = 1;
    near_cue.distance_squared = 140.0f;  // x2 = 280
    far_cue.kind = 2;
    far_cue.distance_squared = 290.0f;  // x1
    std::vector<positional_sound*> list{&engine, &far_cue, &near_cue};
    // Unweighted, the engine would come first with 100. Its weight of 3 puts it behind both cues,
    // at 280 and 290. The list of pointers is reordered and the emitters themselves stay in place.
    sort_emitters_by_priority(list);
    EXPECT_EQ(list, (std::vector<positional_sound*>{&near_cue, &far_cue, &engine}));
}

TEST(frame_sound, an_emitter_in_a_sound_zone_is_heard_only_from_inside_it) {
    sound_rig r;
    collision_instance zone;
    zone.flags = collision_flag::identity;
    zone.position = {100.0f, 0.0f, 0.0f};
    // The zone reaches from 80 to 120 in x. The listener begins outside it, while the emitter sits
    // at its centre.
    zone.half_extents = {20.0f, 20.0f, 20.0f};
    r.zones = {&zone};
    r.layer.emitters.add(1, 30, 0, nullptr, {100.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 50.0f, 1000.0f);
    r.frame(race_state);
    EXPECT_TRUE(r.sent(cue_sound_code(30)).empty()) << "the listener is outside the zone";
    // Inside, 5 units from the nearest face: heard at a factor of 0.5.
    r.layer.emitters.listener.x = 115.0f;
    r.frame(race_state);
    EXPECT_EQ(r.sent(cue_sound_code(30)).size(), 1u);
    const positional_sound& e = r.layer.emitters.at(r.layer.emitters.active_indices()[0]);
    EXPECT_FLOAT_EQ(e.level_factor, 0.5f);
    // The emitter remembers which zone holds it, as a pointer to the caller's own instance.
    EXPECT_EQ(e.zone, &zone);
}

TEST(frame_sound, an_emitter_that_falls_silent_gives_its_voice_back) {
    sound_rig r;
    std::array<float, 3> kept_at{50.0f, 0.0f, 0.0f};
    bool ended = false;
    // The callback supplies the emitter's position and returns whether its source still exists. It
    // reads kept_at by reference, so a later change of that variable moves the emitter in the next
    // frame.
    r.layer.emitters.add(1, 40, 0, [&](std::array<float, 3>& p) { p = kept_at; return true; }, kept_at, 0.0f, 1.0f,
                         50.0f, 1000.0f);
    r.layer.emitters.add(2, 41, 0, [&](std::array<float, 3>& p) { p = {60.0f, 0.0f, 0.0f}; return !ended; },
                         {60.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 50.0f, 1000.0f);
    r.frame(race_state);
    ASSERT_EQ(r.sent(cue_sound_code(40)).size(), 1u);
    ASSERT_EQ(r.sent(cue_sound_code(41)).size(), 1u);
    r.take_calls();

    kept_at = {2000.0f, 0.0f, 0.0f};  // beyond its far limit
    ended = true;                     // its source is gone
    r.frame(race_state);
    // Both voices stop, for different reasons. The emitter out of range stays in the list with
    // handle 0 and can be heard again; the one whose callback returned false is removed.
    EXPECT_EQ(r.sent(sound_code::voice_stop).size(), 2u);
    ASSERT_EQ(r.layer.emitters.active_indices().size(), 1u) << "the ended cue emitter left the list";
    const positional_sound& kept = r.layer.emitters.at(r.layer.emitters.active_indices()[0]);
    EXPECT_EQ(kept.cue, 40);
    EXPECT_EQ(kept.handle, 0u);
    // The free count is back at its full size, so neither stopped voice still holds a sound call.
    EXPECT_EQ(r.layer.calls.free_count(), sound_call_count);
}

TEST(frame_sound, outside_the_race_states_the_emitters_are_left_alone) {
    sound_rig r;
    r.layer.emitters.add(1, 30, 0, nullptr, {10.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 50.0f, 1000.0f);
    // At distance 10 this emitter would be heard in a race state; the state alone keeps it silent.
    r.frame(attract_state);
    EXPECT_TRUE(r.sent(cue_sound_code(30)).empty());
    EXPECT_FALSE(r.layer.emitters.at(r.layer.emitters.active_indices()[0]).audible);
}

TEST(frame_sound, the_phase_lifts_the_start_mute_and_sets_the_radio_lamp_by_the_environment) {
    sound_rig r;
    sound_calls_muted = 1;
    r.frame(attract_state);
    EXPECT_EQ(sound_calls_muted.load(), 0);

    constexpr std::uint64_t radio = std::uint64_t{1} << 9;
    r.frame(race_state);
    EXPECT_EQ(r.lamps, radio) << "music is heard in environment 0";
    r.layer.calls.environment = 1;
    r.frame(14);
    EXPECT_EQ(r.lamps, 0u);
    // The lamp bit is set by hand, because in state 9 the phase must neither clear nor set it,
    // even though environment 1 would turn it off in state 14.
    r.lamps = radio;
    r.frame(9);
    EXPECT_EQ(r.lamps, radio) << "other states leave the lamp";
}

TEST(frame_sound, a_queued_track_starts_once_no_music_plays) {
    sound_rig r;
    // The lock makes the selection below queue the track as pending instead of starting it.
    r.layer.music.music_lock = true;
    r.layer.music.select_music_track(3, false);
    ASSERT_EQ(r.layer.music.pending_track, 3);
    r.frame(race_state);
    EXPECT_TRUE(r.music.starts.empty()) << "locked";
    r.layer.music.music_lock = false;
    // With the lock lifted, the playing flag alone must hold the track back. It is shared state
    // and returns to 0 before the last frame.
    race_music_flags = music_flag_playing;
    r.frame(race_state);
    EXPECT_TRUE(r.music.starts.empty()) << "music plays";
    race_music_flags = 0;
    r.frame(race_state);
    ASSERT_EQ(r.music.starts.size(), 1u);
    EXPECT_EQ(r.music.starts[0].track, 3);
    // Starting the track empties the queue, so the same track does not start again in the next
    // frame.
    EXPECT_EQ(r.layer.music.pending_track, 0);
}

TEST(frame_sound, a_fade_that_reaches_silence_ends_the_music_and_sends_the_mode_levels) {
    const struct {
        bool track_music;
        std::uint16_t mode_word;
        std::uint16_t level_code;
    } cases[] = {{false, 0xAA55, sound_code::game_level}, {true, 0xBB44, sound_code::attract_level}};
    for (const auto& c : cases) {
        sound_rig r;
        r.layer.music.select_music_track(22, false);  // the one-shot finish music
        r.layer.music.track_music = c.track_music;
        r.race_calls.music.level = 1.0f;
        r.race_calls.music.fade_from = 1.0f;
        // At 1/1500 per millisecond the level is 0.5 after 750 ms. The next 800 ms bring the total
        // to 1550, past the 1500 needed for silence.
        r.race_calls.music.fade_rate = -1.0f / 1500.0f;
        r.race_calls.music.fade_start_ms = r.clock.now_ms.load();
        // Selecting the track has already sent calls of its own; they are dropped so that the
        // counts below belong to the fade.
        r.take_calls();
        r.frame(attract_state, 750);
        EXPECT_TRUE(r.sent(sound_code::music_off).empty()) << "half way down it still plays";
        EXPECT_EQ(r.race_calls.music.restart, 0);
        r.frame(attract_state, 800);
        EXPECT_EQ(r.sent(sound_code::music_off).size(), 1u);
        EXPECT_EQ(r.sent(sound_code::music_close).size(), 1u);
        EXPECT_FALSE(r.layer.music.music_playing());
        EXPECT_EQ(r.layer.music.current_track, 0);
        EXPECT_EQ(r.race_calls.music.restart, 1) << "the next race-music switch acts again";
        const auto modes = r.sent(sound_code::volume_mode);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].words[1], c.mode_word);
        EXPECT_EQ(r.sent(c.level_code).size(), 1u);
        r.take_calls();
        // The music has ended and its state is cleared, so a further frame finds no end to act on
        // and sends no mode.
        r.frame(attract_state);
        EXPECT_TRUE(r.sent(sound_code::volume_mode).empty()) << "the end is taken once";
    }
}

TEST(frame_sound, a_race_track_waiting_for_a_fade_starts_once_the_music_stopped_during_the_game) {
    // Both conditions are needed: the four rows cover each pairing of track_music and race_set_up,
    // and the track starts in the last one alone.
    const struct {
        bool track_music;
        bool race_set_up;
        bool starts;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        sound_rig r;
        // The queue is filled directly, without a selection, so the frame meets a waiting track
        // while no music plays.
        r.layer.music.pending_track = 4;
        r.layer.music.fade_idle = false;  // the fade it waited for will not end: nothing plays
        r.layer.music.track_music = c.track_music;
        r.race_set_up = c.race_set_up;
        r.frame(race_state);
        EXPECT_EQ(r.music.starts.size(), c.starts ? 1u : 0u) << c.track_music << c.race_set_up;
        if (c.starts) {
            EXPECT_EQ(r.music.starts[0].track, 4);
            EXPECT_EQ(r.layer.music.pending_track, 0);
        }
    }
}

TEST(frame_sound, each_phase_has_the_effect_channels_send_their_level_once_more) {
    sound_rig r;
    r.layer.effects.update(0, 100, 1.0f);
    r.take_calls();
    // The same level as before is held back, which is the rule that the phase suspends for one
    // update.
    r.layer.effects.update(0, 100, 1.0f);
    EXPECT_TRUE(r.sent(sound_code::voice_levels).empty()) << "an unchanged level is not sent";
    r.frame(race_state);
    // Calls made by the phase itself are dropped, so the count below covers the two updates alone.
    r.take_calls();
    r.layer.effects.update(0, 100, 1.0f);
    r.layer.effects.update(0, 100, 1.0f);
    EXPECT_EQ(r.sent(sound_code::voice_levels).size(), 1u) << "once after the phase, then quiet again";
    EXPECT_FALSE(r.layer.effects.refresh_pending(0));
    // The mark is kept per channel and cleared by that channel's own update; channel 1 had none
    // and still owes its level.
    EXPECT_TRUE(r.layer.effects.refresh_pending(1)) << "a channel not driven keeps its mark";
}

TEST(frame_sound, a_sound_event_of_kind_2_shows_the_start_prompt) {
    sound_rig r;
    r.sound.start_prompt = false;
    // Kind 1 is taken from the queue without showing the prompt, which proves that the kind
    // matters and not just the arrival of an event.
    post_sound_event(r.sound, 1);
    r.frame(attract_state);
    EXPECT_FALSE(r.sound.start_prompt);
    post_sound_event(r.sound, 2);
    r.frame(attract_state);
    EXPECT_TRUE(r.sound.start_prompt);
    EXPECT_EQ(r.sound.pending_event_count, 0u);
}

TEST(frame_sound, cars_with_race_sounds_get_their_mode_sounds) {
    sound_rig r;
    car_states[2].engine_sound_active = 1;
    // Bit 0x40 is not one of the mode bits and must be masked out before the flags are remembered.
    player_race_states[2].race_flags = 0x100001 | 0x40;
    player_race_states[3].race_flags = 0x200000;
    r.frame(race_state);
    EXPECT_EQ(r.race_calls.previous_mode[2], 0x100001u) << "the mode bits only";
    EXPECT_EQ(r.race_calls.previous_mode[3], 0u) << "no race sounds: no mode sound";
    // The rig resets only the flags of slot 0, so the cars and players used here are cleared by
    // hand.
    car_states[2].engine_sound_active = 0;
    player_race_states[2].race_flags = 0;
    player_race_states[3].race_flags = 0;
}

}  // namespace
}  // namespace tvl
