// Fuzz target: the first game's sound engine over a ROM image whose sound
// definitions, sequencer byte code and sample pointers come from the input,
// driven by commands also taken from the input. Nothing may read outside the
// image, hang or crash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/ostrel_sound_engine.h"
#include "audio/ostrel/sound_command_table.h"
#include "audio/ostrel/sound_rom.h"

namespace {

constexpr std::size_t image_words = 0x200000;
constexpr std::size_t pointers_at = 0x1F9600;
constexpr std::size_t definitions_at = 0x1E0000;
// Starts of sequence 2 (track 0) and sequence 1 (tracks 1 to 4).
constexpr std::array<std::size_t, 5> programs = {0x1FB39D, 0x1F9D3B, 0x1F9DCB, 0x1F9E63, 0x1F9EFB};

struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at + 4 <= size; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        if (at + 4 <= size) std::memcpy(&w, data + at, 4);
        at += 4;
        return w;
    }
    std::uint16_t half() {
        std::uint16_t h = 0;
        if (at + 2 <= size) std::memcpy(&h, data + at, 2);
        at += 2;
        return h;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint32_t> base(image_words, 0);
    std::vector<std::uint32_t> words(base);
    reader in{data, size};

    // Up to 8 definitions; every sound points at one of them, sound 0 wherever the input says.
    const std::size_t definitions = 1 + (in.half() & 7);
    for (std::size_t i = 0; i < definitions * 17; ++i) words[definitions_at + i] = in.word();
    for (std::size_t n = 0; n < 256; ++n) {
        words[pointers_at + n] = static_cast<std::uint32_t>(0xD00000 + definitions_at + 17 * (n % definitions));
    }
    words[pointers_at] = in.word();
    // Byte code for five tracks.
    for (std::size_t program : programs) {
        const std::size_t length = in.half() & 31;
        for (std::size_t i = 0; i < length; ++i) words[program + i] = in.word();
    }

    tvl::command_buffer_registry registry;
    tvl::ostrel_levels levels;
    levels.reverb_switch.store(in.half() & 1);
    tvl::ostrel_sound_engine engine(std::make_unique<tvl::sound_rom>(std::move(words)), registry, levels, nullptr);
    engine.init();

    std::array<float, 128> out{};
    for (int step = 0; step < 16 && in.at < in.size; ++step) {
        const std::uint16_t command = 0x8000 | (in.half() & 0xFF);
        const auto& row = tvl::sound_command_table()[command & 0xFF];
        std::array<std::uint16_t, 9> message{command};
        for (std::size_t a = 0; a < row.argument_count; ++a) message[a + 1] = in.half();
        tvl::dispatch_sound_command(registry, std::span<const std::uint16_t>(message.data(), 1 + row.argument_count));
        engine.tick_wake();
        while (engine.serve_next()) {
        }
        engine.produce_block(std::span<float, 128>(out));
        while (engine.serve_next()) {
        }
    }
    engine.stop();
    return 0;
}
