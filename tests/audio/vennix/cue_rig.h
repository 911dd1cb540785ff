/*
 * Lets a test drive the real sound layer one call at a time and inspect what it sends. cue_rig
 * connects the layer to a recording sender, a recording music object and a clock that moves only
 * through advance. It also sets the globals for mirroring, game mode, music flags and muting to
 * known values, because they outlive a single test. Two rigs in one test therefore share those
 * globals, and the later one resets them for both.
 */
#pragma once

// The second game's cue layer over a sender that records every call, on a
// clock the test sets by hand.

#include <cstdint>
#include <vector>

#include "audio/vennix/music_flags.h"
#include "audio/vennix/race_music_calls.h"
#include "audio/vennix/sound_call_sender.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl::test {

struct recorded_call {
    std::vector<std::uint16_t> words;  // code, then the arguments
    bool direct = false;               // pushed straight into the ring
    std::uint32_t handle = 0;
};

class recording_sender final : public sound_call_sender {
public:
    // A return of 0 words is how a refusal shows. The handle is counted up and written before that
    // check, and a refused call is not recorded.
    int send(std::span<const std::uint16_t> words, sound_reply* reply, bool force) override {
        (void)force;
        recorded_call c;
        c.words.assign(words.begin(), words.end());
        if (reply) {
            reply->handle = ++last_handle;
            c.handle = reply->handle;
        }
        if (refuse) return 0;
        calls.push_back(c);
        return static_cast<int>(words.size());
    }
    // count says how many of the four arguments belong to the call, and a larger count is cut to
    // 4. Unlike send, this path ignores refuse and gives out no handle.
    void push(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
              std::uint16_t count) override {
        recorded_call c;
        c.words = {code};
        const std::uint16_t args[4] = {a0, a1, a2, a3};
        for (std::uint16_t i = 0; i < count && i < 4; ++i) c.words.push_back(args[i]);
        c.direct = true;
        calls.push_back(c);
    }
    bool game_sound_on() const override { return sound_on; }

    std::vector<std::uint16_t> codes() const {
        std::vector<std::uint16_t> out;
        for (const recorded_call& c : calls) out.push_back(c.words[0]);
        return out;
    }

    std::vector<recorded_call> calls;
    std::uint32_t last_handle = 0;
    bool refuse = false;
    bool sound_on = true;
};

// Stands in for the race code's music calls: records each request and, as
// the race code does when it starts a track, marks the music playing.
struct music_request {
    std::uint8_t level = 0;
    bool loop = false;
    int track = 0;
    bool forced = false;
    bool operator==(const music_request&) const = default;
};

class recording_music final : public race_music_calls {
public:
    void play_music_track(std::uint8_t level, bool loop, int track, bool forced) override {
        starts.push_back({level, loop, track, forced});
        race_music_flags = music_flag_playing;
    }
    void send_music_volume(std::uint8_t level) override { volumes.push_back(level); }
    void fade_music_out() override { ++fades; }
    void reset_music_fade() override { ++fade_resets; }

    std::vector<music_request> starts;
    std::vector<std::uint8_t> volumes;
    int fades = 0;
    int fade_resets = 0;
};

struct cue_rig {
    // Members are built in the order they are declared, so sender, music and clock exist before
    // the layer that uses them and are destroyed after it.
    cue_rig() : clock(steady_time_source()), layer(sender, clock, nullptr) {
        layer.music.race_music = &music;
        race_music_flags = 0;
        clock.now_ms = 100000;
        sound_calls_muted = 0;
        race_globals.mirrored_track = 0;
        race_globals.game_mode = game_mode_race;
    }
    // Muting is not restored here; a test that sets it has to clear it.
    ~cue_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.mirrored_track = 0;
        race_music_flags = 0;
    }
    void advance(std::int64_t ms) { clock.now_ms = clock.now_ms.load() + ms; }

    recording_sender sender;
    recording_music music;
    game_clock clock;
    vennix_sound_layer layer;
};

}  // namespace tvl::test
