/*
 * Fills the import state from the files found on a drive. Players, scores, teams and ghost cars
 * are handled one after another, each with its own checks, so a file that is rejected does not
 * stop the others. Problems are gathered as texts, logged at once and handed back at the end. The
 * import neither takes the state's lock nor clears what the state held before.
 */
#include "games/vennix/players/save_data_import.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/players_file.h"
#include "games/vennix/players/score_table.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace tvl {

using namespace vennix_save;

namespace {

using le::load_u32;

class import_notes {
public:
    void add(std::string text) {
        // Logged before the move, which may leave the text empty.
        spdlog::warn("Save Data: {}", text);
        texts_.push_back(std::move(text));
    }
    std::vector<std::string> take() { return std::move(texts_); }

private:
    std::vector<std::string> texts_;
};

// The returned pointer refers into the map and holds only while that entry stays there.
const std::vector<std::uint8_t>* find_file(const save_file_map& files, const std::string& path) {
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

// The announced record count, cut to the table's size and to the records
// the file really holds.
std::uint32_t bounded_record_count(const players_file_header& header, std::size_t present, import_notes& notes) {
    // The count is unsigned here, so one the game would read as negative is huge and is cut to
    // max_players. If 40 records are wanted and 25 are whole, the result is 25 with a note; a cut
    // to max_players alone adds no note.
    const std::uint32_t wanted = std::min(header.count, max_players);
    if (present < wanted) {
        notes.add(fmt::format("players.rwm announces {} profiles but holds only {}; the rest is not read",
                              wanted, present));
        return static_cast<std::uint32_t>(present);
    }
    return wanted;
}

void import_players(save_data_import& state, const std::vector<std::uint8_t>& file, import_notes& notes) {
    const auto header = read_players_header(file);
    if (!header) {
        notes.add(fmt::format("players.rwm is too short ({} bytes) and was skipped", file.size()));
        return;
    }
    if (stored_player_record_bytes(header->version) == 0) {
        notes.add(fmt::format("players.rwm has the unknown version {} and was skipped", header->version));
        return;
    }
    auto& store = state.profiles;
    const std::uint32_t count = bounded_record_count(*header, players_present(file, header->version), notes);
    // The records are sized first because the decoder fills exactly as many slots as it is given.
    store.records.assign(count, player_record{});
    decode_player_records(file, header->version, store.records);
    // Indexing comes before any record is dropped, so an index position equals the position in the
    // file. The flags need their full size next, as set_keep_all passes over positions beyond
    // their end.
    store.rebuild_index();
    store.keep_flags.resize(store.records.size(), false);
    // For this version the records all stay in place, invalid ones included, and no flag is set
    // here. The other versions drop invalid records and mark every indexed one as kept.
    if (header->version == players_version_plain) {
        // The user picks the profiles of such an old file one by one.
        store.recount();
        return;
    }
    store.drop_invalid();
}

void import_scores(save_data_import& state, const std::vector<std::uint8_t>& file, import_notes& notes) {
    if (file.empty()) {
        notes.add("scores.rwm is empty and was skipped");
        return;
    }
    if (!state.scores_copy) {
        state.scores_copy = std::make_unique<score_table_copy>();
    }
    // Zeroed before the check, so that each early return below leaves an all-zero table, which
    // differs from the null of a drive without the file. The version byte is recorded even when
    // the file is then rejected.
    state.scores_copy->fill(0);
    state.scores_version = file[0];
    switch (check_scores_file(file)) {
    case scores_file_state::wrong_version:
        notes.add(fmt::format("scores.rwm has the unknown version {}; no fast times are taken from it", file[0]));
        return;
    case scores_file_state::short_file:
        notes.add(fmt::format("scores.rwm is too short ({} bytes); no fast times are taken from it", file.size()));
        return;
    case scores_file_state::bad_check:
        notes.add("scores.rwm failed its check; no fast times are taken from it");
        return;
    case scores_file_state::good:
        break;
    }
    // The table starts after the version byte. The copy has a fixed length and relies on the check
    // having sorted out short files.
    const auto table = file.begin() + 1;
    std::copy(table, table + score_table_bytes, state.scores_copy->begin());
}

// The game indexes its rings by these positions, so a file with one out of
// range is not taken. Files of another version are ignored by the game.
bool teams_file_usable(const std::vector<std::uint8_t>& file, import_notes& notes) {
    if (file.size() < 4) {
        notes.add(fmt::format("teams.rwm is too short ({} bytes) and was skipped", file.size()));
        return false;
    }
    // The version needs just the first four bytes. A file of another version is accepted here
    // whatever its length, and its ring positions are not looked at.
    if (load_u32(file.data()) != teams_version) {
        return true;
    }
    if (file.size() < teams_file_bytes) {
        notes.add(fmt::format("teams.rwm is too short ({} bytes) and was skipped", file.size()));
        return false;
    }
    for (std::size_t block = 0; block < team_blocks; ++block) {
        const std::uint8_t* start = file.data() + teams_table_offset + block * team_block_bytes;
        const std::uint32_t write = load_u32(start + team_write_position_offset);
        const std::uint32_t oldest = load_u32(start + team_oldest_position_offset);
        // Valid positions run from 0 to team_ring_slots - 1, so a position equal to the slot count
        // is already out of range. One bad block rejects the whole file.
        if (write >= team_ring_slots || oldest >= team_ring_slots) {
            notes.add(fmt::format("teams.rwm holds a ring position out of range (block {}: {}, {}) and was skipped",
                                  block, write, oldest));
            return false;
        }
    }
    return true;
}

}  // namespace

void save_data_import::clear() {
    profiles.clear();
    remap.clear();
    scores_copy.reset();
    import_scores = true;
    teams_copy.clear();
    ghost_files.clear();
}

std::vector<std::string> import_save_data(save_data_import& state, const save_file_map& files) {
    import_notes notes;
    if (const auto* players = find_file(files, "PLAYERS/players.rwm")) {
        import_players(state, *players, notes);
    }
    if (const auto* scores = find_file(files, "PLAYERS/scores.rwm")) {
        import_scores(state, *scores, notes);
    }
    if (const auto* teams = find_file(files, "PLAYERS/teams.rwm")) {
        if (teams_file_usable(*teams, notes)) {
            state.teams_copy = *teams;
        }
    }
    // Tries 64 names, 8 tracks by 8 slots, and passes over absent ones without a note. The folder
    // is part of the lookup but not of the stored key. try_emplace keeps a ghost already held
    // under the same name.
    for (int track = 1; track <= 8; ++track) {
        for (int slot = 1; slot <= 8; ++slot) {
            std::string name = fmt::format("{}{}phan{:d}_{:d}.rom", "", "", track, slot);
            if (const auto* ghost = find_file(files, "PHAN/" + name)) {
                state.ghost_files.try_emplace(std::move(name), *ghost);
            }
        }
    }
    return notes.take();
}

}  // namespace tvl
