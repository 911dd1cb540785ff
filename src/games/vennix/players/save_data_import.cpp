#include "games/vennix/players/save_data_import.h"

#include "games/vennix/players/xor_fold.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace tvl {

using namespace vennix_save;

namespace {

std::uint32_t load_u32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::uint64_t load_u64(const std::uint8_t* bytes) {
    return std::uint64_t{load_u32(bytes)} | (std::uint64_t{load_u32(bytes + 4)} << 32);
}

class import_notes {
public:
    void add(std::string text) {
        spdlog::warn("Save Data: {}", text);
        texts_.push_back(std::move(text));
    }
    std::vector<std::string> take() { return std::move(texts_); }

private:
    std::vector<std::string> texts_;
};

const std::vector<std::uint8_t>* find_file(const save_file_map& files, const std::string& path) {
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

// The announced record count, cut to the table's size and to the records
// the file really holds.
std::uint32_t bounded_record_count(std::uint32_t announced, std::size_t file_bytes, std::size_t record_bytes,
                                   import_notes& notes) {
    const std::uint32_t wanted = std::min(announced, max_players);
    const std::size_t present = (file_bytes - players_header_bytes) / record_bytes;
    if (present < wanted) {
        notes.add(fmt::format("players.rwm announces {} profiles but holds only {}; the rest is not read",
                              wanted, present));
        return static_cast<std::uint32_t>(present);
    }
    return wanted;
}

void import_players(save_data_import& state, const std::vector<std::uint8_t>& file, import_notes& notes) {
    if (file.size() < players_header_bytes) {
        notes.add(fmt::format("players.rwm is too short ({} bytes) and was skipped", file.size()));
        return;
    }
    const std::uint8_t version = file[0];
    const std::uint32_t announced = load_u32(file.data() + 1);
    auto& store = state.profiles;
    const std::uint8_t* records = file.data() + players_header_bytes;

    if (version == players_version_plain || version == players_version_wide) {
        const std::size_t record_bytes = version == players_version_plain ? player_record::size : wide_record_bytes;
        const std::uint32_t count = bounded_record_count(announced, file.size(), record_bytes, notes);
        store.records.assign(count, player_record{});
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* stored = records + std::size_t{i} * record_bytes;
            if (version == players_version_plain) {
                std::memcpy(store.records[i].bytes.data(), stored, player_record::size);
                continue;
            }
            if (load_u64(stored) != xor_fold8(std::span(stored + 8, wide_record_bytes - 8))) {
                continue;  // stays a zero record, which is not valid
            }
            std::memcpy(store.records[i].bytes.data(), stored, player_record::size);
            store.records[i].seal();
        }
        store.rebuild_index();
        store.keep_flags.resize(store.records.size(), false);
        store.recount();
        if (version == players_version_wide) {
            store.drop_invalid();
        }
        return;
    }
    if (version == players_version) {
        const std::uint32_t count = bounded_record_count(announced, file.size(), player_record::size, notes);
        store.records.assign(count, player_record{});
        if (count != 0) {
            std::memcpy(store.records.data(), records, std::size_t{count} * player_record::size);
        }
        store.rebuild_index();
        store.keep_flags.resize(store.records.size(), false);
        store.drop_invalid();
        return;
    }
    notes.add(fmt::format("players.rwm has the unknown version {} and was skipped", version));
}

void import_scores(save_data_import& state, const std::vector<std::uint8_t>& file, import_notes& notes) {
    if (file.empty()) {
        notes.add("scores.rwm is empty and was skipped");
        return;
    }
    if (!state.scores_copy) {
        state.scores_copy = std::make_unique<score_table_copy>();
    }
    state.scores_copy->fill(0);
    state.scores_version = file[0];
    if (file[0] != scores_version) {
        notes.add(fmt::format("scores.rwm has the unknown version {}; no fast times are taken from it", file[0]));
        return;
    }
    if (file.size() < scores_file_bytes) {
        notes.add(fmt::format("scores.rwm is too short ({} bytes); no fast times are taken from it", file.size()));
        return;
    }
    const std::span table(file.data() + 1, score_table_bytes);
    if (xor_fold8(table) != load_u64(file.data() + 1 + score_table_bytes)) {
        notes.add("scores.rwm failed its check; no fast times are taken from it");
        return;
    }
    std::copy(table.begin(), table.end(), state.scores_copy->begin());
}

// The game indexes its rings by these positions, so a file with one out of
// range is not taken. Files of another version are ignored by the game.
bool teams_file_usable(const std::vector<std::uint8_t>& file, import_notes& notes) {
    if (file.size() < 4) {
        notes.add(fmt::format("teams.rwm is too short ({} bytes) and was skipped", file.size()));
        return false;
    }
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
