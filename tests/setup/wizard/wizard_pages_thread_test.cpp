// The wizard's pages, rows, dialogs and popups, driven through the headless
// launcher with jobs on a pool and dialogs answered from other threads.

#include "base/config.h"
#include "fixtures/drive_image_writer.h"
#include "games/vennix/players/save_data_import.h"
#include "games/vennix/players/player_record.h"
#include "log_capture.h"
#include "restart_check.h"
#include "setup/audio_rom_maker.h"
#include "fixtures/chd_tool.h"
#include "setup/game_drive.h"
#include "setup/zip_writer.h"
#include "support/environment_guard.h"
#include "wizard_rig.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <future>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using fixtures::build_drive_image;
using fixtures::drive_file;
using test::wizard_rig;

// Builds a five-byte header (version 25, record count, three zeros) followed by one record per
// name. The numbers run 7770001, 7770002 and so on; the save-data test relies on them, since the
// Save Data screen labels its check boxes "Keep:" plus the number.
std::string players_file_bytes(const std::vector<std::string>& names) {
    std::string file = {25, static_cast<char>(names.size()), 0, 0, 0};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A new record per name, so nothing of the previous one's bytes carries over.
        player_record record;
        std::copy(names[i].begin(), names[i].end(), record.bytes.begin() + player_record::name_offset);
        const std::string number = "777000" + std::to_string(i + 1);
        std::copy(number.begin(), number.end(), record.bytes.begin() + player_record::number_offset);
        record.bytes[player_record::last_used_offset] = static_cast<std::uint8_t>(0x40 + i);
        // Sealing comes after the last field is set and before the bytes are appended.
        record.seal();
        file.append(record.bytes.begin(), record.bytes.end());
    }
    return file;
}

// Takes the list by value and returns it with four save files added: two profiles, empty scores
// and teams files, and one ghost. The two profiles are what the pages later count as "Profiles:
// 2/2".
std::vector<drive_file> with_save_data(std::vector<drive_file> files) {
    files.push_back({"PLAYERS/players.rwm", players_file_bytes({"ALPHA", "BRAVO"})});
    files.push_back({"PLAYERS/scores.rwm", ""});
    files.push_back({"PLAYERS/teams.rwm", ""});
    files.push_back({"PHAN/phan1_1.rom", std::string(80, 'p')});
    return files;
}

// Drives, ROMs and wrong files made once for the suite.
class wizard_pages : public testing::Test {
protected:
    // Building images and CHDs is slow enough to do once. The tests share these files, so none may
    // change or delete them; a test that has to remove its drive works on a copy in its own rig.
    static void SetUpTestSuite() {
        sources_ = new test::temp_folder;
        const auto& dir = *sources_;
        build_drive_image(with_save_data(test::game_drive_files(8, {.mean_file_bytes = 800}))).write_to(dir / "halvern.img");
        // A second valid Halvern drive with other contents. Slot 8 accepts either one, so tests
        // can tell from the accepted source which pick won.
        build_drive_image(with_save_data(test::game_drive_files(8, {.mean_file_bytes = 700, .seed = 9})))
            .write_to(dir / "halvern_b.img");
        build_drive_image(with_save_data(test::game_drive_files(9, {.mean_file_bytes = 800}))).write_to(dir / "kestine.img");
        fixtures::create_chd(dir / "kestine.img", dir / "kestine.chd", "zlib");
        // The delta is made from the same image as its parent, so it is a valid delta that changes
        // no file.
        fixtures::create_chd(dir / "kestine.img", dir / "kestine.dif", "zlib", dir / "kestine.chd");
        build_drive_image(test::game_drive_files(6, {.mean_file_bytes = 300})).write_to(dir / "drones.img");
        auto incomplete = test::game_drive_files(0, {.mean_file_bytes = 300});
        // Drops the fourth file of the list; the wrong-file test expects that file's name in the
        // message, as entry 3 of the extraction list.
        incomplete.erase(incomplete.begin() + 3);
        build_drive_image(incomplete).write_to(dir / "incomplete.img");
        // A second-game drive without its player files: reading them fails.
        build_drive_image(test::game_drive_files(9, {.mean_file_bytes = 300})).write_to(dir / "no_players.img");
        // The same junk under two extensions takes two paths: as .img it fails for lack of a file
        // system, as .chd it fails as invalid CHD data.
        test::write_text_file(dir / "junk.img", std::string(3000, 'j'));
        test::write_text_file(dir / "junk.chd", std::string(3000, 'j'));
        test::write_text_file(dir / "short.bin", std::string(1000, 'r'));
        // The CRC is forced to a chosen value, so this ROM gets past the size check and is refused
        // for its checksum.
        test::write_text_file(dir / "unknown.bin", test::rom_with_crc(0x12345678, 7));
        test::write_text_file(dir / "old.bin", test::predecessor_rom(0));
        test::write_zip(dir / "no_roms.zip", {{"readme.txt", "nothing here"}});
        std::vector<test::zip_member> three;
        for (std::size_t socket = 0; socket < 3; ++socket) three.push_back({"r" + std::to_string(socket), test::first_game_rom(socket)});
        // Holds the ROMs of sockets 0 to 2 and lacks the fourth, so the set is incomplete although
        // row 2 would find its own ROM inside.
        test::write_zip(dir / "three.zip", three);
    }
    // Pairs with the `new` in SetUpTestSuite and runs after the last test of the suite.
    static void TearDownTestSuite() { delete sources_; }
    static fs::path source(const std::string& name) { return *sources_ / name; }

    // Second game, Halvern drive accepted, on the asset page.
    setup_wizard_screen& halvern_accepted(wizard_rig& rig, const std::string& drive = "halvern.img") {
        // Brings a fresh rig to page 2 with slot 8 valid. The reference belongs to the rig's open
        // wizard and must not be used once that is closed. One dialog is opened on the way, which
        // tests that count dialogs have to include.
        auto& wizard = rig.open(2);
        rig.click("Next");
        rig.click("##Variant");
        rig.click("Quorran Vennix: Halvern", "");
        rig.browse(8, {source(drive)});
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can stand only in a function
        // that returns void.
        EXPECT_TRUE(rig.settle());
        EXPECT_EQ(rig.state_of(8), asset_state::valid);
        return wizard;
    }

    static test::temp_folder* sources_;
};

test::temp_folder* wizard_pages::sources_ = nullptr;

// Uses EXPECT, so one run reports the missing texts together and not just the first.
void expect_all_shown(const wizard_rig& rig, const std::vector<std::string>& texts) {
    for (const auto& text : texts) EXPECT_TRUE(rig.shows(text)) << text;
}

TEST_F(wizard_pages, first_game_introduction) {
    wizard_rig rig;
    rig.open(1);
    // Texts are matched item by item. Where the page draws a sentence in pieces, such as a file
    // name in the middle, the pieces are listed separately, with the leading spaces they are drawn
    // with.
    expect_all_shown(rig, {
        "For this game, \"Quorran: Ostrel\" assets are required. This includes the following files:",
        "A copy of a \"Quorran: Ostrel\" arcade hard drive:",
        "qrunos",
        " CHD or raw hard drive dump",
        "All four Audio ROMs:",
        "audio.u62", "audio.u61", "audio.u53", "audio.u49",
        "Optionally, a copy of the original \"Quorran\" hard drive (",
        "\"qrun\"",
        " CHD or raw hard drive dump)",
        "adds the white color option to the original 8 cars.",
        "If these are all available, click \"Next\" to begin specifying their locations or \"Close\" to quit the "
        "setup process.",
        "Close", "Back", "Next",
    });
}

TEST_F(wizard_pages, second_game_introduction) {
    wizard_rig rig;
    auto& wizard = rig.open(2);
    expect_all_shown(rig, {
        "For this game, \"Quorran Vennix\" assets are required. The following are supported:",
        "\"Quorran Vennix: Kestine\" arcade hard drive",
        "\"Quorran Vennix: Halvern\" arcade hard drive",
        "(", "qrunvxk", "qrunvxh", " CHD or raw hard drive dump)",
        "Note: The original \"Quorran Vennix\" is not currently supported.",
        "Optionally, if a MAME CHD is provided, a MAME delta CHD (",
        ".dif",
        " file) allows player profiles, wisp",
        "drivers, and fast times to be imported.",
        "Player profiles, wisp drivers, and fast times may still be imported through the base CHD or the raw hard "
        "drive dump of the game.",
        "If these are all available, click \"Next\" to begin specifying their locations or \"Close\" to quit the "
        "setup process.",
    });
    // No rows until the version page chooses one.
    EXPECT_EQ(wizard.variant(), 0);
    // The version is still 0 here, so neither the Kestine drive row nor the Halvern one exists;
    // asking for them has to give nothing.
    EXPECT_FALSE(wizard.row(9));
    EXPECT_FALSE(wizard.row(8));
}

// The introductions' optional-drive paragraphs read as one text at the
// wizard's width: every line starts at the page's left and ends inside it,
// lines follow a font size apart, and the piece that begins a new word runs
// on after the one before it ("wisp" is not left on a line of its own).
TEST_F(wizard_pages, introduction_paragraphs_flow_as_one_text) {
    const struct {
        std::uint8_t game;
        std::vector<std::string> pieces;  // the last begins a new word
    } cases[] = {
        {1,
         {"Optionally, a copy of the original \"Quorran\" hard drive (", "\"qrun\"", " CHD or raw hard drive dump)",
          "adds the white color option to the original 8 cars."}},
        {2,
         {"Optionally, if a MAME CHD is provided, a MAME delta CHD (", ".dif", " file) allows player profiles, wisp",
          "drivers, and fast times to be imported."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.game));
        wizard_rig rig;
        rig.open(c.game);
        rig.ui.frame();
        const ImGuiWindow* page = nullptr;
        // ImGui names a child window after its parent, a slash, its own name and an id, so the
        // page is found by prefix.
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(window->Name).starts_with("Tarvolt Setup/SetupContent")) page = window;
        ASSERT_TRUE(page);
        // The paragraph's items: from its first piece on, while they belong to it.
        std::vector<test::headless_ui::item> items;
        // Collects one unbroken run of items: it starts at the first piece, takes items whose
        // label is one of the pieces, and stops at the first foreign label. The same label further
        // down the page is thus not mixed in.
        for (const auto& item : rig.ui.items) {
            const bool of_paragraph = std::find(c.pieces.begin(), c.pieces.end(), item.label) != c.pieces.end();
            if (item.label == c.pieces.front() && items.empty()) items.push_back(item);
            else if (!items.empty() && of_paragraph) items.push_back(item);
            else if (!items.empty()) break;
        }
        ASSERT_GE(items.size(), c.pieces.size());
        const float left = page->WorkRect.Min.x, right = page->WorkRect.Max.x;
        const float font_size = rig.ui.ui->shared().fonts.body->FontSize;
        // The distinct top edges, in ascending order, are the paragraph's lines; pieces that share
        // a line add one entry.
        std::set<float> tops;
        for (const auto& item : items) {
            SCOPED_TRACE(item.label);
            EXPECT_GE(item.min.x, left);
            EXPECT_LE(item.max.x, right + 1);  // a text item's width is rounded up
            tops.insert(item.min.y);
        }
        std::size_t line = 0;
        for (const float top : tops) {
            // Line n must start n font sizes below the first, the third for instance two font
            // sizes down. Item spacing between lines would break this.
            EXPECT_FLOAT_EQ(top, *tops.begin() + static_cast<float>(line++) * font_size);
            float line_left = FLT_MAX;
            // The leftmost piece on the line decides; the others on it may start anywhere to its
            // right.
            for (const auto& item : items)
                if (item.min.y == top) line_left = std::min(line_left, item.min.x);
            EXPECT_FLOAT_EQ(line_left, left) << "a line starts at the page's left";
        }
        // The new word runs on after the piece before it, a word space
        // apart, or, when it would not fit there, starts the next line.
        const auto word = std::find_if(items.begin(), items.end(),
                                       [&](const auto& item) { return item.label == c.pieces.back(); });
        // Keeps `word - 1` inside the list: the new word needs a piece before it.
        ASSERT_NE(word, items.begin());
        const auto& before = *(word - 1);
        EXPECT_EQ(before.label, c.pieces[c.pieces.size() - 2]);
        const ImFont* body = rig.ui.ui->shared().fonts.body;
        // Up to the first space: "adds" for the first game, "drivers," for the second. Whether
        // that one word fits decides where the piece has to start.
        const std::string first_word = c.pieces.back().substr(0, c.pieces.back().find(' '));
        const float space = body->CalcTextSizeA(font_size, FLT_MAX, 0, " ").x;
        const float needed = body->CalcTextSizeA(font_size, FLT_MAX, 0, first_word.c_str()).x;
        // One pixel is taken off the previous piece's right edge to undo the rounding up of its
        // width. If a space and the first word still fit before the page's right edge, the word
        // must be on this line; otherwise it must open the next.
        if (before.max.x - 1 + space + needed <= right) {
            EXPECT_EQ(word->min.y, before.min.y) << "the new word runs on along the line";
            EXPECT_NEAR(word->min.x, before.max.x + space, 1.0f);
        } else {
            EXPECT_EQ(word->min.y, before.min.y + font_size);
            EXPECT_EQ(word->min.x, left);
        }
        // For this game running on is demanded outright, whatever the fit worked out above says.
        if (c.game == 2) {
            EXPECT_EQ(word->min.y, before.min.y) << "\"wisp\" and \"drivers,\" share a line";
        }
    }
}

// Taller than the page at a large scale, an introduction gains a vertical
// scroll bar after its first frame; its text then wraps inside what is left of
// the page's width: no line runs under the scroll bar, and no horizontal
// scroll bar comes up for text that only needs wrapping.
TEST_F(wizard_pages, introductions_wrap_inside_the_visible_page_at_every_scale) {
    for (const float scale : {1.0f, 2.0f}) {
        for (const std::uint8_t game : {1, 2}) {
            SCOPED_TRACE(fmt::format("scale {} game {}", scale, game));
            // The first argument is the number of pool threads, the second the interface scale.
            wizard_rig rig(2, scale);
            rig.open(game);
            // The scroll bar appears after the first frame and narrows the page, so several frames
            // are needed before the text has wrapped to the final width.
            rig.frames(4);
            const ImGuiWindow* page = nullptr;
            for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
                if (std::string_view(window->Name).starts_with("Tarvolt Setup/SetupContent")) page = window;
            ASSERT_TRUE(page);
            if (scale == 2.0f) EXPECT_TRUE(page->ScrollbarY) << "the page is taller than the wizard at this scale";
            EXPECT_FALSE(page->ScrollbarX);
            std::size_t texts = 0;
            for (const auto& item : rig.ui.items) {
                // Buttons and other items outside the page are not bound by its scroll bar.
                if (!item.window.starts_with("Tarvolt Setup/SetupContent")) continue;
                SCOPED_TRACE(item.label);
                ++texts;
                // A text item's width is rounded up to a whole pixel.
                EXPECT_LE(item.max.x, page->InnerClipRect.Max.x + 1) << "the text runs under the scroll bar";
            }
            // Makes sure the loop above had texts to measure; with no items it would pass without
            // checking a thing.
            EXPECT_GT(texts, 8u);
        }
    }
}

TEST_F(wizard_pages, asset_table_of_the_first_game) {
    wizard_rig rig;
    auto& wizard = rig.open(1);
    rig.click("Next");
    // Game 1 has no version to choose, so reaching the asset page sets its variant by itself.
    EXPECT_EQ(wizard.variant(), variant_first_game);
    expect_all_shown(rig, {
        "Press \"Browse\" next to each item to specify its location in order to continue.",
        "Asset", "State", "Action", "Required", "Optional",
        "qrunos", "audio.u62", "audio.u61", "audio.u53", "audio.u49", "qrun",
        " CHD or raw hard drive dump", " binary ROM dump",
    });
    // Slot 5 has no row in this game: the drive is 0, the ROMs are 1 to 4 and the optional
    // predecessor's drive is 6.
    for (asset_slot slot : {0, 1, 2, 3, 4, 6}) EXPECT_TRUE(rig.shows("Browse##" + std::to_string(slot))) << slot;
    // The state column is wide enough for its header.
    const auto* state_header = rig.ui.find("State", "Tarvolt Setup");
    ASSERT_TRUE(state_header);
    const ImFont* header_font = rig.ui.ui->shared().fonts.body;
    const float header_text = header_font->CalcTextSizeA(header_font->FontSize, FLT_MAX, 0, "State").x;
    // The header's width has to hold its text plus the cell padding on both sides, or "State"
    // would be cut off.
    EXPECT_GE(state_header->max.x - state_header->min.x, header_text + 2 * ImGui::GetStyle().CellPadding.x);
    EXPECT_FALSE(rig.shows("Click \"Next\" to proceed."));
    // Required rows missing: Next does nothing.
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 2);

    // This pick is made for the dialog request it leaves behind; the verdict on the file is
    // checked in the wrong-file test. A drive row takes a single file, unlike the ROM rows, which
    // allow many.
    rig.browse(0, {source("drones.img")});
    ASSERT_TRUE(rig.settle());
    const auto request = rig.dialogs.last_request();
    EXPECT_FALSE(request.allow_many);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_STREQ(request.filters[0].name, "CHD or Raw Hard Drive");
    EXPECT_STREQ(request.filters[0].pattern, "chd;raw;bin");
    EXPECT_STREQ(request.filters[1].name, "All Files");
    EXPECT_STREQ(request.filters[1].pattern, "*");
}

TEST_F(wizard_pages, closing_sentences_follow_the_rows) {
    wizard_rig rig;
    // Slot 11, the delta row, is left empty here, which is why the sentence about optional items
    // is expected.
    auto& wizard = halvern_accepted(rig);
    rig.ui.frame();
    // Every required row valid, the optional delta row empty.
    expect_all_shown(rig, {
        "All required files have been provided and can now be extracted or copied as needed.",
        "Additional optional items may be provided before continuing.",
        "Click \"Next\" to proceed.",
    });
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 3);
}

// A file offered to a slot that must refuse it, with the row state and the messages expected
// afterwards. `state` depends on the row: a refused required row is normally invalid, a refused
// optional one goes back to none.
struct wrong_file_case {
    std::uint8_t game;
    asset_slot slot;
    const char* file;
    asset_state state;
    std::vector<std::string> messages;
    bool keeps_source = false;  // the file held the slot's asset after all
};

TEST_F(wizard_pages, wrong_files_show_why_in_their_row) {
    // The drive cases walk through the checks in turn: unreadable container, no file system,
    // another game's drive, a missing file, and save data that cannot be read. The ROM cases do
    // the same with size, checksum, the predecessor's ROMs and incomplete archives.
    const std::vector<wrong_file_case> cases = {
        {1, 0, "junk.img", asset_state::invalid, {"File did not contain the expected file system."}},
        {1, 0, "junk.chd", asset_state::invalid, {"CHD Invalid data"}},
        {1, 0, "drones.img", asset_state::invalid, {"Incorrect data found.\nAppears to be: Quorran: Daxtor"}},
        {1, 0, "incomplete.img", asset_state::invalid, {"Missing required file:\n" + extraction_list_for_slot(0)[3].name}},
        {1, 1, "short.bin", asset_state::invalid, {"Audio ROM did not match the expected file size."}},
        {1, 1, "unknown.bin", asset_state::invalid, {"Audio ROM did not match the expected checksum."}},
        {1, 1, "old.bin", asset_state::invalid, {"Audio ROM was from the original Quorran and will not work."}},
        {1, 2, "no_roms.zip", asset_state::invalid,
         {"Unable to find audio ROMs of the expected size when decompressed within the ZIP file."}},
        // The row's own ROM is in the archive, but the row is refused with it.
        {1, 2, "three.zip", asset_state::none, {"Unable to find all audio ROMs within the ZIP file."}, true},
        // An optional row is shown as not provided, with the reason.
        {1, 6, "junk.img", asset_state::none, {"File did not contain the expected file system."}},
        {1, 6, "halvern.img", asset_state::none, {"Incorrect data found.\nAppears to be: Quorran Vennix: Halvern"}},
        // Both games show a refused drive alike: invalid in a required row.
        {2, 9, "halvern.img", asset_state::invalid, {"Incorrect data found.\nAppears to be: Quorran Vennix: Halvern"}},
        {2, 9, "no_players.img", asset_state::invalid, {"Exception occurred:", "No such file or directory"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " for slot " + std::to_string(c.slot));
        // A new rig per case, so no row state or message is left from the case before.
        wizard_rig rig;
        auto& wizard = rig.open(c.game);
        rig.click("Next");
        rig.browse(c.slot, {source(c.file)});
        ASSERT_TRUE(rig.settle());
        rig.ui.frame();
        const auto row = wizard.row(c.slot);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->state, c.state);
        // The counts have to match before the loop indexes both lists.
        ASSERT_EQ(row->messages.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(row->messages[i], c.messages[i]);
            // "Error: " stands before the first message only.
            EXPECT_TRUE(rig.shows(i == 0 ? "Error: " + c.messages[i] : c.messages[i]));
        }
        // True for three.zip alone: row 2 keeps the ROM it found there as its source, yet is not
        // valid, because the archive as a whole was refused.
        EXPECT_EQ(wizard.accepted_source(c.slot).has_value(), c.keeps_source);
    }
}

TEST_F(wizard_pages, the_log_names_each_checked_file_its_size_and_verdict) {
    wizard_rig rig;
    auto& wizard = rig.open(1);
    rig.click("Next");
    // The log keeps names and sizes, never the folder or the bytes inside.
    const fs::path secret = rig.files / "private folder" / "notes.img";
    fs::create_directories(secret.parent_path());
    test::write_text_file(secret, "my secret words");
    const fs::path rom = rig.files / "third.bin";
    // The ROM of socket 2 is browsed from row 1. The log should therefore name asset 1 as the row
    // checked and asset 3, socket plus one, as the place the ROM belongs.
    test::write_text_file(rom, test::first_game_rom(2));
    // Capturing starts after the files are made, so the lines below come from the three picks.
    test::log_capture log;
    rig.browse(0, {secret});
    ASSERT_TRUE(rig.settle());
    rig.browse(1, {rom});
    ASSERT_TRUE(rig.settle());
    rig.browse(6, {source("drones.img")});
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.state_of(6), asset_state::valid);
    // The image's size depends on how it was built, so it is measured; the other two are fixed, 15
    // bytes of text and a ROM of 2097152 bytes.
    const auto drones_size = fs::file_size(source("drones.img"));
    for (const std::string& line : {
             std::string("Setup: Checking \"notes.img\" (15 bytes) for asset 0"),
             std::string("Setup: The check of \"notes.img\" (15 bytes) for asset 0 failed"),
             std::string("Setup: qrunos not accepted: File did not contain the expected file system."),
             std::string("Setup: Checking \"third.bin\" (2097152 bytes) for asset 1"),
             std::string("Setup: \"third.bin\" is the audio ROM of asset 3"),
             std::string("Setup: The check of \"third.bin\" (2097152 bytes) for asset 1 passed"),
             fmt::format("Setup: Checking \"drones.img\" ({} bytes) for asset 6", drones_size),
             fmt::format("Setup: The check of \"drones.img\" ({} bytes) for asset 6 passed", drones_size),
         }) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
    // Goes over the captured lines in full, not just the expected ones, so a folder name or file
    // content slipping into another message is caught too.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("private folder"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret words"), std::string::npos) << line;
    }
    EXPECT_EQ(wizard.row(0)->state, asset_state::invalid);
}

TEST_F(wizard_pages, roms_chosen_in_one_row_land_in_their_sockets) {
    wizard_rig rig;
    auto& wizard = rig.open(1);
    rig.click("Next");
    const fs::path third = rig.files / "third.bin";
    // Socket numbers count from 0 and ROM rows from 1, so the ROM of socket 2 belongs in row 3.
    test::write_text_file(third, test::first_game_rom(2));
    rig.browse(1, {third});
    ASSERT_TRUE(rig.settle());
    // The ROM of socket 3 is the third row's; the browsed row has nothing.
    EXPECT_EQ(rig.state_of(3), asset_state::valid);
    EXPECT_EQ(wizard.accepted_source(3), third);
    EXPECT_EQ(rig.state_of(1), asset_state::none);
    EXPECT_FALSE(wizard.accepted_source(1));
}

TEST_F(wizard_pages, version_page_chooses_kestine_and_a_switch_discards_everything) {
    // A single pool thread, so that one blocked job further down holds back the checks queued
    // after it.
    wizard_rig rig(1);
    auto& wizard = rig.open(2);
    rig.click("Next");
    // Kestine is chosen on arrival, without a click on the version list.
    EXPECT_EQ(wizard.variant(), variant_kestine);
    expect_all_shown(rig, {"Select the version of \"Quorran Vennix\" that will be provided:", "qrunvxk", "qrunvxk.dif",
                           " MAME delta CHD"});
    ASSERT_TRUE(wizard.row(9));
    ASSERT_TRUE(wizard.row(12));
    rig.browse(9, {source("kestine.img")});
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(wizard.accepted_source(9));

    // A validation still queued when the version changes never lands.
    std::promise<void> gate;
    // This job occupies the only pool thread until the gate opens, so the check started next stays
    // queued while the version changes. share() makes the future copyable, and with it the lambda.
    // Should an assertion end the test early, destroying the promise also ends the wait.
    boost::asio::post(rig.pool, [opened = gate.get_future().share()] { opened.wait(); });
    rig.click("Browse##9");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    rig.dialogs.answer_from_thread(test::chosen({source("kestine.img")}));
    // The answer is taken up in a frame, which starts the check; the wizard then stays busy
    // because the check cannot run yet.
    rig.ui.frame();
    EXPECT_TRUE(wizard.busy());
    rig.click("##Variant");
    rig.click("Quorran Vennix: Halvern", "");
    EXPECT_EQ(wizard.variant(), variant_halvern);
    gate.set_value();
    // The held-back check gets its chance to run here. The expectations below would fail if its
    // verdict reached either version's rows.
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(wizard.row(9));
    EXPECT_FALSE(wizard.accepted_source(9));
    EXPECT_EQ(rig.state_of(8), asset_state::none);
    EXPECT_EQ(rig.state_of(11), asset_state::none);
    EXPECT_TRUE(rig.shows("qrunvxh.dif"));
}

TEST_F(wizard_pages, delta_row_waits_for_its_drive_and_is_cleared_with_it) {
    wizard_rig rig;
    auto& wizard = rig.open(2);
    rig.click("Next");
    // Slot 12 is the delta row over drive 9. The click must have no effect, which the count of
    // opened dialogs shows.
    rig.click("Browse##12");
    EXPECT_EQ(rig.dialogs.opened(), 0u);  // disabled until the drive is valid

    // The delta was made against this CHD, so the CHD and not the raw image has to be the drive.
    rig.browse(9, {source("kestine.chd")});
    ASSERT_TRUE(rig.settle());
    rig.browse(12, {source("kestine.dif")});
    ASSERT_TRUE(rig.settle());
    const auto request = rig.dialogs.last_request();
    // A delta can be nothing but a .dif file, so there is one filter and no "All Files" as in the
    // drive rows.
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_STREQ(request.filters[0].name, "MAME delta CHD");
    EXPECT_STREQ(request.filters[0].pattern, "dif");
    EXPECT_EQ(rig.state_of(12), asset_state::valid);
    rig.ui.frame();
    // The single optional row is filled now, so there is nothing more to invite.
    EXPECT_FALSE(rig.shows("Additional optional items may be provided before continuing."));

    // A new drive throws the delta over the old one away.
    rig.browse(9, {source("kestine.img")});
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.state_of(9), asset_state::valid);
    // The raw image holds the same files as the CHD, yet the delta is dropped: it belongs to the
    // drive picked before, not to the contents.
    EXPECT_EQ(rig.state_of(12), asset_state::none);
    EXPECT_FALSE(wizard.accepted_source(12));
}

TEST_F(wizard_pages, a_cancelled_dialog_changes_nothing) {
    wizard_rig rig;
    auto& wizard = halvern_accepted(rig);
    const auto before = wizard.row(8);
    rig.click("Browse##8");
    // The dialog opens some time after the click, so the test waits until one is pending before it
    // answers.
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    EXPECT_TRUE(wizard.dialog_open());
    rig.dialogs.answer_from_thread(test::cancelled());
    rig.ui.frame();
    EXPECT_FALSE(wizard.dialog_open());
    // State, messages and accepted source together make up the row; a cancel must leave the three
    // as they were.
    EXPECT_EQ(wizard.row(8)->state, before->state);
    EXPECT_EQ(wizard.row(8)->messages, before->messages);
    EXPECT_EQ(wizard.accepted_source(8), source("halvern.img"));
}

TEST_F(wizard_pages, a_chooser_that_answers_a_cancel_with_an_empty_name_changes_nothing) {
    wizard_rig rig;
    auto& wizard = halvern_accepted(rig);
    const auto before = wizard.row(8);
    rig.click("Browse##8");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    // A chosen answer whose one name is empty has to count as a cancel. Taken as a path, it would
    // start a check and throw the accepted drive away.
    rig.dialogs.answer_from_thread(test::chosen({""}));
    rig.frames();
    EXPECT_FALSE(wizard.dialog_open());
    EXPECT_FALSE(wizard.busy());
    EXPECT_EQ(wizard.row(8)->state, asset_state::valid);
    EXPECT_EQ(wizard.row(8)->messages, before->messages);
    EXPECT_EQ(wizard.accepted_source(8), source("halvern.img"));
    EXPECT_EQ(wizard.error_text(), "");

    // Empty names among real ones are dropped, the rest is taken.
    rig.click("Browse##8");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    // One real name is left after the empty ones are dropped, which is what a drive row takes.
    rig.dialogs.answer_from_thread(test::chosen({"", source("halvern_b.img"), ""}));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.state_of(8), asset_state::valid);
    EXPECT_EQ(wizard.accepted_source(8), source("halvern_b.img"));
}

// The platform's dialog failed (no chooser installed, or one that broke):
// the user is told in plain words what is missing, and can name the file.
TEST_F(wizard_pages, a_failed_dialog_explains_and_takes_a_typed_path) {
    // Run once with a platform message and once with an empty one: the explanation has to stand
    // without the platform's words.
    for (const std::string& platform_error :
         {std::string("File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are "
                      "'zenity' and 'portal')"),
          std::string()}) {
        SCOPED_TRACE(platform_error);
        wizard_rig rig;
        auto& wizard = halvern_accepted(rig);
        test::log_capture log;
        rig.click("Browse##8");
        ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
        rig.dialogs.answer_from_thread(test::dialog_error(platform_error));
        rig.frames();
        // The log line carries the platform's text as it came, so with an empty text it ends after
        // the dash.
        EXPECT_TRUE(log.contains("SDL: DialogFileCallback error during file selection - " + platform_error));
        const std::string text = wizard.error_text();
        EXPECT_NE(text.find("file chooser could not be opened"), std::string::npos) << text;
        EXPECT_NE(text.find("\"zenity\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"xdg-desktop-portal\""), std::string::npos) << text;
        // An empty string is found in any text, so the search proves something only when there is
        // a message.
        if (!platform_error.empty()) EXPECT_NE(text.find(platform_error), std::string::npos) << text;
        EXPECT_TRUE(rig.shows("An error occurred:", "Setup Error"));
        EXPECT_TRUE(rig.shows(text, "Setup Error"));
        EXPECT_TRUE(rig.shows("Path of the file:", "Setup Error"));
        // Remembers which row the typed path is for, since the popup is not part of the row.
        EXPECT_EQ(wizard.path_entry_slot(), asset_slot{8});
        EXPECT_EQ(rig.state_of(8), asset_state::valid);  // nothing chosen yet

        // A path typed with the quotes a terminal copy carries is checked as
        // a dialog's answer would be.
        rig.ui.type_text("##Path", "  \"" + source("halvern_b.img").string() + "\"  ", "Setup Error");
        // From here the typed text takes the same road as a dialog's answer: check on the pool,
        // verdict in a frame, new source in row 8.
        rig.click("Use Path", "Setup Error");
        ASSERT_TRUE(rig.settle());
        // Using the path clears the popup, its error text and the pending slot together.
        EXPECT_FALSE(rig.shows("An error occurred:"));
        EXPECT_EQ(wizard.error_text(), "");
        EXPECT_FALSE(wizard.path_entry_slot());
        EXPECT_EQ(rig.state_of(8), asset_state::valid);
        EXPECT_EQ(wizard.accepted_source(8), source("halvern_b.img"));
    }
}

TEST_F(wizard_pages, a_typed_path_is_checked_like_a_chosen_one) {
    wizard_rig rig;
    auto& wizard = rig.open(1);
    rig.click("Next");
    // A ROM row this time, so the popup asks for several paths where a drive row asks for one.
    rig.click("Browse##1");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    rig.dialogs.answer_from_thread(test::dialog_error("no chooser"));
    rig.frames();
    // The ROM rows take several files, one a line.
    EXPECT_TRUE(rig.shows("Paths of the files, one a line:", "Setup Error"));
    rig.ui.type_text("##Path", source("junk.img").string(), "Setup Error");
    rig.click("Use Path", "Setup Error");
    ASSERT_TRUE(rig.settle());
    // The junk file must be refused and the row must say why. Which message it gets is left to the
    // wrong-file test.
    EXPECT_NE(rig.state_of(1), asset_state::valid);
    ASSERT_FALSE(wizard.row(1)->messages.empty());

    // Closing the popup without a path leaves the row alone.
    rig.click("Browse##0");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    rig.dialogs.answer_from_thread(test::dialog_error("no chooser"));
    rig.frames();
    rig.click("Close", "Setup Error");
    // Closing ends the path entry for row 0 without starting a check, so the row stays empty and
    // the wizard idle.
    EXPECT_FALSE(wizard.path_entry_slot());
    EXPECT_FALSE(wizard.busy());
    EXPECT_EQ(rig.state_of(0), asset_state::none);
}

TEST_F(wizard_pages, a_dialog_that_never_answers_does_not_hold_browse) {
    wizard_rig rig;
    auto& wizard = halvern_accepted(rig);
    test::log_capture log;
    rig.click("Browse##8");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    EXPECT_TRUE(rig.shows("Waiting for the file chooser..."));
    // The first dialog is still within its patience, so this click is refused: the count stays at
    // two and the refusal is logged.
    rig.click("Browse##8");
    EXPECT_EQ(rig.dialogs.opened(), 2u);  // one before, from halvern_accepted
    EXPECT_TRUE(log.contains("Attempted to open a new file dialog when one was previously opened."));

    // After a while a new Browse replaces the silent dialog.
    rig.clock_now += setup_wizard_screen::dialog_patience;
    // The rig's clock was moved on by the full patience, so no real time passes. The click now
    // opens a new dialog although the old one has not answered.
    rig.click("Browse##8");
    // Two are pending: the abandoned dialog still exists on the platform's side and may answer
    // later.
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 2; }));
    EXPECT_EQ(rig.dialogs.opened(), 3u);
    // The old dialog's late answer is dropped; the new one's counts.
    rig.dialogs.answer_from_thread(test::chosen({source("junk.img")}));
    rig.frames();
    EXPECT_TRUE(log.contains("Setup: A file dialog answered after it was given up; its answer is dropped."));
    EXPECT_FALSE(wizard.busy());
    EXPECT_EQ(wizard.accepted_source(8), source("halvern.img"));
    // Answers go out oldest first, so the junk file above came from the abandoned dialog and this
    // one comes from its replacement.
    rig.dialogs.answer_from_thread(test::chosen({source("halvern_b.img")}));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(wizard.accepted_source(8), source("halvern_b.img"));

    // Leaving the page gives the dialog up as well.
    rig.click("Browse##8");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    // Going back abandons the dialog but cannot close it on the platform's side, so after the next
    // Browse two are waiting again.
    rig.click("Back");
    rig.click("Next");
    EXPECT_FALSE(wizard.dialog_open());
    rig.click("Browse##8");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 2; }));

    // Or the user types the path instead of waiting.
    rig.click("Type the Path Instead");
    // Choosing to type gives up the second dialog too, and opens the same popup that a failed
    // chooser leads to.
    EXPECT_FALSE(wizard.dialog_open());
    EXPECT_EQ(wizard.path_entry_slot(), asset_slot{8});
    EXPECT_NE(wizard.error_text().find("has not answered"), std::string::npos);
    rig.ui.type_text("##Path", source("halvern.img").string(), "Setup Error");
    rig.click("Use Path", "Setup Error");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(wizard.accepted_source(8), source("halvern.img"));
    // Both silent dialogs answer at last: nothing changes.
    rig.dialogs.answer_from_thread(test::chosen({source("junk.img")}));
    // Both abandoned dialogs answer with a file that would be refused. If either answer were
    // taken, the wizard would be busy or the accepted drive gone.
    rig.dialogs.answer_from_thread(test::chosen({source("junk.img")}));
    rig.frames();
    EXPECT_FALSE(wizard.busy());
    EXPECT_EQ(wizard.accepted_source(8), source("halvern.img"));
}

// Dialog answers arrive on the platform's thread while the main thread draws
// and the user changes the edition; run under ThreadSanitizer.
TEST_F(wizard_pages, answers_on_another_thread_race_nothing_the_pages_write) {
    // Game 1 covers an answer arriving while frames are drawn; game 2 adds a version change at the
    // same moment.
    for (const std::uint8_t game : {1, 2}) {
        wizard_rig rig;
        auto& wizard = rig.open(game);
        rig.click("Next");
        const asset_slot slot = game == 1 ? 0 : 9;
        for (int round = 0; round < 6; ++round) {
            // The version flips each round, so the row to browse does too: 9 in round 0, then 8
            // after the switch to Halvern, then 9 again.
            const asset_slot browsed = game == 1 ? slot : (wizard.variant() == variant_kestine ? 9 : 8);
            rig.click("Browse##" + std::to_string(browsed));
            ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
            // Written by the platform thread and read by the drawing loop, so it has to be atomic;
            // a plain bool would itself be a data race.
            std::atomic<bool> answered{false};
            std::thread platform([&] {
                rig.dialogs.answer_from_thread(test::chosen({source("junk.img")}));
                answered = true;
            });
            if (game == 2) {
                rig.click("##Variant");
                // No verdict is asserted for this. Depending on timing, the answer lands before or
                // after the switch, and both orders must work.
                rig.click(round % 2 == 0 ? "Quorran Vennix: Halvern" : "Quorran Vennix: Kestine", "");
            }
            while (!answered) rig.ui.frame();
            // The thread refers to the rig and to `answered` by reference, so it has to end before
            // this round's scope does.
            platform.join();
            // Lets a check started by the answer finish, so the next round begins with an idle
            // wizard.
            ASSERT_TRUE(rig.settle());
        }
    }
}

TEST_F(wizard_pages, one_dialog_at_a_time_and_an_answer_given_at_once) {
    wizard_rig rig;
    auto& wizard = rig.open(2);
    rig.click("Next");
    rig.click("Browse##9");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    test::log_capture log;
    rig.click("Browse##9");
    // Still the first dialog: a second chooser must not open while one is pending.
    EXPECT_EQ(rig.dialogs.opened(), 1u);
    EXPECT_TRUE(log.contains("Attempted to open a new file dialog when one was previously opened."));
    // Answers the pending dialog, so that the next Browse is free to open another.
    rig.dialogs.answer_from_thread(test::cancelled());

    // A platform that answers inside the call that opens the dialog.
    rig.dialogs.answer_next_at_once(test::chosen({source("kestine.img")}));
    // The answer arrives before the opening call returns, so the wizard has to be prepared for it
    // before it makes that call. The result must be the same as for an answer that comes later.
    rig.click("Browse##9");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.state_of(9), asset_state::valid);
    EXPECT_EQ(wizard.accepted_source(9), source("kestine.img"));
}

TEST_F(wizard_pages, a_second_pick_cancels_the_check_of_the_first) {
    // One pool thread again: both checks line up behind the gate, so the second pick is made
    // before the first check has begun.
    wizard_rig rig(1);
    auto& wizard = rig.open(2);
    rig.click("Next");
    rig.click("##Variant");
    rig.click("Quorran Vennix: Halvern", "");
    std::promise<void> gate;
    boost::asio::post(rig.pool, [opened = gate.get_future().share()] { opened.wait(); });
    rig.browse(8, {source("halvern.img")});
    // Replaces the pick above while its check is still queued. Both drives are valid, so the
    // source and not the state shows which one counted.
    rig.browse(8, {source("halvern_b.img")});
    gate.set_value();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.state_of(8), asset_state::valid);
    EXPECT_EQ(wizard.accepted_source(8), source("halvern_b.img"));
}

// The first check of a row ends and queues its verdict; before a frame shows
// it, the user picks other files for the row. The old verdict must not land
// on the row that now waits for the new check. Jobs run on one pool thread,
// so the order of the check, the pick and the frames is fixed.
TEST_F(wizard_pages, a_replaced_pick_leaves_no_verdict_on_the_new_row) {
    // With one thread the queue is strictly ordered: the gate, the first check, then the marker
    // job posted further down.
    wizard_rig rig(1);
    auto& wizard = rig.open(1);
    rig.click("Next");
    const fs::path first = rig.files / "first.bin";
    const fs::path third = rig.files / "third.bin";
    // This ROM fits the browsed row, so the first check ends with a good verdict for row 1, the
    // one that must not show up after the second pick.
    test::write_text_file(first, test::first_game_rom(0));
    test::write_text_file(third, test::first_game_rom(2));
    std::promise<void> gate;
    boost::asio::post(rig.pool, [opened = gate.get_future().share()] { opened.wait(); });
    rig.browse(1, {first});
    // Dialogs opened so far. Together with the waiting count this makes sure that the pending
    // dialog is the second one.
    const std::size_t before = rig.dialogs.opened();
    rig.click("Browse##1");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() > 0 && rig.dialogs.opened() > before; },
                              std::chrono::milliseconds(5000)));
    // The first check runs to its end with no frame drawn after it.
    gate.set_value();
    std::promise<void> checked;
    // Runs after the first check, since both use the one thread, and so marks the moment its
    // verdict is queued.
    boost::asio::post(rig.pool, [&checked] { checked.set_value(); });
    // Blocks without drawing. Using run_until here would draw frames, and the old verdict would be
    // shown before the second pick is made.
    checked.get_future().wait();
    // The second pick: a ROM of the third socket, which the browsed row keeps none of.
    rig.dialogs.answer_from_thread(test::chosen({third}));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.state_of(3), asset_state::valid);
    EXPECT_EQ(wizard.accepted_source(3), third);
    // Had the verdict on first.bin landed late, row 1 would be valid with that file as its source.
    EXPECT_EQ(rig.state_of(1), asset_state::none);
    EXPECT_FALSE(wizard.accepted_source(1));
    EXPECT_TRUE(rig.wizard()->row(1)->messages.empty());
}

TEST_F(wizard_pages, back_and_next_walk_the_pages) {
    wizard_rig rig;
    // Starts on page 2 with the drive accepted. The walk also shows that going back keeps it: Next
    // from page 2 works again without another Browse.
    auto& wizard = halvern_accepted(rig);
    rig.click("Back");
    EXPECT_EQ(wizard.page(), 1);
    rig.click("Back");  // disabled on the first page
    EXPECT_EQ(wizard.page(), 1);
    rig.click("Next");
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 3);
    rig.click("Back");
    EXPECT_EQ(wizard.page(), 2);
    rig.click("Next");
    rig.click("Next");
    // Page 4 is the storage page; the second game's extraction page after it is not entered here.
    EXPECT_EQ(wizard.page(), 4);
    rig.click("Back");  // the storage page returns to the save-data page
    EXPECT_EQ(wizard.page(), 3);
}

TEST_F(wizard_pages, closing_asks_first_until_the_extraction_ended) {
    wizard_rig rig;
    auto& wizard = rig.open(1);
    rig.click("Close");
    for (const char* text : {"Setup is incomplete.", "Are you sure you would like to close the", "setup wizard?",
                             "Cancel", "Close"}) {
        EXPECT_TRUE(rig.shows(text, "Setup Incomplete")) << text;
    }
    // The sentence's two lines sit close together without overlapping.
    const auto* first_line = rig.ui.find("Are you sure you would like to close the", "Setup Incomplete");
    const auto* second_line = rig.ui.find("setup wizard?", "Setup Incomplete");
    ASSERT_TRUE(first_line && second_line);
    EXPECT_GE(second_line->min.y, first_line->max.y);
    // The gap has to be under half a line's height, so that the two lines read as one sentence.
    EXPECT_LT(second_line->min.y - first_line->max.y, 0.5f * (first_line->max.y - first_line->min.y));
    rig.click("Cancel", "Setup Incomplete");
    EXPECT_FALSE(rig.shows("Setup is incomplete."));
    // The address is compared, so closing and reopening a new wizard would not pass.
    EXPECT_EQ(rig.wizard(), &wizard);

    // The launcher's own close request asks the same.
    rig.ui.ui->commands().push(app_command_code::request_close_screen, top_screen);
    // The command is queued, and takes a few frames to be handled and to bring the question up.
    rig.frames(4);
    EXPECT_TRUE(rig.shows("Setup is incomplete."));
    EXPECT_EQ(rig.wizard(), &wizard);
    // There are two buttons called "Close"; the window name picks the one in the question, which
    // really closes the wizard.
    rig.click("Close", "Setup Incomplete");
    EXPECT_EQ(rig.wizard(), nullptr);
}

TEST_F(wizard_pages, the_handheld_warning_shows_until_dismissed_in_each_wizard) {
    test::environment_guard environment;
    {
        // The variable has to be set before a wizard is opened. "0" counts as not being on the
        // device.
        environment.set("SteamDeck", "0");
        wizard_rig rig;
        rig.open(1);
        EXPECT_FALSE(rig.shown_starting_with("With a Steam Deck"));
    }
    environment.set("SteamDeck", "1");
    // The inner scope has ended the first rig, so the two launchers do not exist at the same time.
    wizard_rig rig;
    rig.open(1);
    const std::string warning =
        "With a Steam Deck in \"Gaming Mode,\" you may encounter issues with selecting files during the setup "
        "process.\n\nIf you are unable to select a file from the dialog that appears, try again in \"Desktop "
        "Mode.\"";
    EXPECT_TRUE(rig.shows(warning));
    rig.ui.frame();
    // Still there after another frame: it stays until it is closed, and does not show for just one
    // frame.
    EXPECT_TRUE(rig.shows(warning));
    rig.click("Close", "Setup Warning");
    EXPECT_FALSE(rig.shows(warning));
    rig.click("Close");
    rig.click("Close", "Setup Incomplete");
    rig.open(2);
    // The dismissal belongs to the closed wizard, so a newly opened one warns again, for the other
    // game too.
    EXPECT_TRUE(rig.shows(warning, "Setup Warning"));
}

// The wizard's Close, Back and Next stay whole, apart and in reach at every
// interface scale: at their full width where the window holds them, sharing
// the row where it does not, and on more rows where even label-wide buttons
// cannot share one (a narrow window tall enough for the wizard at its
// scale; a smaller one shrinks the whole wizard instead).
TEST_F(wizard_pages, the_action_buttons_fit_the_window_at_every_scale) {
    struct case_ {
        float scale;
        ImVec2 size;
        bool one_row;
    };
    // Scale 4 at 640 wide appears with two heights. At 480 the whole wizard shrinks and the
    // smaller buttons share a row; at 1000 there is height enough for full size, so the buttons
    // need more rows.
    for (const case_ c : {case_{1.0f, {640, 480}, true}, case_{2.0f, {1280, 800}, true}, case_{4.0f, {1280, 800}, true},
                          case_{3.0f, {640, 480}, true}, case_{4.0f, {640, 480}, true},
                          case_{4.0f, {640, 1000}, false}}) {
        SCOPED_TRACE(fmt::format("{} in {}x{}", c.scale, c.size.x, c.size.y));
        wizard_rig rig(2, c.scale);
        // Set before the wizard opens, so that its first frame already lays out for this window.
        ImGui::GetIO().DisplaySize = c.size;
        auto& wizard = rig.open(1);
        rig.frames(3);
        const auto shown = test::expect_buttons_fit(rig.ui, "Tarvolt Setup", c.size, {"Close", "Back", "Next"});
        ASSERT_EQ(shown.size(), 3u);
        // Close is the first button and Next the last; equal top edges mean that they share a row.
        EXPECT_EQ(shown[0]->min.y == shown[2]->min.y, c.one_row);
        // A button may be drawn in the right place and still not react, so Next is also used.
        rig.click("Next");
        EXPECT_EQ(wizard.page(), 2);
    }
}

// The wizard keeps its page in view beside its buttons at every interface
// scale in windows down to 640 x 480: the page has room for a couple of lines and
// shows the introduction's first text whole; where the window is too small
// for that at the scale in effect the whole wizard shrinks, as the menus do,
// and where it fits it is drawn at the scale in effect.
TEST_F(wizard_pages, the_page_keeps_room_beside_the_buttons_at_every_scale) {
    // The flag says whether the wizard should be drawn at full scale. Scale 4 in 640 x 480 is the
    // one pairing here that has to shrink.
    const test::scale_fit_case cases[] = {
        {0.5f, {{{640, 480}, true}}},
        {1.0f, {{{640, 480}, true}, {{1280, 800}, true}}},
        {2.0f, {{{640, 480}, true}, {{1280, 800}, true}}},
        {4.0f, {{{640, 480}, false}, {{1280, 800}, true}}},
    };
    for (const test::scale_fit_case& c : cases) {
        wizard_rig rig(2, c.scale);
        rig.open(1);
        const ImFont* body = rig.ui.ui->shared().fonts.body;
        for (const test::size_fit_case& s : c.sizes) {
            SCOPED_TRACE(fmt::format("{} in {}x{}", c.scale, s.size.x, s.size.y));
            // The window is resized with the wizard open, so this also covers adapting to a new
            // size, not just opening at it.
            ImGui::GetIO().DisplaySize = s.size;
            rig.frames(3);
            const auto shown = test::expect_buttons_fit(rig.ui, "Tarvolt Setup", s.size, {"Close", "Back", "Next"});
            ASSERT_EQ(shown.size(), 3u);
            const ImGuiWindow* page = nullptr;
            // Windows that were not drawn in the current frame stay in ImGui's list, so inactive
            // ones are passed over.
            for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
                if (window->Active && std::string_view(window->Name).starts_with("Tarvolt Setup/SetupContent"))
                    page = window;
            ASSERT_TRUE(page);
            // The height of a button: its font size plus the frame padding above and below. It
            // shrinks with the wizard, so the demand of two lines fits each scale.
            const float line = shown[0]->font_size + 2 * shown[0]->frame_padding.y;
            EXPECT_GE(page->InnerRect.GetHeight(), 2 * line) << "the page keeps room for a couple of lines";
            EXPECT_LE(page->Pos.y + page->Size.y, shown[0]->min.y) << "the page ends above the buttons";
            // The page's first text shows at least its first line.
            const test::headless_ui::item* first = nullptr;
            for (const auto& item : rig.ui.items)
                if (item.window.starts_with("Tarvolt Setup/SetupContent") && !first) first = &item;
            ASSERT_TRUE(first) << "the page draws text";
            // The first line must lie inside both the clip rectangle and the window; an item can
            // be drawn and yet be clipped away.
            EXPECT_GE(first->min.y, std::max(first->clip_min.y, 0.0f)) << first->label;
            EXPECT_LE(first->min.y + first->font_size, std::min(first->clip_max.y, s.size.y)) << first->label;
            // The buttons' font size shows which of the two happened: equal to the body font at
            // full scale, smaller when the wizard shrank.
            if (s.full_scale)
                EXPECT_EQ(shown[0]->font_size, body->FontSize);
            else
                EXPECT_LT(shown[0]->font_size, body->FontSize);
        }
    }
}

// The wizard's popups stay inside the window at every interface scale and
// window size down to 640 x 480: the handheld warning, the question before
// closing, and a failed file chooser's error with its typed-path fallback.
// Each still answers a click on its button.
TEST_F(wizard_pages, popups_fit_the_window_at_every_scale) {
    test::environment_guard environment;
    environment.set("SteamDeck", "1");
    const ImVec2 sizes[] = {ImVec2(1280, 800), ImVec2(1024, 768), ImVec2(640, 480)};
    // Puts an open popup through the three sizes and leaves the window at the last, 640 x 480. The
    // clicks that follow a call are made at that smallest size.
    const auto each_size = [&](wizard_rig& rig, const char* popup, std::initializer_list<const char*> buttons,
                               std::initializer_list<const char*> kept = {}) {
        for (const ImVec2 size : sizes) {
            SCOPED_TRACE(fmt::format("{} in {}x{}", popup, size.x, size.y));
            ImGui::GetIO().DisplaySize = size;
            rig.frames(3);
            test::expect_dialog_inside(rig.ui, popup, size, buttons, kept);
        }
    };
    for (const float scale : {0.5f, 1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(fmt::format("scale {}", scale));
        wizard_rig rig(2, scale);
        auto& wizard = rig.open(1);
        each_size(rig, "Setup Warning", {"Close"});
        // At this size the popup may have to scroll, so the button is brought into view before it
        // is clicked.
        test::scroll_to_item(rig.ui, "Setup Warning", "Close");
        rig.click("Close", "Setup Warning");
        EXPECT_FALSE(rig.shown_starting_with("With a Steam Deck"));

        // Asks to close as the launcher would, without needing the wizard's own Close button.
        rig.ui.ui->commands().push(app_command_code::request_close_screen, top_screen);
        each_size(rig, "Setup Incomplete", {"Cancel", "Close"});
        test::scroll_to_item(rig.ui, "Setup Incomplete", "Cancel");
        rig.click("Cancel", "Setup Incomplete");
        EXPECT_FALSE(rig.shows("Setup is incomplete."));

        // A chooser that fails offers a typed path in its place.
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        rig.frames(3);
        rig.click("Next");
        rig.click("Browse##0");
        ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
        rig.dialogs.answer_from_thread(test::dialog_error("File dialog driver unsupported"));
        rig.frames();
        ASSERT_EQ(wizard.path_entry_slot(), asset_slot{0});
        each_size(rig, "Setup Error", {"Use Path", "Close"}, {"Path of the file:", "##Path"});
        const auto* field = rig.ui.find("##Path", "Setup Error");
        ASSERT_TRUE(field);
        EXPECT_GE(field->min.x, 0.0f);
        // The window was left 640 wide by each_size, so the text field must end within that width.
        EXPECT_LE(field->max.x, 640.0f);
        test::scroll_to_item(rig.ui, "Setup Error", "Close");
        rig.click("Close", "Setup Error");
        // Closing the popup also clears the stored error; otherwise it would come up again.
        EXPECT_TRUE(wizard.error_text().empty());
        EXPECT_FALSE(rig.shows("An error occurred:"));
    }
}

TEST_F(wizard_pages, storage_page_measures_every_five_seconds) {
    wizard_rig rig;
    // Stands in for the real disk: 1 MiB in size with 100 bytes free. It is set before the storage
    // page opens, because the page measures as it is entered.
    rig.space = fs::space_info{1u << 20, 100, 100};
    auto& wizard = halvern_accepted(rig);
    rig.click("Next");
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 4);
    const std::uint64_t required = wizard.required_bytes();
    // Also keeps the unsigned subtraction `required - 100` below from wrapping around.
    ASSERT_GT(required, 100u);
    const std::locale classic = std::locale::classic();
    expect_all_shown(rig, {
        "The necessary files will be extracted and copied to the following folder:",
        (rig.asset_folder / "qrunvxh").string(),
        "Storage space:", "Required: ", "Available: ",
        setup_wizard_screen::byte_size_text(required, classic),
        "100 B",
        "Not enough storage space available to proceed.\nSpace must be freed in order extract all files "
        "successfully.",
        "Additional space required: ",
        setup_wizard_screen::byte_size_text(required - 100, classic),
    });
    // Arriving on the page is enough to create the data folder; no extraction has started yet.
    EXPECT_TRUE(fs::is_directory(rig.asset_folder / "qrunvxh"));
    // With too little space Next must do nothing.
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 4);

    // Space is freed, half of 1 GiB or 512 MiB, but the page keeps showing the old numbers until
    // it measures again.
    rig.space = fs::space_info{1u << 30, 1u << 29, 1u << 29};
    rig.clock_now += std::chrono::seconds(5);
    rig.ui.frame();
    EXPECT_TRUE(rig.shows("Additional space required: "));  // not measured again yet
    // At exactly five seconds the old figures still stand; one nanosecond more passes the limit
    // and the next frame measures.
    rig.clock_now += std::chrono::nanoseconds(1);
    rig.ui.frame();
    EXPECT_TRUE(rig.shows("Click \"Next\" to proceed with extracting data."));
    EXPECT_TRUE(rig.shows("512 MiB"));
    EXPECT_FALSE(rig.shows("Additional space required: "));

    rig.space_error = std::make_error_code(std::errc::io_error);
    rig.clock_now += std::chrono::seconds(6);
    rig.ui.frame();
    EXPECT_TRUE(rig.shows("Error: " + rig.space_error.message()));
    // After a failed measurement there is no figure to show, and the page treats the space as
    // missing, so Next is blocked again.
    EXPECT_FALSE(rig.shows("Available: "));
    EXPECT_TRUE(rig.shows("Additional space required: "));
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 4);
}

// Each size stands level with its label ("Required: 29.27 MiB"), not a
// frame's padding above it, and so does a table row's "Required" cell with
// the asset's name.
TEST_F(wizard_pages, sizes_and_row_cells_line_up_with_their_labels) {
    wizard_rig rig;
    // Plenty of space, so the page draws its plain form with a known figure, "512 MiB", to look
    // for.
    rig.space = fs::space_info{1u << 30, 1u << 29, 1u << 29};
    auto& wizard = halvern_accepted(rig);
    const auto centre = [&](const std::string& label) {
        const test::headless_ui::item* item = rig.ui.find(label);
        EXPECT_NE(item, nullptr) << label;
        // Gives 0 for a missing label, after the failed expectation was recorded, so the test
        // reports it and does not dereference null.
        return item ? (item->min.y + item->max.y) / 2 : 0.0f;
    };
    // Taken on the asset page: the word in the drive row's "Required" cell against the description
    // beside the asset's name, to within half a pixel.
    EXPECT_NEAR(centre("Required"), centre(" CHD or raw hard drive dump"), 0.5f);
    rig.click("Next");
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 4);
    const std::locale classic = std::locale::classic();
    EXPECT_NEAR(centre("Required: "), centre(setup_wizard_screen::byte_size_text(wizard.required_bytes(), classic)),
                0.5f);
    EXPECT_NEAR(centre("Available: "), centre("512 MiB"), 0.5f);
}

TEST_F(wizard_pages, a_folder_that_cannot_be_made_is_shown_not_fatal) {
    wizard_rig rig;
    test::write_text_file(rig.files / "blocked", "a file where the data folder should go");
    // The asset folder itself is a plain file, so creating "qrunvxh" below it fails with "not a
    // directory". The drive is still accepted, since its check does not write there.
    rig.asset_folder = rig.files / "blocked";
    auto& wizard = halvern_accepted(rig);
    rig.click("Next");
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 4);
    EXPECT_TRUE(rig.shows("Error: " + std::make_error_code(std::errc::not_a_directory).message()));
    rig.click("Next");
    EXPECT_EQ(wizard.page(), 4);
}

TEST_F(wizard_pages, extraction_starts_reports_progress_and_ends_once) {
    // With one thread and the gate below, the extraction is held before its first step, so the
    // starting texts can be checked without racing it.
    wizard_rig rig(1);
    auto& wizard = halvern_accepted(rig);
    rig.click("Next");
    rig.click("Next");
    std::promise<void> gate;
    boost::asio::post(rig.pool, [opened = gate.get_future().share()] { opened.wait(); });
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 5);
    expect_all_shown(rig, {"Progress:", "0.0%", "Starting..."});
    rig.click("Back");
    // Once the extraction has been requested there is no way back to the earlier pages.
    EXPECT_EQ(wizard.page(), 5);
    // Closing now asks first.
    rig.click("Close");
    EXPECT_TRUE(rig.shows("Setup is incomplete."));
    // Cancelling the question must leave the extraction in place; it goes on when the gate opens.
    rig.click("Cancel", "Setup Incomplete");
    gate.set_value();

    bool extracting_shown = false;
    ASSERT_TRUE(rig.run_until([&] {
        // "Extracting: " is 12 characters long, so a longer text means that a name follows it. The
        // flag collects this over the polls, since the text is gone once the work is done.
        if (const auto text = rig.shown_starting_with("Extracting: ")) extracting_shown |= text->size() > 12;
        return wizard.result() != 0;
    }));
    ASSERT_EQ(wizard.result(), 1) << wizard.failure_text();
    rig.ui.frame();
    expect_all_shown(rig, {"Done!", "100.0%", "Done"});
    EXPECT_FALSE(rig.shows("Back"));
    EXPECT_TRUE(extracting_shown);
    // The result is reported once when the extraction ends, and the same count after closing shows
    // that closing does not report it again.
    EXPECT_EQ(rig.installed.size(), 1u);

    // Finished: the launcher may close it at once.
    rig.ui.ui->commands().push(app_command_code::request_close_screen, top_screen);
    // No question comes up this time: the wizard is gone after two frames.
    rig.frames(2);
    EXPECT_EQ(rig.wizard(), nullptr);
    EXPECT_EQ(rig.installed.size(), 1u);
}

TEST_F(wizard_pages, a_failed_extraction_says_why_and_records_nothing) {
    wizard_rig rig;
    const fs::path drive = rig.files / "moved.img";
    // Copied because this test deletes its drive, and the suite's images are shared.
    fs::copy_file(source("halvern.img"), drive);
    auto& wizard = rig.open(2);
    rig.click("Next");
    rig.click("##Variant");
    rig.click("Quorran Vennix: Halvern", "");
    rig.browse(8, {drive});
    ASSERT_TRUE(rig.settle());
    rig.click("Next");
    rig.click("Next");
    // Removed after the check passed and before the last Next, so the extraction is the first to
    // notice that the file is gone.
    fs::remove(drive);
    rig.click("Next");
    ASSERT_TRUE(rig.run_until([&] { return wizard.result() != 0; }));
    EXPECT_EQ(wizard.result(), 2);
    // rfind with position 0 can match just at the start, so this tests for a prefix. What follows
    // "Error: " is the system's wording and is left open.
    EXPECT_EQ(wizard.failure_text().rfind("Failed to open file: " + drive.string() + "\nError: ", 0), 0u)
        << wizard.failure_text();
    rig.ui.frame();
    expect_all_shown(rig, {wizard.failure_text(),
                           "Please correct the reported issue and repeat the setup process when ready."});
    // A failed extraction must not mark the game as set up, report it as installed or create the
    // save folder.
    EXPECT_FALSE(rig.ui.settings->setup_complete_qrunvx);
    EXPECT_TRUE(rig.installed.empty());
    EXPECT_FALSE(fs::exists(rig.save_folder / "qrunvx"));
    // The extraction is over, though it failed, so closing asks no question.
    rig.click("Close");
    EXPECT_EQ(rig.wizard(), nullptr);
}

// A save folder, save file or settings file that cannot be written ends the
// setup as failed, on the page, with nothing recorded as set up and the
// user's old save files as they were.
TEST_F(wizard_pages, a_file_that_cannot_be_written_at_the_end_fails_on_the_page) {
    enum class blocked { save_folder, teams_file, settings_file };
    struct blocked_case {
        const char* name;
        blocked what;
        const char* shown;
    };
    const blocked_case cases[] = {
        {"save folder", blocked::save_folder, "The imported save data could not be written:\n"},
        {"teams file", blocked::teams_file, "The imported save data could not be written:\n"},
        {"settings file", blocked::settings_file, "The settings file could not be saved:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wizard_rig rig;
        // Kept from before the switch, because one case points the setting elsewhere; the restart
        // at the end has to read the original file.
        const fs::path settings_file = rig.ui.settings->settings_file;
        const fs::path players = rig.save_folder / "qrunvx" / "PLAYERS";
        fs::create_directories(players);
        // Old saves with recognizable contents. `players` was worked out before the switch, so it
        // still leads to them when a case moves the save folder.
        test::write_text_file(players / "players.rwm", "old profiles");
        test::write_text_file(players / "scores.rwm", "old fast times");
        test::write_text_file(rig.files / "blocked", "a file where a folder should go");
        switch (c.what) {
            case blocked::save_folder:
                rig.save_folder = rig.files / "blocked";
                break;
            case blocked::teams_file:
                // A folder in its place: it cannot be read, so it is not replaced.
                fs::create_directories(players / "teams.rwm" / "inside");
                break;
            case blocked::settings_file:
                // The parent of this path is a plain file, so the settings cannot be written
                // there. The extraction and the save data are not hindered, which makes this the
                // last step to fail.
                rig.ui.settings->settings_file = rig.files / "blocked" / "tarvolt.toml";
                break;
        }
        // The setting before the run; a failed setup must not leave the new asset folder recorded
        // in it.
        const fs::path old_folder = rig.ui.settings->asset_folder;
        auto& wizard = halvern_accepted(rig);
        rig.click("Next");
        rig.click("Next");
        rig.click("Next");
        ASSERT_TRUE(rig.run_until([&] { return wizard.result() != 0; }));
        EXPECT_EQ(wizard.result(), 2);
        EXPECT_EQ(wizard.failure_text().rfind(c.shown, 0), 0u) << wizard.failure_text();
        rig.ui.frame();
        expect_all_shown(rig, {wizard.failure_text(),
                               "Please correct the reported issue and repeat the setup process when ready.", "Close"});
        EXPECT_FALSE(rig.shows("Done!"));
        EXPECT_FALSE(rig.ui.settings->setup_complete_qrunvx);
        EXPECT_EQ(rig.ui.settings->asset_folder, old_folder);
        EXPECT_TRUE(rig.installed.empty());
        EXPECT_FALSE(test::restart_with(settings_file).second_game_set_up);
        // Holds for the settings case as well, where the save files themselves could have been
        // written: a failure at the end must still leave the user with the old ones.
        EXPECT_EQ(test::read_text_file(players / "players.rwm"), "old profiles");
        EXPECT_EQ(test::read_text_file(players / "scores.rwm"), "old fast times");
    }
}

TEST(wizard_failure_text, messages_one_a_line_or_the_generic_text) {
    validation_report::message_list messages;
    // An empty list still has to give the page something to show; messages are otherwise joined by
    // line breaks, with none after the last.
    EXPECT_EQ(setup_wizard_screen::extraction_failure_text(messages), "An unexpected error has occurred.");
    messages.emplace_back("Exception occurred:");
    messages.emplace_back("disk on fire");
    EXPECT_EQ(setup_wizard_screen::extraction_failure_text(messages), "Exception occurred:\ndisk on fire");
}

TEST_F(wizard_pages, save_data_page_chooses_what_is_written) {
    wizard_rig rig;
    auto& wizard = halvern_accepted(rig);
    rig.click("Next");
    ASSERT_EQ(wizard.page(), 3);
    expect_all_shown(rig, {
        "Player profiles, Wisp Drivers, and Fast Times may be imported. Please select the option you would like to "
        "proceed with.",
        "Note that save data can be imported again or reset later from this game's \"Game Settings\" menu.",
        "Import data", "Start from scratch (\"Factory Reset\")", "Select Profiles", "Profiles: 2/2",
        "Retain Fast Times", "Retain Wisp Drivers (Ghosts)", "When finished, click \"Next\" to proceed.",
    });
    // The reset drops the selection but not the profiles read from the drive, so the total stays
    // at 2.
    rig.click("Start from scratch (\"Factory Reset\")");
    EXPECT_TRUE(rig.shows("Profiles: 0/2"));
    rig.click("Select Profiles");  // disabled
    // No screen was opened, which shows that the button is disabled during a reset.
    EXPECT_EQ(rig.ui.ui->screen(screen_id::save_data), nullptr);
    rig.click("Import data");
    // Going back to importing restores the selection as it was before the reset.
    EXPECT_TRUE(rig.shows("Profiles: 2/2"));

    // The Save Data screen edits the same keep flags.
    rig.click("Select Profiles");
    ASSERT_NE(rig.ui.ui->screen(screen_id::save_data), nullptr);
    EXPECT_TRUE(rig.shows("ALPHA", "Save Data"));
    EXPECT_TRUE(rig.shows("BRAVO", "Save Data"));
    // The number belongs to ALPHA, the first record of the test drive. The box starts ticked, so
    // this click takes ALPHA out.
    rig.click("Keep:7770001", "Save Data");
    rig.click("Save", "Save Data");
    EXPECT_EQ(rig.ui.ui->screen(screen_id::save_data), nullptr);
    EXPECT_TRUE(rig.shows("Profiles: 1/2"));
    // Ghosts are retained unless unticked; without this click the PHAN folder would be written.
    rig.click("Retain Wisp Drivers (Ghosts)");

    rig.click("Next");
    rig.click("Next");
    ASSERT_TRUE(rig.run_until([&] { return wizard.result() != 0; }));
    ASSERT_EQ(wizard.result(), 1) << wizard.failure_text();
    const std::string players = test::read_text_file(rig.save_folder / "qrunvx" / "PLAYERS" / "players.rwm");
    // Guards the reads below, which go into the header and the first record.
    ASSERT_GE(players.size(), 5u + 516u);
    EXPECT_EQ(players[1], 1);
    // BRAVO was second on the drive and is first in the file: the records kept are written without
    // a gap where ALPHA was.
    EXPECT_EQ(players.substr(5 + 8, 5), "BRAVO");
    EXPECT_FALSE(fs::exists(rig.save_folder / "qrunvx" / "PHAN"));
}

TEST_F(wizard_pages, starting_from_scratch_writes_no_save_file) {
    wizard_rig rig;
    auto& wizard = halvern_accepted(rig);
    rig.click("Next");
    rig.click("Start from scratch (\"Factory Reset\")");
    rig.click("Next");
    rig.click("Next");
    ASSERT_TRUE(rig.run_until([&] { return wizard.result() != 0; }));
    ASSERT_EQ(wizard.result(), 1) << wizard.failure_text();
    // Not even an empty folder is made, although the drive carries save data.
    EXPECT_FALSE(fs::exists(rig.save_folder / "qrunvx"));
    // Leaving out the save data does not make the setup incomplete: the game and its version are
    // still recorded.
    EXPECT_TRUE(rig.ui.settings->setup_complete_qrunvx);
    EXPECT_EQ(rig.ui.settings->vennix.variant, variant_halvern);
}

TEST_F(wizard_pages, a_discarded_drive_takes_its_save_data_along) {
    wizard_rig rig;
    halvern_accepted(rig);
    auto imported = [&] {
        // The checks fill the import from pool threads, so reading it takes its lock.
        std::lock_guard lock(rig.ui.ui->save_import().lock);
        return rig.ui.ui->save_import().profiles.records.size();
    };
    EXPECT_EQ(imported(), 2u);
    rig.browse(8, {source("junk.img")});
    ASSERT_TRUE(rig.settle());
    // The refused file replaces the accepted drive, and the profiles read from that drive must go
    // with it, or they would be imported without their game.
    EXPECT_EQ(imported(), 0u);

    rig.browse(8, {source("halvern.img")});
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(imported(), 2u);
    rig.click("##Variant");
    rig.click("Quorran Vennix: Kestine", "");
    // There is no settling here: the switch has to clear the import at once, not when some later
    // job ends.
    EXPECT_EQ(imported(), 0u);
}

TEST_F(wizard_pages, closing_while_a_drive_is_checked_waits_without_blocking_the_job) {
    // Repeated because the close can fall at a different point of the check each time.
    for (int round = 0; round < 3; ++round) {
        wizard_rig rig;
        rig.open(2);
        rig.click("Next");
        rig.click("Browse##9");
        ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
        rig.dialogs.answer_from_thread(test::chosen({source("kestine.chd")}));
        // Deliberately no settling before this: the check may be queued, running or done when the
        // wizard is closed.
        rig.click("Close");
        rig.click("Close", "Setup Incomplete");
        // The rig is torn down right after this, so a job that closing left waiting for the main
        // thread would hang the test here.
        EXPECT_EQ(rig.wizard(), nullptr);
    }
}

TEST_F(wizard_pages, an_answer_after_the_wizard_closed_is_dropped) {
    wizard_rig rig;
    rig.open(2);
    rig.click("Next");
    rig.click("Browse##9");
    ASSERT_TRUE(rig.run_until([&] { return rig.dialogs.waiting() == 1; }));
    rig.click("Close");
    rig.click("Close", "Setup Incomplete");
    ASSERT_EQ(rig.wizard(), nullptr);
    // The screen that opened this dialog no longer exists, so the late answer must find that out
    // and not touch it.
    rig.dialogs.answer_from_thread(test::chosen({source("kestine.img")}));
    rig.dialogs.answer_next_at_once(test::dialog_error("late"));
    rig.ui.frame();
    EXPECT_EQ(rig.wizard(), nullptr);
}

TEST_F(wizard_pages, cancelling_the_extraction_leaves_nothing_half_written) {
    wizard_rig rig;
    // Larger files than elsewhere in the suite, so that the extraction is more likely to be still
    // running when it is cancelled.
    auto files = with_save_data(test::game_drive_files(8, {.mean_file_bytes = 20000, .seed = 11}));
    build_drive_image(files).write_to(rig.files / "big.img");
    test::write_expected_files(rig.files / "expected", 8, files);
    auto& wizard = rig.open(2);
    rig.click("Next");
    rig.click("##Variant");
    rig.click("Quorran Vennix: Halvern", "");
    rig.browse(8, {rig.files / "big.img"});
    ASSERT_TRUE(rig.settle());
    rig.click("Next");
    rig.click("Next");
    rig.click("Next");
    // Waits for the first sign of progress, so the cancel hits work in flight. On a fast machine
    // the extraction may already have ended, which is allowed for.
    ASSERT_TRUE(rig.run_until([&] { return wizard.progress() > 0.0 || wizard.result() != 0; }));
    // Read before closing, because the wizard reference is dead afterwards.
    const bool finished_first = wizard.result() != 0;
    rig.click("Close");
    rig.click("Close", "Setup Incomplete");
    ASSERT_EQ(rig.wizard(), nullptr);

    const fs::path target = rig.asset_folder / "qrunvxh";
    // If the extraction won the race, the setup was rightly recorded, so these two checks apply
    // just to a real cancel.
    if (!finished_first) {
        EXPECT_FALSE(rig.ui.settings->setup_complete_qrunvx);
        EXPECT_FALSE(fs::exists(rig.save_folder / "qrunvx"));
    }
    // All or nothing: the data folder is empty or whole, with no staging left.
    const bool empty = !fs::exists(target) || fs::is_empty(target);
    EXPECT_TRUE(empty || test::trees_equal(rig.files / "expected", target));
    for (const auto& entry : fs::directory_iterator(rig.asset_folder)) {
        // Staging folders are recognized by a leading dot in the name; one left here would mean
        // that the cancel did not clean up.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

}  // namespace
}  // namespace tvl
