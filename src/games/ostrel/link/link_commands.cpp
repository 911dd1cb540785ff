/*
 * Turns tagged link commands into bytes and back, and checks them in two separate stages.
 * parse_link_command reads a frame and tests each pair's value against its tag's bound, without
 * asking whether the command exists. link_command_fits_shape then tests whether the parsed pairs
 * are those the command needs, looking only at count and tags. build_link_command writes the same
 * layout but applies neither check, so its caller answers for tags and values. The two tables are
 * constant, and no state is kept between calls.
 */
#include "games/ostrel/link/link_commands.h"

#include "runtime/link/link_bytes.h"
#include "runtime/link/link_frame.h"

namespace tvl {

namespace {

constexpr std::uint32_t any = 0xFFFFFFFFu;

// The bound each tag's value must stay below (compared unsigned); `any`
// accepts every value. Tag 15 is signed and has a range of its own.
constexpr std::array<std::uint32_t, link_tag::last + 1> tag_bounds = {
    0,           // tag 0 does not exist
    8,           // 1 station slot
    7,           // 2 track
    64,          // 3
    12,          // 4 car
    any,         // 5 flags, masks, serials, station numbers
    21,          // 6 countdown seconds
    2,           // 7
    24'000'001,  // 8 finish time
    3,           // 9 race-end marker
    any,         // 10
    any,         // 11 status interval
    521,         // 12
    any,         // 13 car sources
    any,         // 14 start positions
    0,           // 15 time left: signed range below
    8,           // 16 player slot
    8,           // 17 option a
    any,         // 18
    100,         // 19
    6,           // 20 station state
    any,         // 21 option b
    100,         // 22 option c
};

// Both ends are allowed. The value travels unsigned, so -2000 arrives as 0xFFFFF830 and has to be
// read back as signed.
constexpr std::int32_t time_left_lowest = -2000;
constexpr std::int32_t time_left_highest = 20000;

// Message offsets do not count the frame header that comes before the message in the buffer, so it
// is added here for reading and writing alike.
constexpr std::size_t at(std::size_t message_offset) { return link::frame_header_size + message_offset; }

// After the tags come how many there are, how many must arrive and, for the race result only,
// another tag allowed at one position. A tag of 0 leaves that pair's tag unchecked.
const std::array<link_command_shape, 14> shapes = {{
    {link_command::join, {1, 2, 5, 5}, 4, 4},
    {link_command::join_reply, {1, 2, 5, 5}, 4, 4},
    {link_command::choice_done, {1, 2, 5, 15}, 4, 4},
    // The sixth pair, option c, may be missing.
    {link_command::car_chosen, {1, 4, 5, 17, 21, 22}, 6, 5},
    {link_command::countdown_sync, {1, 2, 6}, 3, 3},
    {link_command::timer_sync_reply, {1, 15}, 2, 2},
    {link_command::roster, {1, 2, 5, 5, 5, 5}, 6, 6},
    {link_command::roster_with_car, {1, 2, 5, 5, 5, 4, 5, 17, 21, 22}, 10, 10},
    // No sender in the program: its handler reads pair 3 whatever its tag.
    {link_command::time_extension, {1, 0, 0, 0}, 4, 4},
    {link_command::race_result, {1, 16, 8, 11}, 4, 4, 9, 3},
    // The interval pair may be missing.
    {link_command::status, {1, 20, 11}, 3, 2},
    {link_command::select_restart, {1}, 1, 1},
    {link_command::station_claim, {1, 5, 5}, 3, 3},
    {link_command::race_setup, {1, 2, 6, 5, 13, 14}, 6, 6},
}};

}  // namespace

bool link_tag_value_ok(std::uint32_t tag, std::uint32_t value) {
    // Rules out tag 0 and keeps the index inside the table.
    if (tag < 1 || tag > link_tag::last) return false;
    if (tag == link_tag::time_left) {
        const auto v = static_cast<std::int32_t>(value);
        return v >= time_left_lowest && v <= time_left_highest;
    }
    // `any` is tested first, because the comparison alone would refuse the value 0xFFFFFFFF.
    return tag_bounds[tag] == any || value < tag_bounds[tag];
}

std::int32_t parse_link_command(link_frame_view frame, link_command_pairs& out) {
    const auto source = load_le<std::uint16_t>(frame.data() + at(command_message::source_at));
    const auto command = load_le<std::uint32_t>(frame.data() + at(command_message::command_at));
    const auto count = load_le<std::uint32_t>(frame.data() + at(command_message::count_at));
    // These three are filled in even when the pairs are then refused, so the return value decides
    // whether `out` may be used.
    out.source = source;
    out.command = command;
    out.count = count;
    // The pairs in `out` are not touched here, which is why the caller has to zero them.
    if (count == 0) return 0;
    // The count comes from the sender and must be limited before it drives the loop over a
    // 15-entry array.
    if (count > command_message::most_parsed_pairs) return link_parse_refused;
    // Pairs gather in a local array, so a bad third pair does not leave the first two in `out`.
    std::array<link_pair, command_message::most_parsed_pairs> pairs{};
    for (std::uint32_t k = 0; k < count; ++k) {
        // Each pair takes eight bytes, tag then value: pair 2 has its tag at message offset 52 and
        // its value at 56.
        const std::size_t p = at(command_message::pairs_at) + 8 * k;
        pairs[k].tag = load_le<std::uint32_t>(frame.data() + p);
        pairs[k].value = load_le<std::uint32_t>(frame.data() + p + 4);
        if (!link_tag_value_ok(pairs[k].tag, pairs[k].value)) return link_parse_refused;
    }
    out.pairs = pairs;
    return 0;
}

link_chain build_link_command(std::uint32_t command, std::span<const link_pair> pairs) {
    const std::size_t length = command_message::base_size + 8 * pairs.size();
    // 24 pairs make 232 bytes and still fit; 25 would make 240. The caller must be ready for null.
    if (length > link::longest_received_message) return nullptr;
    link_chain buffer = make_link_buffer(link::frame_header_size);
    // The length covers the message alone, without the frame header in front of it.
    buffer->length = static_cast<std::uint16_t>(length);
    std::uint8_t* d = buffer->data.data();
    store_le(d + at(command_message::marker_at), std::uint16_t{0xFFFF});
    store_le(d + at(command_message::source_at), std::uint16_t{0xFFFF});
    store_le(d + at(command_message::node_at), std::uint32_t{link::node_number});
    store_le(d + at(command_message::command_at), command);
    store_le(d + at(command_message::count_at), static_cast<std::uint32_t>(pairs.size()));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        store_le(d + at(command_message::pairs_at) + 8 * k, pairs[k].tag);
        store_le(d + at(command_message::pairs_at) + 8 * k + 4, pairs[k].value);
    }
    return buffer;
}

std::optional<link_command_shape> shape_of_link_command(std::uint32_t command) {
    for (const link_command_shape& s : shapes)
        if (s.command == command) return s;
    return std::nullopt;
}

bool link_command_fits_shape(const link_command_pairs& pairs) {
    const auto shape = shape_of_link_command(pairs.command);
    if (!shape) return false;
    if (pairs.count < shape->required) return false;
    // Pairs beyond the shape are ignored and optional ones are checked only if they came.
    // car_chosen passes with five pairs, but a sixth must have tag 22.
    const std::size_t checked = std::min<std::size_t>(pairs.count, shape->tag_count);
    for (std::size_t k = 0; k < checked; ++k) {
        const std::uint32_t want = shape->tags[k];
        if (want == 0) continue;
        const std::uint32_t got = pairs.pairs[k].tag;
        if (got == want) continue;
        // Lets pair 3 of the race result carry tag 9 in place of 11. Other shapes keep the default
        // position 0xFF, which k cannot reach.
        if (k == shape->alternate_at && got == shape->alternate_tag) continue;
        return false;
    }
    return true;
}

}  // namespace tvl
