#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tvl {

class overlay_draw_list;
class player_table;
class player_data;
struct option_icon_state;
struct selection_textures;
struct vennix_flow;

// The two best-time plates of the race start, read once per visit to it.
struct best_time_plates_cache {
    bool loaded = false;
    std::array<std::int32_t, 2> times{};  // best lap, best race (0: no plate)
    std::array<std::string, 2> names;
};
inline best_time_plates_cache best_time_plates;

// The name a plate shows for a score list's player index: the profile's,
// or the guest's for an index outside the used profiles.
std::string best_time_plate_name(const player_table& players, std::int32_t index);
// Fills the plates from entry 0 of the best-lap and race-time lists.
void load_best_time_plates(best_time_plates_cache& plates, player_data& data, unsigned track, unsigned variant);

// One station of the race-start roster as the screen reads it.
struct start_roster_station {
    bool present = false;
    std::uint16_t mode = 0;
    std::uint16_t flags = 0;  // bit 3 solo, bit 5 track confirmed, options
    std::int8_t chosen_track = -1;
    std::uint8_t car = 0;
    std::uint8_t paint = 0;
    std::uint8_t mark = 0;  // 1 and 2 show a mark glyph
    std::uint8_t laps = 0;
    bool right_to_left = false;
    std::string name;
};
struct start_roster {
    std::array<start_roster_station, 8> stations{};
    std::uint32_t link_mask = 1;  // bit 0: this cabinet
    std::int32_t track = -1;
};

// What the roster shows of station k.
enum class start_row { none, entering_info, playing, available, racer };
struct start_station_view {
    bool bar = false;
    std::uint32_t bar_colour = 0;  // opaque; alpha set per edge
    bool number = false;
    start_row row = start_row::none;
};
start_station_view start_station_view_of(const start_roster& roster, std::size_t k);

// The bar's colour by station mode: white while entering info, the car's
// paint while choosing or racing, black otherwise.
std::uint32_t start_bar_colour(const start_roster_station& station);

// The top banner's line and colour from the race start's counters; an
// empty text draws nothing. `cycle` asks for the colour cycle.
struct start_banner {
    std::string text;
    std::uint32_t colour = 0;
    bool cycle = false;
};
start_banner race_start_banner(std::int32_t choosing, std::int32_t waiting, std::int32_t available, bool solo);

// The free-game plate's time (three-lap threshold times the fewest laps of
// the race, over three), or 0 when no plate shows.
std::int32_t free_game_plate_time(std::uint32_t percentage, std::int32_t threshold, std::uint32_t laps);

// The race start's screens before the countdown: track label, plates,
// roster and free-game plate, and (after it) the banner.
void draw_race_start_label_and_plates(overlay_draw_list& list, player_data* data, const start_roster& roster,
                                      bool arcade);
// `stats_block` draws station k's stats block at its vertical offset, for
// each station in the link mask. `icons` is the option icons' shown flag the
// selection screen keeps: options at their defaults show only once it is set.
void draw_race_start_roster(overlay_draw_list& list, const selection_textures& textures, option_icon_state& icons,
                            const start_roster& roster, std::int64_t now_ms,
                            const std::function<void(std::size_t, float)>& stats_block = {});
void draw_race_start_banner(overlay_draw_list& list, const start_banner& banner, std::int64_t now_ms);

// The race start's backdrop (states 16 and 12): the loading movie's frame
// over the whole screen, faded, when there is one; then a translucent bar
// across the top for the texts.
void draw_loading_backdrop(overlay_draw_list& list, texture_ref frame, bool mirrored);

// The roster of the flow: station 0 from this cabinet's choices, the others
// from their link records.
start_roster gather_start_roster(vennix_flow& flow);

}  // namespace tvl
