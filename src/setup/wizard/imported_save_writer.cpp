#include "setup/wizard/imported_save_writer.h"

#include "app/base/atomic_file.h"
#include "games/vennix/players/save_data_import.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace tvl {

using namespace vennix_save;

namespace {

// Offset of the player index in a score entry; the tag and time before it.
constexpr std::size_t score_player_offset = 8;
constexpr std::int32_t no_player = -1;
constexpr std::int32_t last_player_index = static_cast<std::int32_t>(max_players) - 1;

void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void put_u64(std::string& out, std::uint64_t value) {
    put_u32(out, static_cast<std::uint32_t>(value));
    put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

std::int32_t load_i32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

void store_i32(std::uint8_t* bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Numbers the kept profiles in import order and returns their records. A
// number that occurs twice is written once: the game reads as many records
// as the header counts, and the scores point at those positions.
std::vector<const player_record*> number_kept_profiles(save_data_import& import) {
    auto& store = import.profiles;
    import.remap.clear();
    std::vector<const player_record*> kept;
    for (auto& record : store.records) {
        if (kept.size() >= max_players) {
            break;
        }
        if (!is_indexable_profile(record)) {
            continue;
        }
        const auto index = store.find(record.number());
        if (!index || *index >= store.keep_flags.size() || !store.keep_flags[*index]) {
            continue;
        }
        if (!import.remap.try_emplace(*index, kept.size()).second) {
            continue;
        }
        kept.push_back(&record);
    }
    return kept;
}

std::string players_file(const std::vector<const player_record*>& kept) {
    std::string out;
    out.reserve(players_header_bytes + std::size_t{max_players} * player_record::size);
    out.push_back(static_cast<char>(players_version));
    put_u32(out, static_cast<std::uint32_t>(kept.size()));
    for (const player_record* record : kept) {
        append_bytes(out, record->bytes);
    }
    // Empty slots up to the table's size, each with the check of its zeros.
    player_record blank;
    for (std::uint8_t i = 0; i < 8; ++i) {
        blank.bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    for (std::size_t n = kept.size(); n < max_players; ++n) {
        append_bytes(out, blank.bytes);
    }
    return out;
}

// Points every entry of the score table at the renumbered players; results
// of players that were not kept (or never had a profile) lose their player.
void renumber_scores(score_table_copy& table, const save_data_import& import) {
    for (std::size_t entry = 0; entry < score_lists * score_list_entries; ++entry) {
        std::uint8_t* bytes = table.data() + entry * score_entry_bytes;
        std::uint8_t* player = bytes + score_player_offset;
        const std::int32_t index = load_i32(player);
        if (index == no_player) {
            continue;
        }
        if (index > last_player_index) {
            std::fill_n(bytes, score_player_offset, std::uint8_t{0});
            store_i32(player, no_player);
            continue;
        }
        std::int32_t renumbered = no_player;
        if (index >= 0) {
            const auto found = import.remap.find(static_cast<std::size_t>(index));
            if (found != import.remap.end()) {
                renumbered = static_cast<std::int32_t>(found->second);
            }
        }
        store_i32(player, renumbered);
    }
}

std::string scores_file(const score_table_copy& table) {
    std::string out;
    out.reserve(scores_file_bytes);
    out.push_back(static_cast<char>(scores_version));
    append_bytes(out, table);
    put_u64(out, xor_fold8(table));
    return out;
}

// Ghost-car files are named by the import itself; anything that could leave
// the folder is refused all the same.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void write_all(save_data_import& import, const std::filesystem::path& save_folder) {
    if (import.factory_reset) {
        return;
    }
    const auto kept = number_kept_profiles(import);

    // With no fast times imported the table starts empty: old local results
    // would name players that are replaced now.
    score_table_copy table{};
    if (import.scores_copy && import.import_scores) {
        table = *import.scores_copy;
        renumber_scores(table, import);
    }

    const auto players_folder = second_game_save_path(save_folder, "PLAYERS");
    std::filesystem::create_directories(players_folder);
    write_file_atomically(players_folder / "players.rwm", players_file(kept));
    write_file_atomically(players_folder / "scores.rwm", scores_file(table));
    const std::size_t team_bytes = std::min(import.teams_copy.size(), teams_file_bytes);
    write_file_atomically(players_folder / "teams.rwm",
                          std::string_view(reinterpret_cast<const char*>(import.teams_copy.data()), team_bytes));

    if (!import.ghost_option) {
        return;
    }
    const auto ghost_folder = second_game_save_path(save_folder, "PHAN");
    std::filesystem::create_directories(ghost_folder);
    for (const auto& [name, bytes] : import.ghost_files) {
        if (!is_plain_file_name(name)) {
            continue;
        }
        write_file_atomically(ghost_folder / name,
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
}

}  // namespace

std::filesystem::path second_game_save_path(const std::filesystem::path& save_folder,
                                            const std::filesystem::path& relative) {
    return save_folder / "qrunvx" / relative;
}

void write_imported_save_data(save_data_import& import, const std::filesystem::path& save_folder) {
    try {
        write_all(import, save_folder);
    } catch (...) {
        import.clear();
        throw;
    }
    import.clear();
}

}  // namespace tvl
