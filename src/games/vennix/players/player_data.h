#pragma once

#include "games/vennix/players/game_calendar.h"
#include "games/vennix/players/ghost_file_writer.h"
#include "games/vennix/players/player_table.h"
#include "games/vennix/players/race_end_update.h"
#include "games/vennix/players/race_result.h"
#include "games/vennix/players/save_file.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/players/team_table.h"
#include "games/vennix/players/track_bests.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace tvl {

struct vennix_settings;

// What the player data uses of the running session.
struct player_data_services {
    // The base save folder; the files live in <save_folder>/qrunvx/PLAYERS.
    std::filesystem::path save_folder;
    // Minutes on the game calendar now.
    std::function<std::uint32_t()> calendar_now = game_calendar_now;
    // Rewrites the ghost-car files when the records are reset; without one
    // they are left alone.
    ghost_file_writer* ghosts = nullptr;
    // The remembered PIN and the free-game ghost option; may be null.
    vennix_settings* settings = nullptr;
    // Receives the 13 name bytes of a player who signs in by number, for this
    // cabinet's link station record.
    std::function<void(const std::array<std::uint8_t, player_record::name_bytes>&)> station_name;
};

// The second game's player data for one session: the profiles, the fast-time
// lists and the team standings with their three save files. Each table is
// loaded once, at its first use, and its whole file is rewritten after every
// change. Main thread only.
class player_data {
public:
    explicit player_data(player_data_services services);
    player_data(const player_data&) = delete;
    player_data& operator=(const player_data&) = delete;

    player_table players;
    score_table scores;
    team_table teams;
    // The track (0-6) and variant the score screen and the options hint show.
    unsigned shown_track = 0;
    unsigned shown_variant = 0;

    // --- Profiles (players.rwm) ---
    std::filesystem::path players_folder_path();
    std::filesystem::path player_profiles_path();
    // Reads players.rwm the first time; later calls do nothing.
    void load_player_profiles();
    // Loads, then saves when a record changed since it was sealed or the
    // last save failed.
    void load_and_verify_player_profiles();
    // Seals every used record and replaces players.rwm and scores.rwm as one
    // set (players.rwm alone while scores.rwm cannot be read).
    void save_player_profiles();
    // The sign-in by a typed number; null when nobody matches (the kind of
    // sign-in is then left as it was only for an empty number).
    player_record* sign_in_by_number(const player_number& typed);
    player_record* find_player_by_number(const player_number& number);
    std::int32_t player_record_index(const player_record* record) const;
    // A new signed-in record in a free slot, or at 1024 records in the
    // least-used one (its score entries dropped first).
    player_record& create_player_record();
    // Stores the record's number as the remembered PIN when remembering is on.
    void remember_player_number(const player_record& record);
    // Drops a slot's score entries and empties it (a new record that never raced).
    void discard_player_record(std::int32_t index);
    // Empties damaged records; returns how many.
    std::size_t clear_damaged_player_records();
    // Zeroes every best time and saves.
    void clear_player_track_bests();
    // The race-end update of the signed-in player's record; a guest's race
    // forgets the last player instead.
    race_end_changes update_player_after_race(const race_end_facts& race);
    // The signed-in player's bests for a race on `track`.
    track_bests load_player_track_bests(unsigned track, bool linked, double race_distance);

    // Replaces players.rwm, scores.rwm and teams.rwm with the given bytes as
    // one set, for the save-data import: all three or, on any failure, none,
    // with the modes of every save and never over a file that exists but
    // cannot be read. Throws std::runtime_error saying why. The tables in
    // memory are left as they are.
    void replace_save_files(std::span<const std::uint8_t> players_bytes, std::span<const std::uint8_t> scores_bytes,
                            std::span<const std::uint8_t> teams_bytes);

    // --- Fast times (scores.rwm) ---
    std::filesystem::path scores_file_path();
    // Reads scores.rwm once profiles exist; later calls do nothing.
    void load_scores();
    bool scores_loaded() const { return scores_loaded_; }
    void save_scores();
    void drop_player_scores(std::int32_t index);
    bool options_hint_due(unsigned track, std::int32_t race_time, unsigned laps, unsigned option_class) const;

    // --- Team standings (teams.rwm) ---
    std::filesystem::path teams_file_path();
    void load_teams();
    bool team_result_qualifies(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                               bool valid_result);
    void record_team_result(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                            bool valid_result);
    // The current percentage: 15 with the free-game ghost on, else 0. The
    // settings page calls compute_team_thresholds after changing it.
    void set_free_game_ghost(bool on) { current_percentage_ = on ? 15 : 0; }
    std::uint32_t current_team_percentage() const { return current_percentage_; }
    void compute_team_thresholds() { teams.compute_thresholds(current_percentage_); }

    // --- End-of-race records ---
    // Enters a race result into the lists (in memory; saved with the profiles).
    void record_race_result(const race_result& result, bool show);
    // Empties every list's pending slot before this cabinet's next result is
    // entered (in memory; saved with the profiles).
    void clear_pending_scores();
    // Empties and saves the score table and rewrites every ghost file empty.
    void reset_records();

private:
    enum class scores_read { not_read, good, replaced, wrong_version };

    scores_read read_scores();
    void rebuild_save_data();
    // Before a damaged players.rwm resets the records: the fast times and
    // ghost cars the reset wipes are kept as ".bad" copies, as that file is.
    void keep_records_aside();

    player_data_services services_;
    save_file players_file_;
    save_file scores_file_;
    save_file teams_file_;
    bool profiles_loaded_ = false;
    bool scores_loaded_ = false;
    bool teams_loaded_ = false;
    // A save failed: the next check point saves even when nothing changed.
    bool save_pending_ = false;
    bool folder_error_logged_ = false;
    bool interrupted_save_finished_ = false;
    // Reused for every read and write, so that saves in the game tick do not
    // allocate.
    std::vector<std::uint8_t> players_bytes_;
    std::vector<std::uint8_t> scores_bytes_;
    std::vector<std::uint8_t> teams_bytes_;
    std::uint32_t current_percentage_ = 0;
};

}  // namespace tvl
