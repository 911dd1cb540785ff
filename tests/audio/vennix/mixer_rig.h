#pragma once

// A sound-call worker's state without its threads: a registry with banks
// built by the fixture writer, the volume, the mixer and the rings.

#include <sstream>
#include <vector>

#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_mixer.h"
#include "audio/vennix/volume_control.h"
#include "fixtures/vennix_sound_writer.h"
#include "runtime/event_ring.h"

namespace tvl::test {

struct mixer_rig {
    mixer_rig() {
        volume.mode = volume_mode_game;
        volume.set_level(255);
        volume.recompute_level_gain();
        rings.set_status_callback([this](std::uint32_t word) { reported.push_back(word); });
    }

    // Registers a bank of these samples; returns its first code.
    std::uint16_t add_bank(const std::vector<fixtures::bank_sample>& samples) {
        fixtures::bank_file f;
        f.samples = samples;
        const std::vector<std::uint8_t> bytes = f.bytes();
        std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
        return banks.register_sound_bank(bank_kind_common, "test", in, 0, false).first;
    }

    void send(std::uint16_t code, std::uint16_t a0 = 0, std::uint16_t a1 = 0, std::uint16_t a2 = 0,
              std::uint16_t a3 = 0, std::uint16_t count = 4) {
        const sound_call_entry e = make_sound_call_entry(code, a0, a1, a2, a3, count);
        rings.calls.push(e.words, e.tail);
    }

    // One block; returns it (the back block, before any hand-off).
    const mix_block& block() {
        mixer.produce_block(rings);
        return mixer.back_block();
    }

    // The status words reported since the last look.
    std::vector<std::uint32_t> statuses() {
        rings.drain_statuses();
        std::vector<std::uint32_t> out;
        out.swap(reported);
        return out;
    }

    std::vector<std::uint32_t> reported;

    volume_control volume;
    sound_bank_loader banks;
    sound_mixer mixer{volume, banks};
    sound_call_rings rings;
};

inline fixtures::bank_sample constant_sample(std::int16_t value, std::size_t length, std::uint16_t rate = 31250) {
    fixtures::bank_sample s;
    s.samples.assign(length, value);
    s.rate = rate;
    return s;
}

// A sample whose value is its own index (a ramp), to follow positions.
inline fixtures::bank_sample ramp_sample(std::size_t length, std::uint16_t rate = 31250) {
    fixtures::bank_sample s;
    for (std::size_t i = 0; i < length; ++i) s.samples.push_back(static_cast<std::int16_t>(i));
    s.rate = rate;
    return s;
}

}  // namespace tvl::test
