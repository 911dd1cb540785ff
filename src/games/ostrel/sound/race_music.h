#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace tvl {

class game_clock;
class ostrel_sound_output;
class ostrel_status_exchange;

// What one linked cabinet last reported of itself (the cabinet status
// table's entry for it).
struct cabinet_report {
    std::uint16_t game_mode = 0;
    std::uint8_t track = 0;
    std::uint8_t flags = 0;  // bit 5 ready, bit 3 solo race
};
using cabinet_reports = std::array<cabinet_report, 8>;

inline constexpr std::array<std::uint16_t, 8> track_tune_table = {0x80DC, 0x80DD, 0x80DE, 0x80E4,
                                                                  0x80E0, 0x80E1, 0x80E2, 0x80E3};
inline constexpr std::array<std::uint16_t, 8> attract_tune_table = {0x80EE, 0x80EF, 0x80F0, 0x80F1,
                                                                    0x80F2, 0x80F3, 0x80F4, 0x8053};

// The first game's waiting music: the tune of the track the linked cabinets
// agree on at track select, else the attract tunes one after another.
// Main thread only.
class ostrel_race_music {
public:
    ostrel_race_music();

    // One game tick. `reports` is a copy of the cabinet status table taken
    // under the game mutex; entry 0 (this cabinet) is not looked at.
    void update(const cabinet_reports& reports);

    ostrel_sound_output* output;
    game_clock* clock;
    // The C library's generator (a seam for tests).
    std::function<int()> random = nullptr;

    std::int32_t attract_tune_index = -1;
    std::int64_t track_tune_time = 0;
    std::int64_t attract_tune_time = 0;
    std::uint8_t title_tune_playing = 0;
};

// The reports of the first game's status exchange (each station's status
// block: game mode, track, flags). Take it under the game mutex.
cabinet_reports cabinet_reports_from(const ostrel_status_exchange& exchange);

// Where the music reads the cabinet status table from: the link code sets a
// source that copies it under the game mutex. Without one no cabinet counts.
void set_cabinet_report_source(std::function<cabinet_reports()> source);
cabinet_reports read_cabinet_reports();

ostrel_race_music& ostrel_race_music_state();
// Called each game tick by the track select screen and the JOIN NOW element.
void ostrel_update_music();

}  // namespace tvl
