// The second game's sound-call worker producing one 256-frame block with all
// 16 voices playing looping bank samples at assorted pitches and pans, the
// reverb on and a music stream mixed in. Reports the real-time factor (time
// per block / 8.192 ms) and the share of one core that real-time playing
// costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_mixer.h"
#include "audio/vennix/volume_control.h"
#include "fixtures/vennix_sound_writer.h"
#include "runtime/event_ring.h"
#include "support/temp_folder.h"

namespace {

constexpr double block_seconds = 256.0 / 31250.0;

struct bench_worker {
    tvl::volume_control volume;
    tvl::sound_bank_loader banks;
    tvl::sound_mixer mixer{volume, banks};
    tvl::sound_call_rings rings;
    tvl::test::temp_folder folder;

    explicit bench_worker(bool reverb, bool music) {
        tvl::fixtures::bank_file f;
        for (int n = 0; n < 16; ++n) {
            tvl::fixtures::bank_sample s;
            for (int k = 0; k < 31250; ++k) {
                s.samples.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * k * (200.0 + 37 * n) / 31250.0)));
            }
            s.rate = n % 3 == 0 ? 22050 : 31250;
            s.loop_start = 1000;
            s.loop_end = 30000;
            f.samples.push_back(s);
        }
        const std::vector<std::uint8_t> bytes = f.bytes();
        std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
        banks.register_sound_bank(tvl::bank_kind_common, "bench", in, 0, false);

        tvl::fixtures::stream_file stream;
        for (int k = 0; k < 31250; ++k) {
            const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * k * 440.0 / 31250.0));
            stream.frames.push_back({v, v, v, v, v});
        }
        tvl::fixtures::write_bytes(folder / "AUDIO/select.str", stream.bytes());
        banks.set_data_path([this](std::string_view relative) { return folder.path() / relative; });

        volume.mode = tvl::volume_mode_game;
        volume.set_level(230);
        volume.recompute_level_gain();
        volume.reverb_switch = reverb;
        namespace code = tvl::sound_code;
        if (reverb) {
            send(code::reverb_preset, 2, 0, 0, 0, 1);
            send(code::reverb_levels, 0x6000, 0x6000, 0, 0, 2);
        }
        for (std::uint16_t v = 0; v < 16; ++v) {
            const std::uint16_t pitch = static_cast<std::uint16_t>(0x2800 + v * 0x0900);
            send(static_cast<std::uint16_t>(1 + v), static_cast<std::uint16_t>(v << 7), pitch,
                 static_cast<std::uint16_t>((200 << 8) | 60), static_cast<std::uint16_t>((v * 16) << 8 | (255 - v * 16)), 4);
        }
        if (music) {
            send(code::music_level, 200, 0, 0, 0, 1);
            send(code::music_select, 1, 0, 0, 0, 1);
            send(code::music_on, 0, 0, 0, 0, 0);
        }
        mixer.produce_block(rings);
    }
    void send(std::uint16_t c, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t n) {
        const tvl::sound_call_entry e = tvl::make_sound_call_entry(c, a0, a1, a2, a3, n);
        rings.calls.push(e.words, e.tail);
    }
};

void report(benchmark::State& state, const bench_worker& w) {
    int active = 0;
    for (const auto& v : w.mixer.voices) active += v.active() ? 1 : 0;
    state.counters["voices"] = active;
    // Seconds of work per second of sound: the share of one core playing takes.
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * 256);
}

// The worker's whole block: an update call per block, as game code sends
// them, the voices, the reverb and the music.
void vennix_worker_block(benchmark::State& state) {
    bench_worker w(true, true);
    std::uint16_t pitch = 0x3000;
    for (auto _ : state) {
        pitch = static_cast<std::uint16_t>(pitch == 0x6000 ? 0x3000 : pitch + 0x10);
        w.send(tvl::sound_code::voice_pitch, 3, pitch, 0, 0, 2);
        w.mixer.produce_block(w.rings);
        benchmark::DoNotOptimize(w.mixer.back_block().data());
    }
    report(state, w);
}
BENCHMARK(vennix_worker_block)->Unit(benchmark::kMicrosecond);

// The sixteen voices and the reverb only, at 31250 Hz.
void vennix_mixer_16_voices_reverb(benchmark::State& state) {
    bench_worker w(true, false);
    for (auto _ : state) {
        w.mixer.back_block().fill(0);
        w.mixer.mix_back_block();
        benchmark::DoNotOptimize(w.mixer.back_block().data());
    }
    report(state, w);
}
BENCHMARK(vennix_mixer_16_voices_reverb)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
