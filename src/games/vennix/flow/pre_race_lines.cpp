#include "games/vennix/flow/pre_race_lines.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "games/vennix/players/player_table.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/players/team_table.h"
#include "runtime/frame_helpers.h"

namespace tvl {

namespace {

constexpr std::size_t race_time_list = 1;
constexpr std::size_t best_lap_list = 0;

void set_name(pre_race_line& line, std::string_view name) {
    line.name = {};
    std::copy_n(name.begin(), std::min(name.size(), line.name.size() - 1), line.name.begin());
}

// A holder index outside the profiles names the guest.
std::string_view holder_name(const player_table& players, std::int32_t index) {
    if (index >= 0 && index < players.count()) return players.slot(static_cast<std::size_t>(index)).name();
    return players.guest.name();
}

void set_record(pre_race_line& line, const score_entry& entry, const player_table& players) {
    line.time = format_race_time(entry.value);
    set_name(line, holder_name(players, entry.player));
}

}  // namespace

std::array<pre_race_line, 3> make_pre_race_lines(const pre_race_sources& in) {
    std::array<pre_race_line, 3> lines{};
    if (in.track < 0 || in.track > 7) return lines;
    const auto track = static_cast<unsigned>(in.track);
    const unsigned variant = in.linked ? 1 : 0;
    if (in.teams != nullptr && in.team_percentage != 0 && in.laps != 0) {
        const std::int64_t target = std::int64_t{in.laps} * in.teams->block(track, variant).threshold;
        if (std::llabs(target) > 2) {
            lines[0].time = format_race_time(target / 3);
            set_name(lines[0], "Free!");
        }
    }
    if (in.scores == nullptr || in.players == nullptr) return lines;
    const score_entry& record = in.scores->list(track, variant, race_time_list)[0];
    if (record.value == 0) return lines;
    if (record.tag.laps() == in.laps) set_record(lines[1], record, *in.players);
    const score_entry& lap = in.scores->list(track, variant, best_lap_list)[0];
    if (lap.value != 0) set_record(lines[2], lap, *in.players);
    return lines;
}

}  // namespace tvl
