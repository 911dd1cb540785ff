#include "setup/wizard/imported_save_writer.h"

#include "base/atomic_file.h"
#include "base/user_folders.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/players_file.h"
#include "games/vennix/players/save_data_import.h"
#include "games/vennix/players/score_table.h"

#include <algorithm>
#include <span>
#include <string>

namespace tvl {

using namespace vennix_save;

namespace {

constexpr std::int32_t no_player = -1;
constexpr std::int32_t last_player_index = static_cast<std::int32_t>(max_players) - 1;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Numbers the kept profiles in import order and returns their records. A
// number that occurs twice is written once: the game reads as many records
// as the header counts, and the scores point at those positions.
std::vector<player_record> number_kept_profiles(save_data_import& import) {
    auto& store = import.profiles;
    import.remap.clear();
    std::vector<player_record> kept;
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
        kept.push_back(record);
    }
    return kept;
}

// players.rwm: the kept records after the header, which counts them, then
// empty slots up to the table's size, each with the check of its zeros.
std::vector<std::uint8_t> players_file(const std::vector<player_record>& kept) {
    std::vector<std::uint8_t> out = encode_players_file(kept);
    player_record blank;
    for (std::uint8_t i = 0; i < 8; ++i) {
        blank.bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    for (std::size_t n = kept.size(); n < max_players; ++n) {
        out.insert(out.end(), blank.bytes.begin(), blank.bytes.end());
    }
    return out;
}

// Points every entry of the score table at the renumbered players; results
// of players that were not kept (or never had a profile) lose their player,
// and an index no table can hold loses the result too.
void renumber_scores(score_table& table, const save_data_import& import) {
    for (auto& list : table.lists) {
        for (auto& entry : list) {
            if (entry.player == no_player) {
                continue;
            }
            if (entry.player > last_player_index) {
                entry.tag = {};
                entry.value = 0;
                entry.player = no_player;
                continue;
            }
            std::int32_t renumbered = no_player;
            if (entry.player >= 0) {
                const auto found = import.remap.find(static_cast<std::size_t>(entry.player));
                if (found != import.remap.end()) {
                    renumbered = static_cast<std::int32_t>(found->second);
                }
            }
            entry.player = renumbered;
        }
    }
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
    score_table table;
    if (import.scores_copy && import.import_scores) {
        decode_score_table(*import.scores_copy, table);
        renumber_scores(table, import);
    }

    // Through the game's own saver: its modes (players.rwm holds phone
    // numbers), and the three files replaced together or not at all.
    const std::size_t team_bytes = std::min(import.teams_copy.size(), teams_file_bytes);
    player_data saves({.save_folder = save_folder});
    saves.replace_save_files(players_file(kept), encode_scores_file(table),
                             std::span(import.teams_copy).first(team_bytes));

    if (!import.ghost_option) {
        return;
    }
    const auto ghost_folder = game_data_path(save_folder, "PHAN", 2);
    std::filesystem::create_directories(ghost_folder);
    for (const auto& [name, bytes] : import.ghost_files) {
        if (!is_plain_file_name(name)) {
            continue;
        }
        // Owner-only, as the game writes them: they carry the players' names.
        write_file_atomically(ghost_folder / name, as_text(bytes), owner_only_perms);
    }
}

}  // namespace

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
