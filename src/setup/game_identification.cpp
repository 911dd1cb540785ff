/*
 * Decides whether a drive image holds the game an asset slot expects and, if so, records it as
 * that slot's source. identify_game_edition mounts the image, has detect_game tell the game from
 * version and marker files, compares the answer with expected_game, then checks the required files
 * and collects save files for the slots that keep them. The slot's entry in the shared setup_state
 * is changed only under its lock, after a fresh cancellation check. A refused drive leaves the
 * recorded path and byte count as they were.
 */
#include "setup/game_identification.h"

#include "setup/extraction_list.h"
#include "setup/raw_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace tvl {

namespace {

// Base slot of slots 1 to 13.
constexpr std::array<asset_slot, 13> base_slot_table = {0, 0, 0, 0, -1, -1, -1, -1, -1, 7, 8, 9, 0};

constexpr std::array<std::string_view, 6> game_title_table = {
    "",
    "Quorran: Daxtor",
    "Quorran: Ostrel",
    "Quorran Vennix",
    "Quorran Vennix: Halvern",
    "Quorran Vennix: Kestine",
};

// Title number of a detected game 0 to 9.
constexpr std::array<std::uint8_t, 10> game_title_numbers = {2, 0, 0, 0, 0, 0, 1, 3, 4, 5};

// Needs static storage: setup_result::with_literal keeps a pointer to the characters, not a copy.
constexpr std::string_view no_file_system_text = "File did not contain the expected file system.";
constexpr std::string_view first_game_marker = "TRACKS/MIRROR4/objects.rom";
constexpr std::string_view predecessor_marker = "CARS/DRONES/DRONE1/objects.rom";

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

bool keeps_save_files(asset_slot slot) {
    return slot == 8 || slot == 9 || slot == 11 || slot == 12;
}

}  // namespace

asset_slot base_slot(asset_slot slot) {
    if (slot < 1 || slot > 13) {
        return -1;
    }
    // Slot 11 reads index 10 and gives 8; slots 5 to 9 give -1.
    return base_slot_table[static_cast<std::size_t>(slot - 1)];
}

asset_slot expected_game(asset_slot slot) {
    const asset_slot base = base_slot(slot);
    // Zero is a real base, as for slot 13, hence the test for >= 0. Slot 12 expects game 9 through
    // its base, while slot 8 has none and expects itself.
    return base >= 0 ? base : slot;
}

// Game 8 gives 4, which game_title turns into "Quorran Vennix: Halvern". The negative
// detected_unknown gives 0 and never reaches the cast to an index.
std::uint8_t game_title_number(asset_slot game) {
    if (game < 0 || static_cast<std::size_t>(game) >= game_title_numbers.size()) {
        return 0;
    }
    return game_title_numbers[static_cast<std::size_t>(game)];
}

std::string_view game_title(std::uint8_t title_number) {
    return title_number < game_title_table.size() ? game_title_table[title_number] : std::string_view{};
}

std::optional<std::string> read_version_file(drivefs_reader& reader, std::string_view name) {
    if (reader.find(name) == nullptr) {
        return std::nullopt;
    }
    // Only the version's four bytes are read: a damaged header may claim a
    // size as large as the drive.
    const auto data = reader.read_file_head(name, 4);
    // The size test comes first so that the indexes stay in range. "1.05" passes; "1.5a" fails on
    // its last byte.
    if (data.size() < 4 || !is_digit(data[0]) || data[1] != '.' || !is_digit(data[2]) ||
        !is_digit(data[3])) {
        return std::nullopt;
    }
    return std::string(data.begin(), data.begin() + 4);
}

asset_slot detect_game(drivefs_reader& reader) {
    // A readable upd_vers settles the second game, and the markers are not consulted. An edition
    // of "0.95" then means Halvern and "1.05" Kestine; with no readable edition the result is 7,
    // which slots 8, 9, 11 and 12 do not accept.
    if (read_version_file(reader, "upd_vers")) {
        const auto edition = read_version_file(reader, "game_version");
        if (!edition) {
            return detected_second_game;
        }
        return (*edition)[0] == '0' ? detected_halvern : detected_kestine;
    }
    const bool first = reader.find(first_game_marker) != nullptr;
    const bool predecessor = reader.find(predecessor_marker) != nullptr;
    // A marker counts only without the other one; both or neither leave the game unknown.
    if (first && !predecessor) {
        return detected_first_game;
    }
    if (predecessor && !first) {
        return detected_predecessor;
    }
    return detected_unknown;
}

std::vector<save_file_entry> save_file_list() {
    std::vector<save_file_entry> list;
    for (const std::string_view name : {"players.rwm", "scores.rwm", "teams.rwm"}) {
        list.push_back({fmt::format("PLAYERS/{}", name), 0});
    }
    // Adds 7 x 8 = 56 ghost files to the three above. Their minimum of 64 bytes makes the caller
    // skip an absent one, whose size it takes as 0.
    for (int track = 1; track <= 7; ++track) {
        for (int set = 1; set <= 8; ++set) {
            list.push_back({fmt::format("PHAN/{}{}phan{:d}_{:d}.rom", "", "", track, set), 64});
        }
    }
    std::sort(list.begin(), list.end(),
              [](const save_file_entry& a, const save_file_entry& b) { return a.path < b.path; });
    return list;
}

bool identify_game_edition(setup_state& state, validation_report& report, asset_slot slot,
                           const std::filesystem::path& source_path, std::unique_ptr<disk_image> given) {
    // Declared outside the try block so that only opening and mounting failures turn into the
    // fixed text; exceptions from later reads pass to the caller.
    std::unique_ptr<drivefs_reader> reader;
    {
        std::unique_ptr<disk_image> image;
        try {
            image = given ? std::move(given) : open_raw_image(source_path);
            if (report.cancelled()) {
                return false;
            }
            reader = std::make_unique<drivefs_reader>(std::move(image));
        } catch (const std::exception&) {
            state.post(report.job, setup_result::with_literal(slot, setup_result::kind_invalid, no_file_system_text));
            return false;
        }
    }
    if (report.cancelled()) {
        return false;
    }

    const asset_slot game = detect_game(*reader);
    // A Kestine drive chosen for slot 11 gives 9 where 8 is expected, and the message names the
    // title found.
    if (game != expected_game(slot)) {
        const auto title = game_title(game_title_number(game));
        report.append_message(fmt::format("Incorrect data found.\nAppears to be: {}",
                                          title.empty() ? std::string_view("Unknown") : title));
        report.mark_failed();
        return false;
    }

    const auto list = extraction_list_for_slot(slot);
    const double start = std::clamp(report.progress(), 0.0, 100.0);
    // Spreads what is left of the progress bar over the list: from 40 with 30 entries, each file
    // found adds 2. Absent optional files add nothing.
    const double step = list.empty() ? 0.0 : (100.0 - start) / static_cast<double>(list.size());
    std::uint64_t needed_bytes = 0;
    std::size_t counted = 0;
    for (const auto& entry : list) {
        if (report.cancelled()) {
            return false;
        }
        const drivefs_file_info* file = reader->find(entry.name);
        if (file == nullptr || file->size == 0) {
            if (entry.required != 0) {
                report.append_message(fmt::format("Missing required file:\n{}", entry.name));
                report.mark_failed();
                return false;
            }
            continue;
        }
        // A required file counts towards the space needed whatever its minimum; an optional one
        // below its minimum does not, though it still advances the progress.
        if (entry.required != 0 || file->size >= entry.min_size) {
            needed_bytes += file->size;
        }
        ++counted;
        report.set_progress(start + static_cast<double>(counted) * step);
    }
    if (report.cancelled()) {
        return false;
    }

    const asset_slot base = base_slot(slot);
    // Slots 0 to 4, 6 and 13 leave save_files alone. The others drop what an earlier check stored,
    // because try_emplace below would keep an old entry under the same path.
    const bool first_game_family = slot == 0 || slot == 6 || base == 0 || base == 6;
    // Save files are written under the lock only while the job is not
    // cancelled: a cancelled job's files would mix into those of the check
    // that replaced it.
    if (!first_game_family) {
        std::unique_lock lock(state.lock);
        if (report.cancelled()) {
            return false;
        }
        state.validated_sources[slot].save_files.clear();
    }
    if (keeps_save_files(slot)) {
        for (const auto& save : save_file_list()) {
            if (report.cancelled()) {
                return false;
            }
            const drivefs_file_info* file = reader->find(save.path);
            const std::uint32_t size = file != nullptr ? file->size : 0;
            if (size < save.min_size) {
                continue;
            }
            // Read outside the lock: the wizard takes it every frame.
            auto bytes = reader->read_file(save.path, save_file_size_limit);
            // The lock was free during the read, so the job may have been cancelled meanwhile;
            // these bytes are then dropped.
            std::unique_lock lock(state.lock);
            if (report.cancelled()) {
                return false;
            }
            state.validated_sources[slot].save_files.try_emplace(save.path, std::move(bytes));
        }
    }
    if (report.cancelled()) {
        return false;
    }

    {
        std::unique_lock lock(state.lock);
        // Checked under the lock: the wizard cancels a job under it when it
        // discards the slot's source, so a cancelled job never records one.
        if (report.cancelled()) {
            return false;
        }
        auto& source = state.validated_sources[slot];
        source.source_path = source_path;
        source.needed_bytes = needed_bytes;
    }
    // Posted after the source is stored, so the verdict cannot reach the wizard ahead of the data
    // it stands for.
    state.post(report.job, setup_result::with_copy(slot, setup_result::kind_valid, {}));
    report.mark_succeeded();
    return true;
}

}  // namespace tvl
