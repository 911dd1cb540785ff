/*
 * Chooses which tune to send to the sound output, from the game mode, the race timer and the
 * reports of the cabinets. Each update first looks for one track that the ready cabinets agree on,
 * then ends a title tune that has run its time, and last sends either the agreed track's tune or
 * the next attract tune. The send times kept between updates space the repeats, and the report
 * source sits behind its own mutex.
 */
#include "games/ostrel/sound/race_music.h"

#include <cstdlib>
#include <mutex>

#include "games/ostrel/sound/sound_output.h"
#include "runtime/cabinet_status.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint16_t game_mode_track_select = 4;
constexpr std::uint8_t flag_ready = 0x20;
constexpr std::uint8_t flag_solo = 0x08;
constexpr std::int64_t repeat_ms = 5000;
constexpr std::int64_t title_tune_ms = 3000;
constexpr std::int64_t track_tune_margin_ms = 3000;
constexpr std::int64_t attract_tune_margin_ms = 1000;

std::mutex source_mutex;
std::function<cabinet_reports()> report_source;

}  // namespace

ostrel_race_music::ostrel_race_music() : output(&sender_sound_output()), clock(&game_time()) {}

void ostrel_race_music::update(const cabinet_reports& reports) {
    const std::int64_t now = clock->now_ms.load();
    const std::uint16_t mode = race_globals.game_mode.load();

    // Stays -1 while no cabinet counts; the scan starts at entry 1, so entry 0 has no say.
    int agreed = -1;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const cabinet_report& r = reports[i];
        if (r.game_mode != game_mode_track_select || (r.flags & flag_ready) == 0 || (r.flags & flag_solo) != 0) {
            continue;
        }
        // A track outside the tune table is no choice the cabinets could agree on.
        if (r.track >= track_tune_table.size()) continue;
        if (agreed < 0) {
            agreed = r.track;
        } else if (agreed != r.track) {
            // Clearing the time lets the tune start without the repeat wait once the choices match
            // again.
            track_tune_time = 0;
            return;
        }
    }

    if (title_tune_playing) {
        if (mode != game_mode_attract) {
            title_tune_playing = 0;
        } else if (now - track_tune_time > title_tune_ms) {
            output->stop_tune();
            title_tune_playing = 0;
        }
    }

    const std::int64_t remaining = race_globals.timer.remaining_ms(now);
    if (agreed >= 0 && remaining > track_tune_margin_ms) {
        if (now - track_tune_time < repeat_ms) return;
        if (mode == game_mode_attract) output->stop_tune();
        output->send(track_tune_table[static_cast<std::size_t>(agreed)]);
        title_tune_playing = mode == game_mode_attract ? 1 : 0;
        track_tune_time = now;
        // Also restarts the attract wait, so no attract tune follows within five seconds of a
        // track tune.
        attract_tune_time = now;
        return;
    }

    if (mode == game_mode_track_select || remaining <= attract_tune_margin_ms || now - attract_tune_time < repeat_ms) {
        return;
    }
    if (attract_tune_index == -1) {
        const int r = (random ? random() : std::rand()) & 0x7FFF;
        // Scales 0..32767 to 0..7, with 7 only for 32767 itself; 16384 gives 3. The step below
        // advances the index before the first send.
        attract_tune_index = static_cast<std::int32_t>(r * 7.0 / 32767.0);
    }
    attract_tune_index = attract_tune_index + 1 >= static_cast<std::int32_t>(attract_tune_table.size())
                             ? 0
                             : attract_tune_index + 1;
    output->send(attract_tune_table[static_cast<std::size_t>(attract_tune_index)]);
    attract_tune_time = now;
}

cabinet_reports cabinet_reports_from(const ostrel_status_exchange& exchange) {
    cabinet_reports reports{};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto& block = exchange.stations[i].status;
        // The first two bytes hold the mode, low byte first: 4 and 1 give 0x0104.
        reports[i] = {static_cast<std::uint16_t>(block[0] | block[1] << 8), block[2], block[3]};
    }
    return reports;
}

void set_cabinet_report_source(std::function<cabinet_reports()> source) {
    std::lock_guard lock(source_mutex);
    report_source = std::move(source);
}

cabinet_reports read_cabinet_reports() {
    std::function<cabinet_reports()> source;
    {
        std::lock_guard lock(source_mutex);
        // Copied so that the source runs without the lock and may itself replace the source
        // without deadlock.
        source = report_source;
    }
    return source ? source() : cabinet_reports{};
}

ostrel_race_music& ostrel_race_music_state() {
    static ostrel_race_music music;
    return music;
}

void ostrel_update_music() { ostrel_race_music_state().update(read_cabinet_reports()); }

}  // namespace tvl
