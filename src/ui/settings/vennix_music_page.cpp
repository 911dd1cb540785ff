#include "ui/settings/vennix_music_page.h"

#include <mutex>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include <imgui.h>

#include "audio/audio_system.h"
#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_flags.h"
#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_call_codes.h"
#include "base/config.h"
#include "base/current_game.h"
#include "games/vennix/sound/session_sound.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "ui/settings/music_player_rows.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The music calls go through the game's cue layer, which the simulation
// thread uses too.
template <typename Work>
void with_game_mutex(std::mutex* mutex, Work work) {
    if (mutex == nullptr) {
        work();
        return;
    }
    std::lock_guard lock(*mutex);
    work();
}

}  // namespace

vennix_music_page::vennix_music_page(ui_shared& ui, config& settings, const game_settings_services& services)
    : settings_page(ui, "Music Player"), settings_(settings), services_(services) {}

vennix_music_page::~vennix_music_page() {
    if (enabled_) set_vennix_player(false);
}

void vennix_music_page::stop() {
    // The playing track forgotten (so the next one may start), then the
    // worker's music off and its stream closed, whatever the game's sound.
    race_music_flags.store(0);
    const std::uint16_t off[] = {sound_code::music_off};
    send_sound_call(off, nullptr, true);
    const std::uint16_t close[] = {sound_code::music_close};
    send_sound_call(close, nullptr, true);
}

void vennix_music_page::play(std::size_t song) {
    if (song >= vennix_songs.size()) return;
    stop();
    const std::uint16_t stream = vennix_songs[song].stream;
    const music_track& row = music_track_row(stream);
    with_game_mutex(services_.game_mutex, [&] { play_music_track(row.level, row.loop, stream, true); });
}

void vennix_music_page::set_vennix_player(bool on) {
    enabled_ = on;
    start_failure_.clear();
    audio_system* audio = services_.audio;
    const bool game_runs = current_game == game_vennix;
    if (on) {
        // From the launcher or the other game: the second game's worker is
        // started for the player alone, with its banks and levels.
        if (!game_runs && audio != nullptr && !audio->engine_running(game_vennix)) {
            std::mutex local;
            std::mutex& mutex = services_.game_mutex ? *services_.game_mutex : local;
            try {
                if (!audio->start_audio_engine(game_vennix))
                    throw std::runtime_error(audio->last_start_failure());
                // The game's sound connection, as a session start makes it,
                // carries the level calls and the cue durations.
                with_game_mutex(&mutex, [&] { connect_vennix_sound(&audio->sound_banks()); });
                load_vennix_sound_banks(audio->sound_banks(), settings_.audio_language, mutex);
                send_vennix_volume_levels(false, settings_.game_volume, settings_.attract_volume, mutex);
            } catch (const std::exception& e) {
                spdlog::error("Music Player: {}", e.what());
                with_game_mutex(&mutex, [] { disconnect_vennix_sound(); });
                audio->stop_audio_engine(game_vennix);
                enabled_ = false;
                start_failure_ = player_start_failure(e.what());
                return;
            }
        }
        stop();
        game_sound_enabled = 0;
        return;
    }
    if (!game_runs && audio != nullptr && audio->engine_running(game_vennix)) {
        stop();
        audio->stop_audio_engine(game_vennix);
        with_game_mutex(services_.game_mutex, [] { disconnect_vennix_sound(); });
        game_sound_enabled = 1;
        return;
    }
    stop();
    game_sound_enabled = 1;
    if (game_runs) {
        // The game's own music goes on where the player took over.
        with_game_mutex(services_.game_mutex, [] {
            const race_music_state& music = vennix_sound_call_state().music;
            if (music.row <= 0 || music.row > music_track_count) return;
            const music_track& row = music_track_row(static_cast<std::uint16_t>(music.row));
            play_music_track(row.level, row.loop, music.row, true);
        });
    }
}

void vennix_music_page::draw() {
    music_player_rows rows;
    rows.enabled = enabled_;
    rows.set_player = [this](bool on) { set_vennix_player(on); };
    rows.failure = start_failure_;
    rows.song_count = vennix_songs.size();
    rows.song_label = [](std::size_t i) { return vennix_songs[i].label; };
    rows.song = &song_;
    rows.play = [this] { play(song_); };
    rows.stop = [this] { stop(); };
    draw_music_player(shared_ui(), rows);
}

}  // namespace tvl
