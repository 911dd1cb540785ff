#pragma once

#include <cstdint>

namespace tvl {

// The codes of the second game's sound calls. Codes 1..2047 start a bank
// sample (a cue) in a voice; the rest are system codes.
namespace sound_code {
inline constexpr std::uint16_t stop_all_voices = 0x0000;
inline constexpr std::uint16_t last_cue = 0x07FF;
inline constexpr std::uint16_t report_ready = 0x5500;
inline constexpr std::uint16_t report_tag = 0x5501;
inline constexpr std::uint16_t clear_calls = 0x5502;
inline constexpr std::uint16_t clear_statuses = 0x5503;
inline constexpr std::uint16_t report_version = 0x5504;
inline constexpr std::uint16_t music_off_old = 0x5505;
inline constexpr std::uint16_t report_checksum = 0x5506;
inline constexpr std::uint16_t test_pattern = 0x5507;
inline constexpr std::uint16_t volume_mode = 0x5508;
inline constexpr std::uint16_t game_level = 0x5509;
inline constexpr std::uint16_t attract_level = 0x550A;
inline constexpr std::uint16_t reset_request = 0x550F;
inline constexpr std::uint16_t report_idle = 0x5510;
inline constexpr std::uint16_t music_on = 0x5511;
inline constexpr std::uint16_t music_off = 0x5512;
inline constexpr std::uint16_t music_level = 0x5513;
inline constexpr std::uint16_t music_close = 0x5514;
inline constexpr std::uint16_t voice_update = 0x5516;
inline constexpr std::uint16_t voice_levels = 0x5517;
inline constexpr std::uint16_t voice_pitch = 0x5519;
inline constexpr std::uint16_t voice_release_loop = 0x551A;
inline constexpr std::uint16_t voice_stop = 0x551B;
inline constexpr std::uint16_t stop_voices = 0x551C;
inline constexpr std::uint16_t reverb_preset = 0x551D;
inline constexpr std::uint16_t reverb_levels = 0x551F;
inline constexpr std::uint16_t music_select = 0x5520;
}  // namespace sound_code

// Status words the worker answers with.
namespace sound_status {
inline constexpr std::uint32_t ready = 0x00480100;
inline constexpr std::uint32_t tag_base = 0x0400;
inline constexpr std::uint32_t version = 0xFFEA0700;
inline constexpr std::uint32_t checksum = 0xABCD0700;
inline constexpr std::uint32_t idle = 0x00000600;
inline constexpr std::uint32_t music_on = 0xFFEA0500;
inline constexpr std::uint32_t voice_base = 0x0200;
}  // namespace sound_status

// One sound call as the worker reads it from a ring entry.
struct sound_call_words {
    std::uint16_t code = 0;
    std::uint16_t args[4] = {0, 0, 0, 0};
    std::uint16_t count = 0;
};

}  // namespace tvl
