/*
 * Checks how audio ROMs are recognised by size and CRC-32, as loose files and inside ZIP archives,
 * and how each is assigned to the socket its checksum names. A check leaves its findings in three
 * places: the recorded source of a slot, a queue of result records, and the state and messages of
 * a report. The tests look at all three, because loose files and archives use them differently.
 * ROMs are made to order with a wanted checksum, and zlib confirms those checksums independently.
 */
#include "setup/audio_rom_check.h"
#include "setup/audio_rom_maker.h"
#include "setup/zip_writer.h"
#include "support/temp_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <iterator>

namespace tvl {
namespace {

using test::first_game_rom;
using test::predecessor_rom;
using test::rom_with_crc;

// Returns the queued records in order and leaves the queue empty, so a later call in the same test
// sees just what was added since.
std::vector<setup_result> drain(setup_state& state) {
    std::vector<setup_result> records;
    setup_result record;
    while (state.results.pop(record)) records.push_back(record);
    return records;
}

TEST(audio_rom_check, crc_is_the_standard_one) {
    const std::string check = "123456789";
    // 0xcbf43926 is the published check value of the common CRC-32 for the digits 1 to 9, which
    // fixes the polynomial, bit order and final inversion at once.
    EXPECT_EQ(audio_rom_crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xcbf43926u);
    test::temp_folder folder;
    const auto rom = first_game_rom(2);
    test::write_text_file(folder / "rom", rom);
    EXPECT_EQ(file_crc32(folder / "rom"), audio_rom_checksums()[2].first_game_crc);
    EXPECT_THROW(file_crc32(folder / "missing"), std::ios_base::failure);
}

// A file that ends before the size it reports: a kernel attribute file
// reports 4096 bytes and holds a few. The failure names the file and the byte
// where reading stopped, with a reason, instead of the stream library's bare
// "iostream error".
TEST(audio_rom_check, a_read_that_stops_part_way_names_the_file_and_the_byte) {
    std::filesystem::path path;
    std::string held;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/profiling"}) {
        std::error_code error;
        const auto reported = std::filesystem::file_size(candidate, error);
        std::ifstream whole(candidate, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // A candidate serves when its size could be read, it holds at least one byte, and it holds
        // fewer than it reports. Systems without such a file skip the test.
        if (!error && !bytes.empty() && bytes.size() < reported) {
            path = candidate;
            held = bytes;
            break;
        }
    }
    if (path.empty()) GTEST_SKIP() << "no kernel attribute file that reports more bytes than it holds";
    try {
        file_crc32(path);
        FAIL() << "a read past the end of " << path << " passed";
    } catch (const std::ios_base::failure& failure) {
        const std::string text = failure.what();
        // rfind with position 0 can match at the start alone, so this is a test for a prefix. The
        // byte number must equal the count of bytes that could be read.
        EXPECT_EQ(text.rfind(fmt::format("Unable to read \"{}\" at byte {}: ", path.string(), held.size()), 0), 0u)
            << text;
        // The error code must carry a cause from outside the stream library's own category, which
        // would say no more than that a stream failed.
        EXPECT_NE(failure.code().category(), std::iostream_category()) << text;
        EXPECT_EQ(text.find("iostream error"), std::string::npos) << text;
    }
}

// CRC-32 by zlib, which shares no code with the checker or the ROM maker.
std::uint32_t zlib_crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(audio_rom_check, rom_maker_forces_the_wanted_checksum) {
    // Includes the two extremes, all bits clear and all bits set, besides ordinary values.
    for (const std::uint32_t wanted : {0x00000000u, 0xffffffffu, 0xcacf09e3u, 0x12345678u}) {
        const auto rom = rom_with_crc(wanted, 5);
        EXPECT_EQ(rom.size(), audio_rom_size);
        EXPECT_EQ(zlib_crc(rom), wanted) << std::hex << wanted;
    }
}

// The checksums of the genuine ROMs, socket by socket: dumps that carry them
// must be recognised, loose or in a ZIP, whatever their names and order.
struct genuine_socket {
    asset_slot slot;
    std::uint32_t first_game_crc;
    std::uint32_t predecessor_crc;
};
// Written out here instead of taken from audio_rom_checksums(), so that a wrong entry in that
// table makes these tests fail.
constexpr std::array<genuine_socket, 4> genuine_sockets = {{
    {1, 0xCACF09E3, 0x5D66490E},
    {2, 0xEA895D29, 0xF3A00EE8},
    {3, 0x51C89A14, 0x71F8DDB0},
    {4, 0xE6B684D3, 0xDFB0A54C},
}};

TEST(audio_rom_check, genuine_roms_in_a_zip_fill_all_four_sockets) {
    test::temp_folder folder;
    std::vector<test::zip_member> members;
    // Reversed, under names that say nothing.
    for (std::size_t i = genuine_sockets.size(); i-- > 0;) {
        // Index i belongs to slot i + 1, and the loop counts down, so the archive begins with
        // dump3. Neither position nor name can help the check find the socket.
        auto rom = rom_with_crc(genuine_sockets[i].first_game_crc, static_cast<unsigned>(i + 20));
        ASSERT_EQ(zlib_crc(rom), genuine_sockets[i].first_game_crc);
        members.push_back({"dump" + std::to_string(i), std::move(rom)});
    }
    test::write_zip(folder / "roms.zip", members);
    setup_state state;
    validation_report report;
    // 13 is the slot of the archive as a whole; the findings go to slots 1 to 4.
    ASSERT_TRUE(check_audio_rom_archive(state, report, 13, folder / "roms.zip"));
    EXPECT_EQ(report.state(), validation_report::state_succeeded);
    EXPECT_TRUE(report.messages().empty());
    for (std::size_t i = 0; i < genuine_sockets.size(); ++i) {
        const auto& source = state.validated_sources[genuine_sockets[i].slot];
        EXPECT_EQ(source.source_path, folder / "roms.zip");
        // The entry name is what later finds the ROM inside the archive, so it must be the one
        // whose checksum matched this socket.
        EXPECT_EQ(source.entry_name, "dump" + std::to_string(i));
        EXPECT_EQ(source.needed_bytes, audio_rom_size);
    }
    const auto records = drain(state);
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        EXPECT_EQ(record.kind, setup_result::kind_valid);
        EXPECT_TRUE(record.text().empty());
    }
}

TEST(audio_rom_check, genuine_loose_roms_are_told_apart_by_socket_and_game) {
    test::temp_folder folder;
    for (const auto& socket : genuine_sockets) {
        const auto right = folder / ("right" + std::to_string(socket.slot));
        const auto old = folder / ("old" + std::to_string(socket.slot));
        test::write_text_file(right, rom_with_crc(socket.first_game_crc, 3));
        test::write_text_file(old, rom_with_crc(socket.predecessor_crc, 4));
        ASSERT_EQ(zlib_crc(test::read_text_file(old)), socket.predecessor_crc);

        setup_state state;
        validation_report report;
        // Chosen in the row of slot 1: each lands in its own socket.
        ASSERT_TRUE(check_loose_audio_rom(state, report, 1, right)) << socket.slot;
        auto records = drain(state);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].slot, socket.slot);
        EXPECT_EQ(records[0].kind, setup_result::kind_valid);
        EXPECT_EQ(state.validated_sources[socket.slot].source_path, right);

        // A predecessor ROM also has a known socket. Its refusal is therefore recorded in that
        // socket's row and not in row 1, where the user chose the file.
        EXPECT_FALSE(check_loose_audio_rom(state, report, 1, old)) << socket.slot;
        records = drain(state);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].slot, socket.slot);
        EXPECT_EQ(records[0].kind, setup_result::kind_invalid);
        EXPECT_EQ(records[0].text(), "Audio ROM was from the original Quorran and will not work.");
    }
}

TEST(audio_rom_check, checksums_sort_roms_into_their_sockets) {
    const auto& table = audio_rom_checksums();
    // The other tests index this table by socket number minus one, which holds as long as its rows
    // stay in slot order.
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].slot, static_cast<asset_slot>(i + 1));

    setup_state state;
    const validation_report report;
    // table[2] is the row of slot 3, so a file chosen for slot 1 returns 3 and is stored there,
    // and slot 1 gets no source. A match adds no record even with the flag set; that is left to
    // the caller.
    EXPECT_EQ(check_audio_rom_crc(state, report, 1, true, table[2].first_game_crc, "/roms/x.bin", ""), 3);
    EXPECT_EQ(state.validated_sources[3].source_path, "/roms/x.bin");
    EXPECT_EQ(state.validated_sources[3].needed_bytes, audio_rom_size);
    EXPECT_FALSE(state.validated_sources.contains(1));
    EXPECT_TRUE(drain(state).empty());

    // A refused checksum and the row its record belongs to. A predecessor's checksum names its own
    // socket, 2 here, while an unknown one can just be reported in the row where it was chosen, 4.
    struct refuse_case {
        std::uint32_t crc;
        asset_slot record_slot;
        const char* text;
    };
    for (const auto& c : std::vector<refuse_case>{
             {table[1].predecessor_crc, 2, "Audio ROM was from the original Quorran and will not work."},
             {0x12345678u, 4, "Audio ROM did not match the expected checksum."}}) {
        EXPECT_EQ(check_audio_rom_crc(state, report, 4, true, c.crc, "/roms/y.bin", ""), -1);
        auto records = drain(state);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].slot, c.record_slot);
        EXPECT_EQ(records[0].kind, setup_result::kind_invalid);
        EXPECT_EQ(records[0].text(), c.text);
        // With the flag off the answer is still -1 but no record is queued, so a caller can try
        // many files without reporting each mismatch.
        EXPECT_EQ(check_audio_rom_crc(state, report, 4, false, c.crc, "/roms/y.bin", ""), -1);
        EXPECT_TRUE(drain(state).empty());
    }
    // No checksum at all is refused silently, even with the flag on.
    EXPECT_EQ(check_audio_rom_crc(state, report, 1, true, std::nullopt, "/roms/z.bin", ""), -1);
    EXPECT_TRUE(drain(state).empty());
}

// A ROM found by a check that began before its socket's row was cleared
// (the user chose again there) is still recognised, but the newer choice is
// kept: nothing is recorded, and the records carry the check's number so the
// wizard can drop them.
TEST(audio_rom_check, a_socket_cleared_after_the_check_began_keeps_the_newer_choice) {
    test::temp_folder folder;
    test::write_text_file(folder / "socket3.bin", first_game_rom(2));
    setup_state state;
    validation_report report;
    // The order matters: the check takes its number first and the row is cleared after that, which
    // makes the check's finding for slot 3 outdated.
    report.job = state.next_serial();
    state.mark_cleared(3);
    state.validated_sources[3].source_path = "/newer/choice.bin";
    ASSERT_TRUE(check_loose_audio_rom(state, report, 1, folder / "socket3.bin"));
    EXPECT_EQ(state.validated_sources[3].source_path, "/newer/choice.bin");
    const auto records = drain(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 3);
    EXPECT_EQ(records[0].job, report.job);
    // Slot and job number together decide this, so a record may be outdated for one row and still
    // count for another.
    EXPECT_TRUE(state.outdated(records[0].job, records[0].slot));

    // A socket cleared before the check began takes its finding.
    validation_report later;
    // This number is drawn after the clearing, so the same ROM may now replace the choice stored
    // above.
    later.job = state.next_serial();
    EXPECT_FALSE(state.outdated(later.job, 3));
    EXPECT_EQ(check_audio_rom_crc(state, later, 1, false, audio_rom_checksums()[2].first_game_crc,
                                  folder / "socket3.bin", ""),
              3);
    EXPECT_EQ(state.validated_sources[3].source_path, folder / "socket3.bin");
}

TEST(audio_rom_check, loose_files) {
    test::temp_folder folder;
    test::write_text_file(folder / "socket3.bin", first_game_rom(2));
    test::write_text_file(folder / "old.bin", predecessor_rom(0));
    // One byte short of the expected size, the closest miss on that side.
    test::write_text_file(folder / "short.bin", std::string(audio_rom_size - 1, 'x'));
    setup_state state;
    validation_report report;
    ASSERT_TRUE(check_loose_audio_rom(state, report, 1, folder / "socket3.bin"));
    auto records = drain(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 3);
    EXPECT_EQ(records[0].kind, setup_result::kind_valid);
    EXPECT_EQ(state.validated_sources[3].source_path, folder / "socket3.bin");
    // An empty entry name means the source path is the ROM itself and not an archive that holds
    // it.
    EXPECT_TRUE(state.validated_sources[3].entry_name.empty());

    EXPECT_FALSE(check_loose_audio_rom(state, report, 2, folder / "short.bin"));
    records = drain(state);
    ASSERT_EQ(records.size(), 1u);
    // A file of the wrong size gives no hint of a socket, so the refusal stays in the chosen row,
    // 2. The predecessor ROM below is recognised and reported in row 1 although row 2 was chosen.
    EXPECT_EQ(records[0].slot, 2);
    EXPECT_EQ(records[0].text(), "Audio ROM did not match the expected file size.");

    EXPECT_FALSE(check_loose_audio_rom(state, report, 2, folder / "old.bin"));
    records = drain(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 1);
    EXPECT_EQ(records[0].text(), "Audio ROM was from the original Quorran and will not work.");
    // Loose files leave the verdict to the job.
    EXPECT_EQ(report.state(), validation_report::state_idle);
    // A missing file throws instead of returning false, so callers must be ready for both.
    EXPECT_THROW(check_loose_audio_rom(state, report, 1, folder / "missing.bin"), std::filesystem::filesystem_error);
}

// Shares one set of ROMs between the archive tests, while folder, state and report are new for
// each test.
class audio_rom_archives : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Indices 0 to 3 hold the first game's ROMs by socket and 4 to 7 the predecessor's, so
        // (*roms_)[6] is the predecessor's ROM for slot 3. Tests must not change them, as later
        // tests read the same strings.
        roms_ = new std::vector<std::string>;
        for (std::size_t socket = 0; socket < 4; ++socket) roms_->push_back(first_game_rom(socket));
        for (std::size_t socket = 0; socket < 4; ++socket) roms_->push_back(predecessor_rom(socket));
    }
    static void TearDownTestSuite() { delete roms_; }
    static std::vector<std::string>* roms_;
    test::temp_folder folder_;
    setup_state state_;
    validation_report report_;
};
std::vector<std::string>* audio_rom_archives::roms_ = nullptr;

TEST_F(audio_rom_archives, four_right_roms_among_others) {
    const auto zip = folder_ / "roms.zip";
    // The archive also holds a folder entry, a short text and a file of exactly ROM size with
    // foreign content. The last passes the size test and must be dropped by its checksum without a
    // record.
    test::write_zip(zip, {{"sound/", ""},
                          {"sound/u49.bin", (*roms_)[3]},
                          {"unrelated.bin", std::string(audio_rom_size, 'u')},
                          {"sound/u62.bin", (*roms_)[0]},
                          {"readme.txt", "hello"},
                          {"u61", (*roms_)[1]},
                          {"U53.BIN", (*roms_)[2]}},
                    false);
    ASSERT_TRUE(check_audio_rom_archive(state_, report_, 13, zip));
    EXPECT_EQ(report_.state(), validation_report::state_succeeded);
    const auto records = drain(state_);
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Records come in slot order although the archive holds the ROMs in the order 4, 1, 2, 3.
        EXPECT_EQ(records[i].slot, static_cast<asset_slot>(i + 1));
        EXPECT_EQ(records[i].kind, setup_result::kind_valid);
    }
    EXPECT_EQ(state_.validated_sources[1].entry_name, "sound/u62.bin");
    EXPECT_EQ(state_.validated_sources[4].entry_name, "sound/u49.bin");
    EXPECT_EQ(state_.validated_sources[3].source_path, zip);
}

TEST_F(audio_rom_archives, three_roms_and_a_recorded_fourth) {
    test::write_text_file(folder_ / "u53.bin", (*roms_)[2]);
    ASSERT_TRUE(check_loose_audio_rom(state_, report_, 3, folder_ / "u53.bin"));
    // Discards the loose ROM's own record, so that the count further down covers the archive check
    // alone.
    drain(state_);
    const auto zip = folder_ / "three.zip";
    test::write_zip(zip, {{"a", (*roms_)[0]}, {"b", (*roms_)[1]}, {"d", (*roms_)[3]}}, false);
    ASSERT_TRUE(check_audio_rom_archive(state_, report_, 13, zip));
    // The archive brings three ROMs, yet four valid records appear: slot 3 is complete from the
    // loose file recorded before. That source must stay, since the archive has nothing to replace
    // it.
    EXPECT_EQ(drain(state_).size(), 4u);
    EXPECT_EQ(state_.validated_sources[3].source_path, folder_ / "u53.bin");
}

TEST_F(audio_rom_archives, predecessor_roms_only) {
    const auto zip = folder_ / "old.zip";
    test::write_zip(zip, {{"a", (*roms_)[4]}, {"b", (*roms_)[5]}, {"c", (*roms_)[6]}, {"d", (*roms_)[7]}}, false);
    EXPECT_FALSE(check_audio_rom_archive(state_, report_, 13, zip));
    // These entries have the right size, so the check gets as far as their checksums. The failure
    // then goes to the report as one message, with no record for any single slot.
    EXPECT_TRUE(drain(state_).empty());
    ASSERT_EQ(report_.messages().size(), 1u);
    EXPECT_EQ(report_.messages()[0], "Unable to find all audio ROMs within the ZIP file.");
    EXPECT_EQ(report_.state(), validation_report::state_failed);
}

TEST_F(audio_rom_archives, no_entry_of_the_right_size) {
    test::write_zip(folder_ / "small.zip", {{"a", "tiny"}});
    test::write_text_file(folder_ / "text.zip", "not an archive");
    // A ZIP with one tiny entry and a file that is no ZIP at all get the same answer. Unlike the
    // case above, this failure is a record in the chosen row, 2, and the report is marked failed
    // as well.
    for (const auto& zip : {folder_ / "small.zip", folder_ / "text.zip"}) {
        setup_state state;
        validation_report report;
        EXPECT_FALSE(check_audio_rom_archive(state, report, 2, zip));
        const auto records = drain(state);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].slot, 2);
        EXPECT_EQ(records[0].kind, setup_result::kind_invalid);
        EXPECT_EQ(records[0].text(),
                  "Unable to find audio ROMs of the expected size when decompressed within the ZIP file.");
        EXPECT_EQ(report.state(), validation_report::state_failed);
    }
}

}  // namespace
}  // namespace tvl
