#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

struct high_score_book;
struct name_entry_state;
struct ostrel_flow;

// A race time as the high-score screens write it: M:SS.hh (hundredths cut,
// negative as 0); 600000 ms and more read "9:99.99".
std::string high_score_time_text(std::int64_t ms);

// The car icon picture of a table entry: "HSICON1".."HSICON12" for cars 0..11,
// empty (no picture) for any other car.
std::string_view car_icon_name(std::int32_t car);

// The first of the nine table indexes shown beside the top ten: around the
// last placed time when it is on this track and below the top 19 (the whole
// last window for 99 and a miss, 100), else 10..18.
std::int32_t high_score_window_first(std::int32_t track, std::int32_t last_track, std::int32_t last_position);

// One text of the table screen, in virtual units of the 4:3 area.
struct high_score_text {
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t style = 1;     // overlay font style: 1 plain, 4 red, 5 yellow
    bool large = false;         // drawn at 1.25 x 1.25
    bool mirrored = false;      // mirror-written (the text is already reversed)
    std::int64_t parameter = 0; // row, plus 0x40 for the window rows and 0x80 when highlighted
};

// Everything the table screen of `track` writes: for each top-ten row its
// name and time, for each window row its rank and time.
std::vector<high_score_text> high_score_table_texts(const high_score_book& book, std::int32_t track);

// Opens (show) or closes the high-score table screen of `track`; a second
// open or close does nothing.
void show_high_score_table(ostrel_flow& flow, bool show, std::int32_t track);

// Redraws the name being entered, large and red, under the banner.
void show_entered_name(const name_entry_state& entry);
// Takes the entered name off the screen.
void clear_entered_name();

}  // namespace tvl
