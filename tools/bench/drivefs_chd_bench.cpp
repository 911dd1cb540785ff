// Reads a multi-megabyte file through the drive file-system reader from a
// CHD, next to chdman extracting the same CHD, in one run.
#include "fixtures/drive_image_writer.h"
#include "setup/chd_image.h"
#include "setup/drivefs_reader.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Builds one drive image, compresses it to a CHD and times two ways of getting data back out of
// it. Both benchmarks take their folder from drive(), which creates the files on its first call,
// so that cost falls before the timed loops. One reads a single file in this process, the other
// runs chdman over the whole image, so their byte rates rest on different sizes.
constexpr std::size_t file_bytes = 24u * 1024 * 1024;

struct bench_drive {
    tvl::test::temp_folder folder;
    std::uint64_t image_bytes = 0;

    bench_drive() {
        std::string data(file_bytes, '\0');
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < data.size(); ++i) {
            // The generator steps once per 32 bytes, and its top six bits are mixed with the low
            // six bits of the position, so bytes stay within 0 to 63. The first step gives 52 in
            // those bits, so the data starts 52, 53.
            if (i % 32 == 0) state = state * 1103515245u + 12345u;
            data[i] = static_cast<char>((i & 0x3f) ^ (state >> 26));
        }
        auto image = tvl::fixtures::build_drive_image({{"TRACKS/TRACK1/textures.rom", data}, {"upd_vers", "1.00"}});
        image_bytes = image.bytes.size();
        image.write_to(folder / "drive.img");
        const auto command = fmt::format("chdman createhd -f -i '{}' -o '{}' -c zlib >/dev/null 2>&1",
                                          (folder / "drive.img").string(), (folder / "drive.chd").string());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("chdman createhd failed");
    }
};

bench_drive& drive() {
    static bench_drive instance;
    return instance;
}

void drivefs_read_from_chd(benchmark::State& state) {
    auto& d = drive();
    for (auto _ : state) {
        // Opening the CHD is inside the loop, so its cost counts and no reader is reused between
        // iterations.
        tvl::drivefs_reader reader(tvl::open_chd_image(d.folder / "drive.chd", nullptr));
        auto bytes = reader.read_file("TRACKS/TRACK1/textures.rom");
        benchmark::DoNotOptimize(bytes.data());
        if (bytes.size() != file_bytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}
BENCHMARK(drivefs_read_from_chd)->Unit(benchmark::kMillisecond)->UseRealTime();

void chdman_extractraw(benchmark::State& state) {
    auto& d = drive();
    const auto command = fmt::format("chdman extractraw -f -i '{}' -o '{}' >/dev/null 2>&1",
                                     (d.folder / "drive.chd").string(), (d.folder / "out.raw").string());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("chdman extractraw failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.image_bytes));
}
// Wall time is needed because the work happens in a child process, whose CPU time is not this
// thread's.
BENCHMARK(chdman_extractraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
