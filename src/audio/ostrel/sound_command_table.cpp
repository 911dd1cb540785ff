/*
 * Expands a short list of command-number ranges into the 256-row table that routes a sound command
 * to its handler. The ranges run from 0x00 to 0xFF without a gap or an overlap, so no row keeps
 * its zero defaults. The table is built on the first request and shared read-only from then on.
 */
#include "audio/ostrel/sound_command_table.h"

namespace tvl {

namespace {

// first..last map to handler commands starting at `command`, one further per
// command number (or all the same when `step` is 0).
struct command_range {
    std::uint8_t first, last, handler, arguments, command, step;
};

// The board's routing, in command-number order.
constexpr command_range command_ranges[] = {
    {0x00, 0x00, 4, 0, 20, 1},  {0x01, 0x01, 4, 0, 22, 1},  {0x02, 0x02, 4, 0, 21, 1},
    {0x03, 0x03, 7, 0, 3, 1},   {0x04, 0x04, 4, 0, 13, 1},  {0x05, 0x05, 4, 0, 8, 1},
    {0x06, 0x06, 4, 1, 2, 1},   {0x07, 0x07, 4, 1, 0, 1},   {0x08, 0x09, 4, 0, 9, 1},
    {0x0A, 0x0A, 4, 0, 12, 1},  {0x0B, 0x0C, 4, 0, 4, 1},   {0x0D, 0x0D, 4, 0, 23, 1},
    {0x0E, 0x0E, 4, 2, 24, 1},  {0x0F, 0x0F, 7, 0, 4, 1},   {0x10, 0x13, 4, 0, 16, 1},
    {0x14, 0x15, 4, 1, 26, 1},  {0x16, 0x16, 4, 0, 29, 1},  {0x17, 0x18, 4, 0, 28, 0},
    {0x19, 0x19, 6, 6, 0, 1},   {0x1A, 0x1A, 6, 0, 1, 1},   {0x1B, 0x1B, 6, 1, 2, 1},
    {0x1C, 0x1D, 6, 3, 3, 1},   {0x1E, 0x1F, 6, 2, 5, 1},   {0x20, 0x21, 4, 0, 28, 0},
    {0x22, 0x22, 9, 0, 0, 1},   {0x23, 0x23, 9, 2, 1, 1},   {0x24, 0x24, 9, 3, 2, 1},
    {0x25, 0x26, 9, 1, 3, 1},   {0x27, 0x29, 4, 0, 28, 0},  {0x2A, 0x2D, 6, 0, 131, 1},
    {0x2E, 0x2F, 4, 0, 28, 0},  {0x30, 0x30, 6, 7, 6, 1},   {0x31, 0x31, 9, 8, 6, 1},
    {0x32, 0x32, 9, 2, 5, 1},   {0x33, 0x36, 9, 2, 7, 1},   {0x37, 0x37, 9, 1, 11, 1},
    {0x38, 0x38, 9, 2, 12, 1},  {0x39, 0x39, 9, 4, 13, 1},  {0x3A, 0x3A, 9, 2, 14, 1},
    {0x3B, 0x3B, 9, 1, 15, 1},  {0x3C, 0x5E, 7, 0, 5, 1},   {0x5F, 0x74, 6, 3, 8, 1},
    {0x75, 0x82, 6, 2, 30, 1},  {0x83, 0xD1, 6, 0, 44, 1},  {0xD2, 0xD2, 6, 2, 123, 1},
    {0xD3, 0xD3, 7, 0, 40, 1},  {0xD4, 0xD7, 6, 0, 125, 1}, {0xD8, 0xD9, 7, 0, 41, 1},
    {0xDA, 0xDB, 6, 0, 133, 1}, {0xDC, 0xED, 7, 0, 43, 1},  {0xEE, 0xF4, 6, 0, 135, 1},
    {0xF5, 0xFC, 7, 0, 61, 1},  {0xFD, 0xFF, 6, 0, 142, 1},
};

std::array<sound_command_row, 256> build_table() {
    std::array<sound_command_row, 256> table{};
    for (const command_range& r : command_ranges) {
        // The counter is wider than a byte because the last range ends at 0xFF: a byte would wrap
        // to 0 and the loop would not end.
        for (unsigned n = r.first; n <= r.last; ++n) {
            // Command 0x61 lies in 0x5F to 0x74, which starts at 8, so it becomes 8 + 2 = 10; 0x17
            // and 0x18 have step 0 and both become 28.
            table[n] = {r.handler, r.arguments, static_cast<std::uint8_t>(r.command + (n - r.first) * r.step)};
        }
    }
    return table;
}

}  // namespace

const std::array<sound_command_row, 256>& sound_command_table() {
    // Initialisation of a function-local static is thread-safe, so first calls may come from
    // several threads.
    static const std::array<sound_command_row, 256> table = build_table();
    return table;
}

}  // namespace tvl
