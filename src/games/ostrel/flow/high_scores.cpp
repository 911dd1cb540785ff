/*
 * Keeps the per-track lists of fastest times in memory and in step with a fixed-size file. Loading
 * reads the file's bytes, decodes them unchecked and then repairs the lists, which is what
 * establishes the sorted order and valid times that searching and inserting rely on. An insertion
 * shifts the slower entries down and saves the whole table again. A failed load is remembered in
 * the book, so later saves leave the file alone. File errors travel as exceptions inside load and
 * save, which log them and let the game go on.
 */
#include "games/ostrel/flow/high_scores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/config.h"
#include "games/ostrel/screens/glyph_fonts.h"
#include "runtime/frame_helpers.h"
#include "base/user_folders.h"

namespace tvl {

namespace fs = std::filesystem;

namespace {

// Both ends are allowed. A time of 0 is out of range, which is how a zero-filled file turns into
// defaults during repair.
bool time_in_range(std::uint32_t t) { return t >= fastest_high_score_ms && t <= slowest_high_score_ms; }

// Each call draws a name and so advances the process-wide generator. The name array starts as
// zeroes and the default names have at most 8 characters, so a NUL always follows.
high_score_entry default_high_score_entry() {
    high_score_entry e;
    e.time_ms = slowest_high_score_ms;
    const std::string_view name = next_default_high_score_name();
    std::copy(name.begin(), name.end(), e.name.begin());
    return e;
}

// Removes entry n: the ones after it move up, the last place gets a default.
void remove_high_score(high_score_list& list, std::size_t n) {
    // n must be a valid index. For the last entry the moved range is empty and the default simply
    // overwrites it.
    std::move(list.begin() + static_cast<std::ptrdiff_t>(n) + 1, list.end(),
              list.begin() + static_cast<std::ptrdiff_t>(n));
    list.back() = default_high_score_entry();
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// Creates the file as zero bytes when, and only when, its status says it does
// not exist.
void create_missing_high_score_file(const fs::path& path) {
    // symlink_status does not follow links, so a link whose target is gone counts as present and
    // is not replaced. The type is tested before ec because a missing file may set an error code
    // too.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() != fs::file_type::not_found) {
        if (ec) throw std::runtime_error(fmt::format("\"{}\": {}", path.string(), ec.message()));
        return;
    }
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw std::runtime_error(fmt::format("\"{}\": {}", path.parent_path().string(), ec.message()));
    const std::string zeroes(high_score_file_size, '\0');
    write_file_atomically(path, zeroes, owner_only_perms);
}

}  // namespace

// The length is bounded, so a name with no NUL in its first 8 characters still ends there. The
// view points into the entry and must not outlive it.
std::string_view high_score_entry::name_view() const {
    return {name.data(), strnlen(name.data(), high_score_name_length)};
}

high_score_book& ostrel_high_scores() {
    static high_score_book book;
    return book;
}

// A multiplicative generator with factor 48271, where adding the high bits to the low 31 stands in
// for a division by 2^31 - 1. The state is kept one below the working value, because a working
// value of 0 would stay 0. From seed 0 the product is 48271, the new seed 48270, and 48270 % 37 =
// 22 picks "WIZARD".
std::string_view next_default_high_score_name() {
    const std::uint32_t v = high_score_name_seed + 1;
    const std::uint64_t p = std::uint64_t{v} * 48271u;
    const std::uint64_t folded = ((p & 0x7FFFFFFFu) + (p >> 31)) & 0x7FFFFFFFu;
    high_score_name_seed = static_cast<std::uint32_t>(folded) - 1;
    return default_high_score_names[high_score_name_seed % default_high_score_names.size()];
}

bool is_high_score_name_character(char c) {
    return c != ' ' && c != '{' && c != '}' && c != '\0' && ostrel::font1_has_glyph(c);
}

// Bytes after the first NUL are left untouched.
void clean_high_score_name(std::span<char, high_score_name_size> name) {
    for (char& c : name) {
        if (c == '\0') break;
        if (!is_high_score_name_character(c)) c = ' ';
    }
}

high_score_table decode_high_scores(std::span<const std::uint8_t, high_score_file_size> bytes) {
    high_score_table table;
    std::size_t at = 0;
    for (high_score_list& list : table) {
        for (high_score_entry& e : list) {
            // Assembling the time byte by byte makes the result independent of the machine's byte
            // order: 60 EA 00 00 (hex) gives 60000. Neither the time's range nor the name's
            // closing NUL is checked here; the repair does that.
            e.time_ms = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                        static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
            std::memcpy(e.name.data(), &bytes[at + 4], high_score_name_size);
            e.reserved = bytes[at + 13];
            e.mirrored = bytes[at + 14];
            e.car = static_cast<std::int8_t>(bytes[at + 15]);
            at += high_score_entry_size;
        }
    }
    return table;
}

std::array<std::uint8_t, high_score_file_size> encode_high_scores(const high_score_table& table) {
    std::array<std::uint8_t, high_score_file_size> bytes{};
    std::size_t at = 0;
    for (const high_score_list& list : table) {
        for (const high_score_entry& e : list) {
            // The lowest byte goes first, mirroring the decoder: 600000 (0x927C0) is written as C0
            // 27 09 00.
            for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(e.time_ms >> (8 * i));
            std::memcpy(&bytes[at + 4], e.name.data(), high_score_name_size);
            bytes[at + 13] = e.reserved;
            bytes[at + 14] = e.mirrored;
            bytes[at + 15] = static_cast<std::uint8_t>(e.car);
            at += high_score_entry_size;
        }
    }
    return bytes;
}

void repair_high_score_list(high_score_list& list) {
    // Each removal takes out one entry read from the file (the defaults at the
    // end are the slowest allowed, so they are never bad), so this ends.
    std::size_t n = 0;
    // In 70000, 80000, 60000 the walk passes 70000, removes 80000 because 60000 follows it, steps
    // back and then removes 70000 for the same reason. Equal neighbours both stay. In a list of
    // zeroes n stays at 0 until all 100 entries have been replaced by defaults.
    while (n < high_score_entries) {
        // Only a next entry whose time is in range is compared: a broken
        // entry goes on its own turn without costing the one before it.
        const bool falls = n + 1 < high_score_entries && time_in_range(list[n + 1].time_ms) &&
                           list[n + 1].time_ms < list[n].time_ms;
        if (!time_in_range(list[n].time_ms) || falls) {
            remove_high_score(list, n);
            // The entry before now has a new next entry, which may be faster
            // than it: it is looked at again, so the list ends sorted.
            if (n > 0) --n;
            continue;
        }
        clean_high_score_name(list[n].name);
        // Cleaning does not add a NUL, so a name filling all nine bytes is cut to 8 characters
        // here.
        list[n].name[high_score_name_length] = '\0';
        ++n;
    }
}

void repair_high_scores(high_score_table& table) {
    for (high_score_list& list : table) repair_high_score_list(list);
}

fs::path high_score_file_path(const fs::path& save_folder) {
    return game_data_path(save_folder, fs::path(high_score_file_name), 1);
}

std::fstream open_high_score_file(const fs::path& save_folder) {
    const fs::path path = high_score_file_path(save_folder);
    create_missing_high_score_file(path);
    // A named pipe or a device in its place would make the read wait forever.
    std::error_code ec;
    // Unlike the check at creation, this follows links, so a link to a regular file is accepted. A
    // directory or a status error is let through, leaving the open below to fail and report it.
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
        throw std::runtime_error(fmt::format("\"{}\" is not a regular file", path.string()));
    // Opening with in and out but without trunc neither creates a file nor empties an existing
    // one.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) throw std::runtime_error(fmt::format("Unable to open \"{}\": {}", path.string(), errno_text()));
    return file;
}

void load_high_scores(high_score_book& book, const fs::path& save_folder) {
    std::array<std::uint8_t, high_score_file_size> bytes{};
    book.load_failed = 0;
    try {
        std::fstream file = open_high_score_file(save_folder);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A shorter file counts as a failed load, while bytes beyond the expected size are
        // ignored.
        if (file.gcount() != static_cast<std::streamsize>(bytes.size())) {
            throw std::runtime_error(fmt::format("\"{}\" holds {:d} of its {:d} bytes",
                                                 high_score_file_path(save_folder).string(), file.gcount(),
                                                 high_score_file_size));
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed to load or create high score file: {}", e.what());
        // A short read may have filled part of the buffer; clearing it keeps half a table from
        // being decoded.
        bytes.fill(0);
        book.load_failed = 1;
    }
    // Decoding and repair run after a failure too, so the lists are valid and full of defaults
    // even without a readable file.
    book.table = decode_high_scores(bytes);
    repair_high_scores(book.table);
    for (auto& flags : book.new_flags) flags.fill(0);
    book.last_position = -1;
    book.last_track = -1;
}

void save_high_scores(const high_score_book& book, const fs::path& save_folder) {
    try {
        // After a load that failed, memory holds defaults where the file may
        // still hold the players' times: the file stays as it is.
        if (book.load_failed != 0)
            throw std::runtime_error(fmt::format("\"{}\" could not be loaded this session and is left as it is",
                                                 high_score_file_path(save_folder).string()));
        // A file that is there but cannot be opened is somebody else's
        // problem to mend: it is never replaced.
        open_high_score_file(save_folder).close();
        // The stream opened above served as a test and is already closed. The image goes through
        // the atomic writer instead, so an interrupted write does not leave a half-written table.
        const std::array<std::uint8_t, high_score_file_size> image = encode_high_scores(book.table);
        write_file_atomically(high_score_file_path(save_folder),
                              std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                              owner_only_perms);
    } catch (const std::exception& e) {
        spdlog::error("Failed to save high score file: {}", e.what());
    }
}

// The list must be sorted. An equal time stops the search, so a new time lands ahead of older
// equal ones: in a list starting 61000, 65000, 65000, 70000, a time of 65000 gives 1 and 66000
// gives 3.
std::size_t high_score_position(const high_score_list& list, std::uint32_t time_ms) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].time_ms >= time_ms) return i;
    return list.size();
}

void insert_high_score(high_score_book& book, const high_score_session& session,
                       std::span<char, high_score_name_size> name, std::uint32_t time_ms, std::int16_t track,
                       std::uint8_t mirrored, std::int8_t car) {
    // These checks come first because track indexes both arrays below. A negative value has to be
    // refused before the cast would turn it into a huge index.
    if (!time_in_range(time_ms) || track < 0 || static_cast<std::size_t>(track) >= high_score_tables) return;
    high_score_list& list = book.table[static_cast<std::size_t>(track)];
    auto& flags = book.new_flags[static_cast<std::size_t>(track)];
    const std::size_t position = high_score_position(list, time_ms);
    if (position >= high_score_entries) return;

    // Since position is the first entry not faster than the new time, entries with an equal time
    // start right here, and the scan ends at the first slower one. A repeat returns before
    // anything is changed or saved.
    for (std::size_t i = position; i < high_score_entries && list[i].time_ms == time_ms; ++i) {
        const high_score_entry& e = list[i];
        if (e.mirrored == mirrored && e.car == car && e.reserved == 0 &&
            std::strncmp(e.name.data(), name.data(), high_score_name_size) == 0)
            return;
    }
    clean_high_score_name(name);

    if (position + 1 < high_score_entries) {
        // Copying from the back is needed because the ranges overlap. For position 97, entry 98
        // goes to 99 and 97 to 98, and the old entry 99 drops out. The flags shift the same way to
        // stay with their entries. At position 99 there is nothing to shift and the entry is
        // overwritten.
        std::move_backward(list.begin() + static_cast<std::ptrdiff_t>(position), list.end() - 1, list.end());
        std::move_backward(flags.begin() + static_cast<std::ptrdiff_t>(position), flags.end() - 1, flags.end());
        if (book.last_track == track && book.last_position > static_cast<std::int16_t>(position))
            ++book.last_position;
    }
    high_score_entry& e = list[position];
    // The slot still holds the entry that was shifted away. Clearing it zeroes the reserved byte
    // and the name, so the copy of at most 8 characters below is followed by a NUL.
    e = high_score_entry{};
    e.time_ms = time_ms;
    const std::size_t length = strnlen(name.data(), high_score_name_length);
    std::copy_n(name.data(), length, e.name.begin());
    e.mirrored = mirrored;
    e.car = car;
    flags[position] = 1;

    // Positions count from 0, so below 10 means the ten fastest. The name is taken from the stored
    // entry, which makes the default the cleaned and shortened form.
    if (position < 10 && session.settings != nullptr && session.settings->remember_name) {
        const std::string stored(e.name_view());
        if (session.settings->default_name != stored) session.settings->default_name = stored;
    }
    // A failed save is logged inside the call, and the new entry stays in memory.
    save_high_scores(book, session.save_folder);
}

}  // namespace tvl
