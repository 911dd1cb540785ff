#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The nine dob actions, the table the action codes index, and the dobs'
// sound table.

namespace tvl {

namespace dob_action {
inline constexpr std::uint8_t toggle = 0;
inline constexpr std::uint8_t start = 1;
inline constexpr std::uint8_t stop = 2;
inline constexpr std::uint8_t reverse = 3;
inline constexpr std::uint8_t open = 4;
inline constexpr std::uint8_t close = 5;
inline constexpr std::uint8_t bounce = 6;
inline constexpr std::uint8_t sound = 7;
inline constexpr std::uint8_t coin = 8;
inline constexpr std::uint8_t count = 9;
}  // namespace dob_action

// Every action is called with the target dob's index, the car whose event
// fired it and a pointer to its argument. Targets that name no dob of this
// race are passed over. Main thread, game mutex held.
using dob_action_fn = void (*)(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);

void toggle_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
void start_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
void stop_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
void reverse_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
void open_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
void close_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
// The argument A gives the factor (A x 0.001 - 1000) x 0.001 of the car's
// velocity the dob flies off with.
void bounce_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
// The argument is an index into dob_sound_table.
void play_dob_sound(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);
// The argument is the coin's number on its track (0-99).
void collect_coin(std::uint16_t target, std::uint8_t car, const std::int32_t* argument);

inline constexpr std::array<dob_action_fn, dob_action::count> dob_action_table{
    toggle_dob, start_dob, stop_dob, reverse_dob, open_dob, close_dob, bounce_dob, play_dob_sound, collect_coin};

// Runs action `code` (nothing for a code outside the table).
void run_dob_action(std::uint8_t code, std::uint16_t target, std::uint8_t car, const std::int32_t* argument);

// The bounce argument of a factor of 1.5 (x 0.001).
inline constexpr std::int32_t default_bounce_argument = 1001500;

struct dob_sound_entry {
    std::string_view name;
    std::int32_t code;
};

// Names are matched without regard to case. Entries 3, 4 and 6 (a rail
// line's train and its announcements, falling stones) are named here.
inline constexpr std::array<dob_sound_entry, 23> dob_sound_table{{
    {"LAVA", 2125},        {"CABLECARBELL", 2048}, {"FIRE", 2116},       {"TRAIN", 2117},
    {"TRAINPA", 2118},     {"FANBLADE", 2119},     {"ROCKFALL", 2120},   {"SEAGULLS", 2115},
    {"OCEAN", 2121},       {"AIRWIND", 2122},      {"FIREENGINE", 2123}, {"PRISONSIREN", 2124},
    {"FLYBY", 66},         {"DANGEROUS", 4118},    {"QUORRAN", 4100},    {"SPLASH", 27},
    {"BEEP1", 30},         {"FENCE", 17},          {"TREE", 16},         {"PMETER", 13},
    {"GLASS", 12},         {"CONES", 11},          {"BUSH", 31},
}};

// The table index of a name, or -1.
std::int32_t find_dob_sound(std::string_view name);

// A sound code as it is played: code 13 stands for 13, 48, 49 and 50 in
// turn (one rotation for the whole program).
std::int32_t playable_sound_code(std::int32_t code);

// Flags of every dob sound.
inline constexpr std::uint32_t dob_sound_flags = 64;
// The cue only the local player hears, and the coin's cue.
inline constexpr std::int32_t player_only_sound = 4100;
inline constexpr std::int32_t coin_sound = 30;

}  // namespace tvl
