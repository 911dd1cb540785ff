// Texture decoding throughput: a large synthetic textures.rom decoded folder by
// folder (one texel format each, converted to RGBA8 as on a device without the
// small formats), and each converter on its own at large and small sizes.
#include <random>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

#include "fixtures/catalog_writer.h"
#include "assets/object_loader.h"
#include "assets/texel_converters.h"
#include "support/temp_folder.h"

namespace {

using namespace tvl;

// One row per folder. RGB565 and RGB565BE share format code 10 and are told apart by the game
// alone.
struct format_case {
    const char* folder;
    std::uint8_t format;
    int game;
};

// The row number is also the benchmark argument and the index into source_bytes_, so all three
// follow this order.
constexpr format_case formats[] = {
    {"YIQ", 1, 2},     {"A8", 2, 2},     {"I8", 3, 2},     {"AI44", 4, 2},       {"AYIQ", 9, 2},
    {"RGB565", 10, 2}, {"RGB565BE", 10, 1}, {"ARGB1555", 11, 2}, {"ARGB4444", 12, 2}, {"AI88", 13, 2},
};
constexpr int textures_per_folder = 24;  // 256 x 256 with a full chain of levels

// The seed fixes the sequence, so every run decodes the same texels and timings stay comparable.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// One folder per format in a temporary data folder, written once.
class synthetic_data {
public:
    synthetic_data()
    {
        for (const auto& f : formats) {
            fixtures::catalog_description d;
            d.game = f.game;
            for (int i = 0; i < textures_per_folder; ++i) {
                fixtures::fixture_texture t;
                t.name = "T" + std::to_string(i);
                t.format = f.format;
                t.width = t.height = 256;
                t.last_level = 6;
                t.colour_key = 0x00102030;
                t.ncc = {};
                // A ramp of 0, 16, up to 240, which still fits a byte at k = 15.
                for (int k = 0; k < 16; ++k)
                    t.ncc[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k * 16);
                // The seed differs for each texture within a folder, but folders with the same
                // format code repeat it: T3 gets 3 + 170 = 173 in both RGB565 and RGB565BE.
                t.texels = random_bytes(fixtures::texel_bytes(t), static_cast<unsigned>(i + 17 * f.format));
                d.textures.push_back(std::move(t));
            }
            auto files = fixtures::write_catalog(folder_.path(), f.folder, d);
            total_bytes_ += files.textures.size();
            // Pushed once per format, in table order, so that source_bytes(i) belongs to
            // formats[i]. The index is not checked.
            source_bytes_.push_back(files.textures.size());
        }
    }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::size_t source_bytes(std::size_t i) const { return source_bytes_[i]; }
    std::size_t total_bytes() const { return total_bytes_; }

private:
    test::temp_folder folder_;
    std::vector<std::size_t> source_bytes_;
    std::size_t total_bytes_ = 0;
};

synthetic_data& data()
{
    // Built on the first call and kept until the program exits. The constructor writes all the
    // folders, even when a filter selects a single benchmark.
    static synthetic_data d;
    return d;
}

void decode_folder(benchmark::State& state)
{
    const auto i = static_cast<std::size_t>(state.range(0));
    const texture_format_flags rgba_only{};
    data();  // written once, outside the timing
    for (auto _ : state) {
        // A fresh loader each time leaves no decoded texels to reuse; reading the catalog is
        // therefore part of the measured time.
        object_loader loader(0, formats[i].folder, {data().path(), 0});
        loader.read_catalog();
        // The format support has to be set before decode_all, which does the conversion it
        // governs.
        loader.textures().use_format_support(rgba_only);
        loader.textures().decode_all();
        benchmark::DoNotOptimize(loader.textures().slot(0).texels.data());
    }
    state.SetLabel(fmt::format("{} ({:.1f} MB of {:.1f} MB textures.rom in all)", formats[i].folder,
                               data().source_bytes(i) / 1e6, data().total_bytes() / 1e6));
    // Counts bytes of textures.rom, not the RGBA8 output, so the rate tells how fast source data
    // is consumed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().source_bytes(i)));
}
// DenseRange includes its upper end, hence the - 1: ten formats give arguments 0 to 9.
BENCHMARK(decode_folder)->DenseRange(0, std::size(formats) - 1)->Unit(benchmark::kMillisecond);

using converter = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t>, std::size_t);

// source_bytes_per_texel sizes the random input, so it must match what the converter reads per
// texel; too small a value would hand it a span that is too short.
struct converter_case {
    const char* name;
    converter convert;
    std::size_t source_bytes_per_texel;
};

// Fits decode_yiq, which also needs a table, to the converter signature. The table is static, so
// only the first call pays for building it.
std::vector<std::uint8_t> yiq(std::span<const std::uint8_t> s, std::size_t n)
{
    static const ncc_table table = [] {
        ncc_table t;
        for (int k = 0; k < 16; ++k)
            t.y[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k * 16);
        t.i[1] = {20, -10, 5};
        t.q[2] = {-30, 15, 40};
        return t;
    }();
    return decode_yiq(s, n, table);
}
// Unlike yiq, this makes a new table on every call, and that cost is part of its timing.
std::vector<std::uint8_t> ayiq(std::span<const std::uint8_t> s, std::size_t n) { return decode_ayiq(s, n, ncc_table{}); }

const converter_case converters[] = {
    {"yiq", yiq, 1},
    {"ayiq", ayiq, 2},
    {"alpha8", convert_alpha8, 1},
    {"intensity8", convert_intensity8, 1},
    {"ai44", convert_ai44, 1},
    {"ai44_to_rg8", convert_ai44_to_rg8, 1},
    {"rgb565", convert_rgb565, 2},
    {"rgb565_swapped", convert_rgb565_swapped, 2},
    {"argb1555", convert_argb1555, 2},
    {"argb1555_swapped", convert_argb1555_swapped, 2},
    {"argb4444", convert_argb4444, 2},
    {"ai88", convert_ai88, 2},
};

void convert(benchmark::State& state)
{
    const auto& c = converters[static_cast<std::size_t>(state.range(0))];
    const auto texels = static_cast<std::size_t>(state.range(1));
    // Made before the loop, so generating it is not timed. For 65536 texels of rgb565 it is 131072
    // bytes.
    const auto source = random_bytes(texels * c.source_bytes_per_texel, 5);
    for (auto _ : state) {
        // The converter returns a new vector, so allocating and freeing the output is measured
        // too, which weighs most at 256 texels.
        auto out = c.convert(source, texels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(c.name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
// Runs every converter at every size: 12 x 4 = 48 benchmarks, the first argument choosing the
// converter and the second the texel count.
BENCHMARK(convert)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(converters) - 1, 1), {256, 4096, 65536, 1 << 20}});

}  // namespace

BENCHMARK_MAIN();
