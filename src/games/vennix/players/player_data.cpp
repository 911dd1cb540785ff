/*
 * Keeps the players' profiles, the fast times and the team standings in memory and in step with
 * three save files. Fast times name players by slot, so the profiles load first, and emptying or
 * reusing a slot drops its fast times too. A file found faulty is copied aside before new data
 * replaces it. Profiles and fast times are saved as one set; when that fails, save_pending_ makes
 * load_and_verify_player_profiles try again. The loaders call one another, so profiles_loaded_ and
 * scores_loaded_ are set before the nested calls.
 */
#include "games/vennix/players/player_data.h"

#include "base/atomic_file.h"
#include "base/user_folders.h"
#include "base/vennix_settings.h"
#include "games/vennix/players/players_file.h"
#include "games/vennix/players/save_file_formats.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tvl {

using namespace vennix_save;

namespace {

constexpr std::string_view players_folder_name = "PLAYERS";

}  // namespace

player_data::player_data(player_data_services services)
    : services_(std::move(services)),
      // players.rwm holds the players' phone numbers.
      players_file_("players.rwm", owner_only_perms),
      scores_file_("scores.rwm", default_file_perms),
      teams_file_("teams.rwm", default_file_perms) {
    // create_player_record and update_player_after_race call this without a check, so it must not
    // stay empty.
    if (!services_.calendar_now) services_.calendar_now = game_calendar_now;
    if (services_.settings != nullptr) set_free_game_ghost(services_.settings->free_game_ghost);
}

// --- Profiles ---

std::filesystem::path player_data::players_folder_path() {
    // The loaders and savers get their folder here, which is what puts the folder's creation and
    // the completion of a cut-off save ahead of their file access. The path is returned even when
    // the folder cannot be created, and that error is logged once.
    const auto folder = game_data_path(services_.save_folder, players_folder_name, 2);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !folder_error_logged_) {
        folder_error_logged_ = true;
        spdlog::error("Save Data: the folder {} cannot be created: {}", folder.string(), error.message());
    }
    // Before anything of the folder is read or written in this run: a save
    // that a crash cut off is completed, so the files read form one set.
    if (!error && !interrupted_save_finished_) {
        // Set before the call, so the completion is attempted once per object. While the folder
        // cannot be created the flag stays clear, and a later call gets another chance.
        interrupted_save_finished_ = true;
        finish_replacing_save_files(folder);
    }
    return folder;
}

std::filesystem::path player_data::player_profiles_path() { return players_folder_path() / players_file_.name(); }

void player_data::load_player_profiles() {
    if (profiles_loaded_) return;
    // Set before any work because rebuild_save_data ends in clear_player_track_bests, which calls
    // this method again; with the flag still clear the two would recurse without end.
    profiles_loaded_ = true;
    players.clear();

    const auto folder = players_folder_path();
    // An alias of the buffer that save_player_profiles encodes into. Each bad copy below must
    // therefore be taken before a step that saves, or it would hold the new data instead of the
    // file's.
    auto& file = players_bytes_;
    auto status = players_file_.read(folder, players_file_max_bytes, file);
    if (status == save_file_status::missing) {
        // The rebuild saves an empty table, so the second read normally finds a file. If it does
        // not, the method returns with no profiles.
        rebuild_save_data();
        status = players_file_.read(folder, players_file_max_bytes, file);
    }
    if (status != save_file_status::read) return;

    const auto header = read_players_header(file);
    // The count is unsigned in the header, and 0xFFFFFFFF reads as -1 here. It has to be refused
    // before the min below, which would turn it into a full table of max_players.
    if (!header || static_cast<std::int32_t>(header->count) < 0) {
        players_file_.keep_bad_copy(folder, file,
                                    header ? "announces a negative count" : "is too short to hold a header");
        keep_records_aside();
        rebuild_save_data();
        return;
    }
    // A record size of 0 marks a version that cannot be decoded, so the old files are set aside
    // and everything starts empty.
    if (stored_player_record_bytes(header->version) == 0) {
        players_file_.keep_bad_copy(folder, file, fmt::format("has the unknown version {}", header->version));
        keep_records_aside();
        rebuild_save_data();
        return;
    }

    // The count is set first because decoding fills players.used(). With a header count of 10 and
    // 7 records in the file, the reason below reads "holds 7 of its 10 profiles".
    players.set_count(std::min<std::uint32_t>(header->count, max_players));
    const std::size_t present = decode_player_records(file, header->version, players.used());
    std::vector<std::string> reasons;
    if (header->count > max_players) reasons.push_back(fmt::format("announces {} profiles", header->count));
    if (present < static_cast<std::size_t>(players.count())) {
        reasons.push_back(fmt::format("holds {} of its {} profiles", present, players.count()));
    }

    // The profiles decoded above stay in the table; the rebuild empties the fast times and ghost
    // files, clears the profiles' bests and saves the result.
    if (header->version == players_version_plain) {
        players_file_.keep_bad_copy(folder, file, "has the old version 20; fast times and ghost cars are reset");
        keep_records_aside();
        rebuild_save_data();
        return;
    }

    scores_loaded_ = false;
    // Calls read_scores rather than load_scores, which would answer a wrong version by clearing
    // the bests and saving at once, before the damaged profiles are emptied. The outcome is held
    // until the end of this method.
    const scores_read scores_state = read_scores();
    const std::size_t emptied = clear_damaged_player_records();
    if (emptied != 0) reasons.push_back(fmt::format("has damaged profiles ({})", emptied));
    if (header->version == players_version_wide) reasons.push_back("has the old version 24");
    // All reasons go into one copy of the file, joined by commas, such as "holds 7 of its 10
    // profiles, has the old version 24".
    if (!reasons.empty()) {
        std::string reason = reasons.front();
        for (std::size_t i = 1; i < reasons.size(); ++i) reason += ", " + reasons[i];
        players_file_.keep_bad_copy(folder, file, reason);
    }
    // Only now, so that the save it makes does not seal damaged records.
    if (scores_state == scores_read::wrong_version) clear_player_track_bests();
}

// Copies the fast times and ghost files before rebuild_save_data overwrites them, so it must run
// first. Trouble with one ghost file is counted and the loop goes on; an exception outside the
// inner try, such as from ensure_folder, ends the copying but not the rebuild.
void player_data::keep_records_aside() {
    const auto folder = players_folder_path();
    std::vector<std::uint8_t> bytes;
    if (scores_file_.read(folder, scores_file_bytes, bytes) == save_file_status::read && !bytes.empty())
        scores_file_.keep_bad_copy(folder, bytes, "is reset with players.rwm");
    if (services_.ghosts == nullptr) return;
    std::size_t kept = 0;
    std::size_t failed = 0;
    try {
        const auto ghosts = services_.ghosts->ensure_folder(services_.save_folder);
        for (const auto& name : reset_ghost_file_names()) {
            const auto path = ghosts / name;
            std::error_code error;
            // A ghost file that does not exist counts neither as kept nor as failed.
            if (!std::filesystem::is_regular_file(path, error)) continue;
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            std::ifstream in(path, std::ios::binary);
            if (error || size > ghost_file_max_bytes || !in) {
                ++failed;
                continue;
            }
            bytes.assign(static_cast<std::size_t>(size), 0);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Cuts the buffer to the bytes really read, in case the file gave fewer than its size
            // announced.
            bytes.resize(static_cast<std::size_t>(in.gcount()));
            try {
                // They carry the players' names.
                write_file_atomically(ghosts / (name + ".bad"), std::as_bytes(std::span(bytes)), owner_only_perms);
                ++kept;
            } catch (const std::exception&) {
                ++failed;
            }
        }
    } catch (const std::exception& e) {
        spdlog::error("Save Data: the ghost-car files could not be kept before their reset: {}", e.what());
        return;
    }
    if (kept + failed != 0)
        spdlog::error("Save Data: the ghost-car files are reset with players.rwm; {} of {} kept as .bad copies", kept,
                      kept + failed);
}

// Fresh save data: empty fast times and ghost cars, profiles without bests.
void player_data::rebuild_save_data() {
    // reset_records marks the fast times as loaded, so the flag is cleared to make read_scores
    // read the new file back; with no profiles it returns at once and the flag stays clear.
    // Damaged profiles are emptied before the last call, because its save seals whatever the table
    // holds.
    reset_records();
    scores_loaded_ = false;
    read_scores();
    clear_damaged_player_records();
    clear_player_track_bests();
}

// The check point that retries a failed save. It also writes profiles changed in memory since they
// were loaded.
void player_data::load_and_verify_player_profiles() {
    load_player_profiles();
    if (save_pending_ || players.any_changed()) save_player_profiles();
}

void player_data::save_player_profiles() {
    // Sealing comes before encoding, so that the bytes written carry the new seals.
    players.seal_all();
    const auto folder = players_folder_path();
    // A players file that may not be written ends the attempt and drops the pending mark, so the
    // check points do not retry for its sake.
    if (!players_file_.writable(folder)) {
        save_pending_ = false;
        return;
    }
    encode_players_file(players.used(), players_bytes_);
    encode_scores_file(scores, scores_bytes_);
    // The fast times name players by their slot: they are replaced together
    // with the profiles, so that no crash leaves a slot's new player beside
    // the fast times of the player it replaced. A fast-time file that is
    // never written in this run stays out of the set.
    const save_file_update updates[] = {{&players_file_, players_bytes_}, {&scores_file_, scores_bytes_}};
    // The players file stands first in the array, so a count of 1 leaves out just the fast times.
    const std::size_t count = scores_file_.writable(folder) ? 2 : 1;
    try {
        // The tvl:: is needed: inside the class the plain name finds the member function with
        // three byte spans.
        tvl::replace_save_files(folder, std::span(updates).first(count));
        save_pending_ = false;
    } catch (const std::exception&) {
        // Logged by the writer; the next check point tries again.
        save_pending_ = true;
    }
}

// Puts three ready-made file images in place as one set. The tables in memory are not updated from
// them. Failures reach the caller as exceptions, unlike in save_player_profiles, which catches
// them and marks the save as pending.
void player_data::replace_save_files(std::span<const std::uint8_t> players_bytes,
                                     std::span<const std::uint8_t> scores_bytes,
                                     std::span<const std::uint8_t> teams_bytes) {
    const auto folder = players_folder_path();
    std::error_code error;
    // Repeated although players_folder_path has tried it, because that method does not report its
    // error to the caller.
    std::filesystem::create_directories(folder, error);
    if (error) {
        const std::string message = fmt::format("The folder {} cannot be created: {}", folder.string(), error.message());
        spdlog::error("Save Data: {}", message);
        throw std::runtime_error(message);
    }
    const save_file_update updates[] = {
        {&players_file_, players_bytes}, {&scores_file_, scores_bytes}, {&teams_file_, teams_bytes}};
    tvl::replace_save_files(folder, updates);
}

// An empty number returns before anything but the load has happened. A number without a match
// resets kind to sign_in_none but leaves current and last as they were. A match sets all three,
// passes the name bytes to station_name if there is one, and remembers the number.
player_record* player_data::sign_in_by_number(const player_number& typed) {
    load_player_profiles();
    if (typed[0] == 0) return nullptr;
    players.kind = sign_in_none;
    const sign_in_match match = players.match_sign_in(typed);
    if (match.record == nullptr) return nullptr;
    players.kind = match.kind;
    players.current = match.record;
    players.last = match.record;
    if (services_.station_name) {
        std::array<std::uint8_t, player_record::name_bytes> name{};
        std::copy_n(match.record->bytes.begin() + player_record::name_offset, name.size(), name.begin());
        services_.station_name(name);
    }
    remember_player_number(*match.record);
    return match.record;
}

player_record* player_data::find_player_by_number(const player_number& number) {
    load_player_profiles();
    return players.find_by_number(number);
}

std::int32_t player_data::player_record_index(const player_record* record) const { return players.index_of(record); }

// Appends while there is room, so with 3 profiles the new one takes slot 3 and the count becomes
// 4. A full table reuses the slot chosen by eviction_slot. The record comes back signed in, with
// zeroed bytes apart from its time stamp and track settings; number and name are left to the
// caller.
player_record& player_data::create_player_record() {
    load_player_profiles();
    std::size_t slot = 0;
    if (static_cast<std::size_t>(players.count()) < player_table::capacity) {
        slot = static_cast<std::size_t>(players.count());
        players.set_count(players.count() + 1);
    } else {
        // The evicted player's ghost-car files are left alone.
        slot = players.eviction_slot();
        // Without this the new player would inherit the fast times of the evicted one, as they are
        // tied to the slot.
        drop_player_scores(static_cast<std::int32_t>(slot));
    }
    player_record& record = players.slot(slot);
    record.bytes.fill(0);
    players.current = &record;
    players.last = &record;
    players.kind = sign_in_new_record;
    record.set_last_used(services_.calendar_now());
    for (unsigned track = 0; track < player_record::tracks; ++track) {
        record.set_track_settings(track, {player_record::new_track_settings});
    }
    return record;
}

// Changes the settings object in memory, and only when the player wants to be remembered and the
// number differs. It does not save the settings.
void player_data::remember_player_number(const player_record& record) {
    vennix_settings* settings = services_.settings;
    if (settings == nullptr || !settings->remember_last_player_profile) return;
    auto& pin = settings->last_player_profile_pin;
    const auto number = record.number();
    if (std::equal(number.begin(), number.end(), reinterpret_cast<const std::uint8_t*>(pin.data()))) return;
    std::copy(number.begin(), number.end(), reinterpret_cast<std::uint8_t*>(pin.data()));
}

// Empties the slot in place instead of moving later profiles down, so the slots that other fast
// times refer to stay right. An index outside the table is ignored.
void player_data::discard_player_record(std::int32_t index) {
    load_player_profiles();
    if (index < 0 || index >= players.count()) return;
    drop_player_scores(index);
    player_record& record = players.slot(static_cast<std::size_t>(index));
    record.empty_slot();
    // Both pointers may refer to the emptied slot: current falls back to the guest, while last
    // becomes null.
    if (players.current == &record) players.current = &players.guest;
    if (players.last == &record) players.last = nullptr;
}

std::size_t player_data::clear_damaged_player_records() {
    // The emptied slots' score entries are dropped together: one validation
    // instead of one per slot.
    std::vector<std::int32_t> emptied;
    players.clear_damaged([&](std::int32_t index) { emptied.push_back(index); });
    if (!emptied.empty()) {
        // During load_player_profiles the fast times were read just before, so this does not read
        // them again. Calling load_scores first matters elsewhere: entries dropped before loading
        // would come back with the file.
        load_scores();
        scores.drop_players(emptied, players.count());
    }
    return emptied.size();
}

// Saves at once, and that save seals all records, so damaged ones must be emptied before this is
// called.
void player_data::clear_player_track_bests() {
    load_player_profiles();
    players.clear_track_bests();
    save_player_profiles();
}

// With nobody or the guest signed in there is no record to update: last is cleared and an empty
// set of changes is returned.
race_end_changes player_data::update_player_after_race(const race_end_facts& race) {
    load_player_profiles();
    if (players.current == nullptr || players.current == &players.guest) {
        players.last = nullptr;
        return {};
    }
    return update_record_after_race(*players.current, race, services_.calendar_now());
}

// Does not load the profiles itself; it works from whoever is current and tells the helper whether
// that is the guest.
track_bests player_data::load_player_track_bests(unsigned track, bool linked, double race_distance) {
    const player_record* record = players.current;
    return player_track_bests(record, record == &players.guest, track, linked, race_distance);
}

// --- Fast times ---

std::filesystem::path player_data::scores_file_path() { return players_folder_path() / scores_file_.name(); }

// Does nothing without profiles, or once the fast times are loaded. It reports a wrong version but
// leaves the profiles' bests alone, so that the caller can choose when to clear them. A missing
// file leaves an empty table that counts as loaded.
player_data::scores_read player_data::read_scores() {
    if (players.count() == 0 || scores_loaded_) return scores_read::not_read;
    scores_loaded_ = true;
    scores.clear();
    const auto folder = players_folder_path();
    auto& file = scores_bytes_;
    if (scores_file_.read(folder, scores_file_bytes, file) != save_file_status::read) return scores_read::not_read;

    scores_read outcome = scores_read::good;
    switch (decode_scores_file(file, scores)) {
        case scores_file_state::good:
            break;
        case scores_file_state::wrong_version:
            // The version is the first byte; the test for empty keeps the message from indexing an
            // empty buffer.
            scores_file_.keep_bad_copy(folder, file,
                                       fmt::format("has the unknown version {}; best times are cleared",
                                                   file.empty() ? 0 : file[0]));
            outcome = scores_read::wrong_version;
            break;
        case scores_file_state::short_file:
            scores_file_.keep_bad_copy(folder, file, fmt::format("is too short ({} bytes)", file.size()));
            outcome = scores_read::replaced;
            break;
        case scores_file_state::bad_check:
            scores_file_.keep_bad_copy(folder, file, "fails its check");
            outcome = scores_read::replaced;
            break;
    }
    // Runs for each outcome, and needs the final profile count because entries refer to slots.
    scores.validate_all(players.count());
    return outcome;
}

// Only a wrong version clears the profiles' bests; after a short file or a failed check they are
// kept.
void player_data::load_scores() {
    if (read_scores() == scores_read::wrong_version) clear_player_track_bests();
}

void player_data::save_scores() {
    encode_scores_file(scores, scores_bytes_);
    // A failed write is left to the next check point, which saves the profiles along with it. A
    // blocked file is not retried.
    if (!scores_file_.write(players_folder_path(), scores_bytes_) && !scores_file_.write_blocked()) save_pending_ = true;
}

// Loads first, so that the entries of this slot are dropped from the file's data and not from a
// table still to be filled.
void player_data::drop_player_scores(std::int32_t index) {
    load_scores();
    scores.drop_player(index, players.count());
}

bool player_data::options_hint_due(unsigned track, std::int32_t race_time, unsigned laps,
                                   unsigned option_class) const {
    return tvl::options_hint_due(scores, track, shown_variant, race_time, laps, option_class);
}

// --- Team standings ---

std::filesystem::path player_data::teams_file_path() { return players_folder_path() / teams_file_.name(); }

// teams_loaded_ is set only after a file was read. Until then each call empties the blocks and
// tries the file again, so a result reaches the next call through the file that record_team_result
// writes.
void player_data::load_teams() {
    if (teams_loaded_) return;
    teams.blocks = {};
    const auto folder = players_folder_path();
    auto& file = teams_bytes_;
    if (teams_file_.read(folder, teams_file_bytes, file) != save_file_status::read) return;
    switch (decode_teams_file(file, teams)) {
        case teams_file_state::good:
            break;
        case teams_file_state::wrong_version:
            teams_file_.keep_bad_copy(folder, file, "has an unknown version");
            break;
        case teams_file_state::short_file:
            teams_file_.keep_bad_copy(folder, file, fmt::format("is too short ({} bytes)", file.size()));
            break;
        case teams_file_state::bad_check:
            teams_file_.keep_bad_copy(folder, file, "fails its check");
            break;
        case teams_file_state::bad_ring:
            teams_file_.keep_bad_copy(folder, file, "holds a ring position out of range; that block is emptied");
            break;
    }
    // The thresholds are not taken from the file: they are worked out from the loaded blocks and
    // the current percentage.
    teams.compute_thresholds(current_percentage_);
    teams_loaded_ = true;
}

// Asks whether a result would count without entering it.
bool player_data::team_result_qualifies(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                                        bool valid_result) {
    load_teams();
    return teams.qualifies(track, variant, race_time, laps, current_percentage_, valid_result);
}

void player_data::record_team_result(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                                     bool valid_result) {
    // Accepts variants 0 and 1 and tracks 0 to 7. The arguments are unsigned, so a negative number
    // converted by a caller becomes huge and is refused too.
    if (variant > 1 || track > 7 || laps == 0 || !valid_result) return;
    load_teams();
    // The file is written only when the result changed the standings.
    if (!teams.enter_result(track, variant, race_time, laps, current_percentage_, valid_result)) return;
    teams_file_.write(players_folder_path(), encode_teams_file(teams));
}

// --- End-of-race records ---

void player_data::record_race_result(const race_result& result, bool show) {
    load_player_profiles();
    load_scores();
    // Still false only when there are no profiles, since read_scores then returns before setting
    // it; no player could own the result.
    if (!scores_loaded_) return;
    enter_race_result(scores, players, result, show);
}

void player_data::clear_pending_scores() {
    load_player_profiles();
    load_scores();
    if (scores_loaded_) scores.clear_pending();
}

// Empties the fast times and ghost files but leaves the profiles' bests, which rebuild_save_data
// clears afterwards. The flag is set first so that a later load does not read over the cleared
// table.
void player_data::reset_records() {
    scores_loaded_ = true;
    scores.clear();
    save_scores();
    if (services_.ghosts == nullptr) {
        spdlog::error("Save Data: no ghost-car writer; the ghost-car files are not reset");
        return;
    }
    try {
        const auto folder = services_.ghosts->ensure_folder(services_.save_folder);
        // Covers 8 tracks, 10 lap counts and 4 prefixes, 320 files in all. An exception ends the
        // loop and is logged; the fast times are already reset by then.
        for (const auto& name : reset_ghost_file_names()) services_.ghosts->write_empty(folder / name);
    } catch (const std::exception& e) {
        spdlog::error("Save Data: the ghost-car files could not all be reset: {}", e.what());
    }
}

}  // namespace tvl
