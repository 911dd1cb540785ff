#pragma once

#include <cstdint>

namespace tvl {

class race_music_calls;
class sound_call_pool;
class sound_call_sender;

// The second game's music choice and the level calls of its volume settings.
// Main thread, under the game mutex.
class music_selection {
public:
    music_selection(sound_call_sender& sender, sound_call_pool& calls);

    // Track 1..29 of the music table; forced plays whatever it is asked.
    void select_music_track(int track, bool forced);
    // The race's music: `track_music` is the current race track's music
    // number, `special_player` whether an active player meets the condition
    // that turns music 5 into 27. While a change is pending it has the race
    // code fade the playing track out first.
    void start_track_music(int track_music, bool special_player);
    // The race code's fade has reached silence: a track waiting for it is
    // selected.
    void fade_finished();
    // The level calls 0x5508-0x550A from the volume settings. `selector`:
    // bits 0-31 a signed level, -1 (game mode) or -2 (attract mode); bits
    // 32-39 non-zero when bits 0-31 mean anything.
    void send_volume_levels(std::int64_t selector, float game_volume, float attract_volume);

    // Both go to the race code's music calls (nothing until they are set).
    void play_music_track(std::uint8_t level, bool loop, int track, bool forced);
    void send_music_select(std::uint8_t level);
    // Stops the playing music: its flags cleared, music off, stream closed.
    void stop_music();
    bool music_playing() const;

    int current_track = 0;
    int pending_track = 0;
    bool music_lock = false;
    bool change_pending = false;
    // False while a track waits for the race code's fade to end.
    bool fade_idle = true;
    // The last volume mode sent: -1 game, -2 attract.
    int volume_mode = -1;
    // Set once the race's music has been asked for: the game start and the
    // end of a music fade then send the attract levels (-2) instead of the
    // game levels, and the game start clears it.
    bool track_music = false;
    // The race code's music start and level, which own the music calls.
    race_music_calls* race_music = nullptr;

private:
    sound_call_sender& sender_;
    sound_call_pool& calls_;
};

// The selectors of send_volume_levels that switch the mode: game mode with
// the game level, attract mode with the attract level.
inline constexpr std::int64_t game_mode_levels = 0x1FFFFFFFF;
inline constexpr std::int64_t attract_mode_levels = 0x1FFFFFFFE;

// A level call's argument: level << 8 | (255 - level).
std::uint16_t level_call_word(int level);

}  // namespace tvl
