// Fuzz target: the second game's bank and music stream readers over arbitrary
// bytes (an engine or drone bank's parameter trailer too), then the mixer
// playing calls taken from the input over the bank that was read. Nothing may read outside the data, allocate without bound,
// hang or crash.
//
// Input: u8 selector, then the file bytes; the calls are read from the end:
// each 12 bytes one ring entry.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_bank.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_mixer.h"
#include "audio/vennix/volume_control.h"
#include "runtime/event_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (selector & 1) {
        try {
            tvl::music_stream stream(std::make_unique<std::istringstream>(bytes, std::ios::binary), "fuzz",
                                     (selector & 2) != 0);
            std::array<std::int16_t, 256 * 5> frames{};
            for (int block = 0; block < 8; ++block) stream.read_frames(frames.data(), 256);
        } catch (const std::runtime_error&) {
        }
        return 0;
    }

    tvl::sound_bank_loader loader;
    std::istringstream file(bytes, std::ios::binary);
    const std::uint32_t kind = (selector >> 1) % 3;
    try {
        loader.register_sound_bank(kind, "fuzz", file, 0, false);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Engine and drone banks carry a trailer of floats: every value that
    // comes out of it must be usable as the engine sounds use it.
    const auto check = [](float v) {
        if (!std::isfinite(v) || std::fabs(v) > tvl::max_trailer_magnitude ||
            (v != 0.0f && std::fabs(v) < tvl::min_trailer_magnitude))
            __builtin_trap();
    };
    if (kind == tvl::bank_kind_engine) {
        const tvl::engine_sound_params p = tvl::read_engine_trailer(file, bytes.size());
        for (float v : p.values) check(v);
        for (std::size_t i = 0; i < p.layer_flags.size(); ++i)
            if (p.layer_flags[i] != (p.values[i] >= 1.0f ? 1 : 0)) __builtin_trap();
    } else if (kind == tvl::bank_kind_drone) {
        const tvl::drone_sound_params p = tvl::read_drone_trailer(file, bytes.size());
        for (std::size_t at = 0; at + 4 <= p.bytes.size(); at += 4) {
            float v = 0.0f;
            std::memcpy(&v, p.bytes.data() + at, 4);
            check(v);
        }
    }

    tvl::volume_control volume;
    volume.mode = tvl::volume_mode_game;
    volume.set_level(255);
    volume.recompute_level_gain();
    tvl::sound_mixer mixer(volume, loader);
    tvl::sound_call_rings rings;
    // Calls from the tail of the input, so a valid bank can be followed by them.
    const std::size_t calls = std::min<std::size_t>((size - 1) / 12, 64);
    for (std::size_t i = 0; i < calls; ++i) {
        const std::uint8_t* p = data + size - (i + 1) * 12;
        tvl::sound_call_entry entry;
        std::memcpy(&entry.words, p, 8);
        std::memcpy(&entry.tail, p + 8, 4);
        // Keep music streams out: they open files.
        if ((entry.words & 0xFFFF) == 0x5520) entry.words &= ~std::uint64_t{0xFFFF};
        rings.calls.push(entry.words, entry.tail);
    }
    for (int block = 0; block < 6; ++block) mixer.produce_block(rings);
    return 0;
}
