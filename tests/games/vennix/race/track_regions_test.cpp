// The hand-made region functions of tracks 0 to 6 at points whose values
// were worked out from each piece's own formula (one point per piece, and
// the region ranges' edges where they decide), and the place names tracks 5
// and 6 give by stretch of the lap over a progress.rom region.
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "fixtures/progress_writer.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/track_regions.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// One point and what the region function must report there. When value is no_progress,
// expect_regions does not look at the region, special and hold_until fields.
struct region_case {
    const char* piece;
    vector3 point;
    float value;
    std::int32_t region;
    std::uint8_t special = 0;
    std::int64_t hold_until = 0;  // set by a jump, to 15 s past the time given (1000 ms)
};

// Runs each case through the track's built-in function with a fresh record and the fixed time 1000
// ms. With named false the function must report regions that have no name, as on track 3.
void expect_regions(int track, const std::vector<region_case>& cases, bool named) {
    const region_function f = builtin_region_function(track);
    // A fatal assertion leaves only this helper; the test that called it carries on.
    ASSERT_NE(f, nullptr);
    for (const region_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << track << ": " << c.piece);
        place_name_record place;
        // Filled with leftovers on purpose: a function that forgot to write the name or the
        // special mark would leave "before" or 7 behind and fail the checks below.
        place.name = "before";
        place.special = 7;
        const float v = f(place, c.point, 1000);
        // no_progress is a fixed marker, so it is compared exactly and not within the tolerance.
        // Off the track, the function must also clear the old name.
        if (c.value == no_progress) {
            EXPECT_EQ(v, no_progress);
            EXPECT_TRUE(place.name.empty());
            continue;
        }
        EXPECT_NEAR(v, c.value, 0.05f);
        EXPECT_EQ(place.region, c.region);
        EXPECT_EQ(place.special, c.special);
        EXPECT_EQ(place.name, region_place_name(c.region));
        // Needed beside the comparison above, which would also hold if both names were empty.
        EXPECT_EQ(place.name.empty(), !named);
        EXPECT_EQ(place.hold_until, c.hold_until);
    }
}

// Track 0: one point on each piece; the jump holds the highest progress
// for 15 s.
TEST(track_regions, track_0_gives_hand_computed_values_and_regions) {
    const float pi = std::numbers::pi_v<float>;
    // The big arc runs clockwise from due north of (4000, 500), three quarters of a turn worth
    // 6000 on top of 4300. Due east is a third of that, 6300. The far south point lies at about
    // 4.332 radians, or 3.522 clockwise from north, which gives about 8784.5.
    const float far_arc = pi + std::atan(2.5f);  // (3000, -2000) around (4000, 500)
    expect_regions(0,
                   {
                       {"first arc", {1000, 0, 1500}, 1000.0f, 2, 0},
                       {"jump", {2000, 500, 1450}, 2300.0f, 4, 1, 16000},
                       {"straight", {3000, 0, 1000}, 3300.0f, 3, 0},
                       {"big arc", {5000, 0, 500}, 6300.0f, 7, 0},
                       {"far south", {3000, 0, -2000}, (2 * pi - far_arc + pi / 2) / (3 * pi / 2) * 6000 + 4300, 12, 1},
                       {"last straight", {1800, 700, 1100}, 10900.0f, 10, 0},
                       {"outside the box", {6000, 0, 0}, no_progress, 0, 0},
                       {"south corner", {4000, 0, -2000}, no_progress, 0, 0},
                   },
                   true);
}

// A full turn around (1000, -4500) is worth 18000, or 50 per degree anticlockwise from due east:
// 45 degrees give 2250 and 200 degrees give 10000. Region 31 appears both at 0 and at 15750, so it
// reaches across the start of the lap.
TEST(track_regions, track_1_is_one_arc_named_by_its_value) {
    expect_regions(1,
                   {
                       {"east: the start of the lap", {2000, 0, -4500}, 0.0f, 31},
                       {"an eighth round", {1707.1068f, 0, -3792.8932f}, 2250.0f, 33},
                       {"a quarter round", {1000, 0, -3500}, 4500.0f, 30},
                       {"half round", {0, 0, -4500}, 9000.0f, 32},
                       {"200 degrees", {60.3074f, 0, -4842.0201f}, 10000.0f, 34},
                       {"five eighths", {292.8932f, 0, -5207.1068f}, 11250.0f, 35},
                       {"seven eighths, past 13700", {1707.1068f, 0, -5207.1068f}, 15750.0f, 31},
                       {"east of the box", {5000, 0, -4500}, no_progress, 0},
                       {"below the box", {1000, -600, -3500}, no_progress, 0},
                   },
                   true);
}

// The two jump arc points differ only in height and share the value 2344.015, yet belong to
// regions 16 and 15, so height takes part in choosing the region. On the north straight the value
// is X + 2200: X 1800 gives 4000 and X 2500 gives 4700.
TEST(track_regions, track_2_pieces_and_its_park_jump) {
    expect_regions(2,
                   {
                       {"the start straight", {0, 0, 200}, 200.0f, 13},
                       {"the jump arc, low", {500, 0, 1300}, 2344.015f, 16},
                       {"the jump arc over the park", {500, 300, 1300}, 2344.015f, 15},
                       {"north straight", {1800, 0, 2000}, 4000.0f, 19},
                       {"north straight, east", {2500, 0, 2000}, 4700.0f, 20},
                       {"north straight, far north-west", {1200, 0, 2500}, 3400.0f, 23},
                       {"east bend, near", {3500, 0, 2000}, 5917.491f, 22},
                       {"east bend, due east", {4000, 0, 1700}, 7150.0f, 21},
                       {"east bend, south-east", {4000, 0, 1100}, 7925.0f, 24},
                       {"back arc", {2000, 0, 1000}, 9404.833f, 26},
                       {"south straight", {2000, 0, 0}, 10000.0f, 26},
                       {"south arc, east", {1000, 0, -1500}, 13500.0f, 29},
                       {"south arc, west", {0, 0, -500}, 16500.0f, 17},
                       {"west return", {0, 0, -200}, 16800.0f, 17},
                       {"outside the box", {5000, 0, 0}, no_progress, 0},
                   },
                   true);

    // The park jump: its region is special, and the height above 340 is kept
    // as the record, coloured once it passes 97.
    const region_function f = builtin_region_function(2);
    // One record serves all three calls, because the jump's state and its best height are carried
    // in it from frame to frame.
    place_name_record place;
    const float v = f(place, {-2000, 500, 400}, 1000);
    EXPECT_NEAR(v, 361.5f, 0.05f);
    EXPECT_EQ(place.region, 14);
    EXPECT_EQ(place.special, 1);
    EXPECT_EQ(place.jump_state, 2);
    // The height record is 500 - 340 = 160, which is past 97, so the colours are set as well.
    EXPECT_FLOAT_EQ(place.height_record, 160.0f);
    EXPECT_NE(place.record_colour, -1);
    EXPECT_NE(place.note_colour, -1);
    // Y 400 is only 60 above 340, less than the 160 already kept, so the record must not fall with
    // the car.
    f(place, {-2000, 400, 400}, 1016);
    EXPECT_FLOAT_EQ(place.height_record, 160.0f) << "the highest point stays";
    // This point is on the south straight. Leaving the jump resets the state, the height and the
    // record's colour, so the next jump starts from nothing.
    f(place, {2000, 0, 0}, 1032);
    EXPECT_EQ(place.jump_state, 0);
    EXPECT_EQ(place.height_record, 0.0f) << "off the jump";
    EXPECT_EQ(place.record_colour, -1);
}

// Every piece here reports region 0, which has no name. The empty name still has to be written,
// because expect_regions puts "before" in the record first.
TEST(track_regions, track_3_pieces_have_values_and_no_names) {
    expect_regions(3,
                   {
                       {"east straight", {900, 0, 0}, 1300.0f, 0},
                       {"north-east arc", {0, 0, 1000}, 2507.655f, 0},
                       {"bridge arc", {-700, 0, 1200}, 3128.798f, 0},
                       {"north arc", {-300, 0, 1800}, 3800.0f, 0},
                       {"upper west straight", {-600, 300, 0}, 5700.0f, 0},
                       {"south loop", {-100, 200, -1800}, 7600.0f, 0},
                       {"middle straight", {0, 0, 0}, 9500.0f, 0},
                       {"inner north arc", {-200, 0, 800}, 10600.0f, 0},
                       {"lower west straight", {-800, 0, -1000}, 12700.0f, 0},
                       {"south-east arc", {600, 0, -1400}, 15731.78f, 0},
                       {"south-west arc", {-500, 0, -2200}, 13845.34f, 0},
                       {"north of the box", {0, 0, 2000}, no_progress, 0},
                   },
                   false);
}

// Regions do not match pieces one to one. The first arc alone passes through 36, 51 and 37, while
// 46 covers the south-east arc, the diagonal and the east arc. The numbers do not rise along the
// lap either: 51 comes at 2000, between 36 at 1100 and 37 at 3101.264.
TEST(track_regions, track_4_pieces_blends_and_region_ranges) {
    expect_regions(4,
                   {
                       {"first arc", {6000, 0, 0}, 1100.0f, 36},
                       {"first arc south of -190", {5700.3612f, 0, -399.7294f}, 2000.0f, 51},
                       {"first arc, west", {5300, 0, -700}, 3101.264f, 37},
                       {"small arc", {5400, 0, -1000}, 3432.199f, 37},
                       {"hairpin", {6200, 0, -1300}, 4550.0f, 39},
                       {"hairpin blended between depths", {5800, 0, -1300}, 4460.892f, 39},
                       {"long arc", {5000, 0, -1500}, 6060.960f, 40},
                       {"north-west arc", {4300, 0, 0}, 8350.0f, 42},
                       {"west straight", {4000, 0, -1500}, 10600.0f, 43},
                       {"south-west arc", {4000, 0, -3200}, 12550.0f, 43},
                       {"south straight", {5000, 0, -3000}, 13800.0f, 45},
                       {"south-east arc", {6300, 0, -2900}, 15742.23f, 46},
                       {"diagonal", {7500, 0, -3500}, 16325.0f, 46},
                       {"east arc", {7500, 0, -2500}, 17056.21f, 46},
                       {"north-east arc", {7500, 0, -2000}, 17725.0f, 47},
                       {"last arc", {7000, 0, -1000}, 18515.41f, 50},
                       {"west of the box", {3000, 0, 0}, no_progress, 0},
                   },
                   true);
}

// --- tracks 5 and 6: the values of progress.rom, named by stretch ---

class track_stretch_names : public test::race_paths_test {
protected:
    // One straight region giving Z over 0 <= X <= 100, 0 <= Z <= 3000, on a
    // lap of 3000, loaded as track 8's progress.rom.
    void SetUp() override {
        race_paths_test::SetUp();
        fixtures::progress_file file;
        // With cz as 1 and no side tests, the value inside the box is simply Z, so the tests below
        // can use Z and lap distance interchangeably.
        fixtures::progress_region along_z;
        along_z.x_max = 100;
        along_z.z_max = 3000;
        along_z.cz = 1;
        along_z.kind = 1;
        file.regions = {along_z};
        file.lap_length = 3000;
        const std::vector<std::uint8_t> bytes = fixtures::build_progress_file(file);
        std::filesystem::create_directories(data / "TRACKS" / "TRACK8");
        std::ofstream out(data / "TRACKS" / "TRACK8" / "progress.rom", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is still in scope here, so it has to be closed by hand for the load to find
        // the whole file.
        out.close();
        load_track_progress(data.path(), 7, 0);
        // A fatal failure in SetUp keeps the test body from running, so the names are not checked
        // against a file that did not load.
        ASSERT_EQ(vennix_progress.lap_length, 3000.0f);
    }

    // The names of `count` equal stretches between z_from and z_to, checked
    // near both ends of each stretch.
    std::vector<std::string_view> stretch_names(int track, float z_from, float z_to, int count) {
        // Each stretch is probed one unit inside both ends, which keeps rounding at the borders
        // out of the result. For track 5 a stretch is 3000 / 11, about 272.7, so the first is
        // probed at 1 and about 271.7. The function must also return Z unchanged and leave the
        // region at 0, as these names come from the lap distance and not from a region number.
        const region_function f = builtin_region_function(track);
        std::vector<std::string_view> names;
        const float step = (z_to - z_from) / static_cast<float>(count);
        for (int k = 0; k < count; ++k) {
            place_name_record first, last;
            const float z = z_from + step * static_cast<float>(k);
            EXPECT_FLOAT_EQ(f(first, {50, 0, z + 1}, 0), z + 1);
            EXPECT_FLOAT_EQ(f(last, {50, 0, z + step - 1}, 0), z + step - 1);
            EXPECT_EQ(first.name, last.name) << "stretch " << k;
            EXPECT_FALSE(first.name.empty()) << "stretch " << k;
            EXPECT_EQ(first.region, 0) << "no region number";
            names.push_back(first.name);
        }
        return names;
    }

    // The folder that stands in for the game's data, a member so that it lasts as long as the
    // test.
    test::temp_folder data;
};

TEST_F(track_stretch_names, track_5_names_eleven_stretches_of_the_lap) {
    const std::vector<std::string_view> names = stretch_names(5, 0, 3000, 11);
    // stretch_names shows that a name holds throughout its stretch; the set shows that no two
    // stretches share one.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 11u);
    place_name_record outside;
    outside.name = "before";
    // X 500 is outside the region, which ends at 100. Without a value there is no stretch, and the
    // old name must go.
    EXPECT_EQ(builtin_region_function(5)(outside, {500, 0, 10}, 0), no_progress);
    EXPECT_TRUE(outside.name.empty());
}

// A seventh of the lap is about 428.6. The first five midpoints run from about 214 to 1929, all
// below 2200; the sixth would be about 2357, already under the other naming, so the loop stops at
// five.
TEST_F(track_stretch_names, track_6_names_seven_stretches_and_two_of_its_own_above_2200) {
    // Below Z 2200 the lap's seven stretches (of which 2200 reaches into the sixth).
    const region_function f = builtin_region_function(6);
    std::vector<std::string_view> low;
    for (int k = 0; k < 5; ++k) {
        place_name_record place;
        f(place, {50, 0, 3000.0f / 7 * (static_cast<float>(k) + 0.5f)}, 0);
        low.push_back(place.name);
    }
    EXPECT_EQ(std::set<std::string_view>(low.begin(), low.end()).size(), 5u);
    // Above it, the lap's halves by their own names: 2200-2999 lies in the second.
    place_name_record upper_a, upper_b, below;
    // 2201 and 2199 lie two units apart on either side of the change. By sevenths both would fall
    // in the sixth stretch, from about 2143 to 2571, so only the switch at 2200 can give them
    // different names.
    f(upper_a, {50, 0, 2201}, 0);
    f(upper_b, {50, 0, 2999}, 0);
    f(below, {50, 0, 2199}, 0);
    EXPECT_EQ(upper_a.name, upper_b.name);
    EXPECT_FALSE(upper_a.name.empty());
    EXPECT_NE(upper_a.name, below.name);
    // The upper name must not be one of the five lower ones either, which shows that it is not
    // just another seventh picked by a wrong index.
    for (const std::string_view n : low) EXPECT_NE(upper_a.name, n);
    EXPECT_EQ(upper_a.region, 0);
}

}  // namespace
}  // namespace tvl
