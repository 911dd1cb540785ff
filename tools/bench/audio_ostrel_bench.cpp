// The first game's sound engine rendering and mixing one 64-frame block with
// all 16 voices busy (13 looping, resampled voice channels and the 3 layers
// of the engine sound), the reverb on, and the ticker's nodes run every
// block. Reports the real-time factor: time per block / 2.9025 ms.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/mixer.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/ostrel_sound_engine.h"
#include "audio/ostrel/sound_rom.h"
#include "fixtures/ostrel_audio_rom_writer.h"

namespace {

constexpr double block_seconds = 64.0 / 22050.0;

struct bench_engine {
    tvl::command_buffer_registry registry;
    tvl::ostrel_levels levels;
    std::unique_ptr<tvl::ostrel_sound_engine> engine;

    bench_engine() {
        tvl::fixtures::ostrel_audio_rom image;
        std::vector<std::int16_t> wave(4096);
        for (std::size_t k = 0; k < wave.size(); ++k) {
            wave[k] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * static_cast<double>(k) / 64.0));
        }
        image.put_samples16(0xD40000, wave);
        tvl::fixtures::rom_sound s;
        s.start = 0xD40000;
        s.end = 4096;
        s.loop_start = 0;
        s.loop_end = 4096;
        s.attack = 0.1;
        s.decay = 0.01;
        s.sustain = 0.8;
        s.release = 0.05;
        for (int n : {125, 14, 15, 16}) image.define_sound(n, s);
        engine = std::make_unique<tvl::ostrel_sound_engine>(std::make_unique<tvl::sound_rom>(image.words()), registry,
                                                            levels, nullptr);
        engine->init();
        levels.reverb_switch.store(1);
        send({0x803B, 1});           // reverb preset 1
        send({0x8038, 8192, 8192});  // its gains
        for (std::uint16_t key = 1; key <= 13; ++key) {
            send({0x806C, static_cast<std::uint16_t>(key << 7), static_cast<std::uint16_t>(700 + 50 * key), 200});
        }
        send({0x8033, 4000, 200});  // the layered engine sound
        serve();
    }
    void send(std::initializer_list<std::uint16_t> words) {
        tvl::dispatch_sound_command(registry, std::span<const std::uint16_t>(words.begin(), words.size()));
    }
    void serve() {
        while (engine->serve_next()) {
        }
    }
};

void ostrel_engine_block(benchmark::State& state) {
    bench_engine b;
    std::array<float, 128> out{};
    std::uint16_t speed = 4000;
    for (auto _ : state) {
        // A tick's worth of work every block (the ticker runs every 4 ms, so
        // this is more than real play), an engine-sound update, then the
        // feeder's mix and the next block's render.
        speed = static_cast<std::uint16_t>(speed == 6000 ? 4000 : speed + 10);
        b.send({0x8033, speed, 200});
        b.engine->tick_wake();
        b.serve();
        b.engine->produce_block(std::span<float, 128>(out));
        b.serve();
        benchmark::DoNotOptimize(out.data());
    }
    int active = 0;
    for (const auto& v : b.engine->voices()) active += v.active ? 1 : 0;
    state.counters["voices"] = active;
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(ostrel_engine_block)->Unit(benchmark::kMicrosecond);

void ostrel_mixer_only(benchmark::State& state) {
    bench_engine b;
    std::array<float, 128> out{};
    for (auto _ : state) {
        for (auto& v : b.engine->voices()) v.ready.store(true, std::memory_order_relaxed);
        tvl::mix_voice_block(b.engine->voices(), b.levels, b.engine->reverb(), std::span<float, 128>(out));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ostrel_mixer_only)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
