/*
 * Connects the session to the sound system: loads banks, follows the speech language, sends volume
 * levels and resets playback. Each function takes the game mutex itself, so a caller must not
 * already hold it. Without a connected sound system the locked steps do nothing.
 */
#include "games/vennix/sound/session_sound.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>

#include "audio/vennix/music_selection.h"
#include "audio/vennix/sound_bank_loader.h"
#include "games/vennix/sound/sound_system_bridge.h"

namespace tvl {

namespace {

void take_cue_durations(const sound_bank_loader& banks, std::mutex& game_mutex) {
    std::lock_guard lock(game_mutex);
    if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.tables.take_durations_from(banks);
}

}  // namespace

void load_vennix_sound_banks(sound_bank_loader& banks, std::uint8_t language, std::mutex& game_mutex) {
    // Loading runs outside the mutex; only copying the cue durations afterwards needs it.
    banks.load_sound_bank_set(language);
    take_cue_durations(banks, game_mutex);
}

std::string follow_audio_language(sound_bank_loader& banks, std::uint8_t language, std::mutex& game_mutex) {
    // The request is capped before comparing, so a language above the maximum matches the highest
    // one. An empty string means there was nothing to report.
    if (std::min(language, max_audio_language) == banks.audio_language()) return {};
    try {
        banks.change_audio_language(language);
    } catch (const std::exception& e) {
        spdlog::error("Audio: the speech bank \"{}\" could not be loaded: {}", speech_bank_name(language), e.what());
        // Returning here leaves the cue durations as they were.
        return e.what();
    }
    take_cue_durations(banks, game_mutex);
    return {};
}

void send_vennix_volume_levels(bool attract, float game_volume, float attract_volume, std::mutex& game_mutex) {
    std::lock_guard lock(game_mutex);
    if (vennix_sound_connection* sound = vennix_sound())
        sound->layer.music.send_volume_levels(attract ? attract_mode_levels : game_mode_levels, game_volume,
                                              attract_volume);
}

void reset_vennix_sound_system(std::mutex& game_mutex) {
    std::lock_guard lock(game_mutex);
    vennix_sound_connection* sound = vennix_sound();
    if (sound == nullptr) return;
    sound->layer.reset_sound_system();
    // Nothing starts a cue until the game's first frame is ready for sound
    // (its sound phase lifts this).
    sound_calls_muted = 1;
}

}  // namespace tvl
