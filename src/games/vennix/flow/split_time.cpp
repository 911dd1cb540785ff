/*
 * Turns race times into the short texts of the lap-time popup. show_race_split_time collects the
 * lap table, the current player's stored best and the race globals into split_time_inputs, and
 * show_split_time decides from them between a running lap time and a finished lap with its split.
 * Results go into fixed arrays of lap_time_shown, and some fields deliberately outlive a call.
 */
#include "games/vennix/flow/split_time.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/best_lap_word.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/player_record.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int32_t lap_line_window_ms = 1000;
constexpr std::int32_t max_timer_ms = 5999999;
// 59"999, the longest split that can be written without minutes.
constexpr std::int32_t max_split_ms = 59999;

// Appends characters to a fixed text, always leaving room for the NUL.
struct text_cursor {
    std::array<char, 16>& text;
    std::size_t at = 0;

    void put(char c) {
        // The last slot is kept for the NUL; characters beyond it are dropped.
        if (at + 1 < text.size()) text[at++] = c;
        text[at] = '\0';
    }
    // Writes only the last decimal digit, so callers may pass 12 minutes after having written the
    // tens. d must not be negative.
    void digit(std::int32_t d) { put(static_cast<char>('0' + d % 10)); }
};

// Seconds (two digits from 10 s, else one), a double quote, milliseconds.
void put_seconds(text_cursor& out, std::int32_t ms, bool two_digits) {
    // Whole minutes fall away here; the caller writes them first or rules them out.
    const std::int32_t seconds = (ms / 1000) % 60;
    if (two_digits) out.digit(seconds / 10);
    out.digit(seconds);
    out.put('"');
    out.digit(ms % 1000 / 100);
    out.digit(ms % 100 / 10);
    out.digit(ms % 10);
}

}  // namespace

void format_lap_timer(std::array<char, 16>& out, std::int32_t ms) {
    out.fill('\0');
    text_cursor c{out};
    // Clamped first, so the digits below are never taken from a negative number. 9876 gives 9"876,
    // 83456 gives 1'23"456 and 754321 gives 12'34"321.
    const std::int32_t m = ms < 0 ? 0 : (ms > max_timer_ms ? max_timer_ms : ms);
    if (m < 60000) {
        put_seconds(c, m, m >= 10000);
        return;
    }
    if (m >= 600000) c.digit(m / 600000);
    c.digit(m / 60000);
    c.put('\'');
    put_seconds(c, m, true);
}

std::uint32_t split_best_lap_word(const player_record* record, unsigned track, std::uint32_t link_mask) {
    if (record == nullptr || track >= player_record::tracks) return 0;
    return record->best_lap(track, link_mask == 1 ? 0u : 1u).value;
}

void show_split_time(lap_time_display& out, const split_time_inputs& in, std::int32_t race_ms, std::int64_t now_ms) {
    out.shown_at_ms = now_ms;
    out.record = 0;
    // Widened to 64 bits so that the subtraction cannot overflow.
    const std::int64_t d = std::int64_t{race_ms} - in.last_lap_line_ms;
    out.lap_line = d < lap_line_window_ms ? 1 : 0;
    const auto laps = static_cast<std::size_t>(in.laps < 0 ? 0 : in.laps);
    std::int32_t v = 0;
    // Between lap lines the timer shows the time since the last one. The record flag is already
    // cleared, while split and ahead keep their earlier values.
    if (d >= lap_line_window_ms) {
        v = d > max_timer_ms ? max_timer_ms : static_cast<std::int32_t>(d);
        format_lap_timer(out.timer, v);
        return;  // the split stays as it was
    }
    // Laps count from 1, so the lap just completed is at laps - 1.
    if (laps >= 1 && laps <= in.lap_times.size()) {
        v = in.lap_times[laps - 1];
        if (laps <= in.record_flags.size()) out.record = in.record_flags[laps - 1];
        format_lap_timer(out.timer, v);
    } else {
        format_lap_timer(out.timer, 0);
    }

    out.split.fill('\0');
    if (in.guest || in.best_lap_word == 0) return;
    const std::int32_t best = best_lap_of(in.best_lap_word);
    const std::int32_t first = first_lap_of(in.best_lap_word, in.track);
    const std::int32_t reference = laps >= 2 ? best : first;
    // Negative when faster: 61234 against 62468 gives -1234, written as -1"234. A slower lap gets
    // no plus sign.
    const std::int64_t diff = std::int64_t{v} - reference;
    out.ahead = diff < 0 ? 1 : 0;
    const std::int64_t size = diff < 0 ? -diff : diff;
    // A zero in either stored time means no comparison, and a minute or more would lose its
    // minutes in put_seconds. In both cases the split stays empty.
    if (first == 0 || best == 0 || size > max_split_ms) return;
    text_cursor c{out.split};
    if (diff < 0) c.put('-');
    put_seconds(c, static_cast<std::int32_t>(size), size >= 10000);
}

void show_race_split_time(vennix_flow& flow, std::int64_t race_ms) {
    const lap_table& laps = flow.state.race.laps;
    const player_record* player = flow.players != nullptr ? flow.players->players.current : nullptr;
    // A player that is not null implies flow.players is not null, so the order of the tests
    // protects the second one.
    const bool guest = player == nullptr || player == &flow.players->players.guest;
    const std::int16_t track = race_globals.selected_track.load();
    const std::uint32_t mask = race_globals.race_station_mask.load();
    split_time_inputs in;
    // Capped to the table's slots, so laps - 1 stays a valid index in a longer race.
    in.laps = static_cast<std::int32_t>(std::min<std::uint32_t>(laps.laps, laps.record_flags.size()));
    in.last_lap_line_ms = laps.last_line_ms;
    in.lap_times = std::span<const std::int32_t>(laps.times.data(), laps.record_flags.size());
    in.record_flags = laps.record_flags;
    in.guest = guest;
    // A negative track becomes the first number past the table, for which split_best_lap_word
    // returns 0 and no split is made.
    in.track = track < 0 ? player_record::tracks : static_cast<unsigned>(track);
    // A mask of 0 counts as 1, the solo race; passed on as 0 it would select the linked best.
    in.best_lap_word = guest ? 0u : split_best_lap_word(player, in.track, mask != 0 ? mask : 1u);
    const auto t = static_cast<std::int32_t>(std::clamp<std::int64_t>(race_ms, INT32_MIN, INT32_MAX));
    show_split_time(lap_time_shown, in, t, flow.now_ms);
}

}  // namespace tvl
