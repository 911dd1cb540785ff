#include "games/ostrel/flow/high_scores.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/user_folders.h"

namespace tvl {

namespace fs = std::filesystem;

const std::array<const char*, 37> default_high_score_names = {
    "ACE",    "BLAZE",  "COMET",  "DASH",   "EMBER",  "FLASH",  "GHOST",  "HAWK",     "INDIGO", "JET",
    "KITE",   "LYNX",   "MAVERICK", "NOVA", "ORBIT",  "PIXEL",  "QUASAR", "ROCKET",   "SPARK",  "TURBO",
    "ULTRA",  "VIPER",  "WIZARD", "XENON",  "YETI",   "ZEPHYR", "ARROW",  "BOLT",     "CYCLONE", "DRIFT",
    "ECHO",   "FALCON", "GLIDER", "HALO",   "ION",    "JOLT",   "RAVEN"};

namespace {

std::uint32_t name_generator_state = 0;

high_score_entry default_entry() {
    high_score_entry e;
    e.time_ms = slowest_high_score_ms;
    const std::string_view name = next_default_high_score_name();
    std::copy(name.begin(), name.end(), e.name.begin());
    return e;
}

bool in_range(std::uint32_t t) { return t >= fastest_high_score_ms && t <= slowest_high_score_ms; }

using entry_list = std::array<high_score_entry, high_score_entries>;

// Removes entry n: the ones after it move up, the last place gets a default.
void remove_entry(entry_list& t, std::size_t n) {
    std::move(t.begin() + static_cast<std::ptrdiff_t>(n) + 1, t.end(), t.begin() + static_cast<std::ptrdiff_t>(n));
    t.back() = default_entry();
}

void clean_name(high_score_entry& e, const glyph_check& has_glyph) {
    for (char& c : e.name) {
        if (c == '\0') break;
        if (c == ' ' || c == '{' || c == '}' || !has_glyph(c)) c = ' ';
    }
}

}  // namespace

const char* next_default_high_score_name() {
    const std::uint64_t s = name_generator_state;
    name_generator_state = static_cast<std::uint32_t>((s + 1) * 48271 % 2147483647 - 1);
    return default_high_score_names[name_generator_state % default_high_score_names.size()];
}

high_score_table decode_high_scores(std::span<const std::uint8_t, high_score_file_size> bytes) {
    high_score_table table;
    std::size_t at = 0;
    for (auto& t : table) {
        for (high_score_entry& e : t) {
            e.time_ms = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                        static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
            std::memcpy(e.name.data(), &bytes[at + 4], high_score_name_size);
            std::memcpy(e.extra.data(), &bytes[at + 13], 3);
            at += high_score_entry_size;
        }
    }
    return table;
}

std::array<std::uint8_t, high_score_file_size> encode_high_scores(const high_score_table& table) {
    std::array<std::uint8_t, high_score_file_size> bytes{};
    std::size_t at = 0;
    for (const auto& t : table) {
        for (const high_score_entry& e : t) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(e.time_ms >> (8 * i));
            std::memcpy(&bytes[at + 4], e.name.data(), high_score_name_size);
            std::memcpy(&bytes[at + 13], e.extra.data(), 3);
            at += high_score_entry_size;
        }
    }
    return bytes;
}

void repair_high_scores(high_score_table& table, const glyph_check& has_glyph) {
    for (auto& t : table) {
        // Times out of range go first, so that a broken entry never costs the
        // good one before it its place.
        for (std::size_t n = 0; n < high_score_entries; ++n)
            while (!in_range(t[n].time_ms)) remove_entry(t, n);
        // Then every entry slower than the next goes; after a removal the
        // entry before is checked again, so the times never fall down the
        // table. Each removal moves one stored entry out and the defaults at
        // the end are the slowest allowed, so this ends.
        std::size_t n = 0;
        while (n + 1 < high_score_entries) {
            if (t[n + 1].time_ms < t[n].time_ms) {
                remove_entry(t, n);
                if (n > 0) --n;
            } else {
                ++n;
            }
        }
        for (high_score_entry& e : t) clean_name(e, has_glyph);
    }
}

high_score_table load_high_scores(const fs::path& save_folder, const glyph_check& has_glyph) {
    const fs::path path = game_data_path(save_folder, high_score_file_name, 1);
    std::array<std::uint8_t, high_score_file_size> bytes{};
    try {
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            fs::create_directories(path.parent_path());
            write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error(fmt::format("Unable to open \"{}\"", path.string()));
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (file.gcount() != static_cast<std::streamsize>(bytes.size()))
            throw std::runtime_error(fmt::format("\"{}\" holds {:d} of {:d} bytes", path.string(), file.gcount(),
                                                 high_score_file_size));
    } catch (const std::exception& e) {
        spdlog::error("Failed to load or create high score file: {}", e.what());
        bytes.fill(0);
    }
    high_score_table table = decode_high_scores(bytes);
    repair_high_scores(table, has_glyph);
    return table;
}

}  // namespace tvl
