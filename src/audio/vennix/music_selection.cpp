/*
 * Picks the music track to play and turns volume settings into sound calls. start_track_music
 * either selects a track at once or, when a change is pending and a track is current, starts a
 * fade and parks the number in pending_track. fade_finished later passes that number to
 * select_music_track, with fade_idle as the gate between the two steps. Starts and fades go
 * through race_music and are dropped while it is null, whereas stops and volume levels go straight
 * to the sender.
 */
#include "audio/vennix/music_selection.h"

#include <algorithm>
#include <cmath>

#include "audio/vennix/cue_tables.h"
#include "audio/vennix/music_flags.h"
#include "audio/vennix/music_stream.h"
#include "audio/vennix/race_music_calls.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_call_pool.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr int music_five = 5;
constexpr int special_music = 27;

// Volume 1.0 becomes 185, about 1.38 reaches the ceiling of 255, and negative volumes give 0.
int volume_level(float volume) { return std::clamp(static_cast<int>(std::round(volume * 185.0)), 0, 255); }

}  // namespace

// The low byte is the complement of the high one, so 185 gives 0xB946. Clamping first keeps the
// level within its byte.
std::uint16_t level_call_word(int level) {
    level = std::clamp(level, 0, 255);
    return static_cast<std::uint16_t>(level << 8 | (255 - level));
}

music_selection::music_selection(sound_call_sender& sender, sound_call_pool& calls) : sender_(sender), calls_(calls) {}

bool music_selection::music_playing() const { return (race_music_flags.load() & music_flag_playing) != 0; }

void music_selection::play_music_track(std::uint8_t level, bool loop, int track, bool forced) {
    if (race_music) race_music->play_music_track(level, loop, track, forced);
}

void music_selection::send_music_select(std::uint8_t level) {
    if (race_music) race_music->send_music_volume(level);
}

void music_selection::stop_music() {
    race_music_flags.store(0);
    const std::uint16_t off[] = {sound_code::music_off};
    sender_.send(off, nullptr, false);
    const std::uint16_t close[] = {sound_code::music_close};
    sender_.send(close, nullptr, false);
}

void music_selection::select_music_track(int track, bool forced) {
    const music_track& row = music_track_row(track >= 1 && track <= music_track_count ? static_cast<std::uint16_t>(track) : 0);
    // A forced start skips the range, mute, lock and environment checks and leaves current_track
    // alone. An out-of-range number takes its level and loop flag from the empty row 0.
    if (forced) {
        play_music_track(row.level, row.loop, track, true);
        return;
    }
    if (track < 1 || track > music_track_count || sound_calls_muted.load() != 0) return;
    // While locked, only the latest request is remembered; the current track plays on.
    if (music_lock) {
        pending_track = track;
        return;
    }
    if (current_track != 0) {
        current_track = 0;
        if (music_playing()) stop_music();
    }
    // Clears the fade whether or not music played: a fade of a track that
    // ended by itself must not level the next one.
    if (race_music) race_music->reset_music_fade();
    // Closes the gate, so a late fade_finished cannot select a stale pending_track over this one.
    fade_idle = true;
    current_track = track;

    int level = row.level;
    if (!row.fixed_level && race_globals.game_mode.load() != game_mode_attract) {
        const std::uint8_t m = sound_environment_row(calls_.environment).music_factor;
        if (m == 0) {
            level = 0;
        } else if (m != 255) {
            // Scales in integers, rounding down: level 245 with factor 128 gives 245 * 128 / 255 =
            // 122.
            level = level * m / 255;
        }
    }
    play_music_track(static_cast<std::uint8_t>(level), row.loop, track, false);
}

void music_selection::start_track_music(int track_music, bool special_player) {
    if (race_globals.game_mode.load() == game_mode_attract && !change_pending) return;
    this->track_music = true;
    int m = track_music;
    if (m == music_five && special_player) m = special_music;
    if (change_pending && current_track != 0) {
        // Opens the gate for fade_finished, which ignores every call while fade_idle is true.
        fade_idle = false;
        if (race_music) race_music->fade_music_out();
        pending_track = m;
        return;
    }
    select_music_track(m, false);
}

void music_selection::fade_finished() {
    if (fade_idle) return;
    fade_idle = true;
    select_music_track(pending_track, false);
}

void music_selection::send_volume_levels(std::int64_t selector, float game_volume, float attract_volume) {
    const int game = volume_level(game_volume);
    const int attract = volume_level(attract_volume);
    const bool meaningful = ((static_cast<std::uint64_t>(selector) >> 32) & 0xFF) != 0;
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(selector));
    if (meaningful && value == -1) {
        volume_mode = -1;
        sender_.push(sound_code::volume_mode, 0xAA55, 0, 0, 0, 1);
        sender_.push(sound_code::game_level, level_call_word(game), 0, 0, 0, 1);
        return;
    }
    if (meaningful && value == -2) {
        volume_mode = -2;
        sender_.push(sound_code::volume_mode, 0xBB44, 0, 0, 0, 1);
        sender_.push(sound_code::attract_level, level_call_word(attract), 0, 0, 0, 1);
        return;
    }
    const bool attract_mode = volume_mode == -2;
    // A plain level keeps the current mode: selector 0x100000080 sends 128 as 0x807F. Other
    // negative values clamp to 0, and without the marker byte the matching volume setting is used.
    const int level = meaningful ? std::clamp(value, 0, 255) : (attract_mode ? attract : game);
    sender_.push(attract_mode ? sound_code::attract_level : sound_code::game_level, level_call_word(level), 0, 0, 0, 1);
}

}  // namespace tvl
