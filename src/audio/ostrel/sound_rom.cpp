/*
 * Joins the four audio ROM files into one image of 32-bit words and decodes the curves and sound
 * definitions from it. `read_audio_rom_words` makes the words, and the `sound_rom` constructor
 * checks their number before it reads any table at a fixed place. After construction the lookups
 * work on the decoded arrays and limit their index, so an odd index from a caller gives an end
 * value or the silent definition instead of a read out of bounds.
 */
#include "audio/ostrel/sound_rom.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "base/regular_file.h"
#include "audio/ostrel/c3x_float.h"

namespace tvl {

namespace {

// These are word indexes into the image, not ROM addresses or byte offsets. The pan table ends
// last, at 0x1FCDB4 + 130 = 0x1FCE36, which is `minimum_words`; moving or growing a table means
// checking that limit too.
constexpr std::size_t definition_pointers = 0x1F9600;
constexpr std::size_t level_curve_at = 0x1FC8E3;
constexpr std::size_t semitone_ratios_at = 0x1FC963;
constexpr std::size_t fine_pitch_at = 0x1FC9AB;
constexpr std::size_t volume_curve_at = 0x1FCB74;
constexpr std::size_t pan_sine_at = 0x1FCDB4;
constexpr std::size_t definition_words = 17;
// No address based at 0xD00000 reaches beyond this many words; larger files
// are read only this far.
constexpr std::size_t reachable_words = 0x1000000 - sound_rom::address_base;

// Reads without a bounds check, so it may run only after the constructor has checked the image
// length.
template <std::size_t n>
void read_curve(const std::vector<std::uint32_t>& words, std::size_t at, std::array<float, n>& curve) {
    for (std::size_t i = 0; i < n; ++i) curve[i] = c3x_to_float(words[at + i]);
}

// With 256 entries, index -5 gives entry 0 and index 300 gives entry 255.
template <std::size_t n>
float clamped(const std::array<float, n>& curve, std::int32_t index) {
    return curve[static_cast<std::size_t>(std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(n) - 1))];
}

std::vector<char> read_rom_file(const std::filesystem::path& path, std::string_view name) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw std::runtime_error(fmt::format("Missing Audio ROM file: {}", name));
    }
    // Only a regular file is opened: a named pipe would make the open wait for a writer.
    std::ifstream file;
    if (is_regular_file_or_missing(path)) file.open(path, std::ios::binary);
    if (!file.is_open()) throw std::runtime_error(fmt::format("Failed to open Audio ROM file: {}", name));
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error(fmt::format("Failed to read Audio ROM file: {}", name));
    // Each file supplies 16 bits of a word, hence two bytes per reachable word. The minimum is
    // taken in the wide type, before the cast could cut a huge size short.
    const auto wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(size, reachable_words * 2));
    std::vector<char> bytes(wanted);
    file.read(bytes.data(), static_cast<std::streamsize>(wanted));
    // Keeps just the bytes that were really read, so a short read shortens the image instead of
    // padding it with zeros.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// The low byte comes first: bytes 0x34, 0x92 give 0x9234. They pass through unsigned char because
// a negative char would fill the upper bits with ones.
std::uint16_t half(const std::vector<char>& bytes, std::size_t word) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[word * 2]) |
                                      (static_cast<unsigned char>(bytes[word * 2 + 1]) << 8));
}

}  // namespace

sound_rom::sound_rom(std::vector<std::uint32_t> words) : words_(std::move(words)) {
    // Has to come first, since the curve reads and the pointer lookups below index the words
    // unchecked.
    if (words_.size() < minimum_words) {
        throw std::runtime_error(fmt::format("Audio ROM image too short: {:d} words, at least {:d} expected",
                                             words_.size(), minimum_words));
    }
    read_curve(words_, level_curve_at, level_curve_);
    read_curve(words_, semitone_ratios_at, semitone_ratios_);
    read_curve(words_, fine_pitch_at, fine_pitch_);
    read_curve(words_, volume_curve_at, volume_curve_);
    read_curve(words_, pan_sine_at, pan_sine_);

    for (std::size_t n = 0; n < definition_count; ++n) {
        const std::uint32_t pointer = words_[definition_pointers + n];
        // Wraps to a large number when the pointer is below the base, so the test below compares
        // the pointer itself first. It subtracts `a` from the size only once `a` is known to be
        // smaller.
        const std::uint32_t a = pointer - address_base;
        // A definition that does not lie wholly inside the image stays silent.
        if (pointer < address_base || a >= words_.size() || words_.size() - a < definition_words) {
            definitions_[n] = default_definition();
            continue;
        }
        // Offsets 0, 6 and 11 of a definition are not read; the highest one used is 16, which is
        // why 17 words must fit.
        const auto integer = [&](std::size_t i) { return static_cast<std::int32_t>(words_[a + i]); };
        const auto real = [&](std::size_t i) { return c3x_to_float(words_[a + i]); };
        sound_definition& d = definitions_[n];
        d.format = integer(1);
        d.pitch_factor = real(2);
        d.start = words_[a + 3];
        d.end = integer(4);
        d.near_distance = real(5);
        d.loop_start = integer(7);
        d.loop_end = integer(8);
        d.value7 = integer(9);
        d.base_note = integer(10);
        d.value9 = integer(12);
        d.attack = real(13);
        d.decay = real(14);
        d.sustain = real(15);
        d.release = real(16);
    }
}

const sound_definition& sound_rom::default_definition() {
    // Lives until the program ends, so voices may keep a pointer to it without owning anything.
    static const sound_definition silent{};
    return silent;
}

const sound_definition& sound_rom::definition(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(definition_count)) return default_definition();
    return definitions_[static_cast<std::size_t>(index)];
}

float sound_rom::level(std::int32_t index) const { return clamped(level_curve_, index); }
float sound_rom::volume(std::int32_t index) const { return clamped(volume_curve_, index); }
float sound_rom::semitone_ratio(std::int32_t index) const { return clamped(semitone_ratios_, index); }
float sound_rom::fine_pitch(std::int32_t index) const { return clamped(fine_pitch_, index); }
float sound_rom::pan_sine(std::int32_t index) const { return clamped(pan_sine_, index); }

std::vector<std::uint32_t> read_audio_rom_words(
    const std::function<std::filesystem::path(std::string_view)>& locate) {
    std::vector<std::uint32_t> words;
    words.reserve(2097152);
    // The second pair's words follow directly after the first pair's, so a short first pair moves
    // everything behind it to lower addresses.
    for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::string_view low_name = audio_rom_file_names[pair * 2];
        const std::string_view high_name = audio_rom_file_names[pair * 2 + 1];
        const std::filesystem::path low_path = locate(low_name);
        const std::filesystem::path high_path = locate(high_name);
        const std::vector<char> low = read_rom_file(low_path, low_name);
        const std::vector<char> high = read_rom_file(high_path, high_name);
        // The third limit is the room left below the reachable end; its inner minimum keeps the
        // subtraction from wrapping. An odd last byte in a file is dropped by the halving.
        const std::size_t count =
            std::min({low.size() / 2, high.size() / 2, reachable_words - std::min(reachable_words, words.size())});
        for (std::size_t i = 0; i < count; ++i) {
            // A low half of 0x5678 and a high half of 0x1234 make 0x12345678.
            words.push_back(static_cast<std::uint32_t>(half(low, i)) | (static_cast<std::uint32_t>(half(high, i)) << 16));
        }
    }
    return words;
}

}  // namespace tvl
