/*
 * Holds the fixed marker colours of the paint jobs and looks them up by car type and paint number.
 * The rows are arrays of different lengths joined by a table of spans, so the length of a row is
 * also its number of paints. car_paint_colour goes through car_paint_palette and relies on its
 * range check.
 */
#include "games/vennix/cars/car_paint_palette.h"

namespace tvl {

namespace {

// Our own colours, one row per car type, close to each paint job's body.
constexpr std::array<std::uint32_t, 6> type0{0xFF2020E0, 0xFFE06020, 0xFF20C0F0, 0xFFF0F0F0, 0xFF303030, 0xFF20A020};
constexpr std::array<std::uint32_t, 8> type1{0xFF1010C0, 0xFFC08020, 0xFF40E0E0, 0xFFE0E0E0,
                                             0xFF404040, 0xFF40B040, 0xFFB040B0, 0xFF2080F0};
constexpr std::array<std::uint32_t, 8> type2{0xFF3030F0, 0xFFF04040, 0xFF00D0FF, 0xFFFFFFFF,
                                             0xFF202020, 0xFF30C030, 0xFFC030C0, 0xFF0090FF};
constexpr std::array<std::uint32_t, 8> type3{0xFF2828D0, 0xFFD07030, 0xFF30B0E0, 0xFFD8D8D8,
                                             0xFF383838, 0xFF28A828, 0xFFA828A8, 0xFF1870E0};
constexpr std::array<std::uint32_t, 8> type4{0xFF4040FF, 0xFFFF5050, 0xFF10E0FF, 0xFFF8F8F8,
                                             0xFF282828, 0xFF50D050, 0xFFD050D0, 0xFF10A0FF};
constexpr std::array<std::uint32_t, 8> type5{0xFF1818B0, 0xFFB06018, 0xFF18A0D0, 0xFFC8C8C8,
                                             0xFF484848, 0xFF189018, 0xFF901890, 0xFF1060D0};
constexpr std::array<std::uint32_t, 8> type6{0xFF5050E8, 0xFFE87050, 0xFF50D8F0, 0xFFF0F0E0,
                                             0xFF303040, 0xFF50B850, 0xFFB850B8, 0xFF5098F0};
constexpr std::array<std::uint32_t, 4> type7{0xFF2020D0, 0xFFD02020, 0xFF20D0D0, 0xFFE8E8E8};
constexpr std::array<std::uint32_t, 4> type8{0xFF40A0F0, 0xFF40F040, 0xFFF040F0, 0xFF202020};
constexpr std::array<std::uint32_t, 4> type9{0xFF3090E0, 0xFFE09030, 0xFF90E030, 0xFFE030E0};
constexpr std::array<std::uint32_t, 2> type10{0xFF101010, 0xFFFFFFFF};

// The position in this list is the car type, so the order must be kept. The spans point at the
// arrays above, which last as long as the program.
constexpr std::array<std::span<const std::uint32_t>, palette_car_types> palette{
    type0, type1, type2, type3, type4, type5, type6, type7, type8, type9, type10};

}  // namespace

std::span<const std::uint32_t> car_paint_palette(std::int32_t car_type) {
    // The sign is tested before the cast, which would turn a negative type into a huge index.
    if (car_type < 0 || static_cast<std::size_t>(car_type) >= palette.size()) return {};
    return palette[static_cast<std::size_t>(car_type)];
}

std::uint32_t car_paint_colour(std::int32_t car_type, std::int32_t paint) {
    const auto row = car_paint_palette(car_type);
    // An unknown type gives an empty row, so this check covers it too. Type 7 has 4 paints, so
    // paint 4 already gets the fallback colour.
    if (paint < 0 || static_cast<std::size_t>(paint) >= row.size()) return unknown_paint_colour;
    return row[static_cast<std::size_t>(paint)];
}

}  // namespace tvl
