/*
 * Converts packed 8-bit and 16-bit texels into byte arrays, four bytes per texel in red, green,
 * blue, alpha order except for one two-channel form. A converter first checks that the source
 * holds enough texels, then fills a new vector. Formats with a colour table expand its 256
 * possible colours once per call and look texels up, while 5-bit and 6-bit channels go through
 * tables shared by the whole process. Byte-swapped variants differ only in the loader given to a
 * common template. Several formats turn a texel of zero alpha into four zero bytes, whatever
 * colour it carried.
 */
#include "assets/texel_converters.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

// The expansion results must be the same single-precision values everywhere.
#pragma clang fp contract(off)

namespace tvl {

namespace {

// Dividing the size, not multiplying n, keeps a huge n from overflowing past the check. A leftover
// partial texel is not counted: 5 bytes hold 2 texels of 2 bytes. Extra source bytes are allowed.
void require_texels(std::span<const std::uint8_t> src, std::size_t n, std::size_t bytes_per_texel)
{
    if (n > src.size() / bytes_per_texel)
        throw std::invalid_argument(fmt::format("Texel source of {} bytes holds fewer than {} texels",
                                                src.size(), n));
}

// Texels are written as one word whose bytes in memory are red, green, blue, alpha.
inline std::uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                             static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
    // Copying the bytes keeps their memory order on any byte order, so masks built with rgba()
    // also hit the intended channels.
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

inline void store(std::uint8_t* out, std::size_t index, std::uint32_t word)
{
    // The copy needs no 4-byte alignment of the output.
    std::memcpy(out + index * 4, &word, 4);
}

// For bytes 0x12, 0x34 this gives 0x3412, and the swapped form gives 0x1234.
inline unsigned load16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
inline unsigned load16_swapped(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

// Adds just under a half and truncates, which rounds inputs that are not negative. The cap matters
// for expand5(31): 16360 / 64 = 255.625 becomes 256, which would wrap to 0 in a byte.
inline std::uint8_t round_capped(float x)
{
    float biased = x + 0.49999997f;
    int value = static_cast<int>(biased);
    return static_cast<std::uint8_t>(std::min(value, 255));
}

inline std::uint8_t clamp_channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// RGBA word of every 8-bit YIQ index, alpha 255.
std::array<std::uint32_t, 256> ncc_colours(const ncc_table& table)
{
    std::array<std::uint32_t, 256> colours;
    for (unsigned t = 0; t < 256; ++t) {
        int y = table.y[t >> 4];
        const auto& i = table.i[(t >> 2) & 3];
        const auto& q = table.q[t & 3];
        colours[t] = rgba(clamp_channel(y + i[0] + q[0]), clamp_channel(y + i[1] + q[1]),
                          clamp_channel(y + i[2] + q[2]), 255);
    }
    return colours;
}

// The high byte is alpha and the low byte a colour index, so 0x80B6 is colour 0xB6 at alpha 128.
template <unsigned (*Load)(const std::uint8_t*)>
std::vector<std::uint8_t> ayiq(std::span<const std::uint8_t> src, std::size_t n, const ncc_table& table)
{
    require_texels(src, n, 2);
    std::vector<std::uint8_t> out(n * 4);
    const auto colours = ncc_colours(table);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned v = Load(src.data() + k * 2);
        unsigned alpha = v >> 8;
        // All ones for a nonzero alpha, else 0, so the mask clears a transparent texel without a
        // branch.
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>(alpha != 0);
        // The table's alpha of 255 is masked off before the texel's own is merged in; otherwise
        // the OR would leave every visible texel opaque.
        store(out.data(), k, keep & ((colours[v & 0xFF] & rgba(255, 255, 255, 0)) | rgba(0, 0, 0, alpha)));
    }
    return out;
}

// The channel expansions, each value computed once per process: measured
// faster than a per-call cache of whole texels at every texture size (the
// cache's fresh 128-256 KiB per call and its random access cost more than the
// three small lookups).
struct channel_tables {
    // e5 and e6 serve the 565 formats, f5 the 1555 ones. The two 5-bit tables are not
    // interchangeable: 9 becomes 74 in e5 but 75 in f5.
    std::array<std::uint8_t, 32> e5;
    std::array<std::uint8_t, 64> e6;
    std::array<std::uint8_t, 32> f5;
};

const channel_tables& channels()
{
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe.
    static const channel_tables tables = [] {
        channel_tables t;
        for (unsigned c = 0; c < 32; ++c) {
            t.e5[c] = expand5(c);
            t.f5[c] = expand5f(c);
        }
        for (unsigned c = 0; c < 64; ++c)
            t.e6[c] = expand6(c);
        return t;
    }();
    return tables;
}

template <unsigned (*Load)(const std::uint8_t*)>
std::vector<std::uint8_t> rgb565(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 2);
    std::vector<std::uint8_t> out(n * 4);
    const channel_tables& t = channels();
    for (std::size_t k = 0; k < n; ++k) {
        unsigned v = Load(src.data() + k * 2);
        // The loaded value has at most 16 bits, so the top field needs no mask.
        store(out.data(), k, rgba(t.e5[v >> 11], t.e6[(v >> 5) & 63], t.e5[v & 31], 255));
    }
    return out;
}

template <unsigned (*Load)(const std::uint8_t*)>
std::vector<std::uint8_t> argb1555(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 2);
    std::vector<std::uint8_t> out(n * 4);
    const channel_tables& t = channels();
    for (std::size_t k = 0; k < n; ++k) {
        unsigned v = Load(src.data() + k * 2);
        // Branch-free: transparent texels are common and unpredictable.
        const std::uint32_t keep = 0u - (v >> 15);
        // The top bit is the whole alpha: 0x7FFF becomes four zero bytes, while 0xFFFF becomes
        // opaque white.
        store(out.data(), k, keep & rgba(t.f5[(v >> 10) & 31], t.f5[(v >> 5) & 31], t.f5[v & 31], 255));
    }
    return out;
}

}  // namespace

ncc_table unpack_ncc_table(std::span<const std::uint8_t, 48> packed)
{
    ncc_table table;
    std::copy_n(packed.begin(), 16, table.y.begin());
    auto field = [](std::uint32_t word, int shift) {
        int v = static_cast<int>((word >> shift) & 0x1FF);
        // Sign-extends a 9-bit field: 0x0FF stays 255, 0x100 becomes -256 and 0x1FF becomes -1.
        return static_cast<std::int16_t>(v & 0x100 ? v - 512 : v);
    };
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t* p = packed.data() + 16 + k * 4;
        std::uint32_t word = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        auto& entry = k < 4 ? table.i[k] : table.q[k - 4];
        // Red sits in bits 18 to 26, green in 9 to 17 and blue in 0 to 8; the top five bits are
        // ignored.
        entry = {field(word, 18), field(word, 9), field(word, 0)};
    }
    return table;
}

std::uint8_t expand5(unsigned c)
{
    // The factor is exactly 1/64, so the product is exact: 16 gives 8455 / 64 = 132.1, stored as
    // 132.
    float x = static_cast<float>(527 * c + 23) * 0.015625f;
    return round_capped(x);
}

std::uint8_t expand6(unsigned c)
{
    // The same scheme for 6 bits: 32 gives 8321 / 64 = 130.02, stored as 130.
    float x = static_cast<float>(259 * c + 33) * 0.015625f;
    return round_capped(x);
}

std::uint8_t expand5f(unsigned c)
{
    // The factor is close to 1/31: 9 gives 2310 / 31 = 74.52, which rounds to 75.
    float x = static_cast<float>(255 * c + 15) * 0.032258064f;
    return round_capped(x);
}

std::vector<std::uint8_t> decode_yiq(std::span<const std::uint8_t> src, std::size_t n, const ncc_table& table)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 4);
    const auto colours = ncc_colours(table);
    for (std::size_t k = 0; k < n; ++k)
        store(out.data(), k, colours[src[k]]);
    return out;
}

std::vector<std::uint8_t> decode_yiq_keyed(std::span<const std::uint8_t> src, std::size_t n,
                                           const ncc_table& table, std::uint32_t colour_key)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 4);
    auto colours = ncc_colours(table);
    // The key is read as 0xRRGGBB with its top byte ignored. Alpha is set to 255 because the
    // table's colours carry that value and whole words are compared.
    const std::uint32_t key = rgba((colour_key >> 16) & 0xFF, (colour_key >> 8) & 0xFF, colour_key & 0xFF, 255);
    // Keying the table, not the texels, costs 256 comparisons at any texture size. Every index
    // whose clamped colour equals the key turns transparent, not just one.
    for (auto& colour : colours)
        if (colour == key)
            colour = 0;
    for (std::size_t k = 0; k < n; ++k)
        store(out.data(), k, colours[src[k]]);
    return out;
}

std::vector<std::uint8_t> decode_ayiq(std::span<const std::uint8_t> src, std::size_t n, const ncc_table& table)
{
    return ayiq<load16>(src, n, table);
}

std::vector<std::uint8_t> decode_ayiq_swapped(std::span<const std::uint8_t> src, std::size_t n,
                                              const ncc_table& table)
{
    return ayiq<load16_swapped>(src, n, table);
}

std::vector<std::uint8_t> convert_alpha8(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 4);
    // Only alpha is written; red, green and blue stay 0 from the vector's zero fill.
    for (std::size_t k = 0; k < n; ++k)
        out[k * 4 + 3] = src[k];
    return out;
}

std::vector<std::uint8_t> convert_intensity8(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned i = src[k];
        store(out.data(), k, rgba(i, i, i, 255));
    }
    return out;
}

std::vector<std::uint8_t> convert_ai44(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned a = src[k] >> 4, i = src[k] & 15;
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>(a != 0);
        // Nibbles are shifted, not stretched, so the largest channel value is 240: 0xF3 gives grey
        // 48 at alpha 240.
        store(out.data(), k, keep & rgba(i << 4, i << 4, i << 4, a << 4));
    }
    return out;
}

// Two bytes per texel, alpha first and intensity second: 0xA5 gives 160, 80. Zero alpha clears
// both, so 0x0F gives 0, 0.
std::vector<std::uint8_t> convert_ai44_to_rg8(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 1);
    std::vector<std::uint8_t> out(n * 2);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned a = src[k] >> 4, i = src[k] & 15;
        const unsigned keep = a != 0 ? 0xFFu : 0u;
        out[k * 2] = static_cast<std::uint8_t>((a << 4) & keep);
        out[k * 2 + 1] = static_cast<std::uint8_t>((i << 4) & keep);
    }
    return out;
}

std::vector<std::uint8_t> convert_rgb565(std::span<const std::uint8_t> src, std::size_t n)
{
    return rgb565<load16>(src, n);
}

std::vector<std::uint8_t> convert_rgb565_swapped(std::span<const std::uint8_t> src, std::size_t n)
{
    return rgb565<load16_swapped>(src, n);
}

std::vector<std::uint8_t> convert_argb1555(std::span<const std::uint8_t> src, std::size_t n)
{
    return argb1555<load16>(src, n);
}

std::vector<std::uint8_t> convert_argb1555_swapped(std::span<const std::uint8_t> src, std::size_t n)
{
    return argb1555<load16_swapped>(src, n);
}

std::vector<std::uint8_t> convert_argb4444(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 2);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned v = load16(src.data() + k * 2);
        // Unlike the ai44 and ai88 conversions, colour survives a zero alpha: 0x0F00 gives 240, 0,
        // 0, 0.
        store(out.data(), k, rgba(((v >> 8) & 15) << 4, ((v >> 4) & 15) << 4, (v & 15) << 4, (v >> 12) << 4));
    }
    return out;
}

std::vector<std::uint8_t> convert_ai88(std::span<const std::uint8_t> src, std::size_t n)
{
    require_texels(src, n, 2);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t k = 0; k < n; ++k) {
        unsigned v = load16(src.data() + k * 2);
        // Alpha is the high byte and intensity the low one; 0x80FF gives white at alpha 128, while
        // 0x00FF is cleared to zeros.
        unsigned alpha = v >> 8, i = v & 0xFF;
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>(alpha != 0);
        store(out.data(), k, keep & rgba(i, i, i, alpha));
    }
    return out;
}

}  // namespace tvl
