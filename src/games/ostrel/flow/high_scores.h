#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

namespace tvl {

class config;

// The first game's high scores: for each of its 7 tracks the 100 fastest race
// times, fastest first. In memory for the whole process and mirrored in
// "highscores.bin" (the same 11200 bytes, little-endian) in the first game's
// save folder. Main thread only.
inline constexpr std::size_t high_score_tables = 7;
inline constexpr std::size_t high_score_entries = 100;
inline constexpr std::size_t high_score_entry_size = 16;
inline constexpr std::size_t high_score_name_size = 9;  // 8 characters and a NUL
inline constexpr std::size_t high_score_name_length = 8;
inline constexpr std::size_t high_score_table_size = high_score_entries * high_score_entry_size;
inline constexpr std::size_t high_score_file_size = high_score_tables * high_score_table_size;
inline constexpr std::uint32_t fastest_high_score_ms = 60000;
inline constexpr std::uint32_t slowest_high_score_ms = 600000;
inline constexpr std::string_view high_score_file_name = "highscores.bin";

// One 16-byte entry: time at byte 0, name at 4 (its ninth byte, byte 12, is
// always 0 once repaired), then a reserved byte, the mirrored flag and the car.
struct high_score_entry {
    std::uint32_t time_ms = 0;
    std::array<char, high_score_name_size> name{};
    std::uint8_t reserved = 0;  // an entry with this set never counts as a repeat
    std::uint8_t mirrored = 0;
    std::int8_t car = 0;  // the table screen uses its low 4 bits

    // The name as it is shown: up to 8 characters, up to the first NUL.
    std::string_view name_view() const;
};

using high_score_list = std::array<high_score_entry, high_score_entries>;
using high_score_table = std::array<high_score_list, high_score_tables>;

// The tables and what the screens remember of the last race placed.
struct high_score_book {
    high_score_table table{};
    // 1 marks an entry inserted this session; shifted with the entries.
    std::array<std::array<std::uint8_t, high_score_entries>, high_score_tables> new_flags{};
    std::int16_t last_track = -1;     // track of the last race placed, -1 none
    std::int16_t last_position = -1;  // its index, 100 when it missed the table, -1 none
    std::uint32_t last_race_time = 0;
    // This session's load failed: the tables hold defaults the file may not,
    // so no save replaces it.
    std::uint8_t load_failed = 0;
    // That race ran on a mirrored track: what its entry is stored with, kept
    // here because the name entry's demo race loads a track of its own.
    std::uint8_t last_race_mirrored = 0;
};

// The process-wide book.
high_score_book& ostrel_high_scores();

// What an insertion needs of the session: the program's save folder (the
// file lies in the first game's folder below it) and the settings whose
// "Remember Fast Time Name" and "Default Fast Time Name" a top-ten time
// updates (null: none).
struct high_score_session {
    std::filesystem::path save_folder;
    config* settings = nullptr;
};

// The built-in default names: upper case, 3 to 8 name characters, distinct.
inline constexpr std::array<std::string_view, 37> default_high_score_names = {
    "ACE",    "BLAZE",  "COMET",  "DASH",   "EMBER",  "FLASH",  "GHOST",   "HAWK",   "INDIGO", "JET",
    "KITE",   "LYNX",   "MAVERICK", "NOVA", "ORBIT",  "PIXEL",  "QUASAR",  "ROCKET", "SPARK",  "TURBO",
    "ULTRA",  "VIPER",  "WIZARD", "XENON",  "YETI",   "ZEPHYR", "ARROW",   "BOLT",   "CYCLONE", "DRIFT",
    "ECHO",   "FALCON", "GLIDER", "HALO",   "ION",    "JOLT",   "RAVEN"};

// The one default name of five letters, given to a race placed 11th to 100th
// without the name entry.
inline constexpr std::string_view five_letter_high_score_name = default_high_score_names[1];
static_assert(five_letter_high_score_name.size() == 5);

// The default-name generator's state: 0 when the process starts and never
// reset, so each session goes on drawing where the last one stopped.
inline std::uint32_t high_score_name_seed = 0;
// Advances the generator and names the entry it picks.
std::string_view next_default_high_score_name();

// The characters a name keeps: those the first game's FONT1 can draw, less
// the space and the braces.
bool is_high_score_name_character(char c);
// Every character of the first 9 (up to the first NUL) outside that set
// becomes a space.
void clean_high_score_name(std::span<char, high_score_name_size> name);

high_score_table decode_high_scores(std::span<const std::uint8_t, high_score_file_size> bytes);
std::array<std::uint8_t, high_score_file_size> encode_high_scores(const high_score_table& table);

// Brings each list back to its rule: every time within 60000..600000 ms, never
// falling down the list. A walk from the top: an entry is bad when its time
// is out of range or the next entry, when its own time is in range, is
// faster; a bad entry is removed (the ones after it move up, a default entry
// comes in last: 600000 ms, a default name, bytes 13-15 zero) and the walk
// looks again from the entry before it, whose next entry changed; a good
// entry has its name cleaned (byte 12 always 0) and the walk moves on. So a
// broken entry never costs the good one before it its place, and every list
// ends sorted (70000, 80000, 60000 keeps 60000 alone first).
void repair_high_score_list(high_score_list& list);
void repair_high_scores(high_score_table& table);

// "highscores.bin" in the first game's folder under the save folder.
std::filesystem::path high_score_file_path(const std::filesystem::path& save_folder);

// Opens the file for reading and writing. Only when its status says it does
// not exist is it created first, as 11200 zero bytes (owner-only); a status
// that cannot be told, or a file that cannot be opened, throws (naming the
// file) and nothing is created or replaced.
std::fstream open_high_score_file(const std::filesystem::path& save_folder);

// The session start's load: the whole file read into the tables (a file that
// cannot be opened, created or read whole is logged "Failed to load or create
// high score file: ..." and read as zeroes; the book is marked and the file
// is then left alone all session), the tables repaired, the new flags
// cleared and nothing placed yet.
void load_high_scores(high_score_book& book, const std::filesystem::path& save_folder);

// Writes the whole image of the tables in memory (those repaired at load
// included) into the file through the atomic writer. Only after the file
// could be opened (one that exists but cannot be opened is never replaced),
// and never after this session's load failed. Failures are logged "Failed to
// save high score file: ..."; the tables in memory stay as they are.
void save_high_scores(const high_score_book& book, const std::filesystem::path& save_folder);

// The index of the first entry of the list whose time is not below `time_ms`;
// 100 when every entry is faster.
std::size_t high_score_position(const high_score_list& list, std::uint32_t time_ms);

// Places a race time in its track's list and saves the tables. Times outside
// 60000..600000 ms (0 included) and tracks outside 0..6 are ignored, as is a
// time equal to an entry of the same name, car and mirrored flag. `name` is a
// NUL-terminated buffer of at least 9 bytes, cleaned in place; the entry keeps
// its first 8 characters. A top-ten time becomes the settings' default name
// when the settings remember names.
void insert_high_score(high_score_book& book, const high_score_session& session,
                       std::span<char, high_score_name_size> name, std::uint32_t time_ms, std::int16_t track,
                       std::uint8_t mirrored, std::int8_t car);

}  // namespace tvl
