/*
 * Computes a 16-bit angle with integer arithmetic only. The signs are stripped first, the
 * first-quadrant angle is found from the ratio of the two magnitudes, and the signs then choose
 * how that angle is mirrored into the full turn. The table covers just the first octant, so steep
 * vectors are looked up with their axes swapped and subtracted from a quarter turn.
 */
#include "runtime/fixed_atan2.h"

#include <array>
#include <cstdlib>

namespace tvl {

namespace {

// round(atan(i / 256) x 32768 / pi): the first octant in 16-bit angle units.
constexpr std::array<std::int32_t, 257> octant_table{
    0, 41, 81, 122, 163, 204, 244, 285, 326, 367, 407, 448, 489, 529, 570, 610,
    651, 692, 732, 773, 813, 854, 894, 935, 975, 1015, 1056, 1096, 1136, 1177, 1217, 1257,
    1297, 1337, 1377, 1417, 1457, 1497, 1537, 1577, 1617, 1656, 1696, 1736, 1775, 1815, 1854, 1894,
    1933, 1973, 2012, 2051, 2090, 2129, 2168, 2207, 2246, 2285, 2324, 2363, 2401, 2440, 2478, 2517,
    2555, 2594, 2632, 2670, 2708, 2746, 2784, 2822, 2860, 2897, 2935, 2973, 3010, 3047, 3085, 3122,
    3159, 3196, 3233, 3270, 3307, 3344, 3380, 3417, 3453, 3490, 3526, 3562, 3599, 3635, 3670, 3706,
    3742, 3778, 3813, 3849, 3884, 3920, 3955, 3990, 4025, 4060, 4095, 4129, 4164, 4199, 4233, 4267,
    4302, 4336, 4370, 4404, 4438, 4471, 4505, 4539, 4572, 4605, 4639, 4672, 4705, 4738, 4771, 4803,
    4836, 4869, 4901, 4933, 4966, 4998, 5030, 5062, 5094, 5125, 5157, 5188, 5220, 5251, 5282, 5313,
    5344, 5375, 5406, 5437, 5467, 5498, 5528, 5559, 5589, 5619, 5649, 5679, 5708, 5738, 5768, 5797,
    5826, 5856, 5885, 5914, 5943, 5972, 6000, 6029, 6058, 6086, 6114, 6142, 6171, 6199, 6227, 6254,
    6282, 6310, 6337, 6365, 6392, 6419, 6446, 6473, 6500, 6527, 6554, 6580, 6607, 6633, 6660, 6686,
    6712, 6738, 6764, 6790, 6815, 6841, 6867, 6892, 6917, 6943, 6968, 6993, 7018, 7043, 7068, 7092,
    7117, 7141, 7166, 7190, 7214, 7238, 7262, 7286, 7310, 7334, 7358, 7381, 7405, 7428, 7451, 7475,
    7498, 7521, 7544, 7566, 7589, 7612, 7635, 7657, 7679, 7702, 7724, 7746, 7768, 7790, 7812, 7834,
    7856, 7877, 7899, 7920, 7942, 7963, 7984, 8005, 8026, 8047, 8068, 8089, 8110, 8131, 8151, 8172,
    8192,
};

constexpr std::int32_t quarter_turn = 0x4000;
constexpr std::int32_t half_turn = 0x8000;
constexpr std::int32_t full_turn = 0x10000;

// The angle of (ax, ay) in the first quadrant, both not negative and not both 0.
std::int32_t first_quadrant_angle(std::int32_t ax, std::int32_t ay) {
    // Equal magnitudes would make the ratio 32768 and the table index 256, whose upper neighbour
    // is past the end.
    if (ax == ay) return quarter_turn / 2;
    const bool steep = ay > ax;
    const std::int32_t small = steep ? ax : ay;
    const std::int32_t large = steep ? ay : ax;
    // The product is at most 32767 * 32768, which fits in 32 bits.
    const std::int32_t r = small * 32768 / large;  // below 32768: the magnitudes differ
    const std::int32_t i = r / 128;
    // For (3, 1), r = 10922, i = 85 and the remainder is 42: 3344 + 36 * 42 / 128 gives 3355.
    const std::int32_t a = octant_table[static_cast<std::size_t>(i)] +
                           (octant_table[static_cast<std::size_t>(i) + 1] - octant_table[static_cast<std::size_t>(i)]) *
                               (r % 128) / 128;
    return steep ? quarter_turn - a : a;
}

}  // namespace

std::uint16_t fixed_atan2(std::int16_t x, std::int16_t y) {
    // Without this the origin would count as a diagonal and give 0x2000.
    if (x == 0 && y == 0) return 0;
    // Widening before abs lets -32768 become 32768.
    const std::int32_t base = first_quadrant_angle(std::abs(std::int32_t{x}), std::abs(std::int32_t{y}));
    std::int32_t angle = base;
    // With base 4836 from (2, 1), (-2, 1) gives 27932, (-2, -1) gives 37604 and (2, -1) gives
    // 60700.
    if (x < 0)
        angle = y >= 0 ? half_turn - base : half_turn + base;
    else if (y < 0)
        angle = full_turn - base;
    // (32767, -1) has base 0, so its angle of 65536 wraps to 0 here.
    return static_cast<std::uint16_t>(angle & 0xFFFF);
}

}  // namespace tvl
