/*
 * Builds a fixed table, indexed by command number, that says whether a command starts a sequence,
 * stops one or sets a variable. Start rows refer to the constant track lists through spans, and
 * stop rows refer back to a start command. The table is filled on the first request and the same
 * instance is returned from then on.
 */
#include "audio/ostrel/sequence_catalogue.h"

namespace tvl {

namespace {

// The rows keep spans of these arrays, not copies, so the lists need static storage. A list's
// length reaches the table through its span, so an added entry needs no separate count.
constexpr track_entry seq1[] = {{0xEF9D3B, 200, 1}, {0xEF9DCB, 120, 2}, {0xEF9E63, 80, 3}, {0xEF9EFB, 160, 4}};
constexpr track_entry seq2[] = {{0xEFB39D, 63, 0}};
constexpr track_entry seq3[] = {{0xEF99EA, 245, 1}, {0xEF9A02, 245, 2}, {0xEF9A1A, 245, 3},
                                {0xEF9A3A, 245, 4}, {0xEF9A48, 245, 5}, {0xEF9A56, 245, 6},
                                {0xEF9A64, 245, 7}, {0xEF9A72, 245, 8}, {0xEF9A80, 245, 9}};
constexpr track_entry seq4[] = {{0xEFAF9D, 30, 1}};
constexpr track_entry seq5[] = {{0xEF9700, 249, 8}};
constexpr track_entry seq6[] = {{0xEF9A8E, 200, 1}, {0xEF9AB0, 200, 2}, {0xEF9B26, 200, 3},
                                {0xEF9B88, 200, 4}, {0xEF9C49, 200, 5}};
constexpr track_entry seq7[] = {{0xEFB3BD, 30, 1}};
constexpr track_entry seq8[] = {{0xEF971A, 245, 5}, {0xEF976A, 245, 6}, {0xEF97B2, 245, 7},
                                {0xEF982A, 245, 8}, {0xEF9934, 245, 9}};
constexpr track_entry seq9[] = {{0xEFAFED, 249, 10}, {0xEFB00D, 249, 11}, {0xEFB03B, 249, 12},
                                {0xEFB06F, 249, 13}, {0xEFB0A9, 249, 14}};
constexpr track_entry seq10[] = {{0xEFB40F, 220, 1}, {0xEFB42B, 200, 2}};
constexpr track_entry seq11[] = {{0xEFB453, 249, 3}, {0xEFB469, 249, 4}};
constexpr track_entry seq12[] = {{0xEFB485, 30, 11}, {0xEFB49B, 30, 12}};
constexpr track_entry seq13[] = {{0xEFB0C1, 195, 1}, {0xEFB0DD, 120, 2}, {0xEFB1AF, 160, 3}, {0xEFB357, 80, 4}};
constexpr track_entry seq14[] = {{0xEFA0E5, 195, 1}, {0xEFA12B, 120, 2}, {0xEFA1BD, 160, 3}};
// Matches seq1 except for the second value of the first entry, 195 instead of 200, so a change to
// one list may be needed in the other.
constexpr track_entry seq15[] = {{0xEF9D3B, 195, 1}, {0xEF9DCB, 120, 2}, {0xEF9E63, 80, 3}, {0xEF9EFB, 160, 4}};
constexpr track_entry seq16[] = {{0xEFA35D, 195, 1}, {0xEFA381, 40, 2}, {0xEFA41F, 80, 3},
                                 {0xEFA4B3, 160, 4}, {0xEFA4F3, 120, 5}};
constexpr track_entry seq17[] = {{0xEFA59B, 195, 1}, {0xEFA64F, 160, 2}, {0xEFA99D, 120, 3},
                                 {0xEFAAE7, 80, 4}, {0xEFAE05, 40, 5}};
constexpr track_entry seq18[] = {{0xEFB4B1, 195, 1}, {0xEFB4DD, 120, 2}, {0xEFB677, 160, 3}, {0xEFB8F9, 80, 4}};
constexpr track_entry seq19[] = {{0xEFB92F, 200, 1}, {0xEFB949, 200, 2}, {0xEFB963, 200, 3},
                                 {0xEFBA17, 200, 4}, {0xEFBAAB, 200, 5}, {0xEFBB45, 200, 6}};
constexpr track_entry seq20[] = {{0xEFBBD5, 249, 8}, {0xEFBBED, 249, 9}};
constexpr track_entry seq21[] = {{0xEFBC0D, 100, 1}, {0xEFBCF9, 180, 2}, {0xEFBD47, 80, 3},
                                 {0xEFBF49, 160, 4}, {0xEFC079, 120, 5}};
constexpr track_entry seq40[] = {{0xEFC339, 200, 1}, {0xEFC382, 200, 2}, {0xEFC438, 200, 3},
                                 {0xEFC4BC, 200, 4}, {0xEFC69B, 200, 5}};
constexpr track_entry seq41[] = {{0xEFC79D, 249, 8}, {0xEFC7B3, 249, 9}};
constexpr track_entry seq42[] = {{0xEFC7D1, 245, 1}, {0xEFC7E9, 245, 2}, {0xEFC801, 245, 3},
                                 {0xEFC821, 245, 4}, {0xEFC83D, 245, 5}, {0xEFC85F, 245, 6},
                                 {0xEFC86D, 245, 7}, {0xEFC87B, 245, 8}, {0xEFC889, 245, 9}};
constexpr track_entry seq43[] = {{0xEFC897, 249, 8}, {0xEFC8AF, 249, 9}, {0xEFC8C9, 249, 10}};
// Sequences 22 to 39: one track each on track 1.
constexpr track_entry single[] = {
    {0xEFC11D, 255, 1}, {0xEFC13B, 255, 1}, {0xEFC159, 255, 1}, {0xEFC177, 255, 1}, {0xEFC195, 255, 1},
    {0xEFC1B3, 255, 1}, {0xEFC1D1, 255, 1}, {0xEFC1EF, 255, 1}, {0xEFC20D, 255, 1}, {0xEFC22B, 230, 1},
    {0xEFC249, 230, 1}, {0xEFC267, 230, 1}, {0xEFC285, 230, 1}, {0xEFC2A3, 230, 1}, {0xEFC2C1, 230, 1},
    {0xEFC2DF, 230, 1}, {0xEFC2FD, 230, 1}, {0xEFC31B, 230, 1}};

// Rows start out value-initialised. Commands 3 to 68 each get exactly one row below, and the
// others, such as 0 to 2, keep the defaults. A second assignment to the same command would
// silently replace the first.
std::array<sequence_row, sequence_row_count> build_catalogue() {
    std::array<sequence_row, sequence_row_count> rows{};
    // The command and the sequence id are separate numberings: command 3 starts id 1, command 40
    // id 20 and command 61 id 40. Neither can be worked out from the other by a fixed offset.
    const auto start = [&](int command, int id, std::span<const track_entry> tracks) {
        rows[static_cast<std::size_t>(command)] = {sequence_kind::start, 0, 0, id, tracks};
    };
    // A stop row stores the number of the start command, not the sequence id, which is -1 here
    // with an empty track list. The number is narrowed to eight bits, so a start command must not
    // exceed 255.
    const auto stop = [&](int command, int start_command) {
        rows[static_cast<std::size_t>(command)] = {sequence_kind::stop, static_cast<std::uint8_t>(start_command), 0, -1, {}};
    };
    start(3, 1, seq1);
    start(4, 2, seq2);
    start(5, 3, seq3);
    // Command 6 stops what command 5 starts, which is id 3. Each stop below likewise names the
    // command just before it, so renumbering a start means changing its stop too.
    stop(6, 5);
    start(7, 4, seq4);
    stop(8, 7);
    start(9, 5, seq5);
    stop(10, 9);
    start(11, 6, seq6);
    stop(12, 11);
    start(13, 7, seq7);
    stop(14, 13);
    start(15, 8, seq8);
    stop(16, 15);
    // Not every start has a stop: commands 3, 4, 17, 40, 43 to 60, 65 and 68 have none in this
    // table.
    start(17, 9, seq9);
    start(18, 10, seq10);
    stop(19, 18);
    start(20, 11, seq11);
    stop(21, 20);
    start(22, 12, seq12);
    stop(23, 22);
    // These four commands get identical rows; the field that holds the start command in a stop row
    // holds 1 here.
    for (int command : {24, 39, 63, 64}) rows[static_cast<std::size_t>(command)] = {sequence_kind::set_variable, 1, 0, -1, {}};
    start(25, 13, seq13);
    stop(26, 25);
    start(27, 14, seq14);
    stop(28, 27);
    start(29, 15, seq15);
    stop(30, 29);
    start(31, 16, seq16);
    stop(32, 31);
    start(33, 17, seq17);
    stop(34, 33);
    start(35, 18, seq18);
    stop(36, 35);
    start(37, 19, seq19);
    stop(38, 37);
    start(40, 20, seq20);
    start(41, 21, seq21);
    stop(42, 41);
    // Command 43 starts id 22 from single[0], and command 60 starts id 39 from single[17]. The
    // bound of 18 has to match the length of single, and each row's span covers just one entry.
    for (int i = 0; i < 18; ++i) start(43 + i, 22 + i, std::span<const track_entry>(&single[i], 1));
    start(61, 40, seq40);
    stop(62, 61);
    start(65, 41, seq41);
    start(66, 42, seq42);
    // The largest list along with seq3: nine tracks, stopped as a whole by command 67.
    stop(67, 66);
    start(68, 43, seq43);
    return rows;
}

}  // namespace

const std::array<sequence_row, sequence_row_count>& sequence_catalogue() {
    // A function-local static is initialised once, even if several threads call at the same time,
    // so the returned reference stays valid until program exit.
    static const std::array<sequence_row, sequence_row_count> rows = build_catalogue();
    return rows;
}

}  // namespace tvl
