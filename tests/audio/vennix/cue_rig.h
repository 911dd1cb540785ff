#pragma once

// The second game's cue layer over a sender that records every call, on a
// clock the test sets by hand.

#include <cstdint>
#include <vector>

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

struct cue_rig {
    cue_rig() : clock(steady_time_source()), layer(sender, clock, nullptr) {
        clock.now_ms = 100000;
        sound_calls_muted = 0;
        race_globals.mirrored_track = 0;
        race_globals.game_mode = game_mode_race;
    }
    ~cue_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.mirrored_track = 0;
    }
    void advance(std::int64_t ms) { clock.now_ms = clock.now_ms.load() + ms; }

    recording_sender sender;
    game_clock clock;
    vennix_sound_layer layer;
};

}  // namespace tvl::test
