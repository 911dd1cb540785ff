// Feeds arbitrary bytes to the game's reading of players.rwm and to the
// operations that walk the profiles it leaves.
#include "games/vennix/players/player_table.h"
#include "games/vennix/players/players_file.h"
#include "games/vennix/players/score_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Returns early when the header does not parse or names a version without a known record size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tvl::player_table table;
    static tvl::score_table scores;
    const std::span file(data, size);
    // Both tables are static and outlive a call, so everything an earlier input left is cleared to
    // keep each run repeatable.
    table.clear();
    table.current = &table.guest;
    table.last = nullptr;
    scores.clear();
    const auto header = tvl::read_players_header(file);
    if (!header || static_cast<std::int32_t>(header->count) < 0) return 0;
    if (tvl::stored_player_record_bytes(header->version) == 0) return 0;
    // The count comes from the input, so it is capped before it sizes the used slots.
    table.set_count(std::min<std::uint32_t>(header->count, tvl::vennix_save::max_players));
    tvl::decode_player_records(file, header->version, table.used());
    // Gives the shortcut for the last player a target, and clear_damaged a pointer that it may
    // have to drop.
    if (table.count() > 0) table.last = &table.slot(static_cast<std::size_t>(table.count() - 1));
    std::vector<std::int32_t> emptied;
    table.clear_damaged([&](std::int32_t index) { emptied.push_back(index); });
    scores.drop_players(emptied, table.count());

    // Typed numbers taken from the file's own first bytes.
    for (std::size_t length = 0; length <= 11 && length <= size; ++length) {
        const auto typed = tvl::make_player_number({reinterpret_cast<const char*>(data), length});
        (void)table.match_sign_in(typed);
    }
    if (table.count() > 0) {
        (void)table.find_by_number(table.slot(0).number());
        (void)table.eviction_slot();
    }
    (void)table.any_changed();
    table.seal_all();
    const auto saved = tvl::encode_players_file(table.used());
    // A saved file is 5 bytes plus 516 for each profile, so two profiles take 1,037. The trap
    // turns any other size into a crash that the fuzzer reports.
    if (saved.size() != 5 + 516 * static_cast<std::size_t>(table.count())) __builtin_trap();
    return 0;
}
