// Sets each synthetic game up from its generated drive through the wizard's
// own jobs, then reads every extracted file with the game's readers. The
// data folders stay in the build tree for the program start test.

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"
#include "assets/object_loader.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"
#include "audio/ostrel/sound_rom.h"
#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_bank_loader.h"
#include "base/current_game.h"
#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/save_data_import.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/overlay_quads.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "setup/asset_slot.h"
#include "setup/audio_rom_check.h"
#include "setup/extraction_job.h"
#include "setup/extraction_list.h"
#include "setup/validation_job.h"
#include "setup/wizard/asset_rows.h"
#include "setup/wizard/imported_save_writer.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;

fs::path drives_folder() { return test::binary_dir() / "synthetic" / "drives"; }
fs::path assets_folder() { return test::binary_dir() / "synthetic" / "assets"; }
// The save folder of each edition's set-up, as the wizard fills it from the
// drive's save data; the start test begins that edition from it.
fs::path saves_folder(const std::string& edition) { return test::binary_dir() / "synthetic" / "saves" / edition; }

std::string report_text(const validation_report& report) {
    std::string text;
    for (const auto& message : report.messages()) text += message + "\n";
    return text;
}

// The wizard's row of a slot the synthetic games fill.
const setup_asset_row& row_of(asset_slot slot) {
    const bool second_game = slot == 8 || slot == 9;
    const std::uint8_t variant = !second_game ? variant_first_game : slot == 8 ? variant_halvern : variant_kestine;
    const setup_asset_row* row = find_asset_row(second_game ? 2 : 1, variant, slot);
    if (row == nullptr) throw std::logic_error(fmt::format("no row for slot {}", slot));
    return *row;
}

// A desktop file chooser opens on the row's first filter: the file must be
// among what it shows, without the user turning to "All Files".
void expect_default_filter_shows(const setup_asset_row& row, const fs::path& path) {
    ASSERT_FALSE(row.filters.empty()) << row.name;
    const std::string_view patterns = row.filters.front().pattern;
    const std::string extension = path.extension().string();
    bool shown = false;
    for (std::size_t at = 0; at <= patterns.size() && !shown;) {
        const std::size_t end = std::min(patterns.find(';', at), patterns.size());
        const std::string_view pattern = patterns.substr(at, end - at);
        shown = pattern == "*" || (extension.size() > 1 && pattern == std::string_view(extension).substr(1));
        at = end + 1;
    }
    EXPECT_TRUE(shown) << path.filename() << " is hidden by the filter \"" << row.filters.front().name << "\" ("
                       << patterns << ")";
}

// One validation job of the wizard's kind, over files chosen in the row's
// file dialog; the report's messages on failure.
void accept(setup_state& state, asset_slot slot, std::vector<fs::path> paths) {
    for (const fs::path& path : paths) expect_default_filter_shows(row_of(slot), path);
    validation_report report;
    const bool accepted = validate_asset_source({state, report, slot, std::move(paths)});
    setup_result record;
    std::string results;
    while (state.results.pop(record)) results += std::string(record.text()) + "\n";
    ASSERT_TRUE(accepted) << "slot " << slot << ":\n" << report_text(report) << results;
    ASSERT_EQ(report.state(), validation_report::state_succeeded);
}

void extract(setup_state& state, asset_slot key, std::uint32_t mask) {
    const fs::path target = asset_slot_folder_path(assets_folder(), key);
    fs::remove_all(target);
    validation_report report;
    ASSERT_TRUE(run_extraction_job({state, report, target, mask, 0}, {.sync = false})) << report_text(report);
}

// Optional files a synthetic drive leaves out: the progress regions of the
// second game's tracks 1 to 5, which the game measures with built-in regions.
bool left_out(const std::string& name) {
    return name.ends_with("/progress.rom") && name.find("TRACK") != std::string::npos &&
           name[name.rfind('/') - 1] >= '1' && name[name.rfind('/') - 1] <= '5';
}

// Every entry of the slot's list is in the data folder: the required ones and
// the optional ones the games read.
void expect_every_entry(const fs::path& data_folder, asset_slot slot) {
    for (const auto& entry : extraction_list_for_slot(slot)) {
        std::error_code error;
        const auto size = fs::file_size(data_folder / entry.name, error);
        if (entry.required == 0 && left_out(entry.name)) continue;
        EXPECT_FALSE(error) << entry.name << " was not extracted";
        EXPECT_GE(size, std::max<std::uint32_t>(entry.min_size, 1)) << entry.name;
    }
}

// The folders of a list that hold a catalogue.
std::set<std::string> catalogue_folders(const extraction_list& list) {
    std::set<std::string> folders;
    for (const auto& entry : list) {
        const auto slash = entry.name.rfind('/');
        if (slash != std::string::npos && entry.name.substr(slash + 1) == "objects.rom") {
            folders.insert(entry.name.substr(0, slash));
        }
    }
    return folders;
}

// Reads every catalogue whole: objects, models and textures. The first
// game's track folders gain their finish-line copy.
void expect_catalogues_load(const fs::path& data_folder, const extraction_list& list, std::uint8_t variant,
                            std::uint8_t game) {
    for (const auto& folder : catalogue_folders(list)) {
        try {
            object_loader loader(0, folder, {data_folder, variant}, true);
            EXPECT_EQ(loader.game(), game) << folder;
            EXPECT_GT(loader.texture_count(), 0) << folder;
            if (game == 1 && folder.starts_with("TRACKS/")) EXPECT_GE(loader.finish_line_object(), 0) << folder;
        } catch (const std::exception& error) {
            ADD_FAILURE() << folder << ": " << error.what();
        }
    }
}

// The second game's first folder holds, at the plain texture's index, the
// texture its 2-D layer draws fades, bars and radar blips from: every texel
// opaque white (all ones in any of the texel layouts), or the shapes vanish
// where they sample a clear one.
void expect_plain_texture_white(const fs::path& data_folder, std::uint8_t variant) {
    object_loader loader(0, "STATIC", {data_folder, variant}, true);
    const decoded_texture* plain = loader.textures().get_texture(plain_texture.texture);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->texels.empty());
    const auto clear = std::ranges::find_if(plain->texels, [](std::uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(clear, plain->texels.end()) << plain->name << " byte " << (clear - plain->texels.begin())
                                          << " is not white";
}

// The road under a point of the drawing axes, queried from 2 units above it
// as a car's wheel would: how far the point lies above the road, upright
// (the query's height runs along the road's downward normal, which leans on
// a slope), or nothing off the road.
std::optional<float> road_height_under(const road_block& road, const vec3_f32& drawing) {
    // Simulation axes: x forward (drawing z), y right (drawing x), z down.
    const vector3 p{drawing[2], drawing[0], -(drawing[1] + 2.0f)};
    matrix3 frame{};
    float height = 0;
    surface_info info;
    if (!query_road_surface(road, nullptr, p, frame, height, info, 3.0f) || !(frame[8] > 0.5f)) return std::nullopt;
    return -height / frame[8] - 2.0f;
}

// A track folder's road data, drone paths and world file, each through its
// reader; the world's scenery finds its models in the track's catalogue, its
// road pieces stand on the road the road data describes (so what is drawn is
// what is driven on) and its props beside it.
void expect_track_loads(const fs::path& data_folder, const std::string& track_folder, std::uint8_t variant,
                        std::uint8_t game) {
    SCOPED_TRACE(track_folder);
    reset_road_pool();
    EXPECT_NO_THROW(read_dpath(data_folder / track_folder));
    reset_road_pool();
    ASSERT_NO_THROW(read_road_data(data_folder / track_folder, game));
    const road_block* road = road_blocks().active();
    ASSERT_NE(road, nullptr);
    loader_registry registry;
    registry.set_origin({data_folder, variant});
    const auto track_loader = registry.acquire(track_folder);
    track_loader->read_catalog();
    object_tree tree(registry);
    try {
        load_world_data(data_folder / track_folder / "worlds.rom", 0, tree, registry);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "worlds.rom: " << error.what();
        return;
    }
    ASSERT_GE(first_world_node, 0);
    const std::int32_t ground = track_loader->find_object_index("GROUND");
    std::set<std::int32_t> road_pieces;
    for (int piece = 0;; ++piece) {
        const std::int32_t index = track_loader->find_object_index(fmt::format("ROAD{:03d}", piece));
        if (index < 0) break;
        road_pieces.insert(index);
    }
    EXPECT_GT(road_pieces.size(), 4u);
    // Every node but the world's root shows a model of the catalogue.
    std::size_t with_model = 0, nodes = 0, on_road = 0, props = 0;
    for (std::int32_t at = 0; at < object_tree_capacity; ++at) {
        const object_tree_node& node = tree.node(at);
        if (node.in_use == 0 || at == first_world_node) continue;
        ++nodes;
        if (!node.shows_model()) continue;
        ++with_model;
        const auto height = road_height_under(*road, node.position());
        if (road_pieces.contains(node.model.object)) {
            ASSERT_TRUE(height.has_value()) << "road piece " << node.model.object << " off the road";
            EXPECT_NEAR(*height, 0.0f, 0.05f) << "road piece " << node.model.object;
            ++on_road;
        } else if (node.model.object != ground) {
            EXPECT_FALSE(height.has_value()) << "prop " << node.model.object << " on the road";
            ++props;
        }
    }
    EXPECT_GT(nodes, 0u);
    EXPECT_EQ(with_model, nodes) << "scenery without a model in the catalogue";
    EXPECT_EQ(on_road, road_pieces.size());
    EXPECT_GT(props, 0u);
    reset_road_pool();
}

// A whole game stays small: its drive well under 100 MB.
void expect_small(const fs::path& drive) {
    std::error_code error;
    EXPECT_LT(fs::file_size(drive, error), 60'000'000u) << drive;
    EXPECT_FALSE(error) << drive;
}

TEST(synthetic_game_setup, first_game_with_drones_and_audio_roms) {
    const fs::path drives = drives_folder();
    expect_small(drives / "ostrel.raw");
    setup_state state;
    ASSERT_NO_FATAL_FAILURE(accept(state, 0, {drives / "ostrel.raw"}));
    for (asset_slot slot = 1; slot <= 4; ++slot) {
        ASSERT_NO_FATAL_FAILURE(
            accept(state, slot, {drives / std::string(audio_rom_names[static_cast<std::size_t>(slot - 1)])}));
    }
    ASSERT_NO_FATAL_FAILURE(accept(state, 6, {drives / "ostrel-drones.raw"}));
    // The wizard's first-game extraction: the drive, the ROMs and the drones.
    ASSERT_NO_FATAL_FAILURE(extract(state, 0, 0x5F));
    const fs::path data = asset_slot_folder_path(assets_folder(), 0);
    expect_every_entry(data, 0);
    expect_every_entry(data, 6);
    expect_every_entry(data, 13);
    EXPECT_TRUE(asset_slot_files_present(assets_folder(), 0));
    EXPECT_TRUE(asset_slot_files_present(assets_folder(), 5));

    auto list = extraction_list_for_slot(0);
    const auto drones = extraction_list_for_slot(6);
    list.insert(list.end(), drones.begin(), drones.end());
    expect_catalogues_load(data, list, 2, 1);
    for (int track = 1; track <= 7; ++track) {
        for (const char* kind : {"TRACK", "MIRROR"}) {
            expect_track_loads(data, "TRACKS/" + std::string(kind) + std::to_string(track), 2, 1);
            // A race (or the attract's demo race) on this track finds its
            // checkpoints on the road and routes through them.
            SCOPED_TRACE(fmt::format("{}{} route", kind, track));
            reset_road_pool();
            ASSERT_NO_THROW(read_road_data(data / "TRACKS" / (std::string(kind) + std::to_string(track)), 1));
            ostrel_track_route route{};
            ostrel_checkpoint_race race{};
            EXPECT_NO_THROW({
                set_up_track_checkpoints(route, race, track - 1, road_blocks().active(), kind[0] == 'M');
                build_race_route(route, road_blocks().active());
            });
        }
    }
    const auto words = read_audio_rom_words([&](std::string_view name) { return data / name; });
    EXPECT_EQ(words.size(), 2 * audio_rom_size / 2);

    // The high-score table kept beside the drive, as the game reads it from
    // its own folder of the save folder.
    const test::temp_folder save_folder;
    const fs::path high_scores = high_score_file_path(save_folder.path());
    fs::create_directories(high_scores.parent_path());
    fs::copy_file(drives / high_score_file_name, high_scores);
    high_score_book book;
    load_high_scores(book, save_folder.path());
    const high_score_table& scores = book.table;
    EXPECT_EQ(scores[0][0].time_ms, 75000u);
    EXPECT_EQ(scores[0][0].name_view(), "ARIN");
    EXPECT_EQ(scores[6][9].time_ms, 75000u + 5000 * 6 + 1500 * 9);
}

// The wizard's last step writes the imported save data into the save folder;
// the game's player data then reads it back whole.
void write_and_read_imported_saves(save_data_import& import, const fs::path& save_folder) {
    fs::remove_all(save_folder);
    {
        std::lock_guard lock(import.lock);
        ASSERT_NO_THROW(write_imported_save_data(import, save_folder));
    }
    player_data_services services;
    services.save_folder = save_folder;
    player_data players(std::move(services));
    players.load_player_profiles();
    ASSERT_EQ(players.players.count(), 3);
    EXPECT_EQ(players.players.used()[0].name(), "ARIN");
    players.load_scores();
    EXPECT_TRUE(players.scores_loaded());
    // Nothing was found damaged: no bad copy was put aside.
    for (const auto& file : fs::directory_iterator(players.players_folder_path())) {
        EXPECT_NE(file.path().extension(), ".bad") << file.path();
    }
    EXPECT_TRUE(fs::exists(save_folder / "qrunvx" / "PHAN" / "phan2_3.rom"));
}

void set_up_second_game(const std::string& drive, asset_slot slot, std::uint8_t variant) {
    expect_small(drives_folder() / drive);
    setup_state state;
    // The wizard imports the cabinet's save data while it validates the drive.
    save_data_import import;
    import.clear();
    state.save_import = &import;
    ASSERT_NO_FATAL_FAILURE(accept(state, slot, {drives_folder() / drive}));
    {
        std::lock_guard lock(import.lock);
        EXPECT_EQ(import.profiles.records.size(), 3u);
        EXPECT_NE(import.scores_copy, nullptr);
        EXPECT_FALSE(import.teams_copy.empty());
        EXPECT_EQ(import.ghost_files.count("phan2_3.rom"), 1u);
    }
    ASSERT_NO_FATAL_FAILURE(extract(state, slot, std::uint32_t{1} << slot));
    ASSERT_NO_FATAL_FAILURE(write_and_read_imported_saves(import, saves_folder(drive.substr(0, drive.find('.')))));
    const fs::path data = asset_slot_folder_path(assets_folder(), slot);
    expect_every_entry(data, slot);
    EXPECT_TRUE(asset_slot_files_present(assets_folder(), slot));
    expect_catalogues_load(data, extraction_list_for_slot(slot), variant, 2);
    expect_plain_texture_white(data, variant);
    for (int track = 1; track <= 8; ++track) {
        for (const char* kind : {"TRACKS/TRACK", "TRACKS/DEV/TRACK"}) {
            expect_track_loads(data, kind + std::to_string(track), variant, 2);
        }
    }
    sound_bank_loader banks;
    banks.set_data_path([&](std::string_view relative) { return data / relative; });
    for (const std::uint8_t language : {0, 1, 2, 3, 5}) {
        EXPECT_NO_THROW(banks.load_sound_bank_set(language)) << int{language};
        EXPECT_EQ(banks.bank_count(), 12u);
    }
    for (std::uint16_t row = 1; row <= music_track_count; ++row) {
        const std::string name(music_track_row(row).name);
        EXPECT_NO_THROW(music_stream(data / ("AUDIO/" + name + ".str"), name, false)) << name;
    }
}

TEST(synthetic_game_setup, halvern_edition_from_a_chd) { set_up_second_game("vennix-halvern.chd", 8, 4); }

TEST(synthetic_game_setup, kestine_edition) { set_up_second_game("vennix-kestine.raw", 9, 5); }

}  // namespace
}  // namespace tvl
