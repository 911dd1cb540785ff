/*
 * Checks that 32-bit DSP float words turn into exactly the right IEEE floats. A slow reference
 * built from the format's definition gives the expected value, and the converter is compared with
 * it on hand-picked words and on random words at each exponent. A last test sends doubles through
 * the fixture encoder and back, since other tests build their ROM images with it.
 */
#include "audio/ostrel/c3x_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "fixtures/ostrel_audio_rom_writer.h"

namespace {

// The DSP format by its definition: (1 + f) x 2^e for sign 0, (-2 + f) x 2^e
// for sign 1, exponent -128 is zero; computed in double and rounded once.
float reference_c3x(std::uint32_t w) {
    // The exponent is the top byte read as signed: 0xFF becomes -1 and 0x80 becomes -128, the zero
    // case below.
    const int e = static_cast<std::int8_t>(w >> 24);
    if (e == -128) return 0.0f;
    const double f = static_cast<double>(w & 0x7FFFFF) / 8388608.0;
    // For 0x00C00000, e is 0 and f is 0x400000 / 0x800000 = 0.5, so the value is -2 + 0.5 = -1.5.
    const double mantissa = (w & 0x800000) != 0 ? -2.0 + f : 1.0 + f;
    return static_cast<float>(std::ldexp(mantissa, e));
}

TEST(c3x_float, matches_the_format_definition_over_a_table) {
    struct row { std::uint32_t word; float value; };
    const row rows[] = {
        {0x80000000, 0.0f},   {0x80123456, 0.0f},    {0x00000000, 1.0f},   {0x00800000, -2.0f},
        {0x01000000, 2.0f},   {0x00400000, 1.5f},    {0xFF000000, 0.5f},   {0x00C00000, -1.5f},
        {0xFF800000, -1.0f},  {0x7F000000, std::ldexp(1.0f, 127)},
        {0x7F800000, -INFINITY},                     // -2 x 2^127 is beyond the IEEE range
        {0x81000000, std::ldexp(1.0f, -127)},        // a subnormal
        {0x81800000, -std::ldexp(1.0f, -126)},       // -2 x 2^-127, normal
        {0x817FFFFF, std::ldexp(1.0f, -126)},        // halfway below 2^-126: rounds to even, up
    };
    for (const row& r : rows) {
        // Comparing bits rather than floats also tells +0 from -0, which == would treat as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tvl::c3x_to_float(r.word)), std::bit_cast<std::uint32_t>(r.value))
            << std::hex << r.word;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tvl::c3x_to_float(r.word)),
                  std::bit_cast<std::uint32_t>(reference_c3x(r.word)))
            << std::hex << r.word;
    }
}

TEST(c3x_float, agrees_with_the_definition_on_random_words_and_every_exponent) {
    std::mt19937 random(12345);
    for (int e = 0; e < 256; ++e) {
        for (int i = 0; i < 200; ++i) {
            // The loop fixes the exponent and the generator fills sign and fraction; the constant
            // seed repeats the same words on each run.
            const std::uint32_t w = (static_cast<std::uint32_t>(e) << 24) | (random() & 0xFFFFFF);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(tvl::c3x_to_float(w)), std::bit_cast<std::uint32_t>(reference_c3x(w)))
                << std::hex << w;
        }
        for (std::uint32_t low : {0x000000u, 0x800000u, 0x7FFFFFu, 0xFFFFFFu, 0x000001u, 0x800001u, 0x000003u}) {
            const std::uint32_t w = (static_cast<std::uint32_t>(e) << 24) | low;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(tvl::c3x_to_float(w)), std::bit_cast<std::uint32_t>(reference_c3x(w)))
                << std::hex << w;
        }
    }
}

TEST(c3x_float, the_fixture_encoder_round_trips) {
    // Most of these have no exact float, so the comparison allows a few units in the last place.
    for (double v : {1.0, -1.0, 0.5, -0.5, 3.14159, -2.0, -3.0, 0.001, 1e-30, -7.25, 440.0}) {
        EXPECT_FLOAT_EQ(tvl::c3x_to_float(tvl::fixtures::float_to_c3x(v)), static_cast<float>(v)) << v;
    }
    EXPECT_EQ(tvl::c3x_to_float(tvl::fixtures::float_to_c3x(0.0)), 0.0f);
}

}  // namespace
