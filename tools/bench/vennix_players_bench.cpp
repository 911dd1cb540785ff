// The second game's player data: loading 1024 profiles with a full score
// table, and one save of both files, as the game does them in its tick.
//
// The save folder lives in $TARVOLT_BENCH_DIR or /tmp/tarvolt-players-bench;
// saves sync to the disk below it.
#include "base/atomic_file.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/players_file.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/mman.h>

namespace {

namespace fs = std::filesystem;

fs::path bench_folder() {
    const char* dir = std::getenv("TARVOLT_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/tmp/tarvolt-players-bench");
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 1024 sealed profiles and 49 lists of 100 valid entries each.
void prepare_folder() {
    const auto players_folder = bench_folder() / "qrunvx" / "PLAYERS";
    fs::create_directories(players_folder);
    std::vector<tvl::player_record> records(1024);
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto& r = records[i];
        r.set_name(fmt::format("DRIVER{}", i));
        r.set_number(tvl::make_player_number(fmt::format("{}", 5550000 + i)));
        r.set_last_used(500000 + static_cast<std::uint32_t>(i));
        r.set_mileage(static_cast<std::int32_t>(i * 3));
        r.set_races(static_cast<std::int32_t>(i));
        for (unsigned t = 0; t < 8; ++t) r.set_track_settings(t, {0x12000000});
        r.seal();
    }
    write(players_folder / "players.rwm", tvl::encode_players_file(records));

    tvl::score_table scores;
    for (std::size_t l = 0; l < scores.lists.size(); ++l) {
        const unsigned list_in_track = static_cast<unsigned>(l % 3);
        const unsigned kind = l == tvl::vennix_save::overall_score_list ? 2u : (list_in_track == 0 ? 1u : (list_in_track == 1 ? 0u : 3u));
        for (std::int32_t i = 0; i < 100; ++i) {
            const std::int32_t value = kind == 2 || kind == 3 ? 5000 - i : 60000 + 997 * i;
            scores.lists[l][static_cast<std::size_t>(i)] = {
                tvl::pack_race_tag({.track = static_cast<unsigned>(l / 6 % 8), .laps = 3}).with_list_kind(kind), value,
                static_cast<std::int32_t>((l * 100 + static_cast<std::size_t>(i) * 37) % 1024)};
        }
    }
    write(players_folder / "scores.rwm", tvl::encode_scores_file(scores));
}

tvl::player_data_services services() {
    tvl::player_data_services s;
    s.save_folder = bench_folder();
    return s;
}

void load_profiles_and_scores(benchmark::State& state) {
    prepare_folder();
    for (auto _ : state) {
        tvl::player_data data(services());
        data.load_player_profiles();
        if (data.players.count() != 1024 || !data.scores_loaded() || data.scores.overall()[99].value == 0) {
            state.SkipWithError("the bench folder did not load whole");
            break;
        }
        benchmark::DoNotOptimize(data.scores.lists.data());
    }
}
BENCHMARK(load_profiles_and_scores)->Unit(benchmark::kMillisecond);

// The same without the table's allocation, which the session makes once.
void load_into_a_made_table(benchmark::State& state) {
    prepare_folder();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<tvl::player_data>(services());
        state.ResumeTiming();
        data->load_player_profiles();
        benchmark::DoNotOptimize(data->scores.lists.data());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(load_into_a_made_table)->Unit(benchmark::kMillisecond);

// What this machine charges for touching fresh pages of the table's size
// (mapped anew each time): the floor under the first load of a session.
void fresh_pages_of_one_table(benchmark::State& state) {
    constexpr std::size_t bytes = sizeof(tvl::player_record) * 1024;
    for (auto _ : state) {
        void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        std::memset(memory, 0, bytes);
        benchmark::DoNotOptimize(memory);
        ::munmap(memory, bytes);
    }
}
BENCHMARK(fresh_pages_of_one_table)->Unit(benchmark::kMillisecond);

// The check point the game passes after each race: every seal is checked.
void verify_unchanged_profiles(benchmark::State& state) {
    prepare_folder();
    tvl::player_data data(services());
    data.load_player_profiles();
    for (auto _ : state) {
        data.load_and_verify_player_profiles();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(verify_unchanged_profiles)->Unit(benchmark::kMillisecond);

// One save of players.rwm and scores.rwm after a race changed a profile.
void save_both_files(benchmark::State& state) {
    prepare_folder();
    tvl::player_data data(services());
    data.load_player_profiles();
    std::int32_t miles = 0;
    for (auto _ : state) {
        data.players.slot(7).set_mileage(++miles);
        data.load_and_verify_player_profiles();
    }
    if (std::filesystem::file_size(data.player_profiles_path()) != 5 + 516 * 1024) {
        state.SkipWithError("players.rwm was not saved whole");
    }
}
BENCHMARK(save_both_files)->Unit(benchmark::kMillisecond);

// The atomic writes alone, of the two files' sizes: the floor under a save.
void atomic_writes_of_both_sizes(benchmark::State& state) {
    prepare_folder();
    const auto folder = bench_folder() / "qrunvx" / "PLAYERS";
    const std::vector<std::byte> players(5 + 516 * 1024), scores(tvl::vennix_save::scores_file_bytes);
    for (auto _ : state) {
        tvl::write_file_atomically(folder / "players.copy", players, tvl::owner_only_perms);
        tvl::write_file_atomically(folder / "scores.copy", scores);
    }
}
BENCHMARK(atomic_writes_of_both_sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
