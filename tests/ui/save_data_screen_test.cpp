/*
 * Drives the Save Data screen through a headless interface, from imported file to clicked rows.
 * players_file builds the bytes of a profile file, import_save_data reads them into the shared
 * import, and the screen opened afterwards shows its own copy of the records. Keep flags live in
 * the import, not in the screen, so the tests read the kept count there, under the import's lock.
 * Further tests cover the layout at several scales, an empty table and the main menu's Start
 * entry.
 */
#include "ui/screens/save_data_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "games/vennix/players/save_data_import.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

void put_u32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

struct profile_fields {
    const char* name;
    const char* number;
    std::uint32_t stamp;
    std::int32_t mileage;
};

// A version-20 players.rwm (records stored as they are, every keep flag clear).
std::vector<std::uint8_t> players_file(const std::vector<profile_fields>& profiles) {
    // The header is five bytes: the version, then the profile count as a 32-bit number, least
    // significant byte first. The records follow with nothing between them.
    std::string file(5, '\0');
    file[0] = 20;
    put_u32(file, 1, static_cast<std::uint32_t>(profiles.size()));
    for (const auto& fields : profiles) {
        player_record record;
        std::memcpy(record.bytes.data() + 8, fields.name, std::strlen(fields.name));
        std::memcpy(record.bytes.data() + 21, fields.number, std::strlen(fields.number));
        // A scratch buffer, because put_u32 here writes to a string and not to a record. The stamp
        // goes through its first four bytes to offset 288, the mileage through its last four to
        // offset 296.
        std::string tail(8, '\0');
        put_u32(tail, 0, fields.stamp);
        std::memcpy(record.bytes.data() + 288, tail.data(), 4);
        put_u32(tail, 4, static_cast<std::uint32_t>(fields.mileage));
        std::memcpy(record.bytes.data() + 296, tail.data() + 4, 4);
        // Nothing is written to the record after this, so the bytes that go into the file are the
        // ones that were sealed.
        record.seal();
        file.append(record.bytes.begin(), record.bytes.end());
    }
    return {file.begin(), file.end()};
}

// Imports three profiles and opens the Save Data screen over them.
void open_with_three_profiles(headless_ui& h) {
    // The import has to come before the screen is pushed, since the screen works from a copy of
    // the records.
    import_save_data(h.ui->save_import(), {{"PLAYERS/players.rwm", players_file({
                                                                      {"ANN", "101", 3000, 50},
                                                                      {"BOB", "102", 9000, 20},
                                                                      {"CAT", "103", 6000, 90},
                                                                  })}});
    h.ui->push_screen(to_byte(screen_id::save_data));
}

class save_data_screen_test : public testing::Test {
protected:
    void SetUp() override {
        open_with_three_profiles(h);
        frames();
    }
    void frames(int count = 3) {
        for (int i = 0; i < count; ++i) h.frame();
    }
    // Use this only while the screen is open: once it has closed, the lookup gives null and there
    // is nothing to dereference.
    save_data_screen& screen() { return *static_cast<save_data_screen*>(h.ui->screen(screen_id::save_data)); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& record : screen().records()) out.emplace_back(record.name());
        return out;
    }
    // Reads the count from the import under its lock and returns it by value, so the caller holds
    // no lock afterwards.
    std::uint64_t kept() {
        std::lock_guard lock(h.ui->save_import().lock);
        return h.ui->save_import().profiles.kept_count;
    }

    headless_ui h;
};

TEST_F(save_data_screen_test, lists_the_imported_profiles_newest_first) {
    // The stamps are 9000, 6000 and 3000 for BOB, CAT and ANN, so the order differs from both the
    // file's and the alphabet's.
    EXPECT_EQ(names(), (std::vector<std::string>{"BOB", "CAT", "ANN"}));
    for (const char* text : {"ANN", "101", "50", "Profile count: 3  Selected: 0", "header:Name", "header:Pin",
                             "header:Last Used", "header:Mileage", "header:Total Races", "header:Keep", "Save"}) {
        EXPECT_TRUE(h.has_item(text, "Save Data")) << text;
    }
}

TEST_F(save_data_screen_test, select_all_deselect_all_and_single_rows) {
    h.click("Select All", "Save Data");
    EXPECT_EQ(kept(), 3u);
    EXPECT_TRUE(h.has_item("Profile count: 3  Selected: 3"));
    h.click("Deselect All", "Save Data");
    EXPECT_EQ(kept(), 0u);
    // A row's box is named after the profile number, so this is BOB. A second click on the same
    // box, below, clears the flag again and takes the count from 2 back to 1.
    h.click("Keep:102", "Save Data");
    EXPECT_EQ(kept(), 1u);
    h.click("Keep:103", "Save Data");
    EXPECT_EQ(kept(), 2u);
    h.click("Keep:102", "Save Data");
    EXPECT_EQ(kept(), 1u);
    EXPECT_TRUE(h.has_item("Profile count: 3  Selected: 1"));

    // Save closes it; the flags stay in the import.
    h.click("Save", "Save Data");
    EXPECT_EQ(h.ui->screen(screen_id::save_data), nullptr);
    EXPECT_EQ(kept(), 1u);
}

TEST_F(save_data_screen_test, a_header_sorts_ascending_then_descending) {
    h.click("header:Mileage", "Save Data");
    // The mileages are 20, 50 and 90 for BOB, ANN and CAT; the second click on the same header
    // turns the order round.
    EXPECT_EQ(names(), (std::vector<std::string>{"BOB", "ANN", "CAT"}));
    h.click("header:Mileage", "Save Data");
    EXPECT_EQ(names(), (std::vector<std::string>{"CAT", "ANN", "BOB"}));
    // Another column starts ascending again, although the last sort was descending.
    h.click("header:Name", "Save Data");
    EXPECT_EQ(names(), (std::vector<std::string>{"ANN", "BOB", "CAT"}));
}

TEST_F(save_data_screen_test, a_profile_gone_from_the_import_cannot_be_kept) {
    {
        // The inner block gives the lock back before the frames run; kept() below takes the same
        // lock again.
        std::lock_guard lock(h.ui->save_import().lock);
        h.ui->save_import().clear();
    }
    frames();
    EXPECT_TRUE(h.has_item("ANN", "Save Data"));  // the screen keeps its copy
    // The row is still drawn from the screen's copy, but its profile is no longer in the import,
    // so the click must not raise the count.
    h.click("Keep:101", "Save Data");
    EXPECT_EQ(kept(), 0u);
    h.click("Select All", "Save Data");
    EXPECT_EQ(kept(), 0u);
}

// The Save Data screen keeps its profile table in view beside Save at every
// interface scale in windows down to 640 x 480: where its title and Save
// would leave the table no room, the whole window shrinks, as the menus do;
// where it fits it is drawn at the scale in effect.
TEST(save_data_screen_layout, keeps_the_table_in_view_beside_save_at_every_scale) {
    struct case_ {
        float scale;
        ImVec2 size;
        bool full_scale;  // fits as it is
    };
    for (const case_ c : {case_{1.0f, {1280, 800}, true}, case_{2.0f, {640, 480}, true},
                          case_{4.0f, {640, 480}, false}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " in " + std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        headless_ui h(c.scale);
        // Set after the rig is built, because GetIO needs a live ImGui context, and before the
        // screen opens, so that its first layout already uses this size.
        ImGui::GetIO().DisplaySize = c.size;
        open_with_three_profiles(h);
        for (int i = 0; i < 3; ++i) h.frame();
        const float font_size = test::expect_page_beside_button(h, "Save Data", "ProfileTable", "Save", c.size);
        // The body font's own size is the measure of full scale: an equal size means the window
        // was not shrunk, a smaller one that it was.
        const float body = h.ui->shared().fonts.body->FontSize;
        if (c.full_scale)
            EXPECT_EQ(font_size, body);
        else
            EXPECT_LT(font_size, body);
        // Its first controls show whole.
        const auto* select_all = h.find("Select All", "Save Data");
        ASSERT_TRUE(select_all);
        EXPECT_TRUE(select_all->fully_visible());
        EXPECT_LE(select_all->max.y, c.size.y);
    }
}

TEST(save_data_screen_empty, shows_an_empty_table) {
    headless_ui h;
    h.ui->push_screen(to_byte(screen_id::save_data));
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_TRUE(h.has_item("Profile count: 0  Selected: 0", "Save Data"));
    // Sorting must also cope with no records at all.
    h.click("header:Mileage", "Save Data");
    EXPECT_TRUE(static_cast<save_data_screen*>(h.ui->screen(screen_id::save_data))->records().empty());
}

TEST(main_menu_availability, a_game_set_up_meanwhile_is_offered_at_once) {
    headless_ui h;
    h.ui->ensure_main_menu();
    h.frame();
    h.frame();
    EXPECT_FALSE(h.has_item("Start"));
    h.host.availability = first_game_ready;
    h.frame();
    EXPECT_TRUE(h.has_item("Start"));
    // The assignment replaces the whole mask, leaving bit 9 alone set, and Start must still be
    // offered.
    h.host.availability = 1u << 9;
    h.frame();
    EXPECT_TRUE(h.has_item("Start"));
}

}  // namespace
}  // namespace tvl
