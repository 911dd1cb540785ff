// Every converter against the independent reference of texel_reference.py, on
// every input value of the 8- and 16-bit formats.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/texel_converters.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

// A file that cannot be opened yields an empty vector rather than an error, so callers have to
// check the size where it matters.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> flatten(const ncc_table& t)
{
    std::vector<std::uint8_t> out(t.y.begin(), t.y.end());
    for (const auto* group : {&t.i, &t.q})
        for (const auto& entry : *group)
            for (std::int16_t v : entry) {
                // The conversion to unsigned keeps the two's complement bits: -256 becomes 0xFF00
                // and is written as 00 FF.
                auto u = static_cast<std::uint16_t>(v);
                out.push_back(static_cast<std::uint8_t>(u & 0xFF));
                out.push_back(static_cast<std::uint8_t>(u >> 8));
            }
    return out;
}

TEST(texel_reference, converters_match_the_reference_on_every_input)
{
    test::temp_folder folder;
    const std::string command = fmt::format("python3 \"{}/tests/assets/texel_reference.py\" \"{}\"", test::source_dir().string(),
                                            folder.path().string());
    // Stops here if the script fails, since the manifest and the case files read below come from
    // its run in this folder.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    using plain = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t>, std::size_t);
    // The number beside each function is its source bytes per texel, which turns a file size into
    // a texel count. Converters that need a table are left out and handled by name further down.
    const std::map<std::string, std::pair<plain, std::size_t>> plain_converters = {
        {"alpha8", {convert_alpha8, 1}},
        {"intensity8", {convert_intensity8, 1}},
        {"ai44", {convert_ai44, 1}},
        {"ai44_to_rg8", {convert_ai44_to_rg8, 1}},
        {"rgb565", {convert_rgb565, 2}},
        {"rgb565_swapped", {convert_rgb565_swapped, 2}},
        {"argb1555", {convert_argb1555, 2}},
        {"argb1555_swapped", {convert_argb1555_swapped, 2}},
        {"argb4444", {convert_argb4444, 2}},
        {"ai88", {convert_ai88, 2}},
    };

    std::ifstream manifest(folder / "manifest.txt");
    std::string line;
    int cases = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, converter;
        std::uint32_t key = 0;
        // The stream reads the key as a decimal number. Only yiq_keyed uses it.
        fields >> name >> converter >> key;
        SCOPED_TRACE(name);
        const auto in = read_bytes(folder / (name + ".in"));
        const auto expected = read_bytes(folder / (name + ".out"));
        const auto packed = read_bytes(folder / (name + ".ncc"));

        std::vector<std::uint8_t> actual;
        if (auto it = plain_converters.find(converter); it != plain_converters.end()) {
            actual = it->second.first(in, in.size() / it->second.second);
            // Small runs take another path than large ones: check it on every value too.
            const auto [convert, bytes_per_texel] = it->second;
            std::vector<std::uint8_t> in_pieces;
            // Steps by 256 texels, not bytes: 512 bytes at a time for a 16-bit format. The minimum
            // shortens the last piece when the input is not a multiple of that.
            for (std::size_t at = 0; at < in.size(); at += 256 * bytes_per_texel) {
                std::span<const std::uint8_t> piece(in.data() + at, std::min(in.size() - at, 256 * bytes_per_texel));
                auto part = convert(piece, piece.size() / bytes_per_texel);
                in_pieces.insert(in_pieces.end(), part.begin(), part.end());
            }
            // Comparing inside EXPECT_TRUE keeps a failure to one short message instead of a dump
            // of two large vectors.
            EXPECT_TRUE(in_pieces == expected) << "in runs of 256 texels";
        } else {
            // The fixed-size span below requires exactly 48 bytes, and a missing .ncc file would
            // have been read as empty.
            ASSERT_EQ(packed.size(), 48u);
            const ncc_table table = unpack_ncc_table(std::span<const std::uint8_t, 48>(packed.data(), 48));
            if (converter == "unpack")
                actual = flatten(table);
            else if (converter == "yiq")
                actual = decode_yiq(in, in.size(), table);
            else if (converter == "yiq_keyed")
                actual = decode_yiq_keyed(in, in.size(), table, key);
            else if (converter == "ayiq")
                actual = decode_ayiq(in, in.size() / 2, table);
            else if (converter == "ayiq_swapped")
                actual = decode_ayiq_swapped(in, in.size() / 2, table);
            else
                FAIL() << "unknown converter " << converter;
        }
        // Must come before std::mismatch, which walks expected for the length of actual and would
        // run past its end if expected were shorter.
        ASSERT_EQ(actual.size(), expected.size());
        auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
        // The message dereferences both iterators. That is valid because it is evaluated only on
        // failure, when neither of them is at the end.
        EXPECT_TRUE(mismatch.first == actual.end())
            << "first difference at output byte " << (mismatch.first - actual.begin()) << ": "
            << int(*mismatch.first) << " against " << int(*mismatch.second);
        ++cases;
    }
    // Guards against passing on too little: an absent or shortened manifest would end the loop
    // early without a failed comparison. Adding or dropping a case in the script means changing
    // this number.
    EXPECT_EQ(cases, 40);
}

}  // namespace
}  // namespace tvl
