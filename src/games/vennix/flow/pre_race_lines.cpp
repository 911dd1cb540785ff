#include "games/vennix/flow/pre_race_lines.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "games/vennix/flow/frame_screens_race_start.h"
#include "games/vennix/players/player_data.h"
#include "runtime/frame_helpers.h"

namespace tvl {

namespace {

enum line_index : std::size_t { free_game_line = 0, race_record_line = 1, lap_record_line = 2 };

void set_line(pre_race_line& line, std::int64_t time_ms, std::string_view name) {
    line.time = format_race_time(time_ms);
    line.name.fill('\0');
    std::copy_n(name.begin(), std::min(name.size(), line.name.size()), line.name.begin());
}

}  // namespace

void fill_pre_race_lines(std::array<pre_race_line, 3>& lines, player_data* data, std::int32_t track,
                         std::uint32_t link_mask, std::uint32_t laps) {
    lines = {};
    if (data == nullptr || track < 0 || track > 7 || laps == 0) return;
    const auto t = static_cast<unsigned>(track);
    const unsigned variant = link_mask != 1 ? 1u : 0u;

    // The team table is read when the game begins.
    const std::int32_t target =
        free_game_plate_time(data->current_team_percentage(), data->teams.block(t, variant).threshold, laps);
    if (target != 0) set_line(lines[free_game_line], target, "Free!");

    // The lists are read once the profiles are in.
    data->load_player_profiles();
    data->load_scores();
    const score_entry race = data->scores.list(t, variant, 1)[0];
    if (race.value == 0) return;
    if (race.tag.laps() == laps)
        set_line(lines[race_record_line], race.value, best_time_plate_name(data->players, race.player));
    // A lap record goes with every race record; an empty one shows nothing.
    const score_entry lap = data->scores.list(t, variant, 0)[0];
    if (lap.value != 0) set_line(lines[lap_record_line], lap.value, best_time_plate_name(data->players, lap.player));
}

}  // namespace tvl
