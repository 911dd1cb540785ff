// A user sets up each game through the wizard's pages: clicks in the
// headless launcher, files chosen through the dialog seam (answered from
// another thread), jobs on a pool, and the program restarted afterwards.

#include "fixtures/drive_image_writer.h"
#include "games/vennix/players/player_record.h"
#include "restart_check.h"
#include "setup/audio_rom_maker.h"
#include "fixtures/chd_tool.h"
#include "setup/game_drive.h"
#include "setup/zip_writer.h"
#include "ui/ui_host.h"
#include "wizard_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using fixtures::build_drive_image;
using fixtures::drive_file;

// Indexed by socket number, so the order matters: choose_roms stores the ROM of socket 0 as
// audio.u62 in the expected tree, and that of socket 3 as audio.u49.
constexpr const char* rom_names[] = {"audio.u62", "audio.u61", "audio.u53", "audio.u49"};

enum class container { raw, chd };
enum class roms { none, loose, zip };

// One run through the wizard. The test reads `audio` and `drones` for game 1, `variant` and
// `delta` for game 2, and `drive` for both.
struct setup_case {
    const char* name;
    std::uint8_t game;
    std::uint8_t variant;  // second game: 4 Halvern, 5 Kestine
    container drive;
    bool delta;            // second game: a delta file over the CHD
    roms audio;            // first game
    bool drones;           // first game: the predecessor's drive as well
};

void PrintTo(const setup_case& c, std::ostream* out) { *out << c.name; }

// A version-25 players.rwm with sealed profiles named as given.
std::string players_file(const std::vector<std::string>& names) {
    // Five header bytes: the version, the number of records in a single byte, then three zeros.
    // The records follow without gaps.
    std::string file = {25, static_cast<char>(names.size()), 0, 0, 0};
    for (std::size_t i = 0; i < names.size(); ++i) {
        player_record record;
        std::copy(names[i].begin(), names[i].end(), record.bytes.begin() + player_record::name_offset);
        // Numbers differ per record: the first is "5550001", the second "5550002".
        const std::string number = "555000" + std::to_string(i + 1);
        std::copy(number.begin(), number.end(), record.bytes.begin() + player_record::number_offset);
        record.bytes[player_record::last_used_offset] = static_cast<std::uint8_t>(0x40 + i);
        // The seal goes on after the name, number and last-used byte are in place.
        record.seal();
        file.append(record.bytes.begin(), record.bytes.end());
    }
    return file;
}

// The four save files must stay last and in this order: the delta case finds players.rwm at
// files.size() - 4 and leaves the last four out when it alters game files.
std::vector<drive_file> second_game_drive(asset_slot slot) {
    auto files = test::game_drive_files(slot, {.mean_file_bytes = 1500});
    files.push_back({"PLAYERS/players.rwm", players_file({"ALPHA", "BRAVO"})});
    files.push_back({"PLAYERS/scores.rwm", ""});
    files.push_back({"PLAYERS/teams.rwm", ""});
    files.push_back({"PHAN/phan2_3.rom", std::string(100, 'g')});
    return files;
}

// The rig is declared before `expected`, whose initializer reads rig.files, so the two members
// must keep this order.
class end_to_end : public testing::TestWithParam<setup_case> {
protected:
    // A CHD is converted from a raw image, so the raw file is written in either case and the CHD
    // lands beside it.
    fs::path write_drive(const std::vector<drive_file>& files, const std::string& name, container kind) {
        const fs::path raw = rig.files / (name + ".img");
        build_drive_image(files).write_to(raw);
        if (kind == container::raw) return raw;
        const fs::path chd = rig.files / (name + ".chd");
        fixtures::create_chd(raw, chd, "zlib");
        return chd;
    }

    // Writes the four ROMs under names that say nothing of their socket, with a copy under the
    // proper name in the expected tree. The wizard can therefore sort them by content alone,
    // whether they come as loose files or in an archive.
    void choose_roms(roms kind) {
        std::vector<fs::path> loose;
        std::vector<test::zip_member> members;
        for (std::size_t socket = 0; socket < 4; ++socket) {
            const auto rom = test::first_game_rom(socket);
            const fs::path path = rig.files / ("rom" + std::to_string(socket) + ".bin");
            test::write_text_file(path, rom);
            test::write_text_file(expected / rom_names[socket], rom);
            loose.push_back(path);
            members.push_back({"set/" + std::to_string(socket), rom});
        }
        // The archive is browsed from row 3 and the loose files from row 1. Either way a single
        // answer has to fill the four ROM rows, which the caller checks after settling.
        if (kind == roms::zip) {
            test::write_zip(rig.files / "roms.zip", members);
            rig.browse(3, {rig.files / "roms.zip"});
        } else {
            rig.browse(1, loose);
        }
        const auto request = rig.dialogs.last_request();
        EXPECT_TRUE(request.allow_many);
        // A failed ASSERT here leaves choose_roms but not the test that called it; it guards the
        // indexing below.
        ASSERT_EQ(request.filters.size(), 2u);
        EXPECT_STREQ(request.filters[0].name, "Audio ROMs");
        EXPECT_STREQ(request.filters[0].pattern, "u62;u61;u53;u49");
        EXPECT_STREQ(request.filters[1].name, "ZIP File");
        EXPECT_STREQ(request.filters[1].pattern, "zip");
    }

    test::wizard_rig rig;
    fs::path expected = rig.files / "expected";
};

TEST_P(end_to_end, the_game_is_set_up_and_offered_after_a_restart) {
    const setup_case& c = GetParam();
    fs::create_directories(expected);
    auto& wizard = rig.open(c.game);
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 2);

    asset_slot drive_slot = 0;
    fs::path data_folder = rig.asset_folder / "qrunos";
    if (c.game == 1) {
        // Different seeds for this drive and the predecessor's give the two different contents.
        const auto files = test::game_drive_files(0, {.mean_file_bytes = 1500, .seed = 4});
        test::write_expected_files(expected, 0, files);
        rig.browse(0, {write_drive(files, "ostrel", c.drive)});
        choose_roms(c.audio);
        if (c.drones) {
            const auto drones = test::game_drive_files(6, {.mean_file_bytes = 1500, .seed = 5});
            // Both drives are added to one expected tree, because the predecessor's files are
            // extracted into the same data folder.
            test::write_expected_files(expected, 6, drones);
            rig.browse(6, {write_drive(drones, "drones", container::raw)});
        }
    } else {
        // The page starts on Kestine, so just Halvern needs a click; the assertion below confirms
        // both choices.
        if (c.variant == variant_halvern) {
            rig.click("##Variant");
            rig.click("Quorran Vennix: Halvern", "");  // in the combo's own popup
        }
        ASSERT_EQ(wizard.variant(), c.variant);
        // The drive slots are 8 and 9, and a delta row sits three above its drive: 11 for Halvern,
        // 12 for Kestine.
        drive_slot = c.variant == variant_halvern ? 8 : 9;
        data_folder = rig.asset_folder / (c.variant == variant_halvern ? "qrunvxh" : "qrunvxk");
        auto files = second_game_drive(drive_slot);
        const fs::path drive = write_drive(files, "vennix", c.drive);
        rig.browse(drive_slot, {drive});
        // The delta row cannot be browsed until its drive is valid, so the drive's check has to
        // finish first.
        ASSERT_TRUE(rig.settle());
        if (c.delta) {
            // The cabinet rewrote some files and its players since the dump.
            for (std::size_t i = 5; i + 4 < files.size(); i += 29) files[i].data[0] ^= 0x33;
            // A third profile tells the sources apart later: "Profiles: 3/3" can come from the
            // delta, while the base CHD holds two.
            files[files.size() - 4].data = players_file({"ALPHA", "BRAVO", "CHARLIE"});
            build_drive_image(files).write_to(rig.files / "changed.img");
            // The last argument is the parent CHD that the delta is made against.
            fixtures::create_chd(rig.files / "changed.img", rig.files / "vennix.dif", "zlib", drive);
            rig.browse(static_cast<asset_slot>(drive_slot + 3), {rig.files / "vennix.dif"});
        }
        // Taken after the delta block, so that the expected tree holds the altered files when
        // there is a delta.
        test::write_expected_files(expected, drive_slot, files);
    }
    ASSERT_TRUE(rig.settle());
    for (const setup_asset_row& row : asset_rows_for(c.game, wizard.variant())) {
        // Required rows are filled in each case; slot 6 counts when the predecessor's drive was
        // given, and slots 11 and 12 when a delta was.
        const bool chosen = row.required != 0 || (row.slot == 6 && c.drones) || (row.slot >= 11 && c.delta);
        EXPECT_EQ(rig.state_of(row.slot), chosen ? asset_state::valid : asset_state::none) << row.name;
    }
    ASSERT_TRUE(rig.shows("Click \"Next\" to proceed."));

    rig.click("Next");
    // The second game has a save-data page between the assets and the storage page; the first game
    // goes straight to storage.
    if (c.game == 2) {
        ASSERT_EQ(wizard.page(), 3);
        EXPECT_TRUE(rig.shows(c.delta ? "Profiles: 3/3" : "Profiles: 2/2"));
        rig.click("Next");
    }
    ASSERT_EQ(wizard.page(), wizard.last_page() - 1);
    EXPECT_TRUE(rig.shows(data_folder.string()));
    EXPECT_TRUE(rig.shows("Click \"Next\" to proceed with extracting data."));
    EXPECT_GT(wizard.required_bytes(), 0u);

    rig.click("Next");
    ASSERT_EQ(wizard.page(), wizard.last_page());
    std::vector<double> seen;
    ASSERT_TRUE(rig.run_until([&] {
        // Progress is sampled at each poll; the sorted check below then means it did not run
        // backwards.
        seen.push_back(wizard.progress());
        return wizard.result() != 0;
    }));
    ASSERT_EQ(wizard.result(), 1) << wizard.failure_text();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    rig.ui.frame();
    EXPECT_TRUE(rig.shows("Done!"));
    EXPECT_TRUE(rig.shows("100.0%"));
    // One bit per slot: 0x1F is the drive and four ROMs (bits 0 to 4), and 0x5F adds bit 6 for the
    // predecessor's drive. With a delta, its bit stands in place of the drive's: 1 << 12 for
    // Kestine, not 1 << 9.
    EXPECT_EQ(wizard.extraction_mask(), c.game == 1 ? (c.drones ? 0x5Fu : 0x1Fu)
                                                    : 1u << (c.delta ? drive_slot + 3 : drive_slot));
    EXPECT_TRUE(test::trees_equal(expected, data_folder));

    // Without a restart the launcher already offers the game.
    const std::uint32_t ready = c.game == 1 ? first_game_ready : (1u << drive_slot);
    EXPECT_EQ(rig.ui.host.availability & ready, ready);

    if (c.game == 2) {
        const fs::path players = rig.save_folder / "qrunvx" / "PLAYERS";
        const std::string written = test::read_text_file(players / "players.rwm");
        // The written file has room for 1024 records of 516 bytes after the 5-byte header, 528389
        // bytes, however few are in use; byte 1 holds the count.
        ASSERT_EQ(written.size(), 5u + 1024u * 516u);
        EXPECT_EQ(written[1], c.delta ? 3 : 2);
        // The first record starts at byte 5 and its name 8 bytes into it.
        EXPECT_EQ(written.substr(5 + 8, 5), "ALPHA");
        EXPECT_TRUE(fs::exists(players / "scores.rwm"));
        EXPECT_EQ(test::read_text_file(rig.save_folder / "qrunvx" / "PHAN" / "phan2_3.rom"), std::string(100, 'g'));
    }

    rig.click("Done");
    EXPECT_EQ(rig.wizard(), nullptr);

    // The settings file already holds the result, and a restarted program
    // finds the game set up.
    const auto restarted = test::restart_with(rig.ui.settings->settings_file);
    EXPECT_EQ(restarted.asset_folder, rig.asset_folder);
    if (c.game == 1) {
        EXPECT_TRUE(restarted.first_game_set_up);
        EXPECT_NE(restarted.availability & first_game_ready, 0u);
    } else {
        EXPECT_TRUE(restarted.second_game_set_up);
        EXPECT_EQ(restarted.second_game_variant, c.variant);
        EXPECT_NE(restarted.availability & (1u << drive_slot), 0u);
    }
    const std::string text = test::read_text_file(rig.ui.settings->settings_file);
    EXPECT_NE(text.find(rig.asset_folder.string()), std::string::npos) << text;
}

// Between them the cases cover both games, both drive containers, loose and zipped ROMs, and both
// second-game versions. The delta goes with the CHD case because it needs a CHD as its parent.
// GoogleTest builds the test names from the case names, so these must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    setup_wizard, end_to_end,
    testing::Values(setup_case{"first_game_raw_loose", 1, 0, container::raw, false, roms::loose, false},
                    setup_case{"first_game_chd_zip_drones", 1, 0, container::chd, false, roms::zip, true},
                    setup_case{"halvern_raw", 2, variant_halvern, container::raw, false, roms::none, false},
                    setup_case{"kestine_chd_delta", 2, variant_kestine, container::chd, true, roms::none, false}),
    [](const testing::TestParamInfo<setup_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvl
