/*
 * Pins down the contents, order and flags of the extraction lists, reached either through a slot
 * number or by calling build_extract_list with a flag that picks the halvern or kestine variant.
 * Both return a sequence of entries carrying a name, a required mark and a minimum size. Tests
 * that care about order walk the sequence itself, while tests of membership first pass it through
 * names_of and compare sets. Each test builds its own lists, so no state is shared and the tests
 * can run in any order.
 */
#include "setup/extraction_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tvl {
namespace {

// Goes through a std::set, so list order is lost and duplicates collapse. The sorted result is
// what the set algorithms further down require as input.
std::set<std::string> names_of(const extraction_list& list) {
    std::set<std::string> names;
    for (const auto& entry : list) names.insert(entry.name);
    return names;
}

TEST(extraction_list, sizes_by_slot) {
    struct size_case {
        std::int16_t slot;
        std::size_t size;
    };
    // The out-of-range slots -1, 14 and 300 must give an empty list, just like unused slots within
    // the range. The sizes 499 and 489 differ by 10, which matches five movie folders with two
    // files each.
    for (const auto& c : std::vector<size_case>{{0, 291}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 16}, {7, 0},
                                                 {8, 499}, {9, 489}, {10, 0}, {11, 499}, {12, 489}, {13, 4},
                                                 {-1, 0}, {14, 0}, {300, 0}}) {
        const auto list = extraction_list_for_slot(c.slot);
        EXPECT_EQ(list.size(), c.size) << "slot " << c.slot;
        // A repeated name would be stored once in the set, making it smaller than the list, so
        // equal sizes prove that every name is distinct.
        EXPECT_EQ(names_of(list).size(), list.size()) << "names unique, slot " << c.slot;
    }
}

TEST(extraction_list, drive_lists_are_sorted_bytewise_and_the_rom_list_is_not) {
    for (const std::int16_t slot : {0, 6, 8, 9}) {
        const auto list = extraction_list_for_slot(slot);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }))
            << slot;
    }
    // Byte order is not numeric order: CAR10 sorts before CAR2 because '1' is less than '2' at the
    // first differing character. Sorting by number would break this check.
    const auto first = extraction_list_for_slot(0);
    const auto car10 = std::find_if(first.begin(), first.end(), [](const auto& e) { return e.name == "CARS/CAR10/COL1/objects.rom"; });
    const auto car2 = std::find_if(first.begin(), first.end(), [](const auto& e) { return e.name == "CARS/CAR2/COL1/objects.rom"; });
    ASSERT_NE(car10, first.end());
    ASSERT_NE(car2, first.end());
    EXPECT_LT(car10, car2);
    // These four names run from u62 down to u49, so sorting this list like the drive lists would
    // reverse it. The size assertion stops the test before the indexing could go out of range.
    const auto roms = extraction_list_for_slot(13);
    ASSERT_EQ(roms.size(), 4u);
    EXPECT_EQ(roms[0].name, "audio.u62");
    EXPECT_EQ(roms[1].name, "audio.u61");
    EXPECT_EQ(roms[2].name, "audio.u53");
    EXPECT_EQ(roms[3].name, "audio.u49");
    const auto second = build_extract_list(true);
    // Searching backwards finds the last AUDIO entry and searching forwards the first CARS entry,
    // so one comparison covers both whole groups. Element addresses are compared because a reverse
    // and a forward iterator cannot be compared with each other.
    const auto last_audio = std::find_if(second.rbegin(), second.rend(), [](const auto& e) { return e.name.starts_with("AUDIO/"); });
    const auto first_car = std::find_if(second.begin(), second.end(), [](const auto& e) { return e.name.starts_with("CARS/"); });
    ASSERT_NE(first_car, second.end());
    EXPECT_LT(&*last_audio, &*first_car);
}

TEST(extraction_list, halvern_adds_exactly_its_five_movie_folders) {
    const auto halvern = names_of(build_extract_list(true));
    const auto kestine = names_of(build_extract_list(false));
    std::set<std::string> extra;
    std::set_difference(halvern.begin(), halvern.end(), kestine.begin(), kestine.end(),
                        std::inserter(extra, extra.end()));
    std::set<std::string> expected;
    // 35 is absent from this run because MOVIE35 belongs to the kestine list too, as the spot
    // checks confirm, and so cannot appear in the difference.
    for (int movie : {32, 33, 34, 36, 37}) {
        expected.insert("MOVIES/MOVIE" + std::to_string(movie) + "/objects.rom");
        expected.insert("MOVIES/MOVIE" + std::to_string(movie) + "/textures.rom");
    }
    EXPECT_EQ(extra, expected);
    // The difference only shows what halvern adds. This check covers the other direction: nothing
    // in the kestine list may be dropped from the halvern one.
    EXPECT_TRUE(std::includes(halvern.begin(), halvern.end(), kestine.begin(), kestine.end()));
}

TEST(extraction_list, optional_entries_and_minimum_sizes) {
    for (const bool halvern : {true, false}) {
        // Counting restarts for each variant. The totals checked after the loop ensure that the
        // two special branches really matched 16 and 64 entries, instead of passing because no
        // name fitted the patterns.
        int progress = 0, dobs = 0;
        for (const auto& entry : build_extract_list(halvern)) {
            const bool car_dobs = entry.name.starts_with("CARS/") && entry.name.ends_with("/dobs.rom");
            const bool track_progress = entry.name.starts_with("TRACKS/") && entry.name.ends_with("/progress.rom");
            if (car_dobs) {
                ++dobs;
                EXPECT_EQ(entry.required, 0) << entry.name;
                EXPECT_EQ(entry.min_size, 8u) << entry.name;
            } else if (track_progress) {
                ++progress;
                EXPECT_EQ(entry.required, 0) << entry.name;
                EXPECT_EQ(entry.min_size, 0u) << entry.name;
            } else {
                EXPECT_EQ(entry.required, 1) << entry.name;
                EXPECT_EQ(entry.min_size, 0u) << entry.name;
            }
        }
        EXPECT_EQ(progress, 16);
        EXPECT_EQ(dobs, 64);
    }
    // None of these three lists has an optional entry, so the exceptions for dobs.rom and
    // progress.rom apply to the build_extract_list results alone.
    for (const std::int16_t slot : {0, 6, 13}) {
        for (const auto& entry : extraction_list_for_slot(slot)) {
            EXPECT_EQ(entry.required, 1);
            EXPECT_EQ(entry.min_size, 0u);
        }
    }
}

TEST(extraction_list, spot_checks_of_names) {
    const auto first = names_of(extraction_list_for_slot(0));
    for (const char* name : {"LANG/LANG7/objects.rom", "MOVIES/MOVIE8/textures.rom", "TRACKS/MIRROR7/dpath.rom",
                             "CARS/CAR12/COL8/textures.rom", "DRONETEST/temp0.rom"}) {
        EXPECT_TRUE(first.contains(name)) << name;
    }
    // The movie numbers have gaps: MOVIE8 is in this list but MOVIE6 is not, so the folders cannot
    // be generated as one unbroken range.
    EXPECT_FALSE(first.contains("MOVIES/MOVIE6/objects.rom"));
    const auto drones = names_of(extraction_list_for_slot(6));
    EXPECT_TRUE(drones.contains("CARS/DRONES/DRONE8/textures.rom"));
    const auto second = names_of(build_extract_list(false));
    for (const char* name : {"TRACKS/DEV/TRACK8/vlut.rom", "HISCORE/LANG6/objects.rom", "REFLECT8/textures.rom",
                             "AUDIO/kelbo.str", "AUDIO/spanish.bnk", "PHAN/clamp7.rom", "XPATH/dev_xpath8.rwm",
                             "CARS/CAR11/COL2/dobs.rom", "MOVIES/MOVIE35/objects.rom"}) {
        EXPECT_TRUE(second.contains(name)) << name;
    }
    // Several of these names sit just past the end of a run checked above: clamp7 is present but
    // clamp8 is not, and CAR11 has COL2 but no COL3. LANG7 and CAR12 are found in the slot 0 list
    // instead.
    for (const char* name : {"AUDIO/japanese.bnk", "PHAN/clamp8.rom", "CARS/CAR12/COL1/objects.rom",
                             "CARS/CAR11/COL3/objects.rom", "LANG/LANG7/objects.rom"}) {
        EXPECT_FALSE(second.contains(name)) << name;
    }
}

// Numbers are written without leading zeros at any width, from 0 through 100.
TEST(extraction_list, names_built_from_numbers) {
    EXPECT_EQ(make_movie_path(9), "MOVIES/MOVIE9");
    EXPECT_EQ(make_movie_path(35), "MOVIES/MOVIE35");
    EXPECT_EQ(make_movie_path(100), "MOVIES/MOVIE100");
    EXPECT_EQ(make_movie_path(0), "MOVIES/MOVIE0");
    EXPECT_EQ(reflect_set_name(3), "REFLECT3");
}

TEST(extraction_list, building_twice_gives_the_same_list) {
    const auto a = build_extract_list(true);
    const auto b = build_extract_list(true);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
    }
}

}  // namespace
}  // namespace tvl
