// Extracts a whole synthetic second-game drive (every listed file, about
// 300 MB) from a CHD, next to chdman extracting the same CHD to a raw image.
//
//   vennix_extract_bench              both as Google benchmarks in one run
//   vennix_extract_bench --prepare    only build the fixture and print its folder
//   vennix_extract_bench --extract    one extraction, for timing from outside:
//     farm-bench --vs 'scripts/dev chdman extractraw -f -i DIR/drive.chd -o DIR/out.raw' \
//       -- scripts/dev build/h-jobs-rel/tools/bench/vennix_extract_bench --extract
//
// The fixture lives in $TARVOLT_BENCH_DIR or /tmp/tarvolt-extract-bench and is
// built once (chdman compresses it with its default hard-disk codecs).
#include "setup/extraction_job.h"
#include "setup/game_drive.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t mean_file_bytes = 600 * 1024;  // 499 files: about 300 MB

fs::path fixture_folder() {
    const char* dir = std::getenv("TARVOLT_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/tmp/tarvolt-extract-bench");
}

// Builds the CHD unless it is there; returns the bytes the listed files hold.
std::uint64_t prepare_fixture() {
    const auto dir = fixture_folder();
    const auto stamp = dir / "listed-bytes";
    if (fs::exists(stamp) && fs::exists(dir / "drive.chd")) {
        std::uint64_t bytes = 0;
        std::ifstream(stamp) >> bytes;
        return bytes;
    }
    fs::create_directories(dir);
    std::uint64_t bytes = 0;
    {
        auto files = tvl::test::game_drive_files(8, {.mean_file_bytes = mean_file_bytes, .seed = 5});
        for (const auto& file : files) {
            if (file.path != "upd_vers" && file.path != "game_version") bytes += file.data.size();
        }
        tvl::fixtures::build_drive_image(files).write_to(dir / "drive.img");
    }
    const auto command = fmt::format("chdman createhd -f -i '{}' -o '{}' >/dev/null 2>&1",
                                     (dir / "drive.img").string(), (dir / "drive.chd").string());
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("chdman createhd failed");
    }
    fs::remove(dir / "drive.img");
    std::ofstream(stamp) << bytes;
    return bytes;
}

// One extraction of the whole drive into a fresh folder.
bool extract_once(std::uint64_t bytes, const tvl::extraction_options& options) {
    const auto dir = fixture_folder();
    const auto target = dir / "out" / "qrunvxh";
    fs::remove_all(target);
    tvl::setup_state state;
    tvl::validation_report report;
    state.validated_sources[8] = {dir / "drive.chd", {}, bytes, {}};
    const bool done = tvl::run_extraction_job({state, report, target, 1u << 8, bytes}, options);
    if (!done) {
        for (const auto& message : report.messages()) std::cerr << message << '\n';
    }
    return done;
}

void extraction_job(benchmark::State& state) {
    const std::uint64_t bytes = prepare_fixture();
    const tvl::extraction_options options{.reader_threads = static_cast<unsigned>(state.range(0)),
                                          .sync = state.range(1) != 0};
    for (auto _ : state) {
        if (!extract_once(bytes, options)) state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(extraction_job)
    ->ArgNames({"readers", "sync"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void chdman_extractraw(benchmark::State& state) {
    const std::uint64_t bytes = prepare_fixture();
    const auto dir = fixture_folder();
    const auto command = fmt::format("chdman extractraw -f -i '{}' -o '{}' >/dev/null 2>&1",
                                     (dir / "drive.chd").string(), (dir / "out.raw").string());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("chdman extractraw failed");
    }
    fs::remove(dir / "out.raw");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(chdman_extractraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--prepare") == 0) {
        const auto bytes = prepare_fixture();
        std::cout << fixture_folder().string() << ' ' << bytes << '\n';
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--extract") == 0) {
        const auto bytes = prepare_fixture();
        return extract_once(bytes, {.sync = false}) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
