/*
 * Checks how saved window settings and the list of displays become a display, a position and a
 * size. The fixture describes two displays by hand and answers the display_queries callbacks
 * itself, so the results do not depend on the machine's real screens. choose_window_placement
 * returns its choice and may also write it back into the settings, which is why many tests look at
 * both p and s. The first two tests cover the helpers for names, mode lists, default sizes and
 * refresh rates.
 */
#include "app/display_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The rate is kept both as a fraction and as a float, and the two must agree. Unless told
// otherwise a mode has density 1 and runs at 60/1.
SDL_DisplayMode mode(int w, int h, float density = 1.0f, int num = 60, int den = 1) {
    SDL_DisplayMode m{};
    m.w = w;
    m.h = h;
    m.pixel_density = density;
    m.refresh_rate_numerator = num;
    m.refresh_rate_denominator = den;
    m.refresh_rate = static_cast<float>(num) / static_cast<float>(den);
    return m;
}

tvl::display_record display(SDL_DisplayID id, SDL_Rect bounds, SDL_Rect usable) {
    tvl::display_record d;
    d.id = id;
    d.name = tvl::display_name(id, "Test");
    d.bounds = bounds;
    d.usable_bounds = usable;
    d.desktop_mode = mode(bounds.w, bounds.h);
    d.current_mode = d.desktop_mode;
    d.fullscreen_modes = {mode(bounds.w, bounds.h), mode(1280, 720)};
    // Comes last, when the bounds, the usable area and the modes are all there for it to work
    // from.
    tvl::complete_display_record(d);
    return d;
}

// Two displays side by side; the primary (id 1) is 1920 x 1080 with a 40-pixel panel.
struct fixture : testing::Test {
    // Display 2 begins at x = 1920, exactly where display 1 ends, so there is neither a gap nor an
    // overlap between them.
    std::vector<tvl::display_record> displays{display(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                                              display(2, {1920, 0, 2560, 1440}, {1920, 0, 2560, 1440})};
    std::optional<SDL_DisplayMode> closest_mode;
    // The callbacks capture the fixture itself, so a test can change displays or closest_mode
    // later and the next query sees it.
    tvl::display_queries queries{
        [this](int x, int y) -> SDL_DisplayID {
            for (const auto& d : displays) {
                // The right and bottom edges are excluded: x = 1920 belongs to display 2, not to
                // both. A point on neither display gives 0, which is no valid display id.
                if (x >= d.bounds.x && x < d.bounds.x + d.bounds.w && y >= d.bounds.y && y < d.bounds.y + d.bounds.h)
                    return d.id;
            }
            return 0;
        },
        [] { return SDL_DisplayID{1}; },
        [this](SDL_DisplayID, tvl::int_pair, int, int, float) { return closest_mode; }};
};

TEST(display_record, names_modes_and_default_window_size) {
    // A single letter is treated like an empty name, while a null name gets a wording of its own.
    EXPECT_EQ(tvl::display_name(3, "X"), "3: Generic Display");
    EXPECT_EQ(tvl::display_name(3, ""), "3: Generic Display");
    EXPECT_EQ(tvl::display_name(3, nullptr), "3: Unknown Display");
    EXPECT_EQ(tvl::display_name(3, "DELL U2720Q"), "3: DELL U2720Q");

    // Small modes are dropped, but a list of nothing else keeps its first entry instead of
    // becoming empty. The three-mode case below checks only how many remain.
    auto only_small = tvl::usable_fullscreen_modes({mode(640, 360), mode(320, 240)});
    ASSERT_EQ(only_small.size(), 1u);
    EXPECT_EQ(only_small[0].w, 640);
    EXPECT_EQ(tvl::usable_fullscreen_modes({mode(1024, 768), mode(640, 360), mode(512, 384)}).size(), 2u);
    EXPECT_TRUE(tvl::usable_fullscreen_modes({}).empty());

    // The largest mode smaller than the usable area has another density: the next one of the desktop's is taken.
    SDL_DisplayMode desktop = mode(2560, 1440, 2.0f);
    std::vector<SDL_DisplayMode> modes{mode(2560, 1440, 2.0f), mode(1920, 1080, 1.0f), mode(1600, 900, 2.0f)};
    // 2560 x 1440 is taller than the usable 1400, and 1920 x 1080 has density 1 where the desktop
    // has 2, which leaves 1600 x 900.
    EXPECT_EQ(tvl::default_window_size(modes, desktop, {0, 0, 2560, 1400}), (tvl::int_pair{1600, 900}));
    // No mode fits, so the size is the usable area less 100 each way: 2560 - 100 = 2460 and 1400 -
    // 100 = 1300.
    EXPECT_EQ(tvl::default_window_size({mode(2560, 1440, 2.0f)}, desktop, {0, 0, 2560, 1400}),
              (tvl::int_pair{2460, 1300}));
    // Taking 100 from a width of 90 would go below zero, so the usable area is returned uncut, in
    // height as well.
    EXPECT_EQ(tvl::default_window_size({}, desktop, {0, 0, 90, 1400}), (tvl::int_pair{90, 1400}));
}

TEST(display_record, refresh_rate_text) {
    EXPECT_EQ(tvl::refresh_rate_text(60, 1), "60Hz");
    // 60000 / 1001 is 59.9401, shown with two decimals, while a whole rate is shown with none.
    EXPECT_EQ(tvl::refresh_rate_text(60000, 1001), "59.94Hz");
    // Zero over zero is a NaN in floating point, so a mode without a rate gives this text and no
    // crash.
    EXPECT_EQ(tvl::refresh_rate_text(0, 0), "nanHz");
}

TEST_F(fixture, fresh_settings_windowed_centre_on_the_primary_display_at_its_usable_size) {
    tvl::window_settings s;
    s.mode = 0;
    auto p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.display_id, 1u);
    // The centred value carries the display's id and stands for a position SDL works out, so both
    // axes hold the same number.
    EXPECT_EQ(p.position, (tvl::int_pair{tvl::centred_position(1), tvl::centred_position(1)}));
    // The usable height, 1080 less the 40-pixel panel, and not a size from the mode list.
    EXPECT_EQ(p.size, (tvl::int_pair{1920, 1040}));
    EXPECT_EQ(s.window_position, p.position);
    EXPECT_EQ(s.window_size, p.size);
    EXPECT_EQ(s.refresh_rate_numerator, 60);
}

TEST_F(fixture, fresh_settings_borderless_takes_the_current_mode) {
    tvl::window_settings s;
    // Only the current mode changes while the bounds stay 1920 x 1080, so the expected size can
    // come from nowhere else. The settings keep their default mode here.
    displays[0].current_mode = mode(1600, 900);
    auto p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.position, (tvl::int_pair{0, 0}));
    EXPECT_EQ(p.size, (tvl::int_pair{1600, 900}));
}

TEST_F(fixture, saved_position_on_a_removed_display_falls_back_and_centres) {
    tvl::window_settings s;
    s.mode = 0;
    // The displays end at x = 1920 + 2560 = 4480, so the lookup finds none and the primary one is
    // used. The saved size still fits and is kept.
    s.window_position = tvl::int_pair{9000, 100};
    s.window_size = tvl::int_pair{800, 600};
    auto p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.display_id, 1u);
    EXPECT_EQ(p.position.first, tvl::centred_position(1));
    EXPECT_EQ(s.window_position, p.position);
    EXPECT_EQ(p.size, (tvl::int_pair{800, 600}));
}

TEST_F(fixture, saved_position_on_the_second_display_is_kept) {
    tvl::window_settings s;
    s.mode = 0;
    // x = 2000 lies between 1920 and 4480, hence display 2. The position stays in desktop
    // coordinates and is not made relative to that display.
    s.window_position = tvl::int_pair{2000, 50};
    s.window_size = tvl::int_pair{800, 600};
    auto p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.display_id, 2u);
    EXPECT_EQ(p.position, (tvl::int_pair{2000, 50}));
}

TEST_F(fixture, oversized_window_is_cut_to_the_usable_area) {
    tvl::window_settings s;
    s.mode = 0;
    s.window_position = tvl::int_pair{10, 10};
    s.window_size = tvl::int_pair{3000, 2000};
    auto p = tvl::choose_window_placement(displays, s, queries);
    // Each axis is cut by itself: 3000 to 1920 and 2000 to 1040.
    EXPECT_EQ(p.size, (tvl::int_pair{1920, 1040}));
    EXPECT_EQ(s.window_size, p.size);
}

TEST_F(fixture, a_window_size_without_area_is_replaced_by_the_displays) {
    // A hand-edited file: a window this size could not be seen or used, and
    // every later start would keep it.
    for (const tvl::int_pair size : {tvl::int_pair{0, 600}, tvl::int_pair{-20, 600}, tvl::int_pair{800, -20},
                                     tvl::int_pair{0, 0}}) {
        for (const std::int32_t window_mode : {0, 1, 2}) {
            tvl::window_settings s;
            s.mode = window_mode;
            s.window_position = tvl::int_pair{10, 10};
            s.window_size = size;
            auto p = tvl::choose_window_placement(displays, s, queries);
            // The replacement differs with the window mode, so only a lower bound is checked: the
            // smallest mode either display offers.
            EXPECT_GE(p.size.first, 1280) << size.first << "x" << size.second << " mode " << window_mode;
            EXPECT_GE(p.size.second, 720) << size.first << "x" << size.second << " mode " << window_mode;
            EXPECT_EQ(s.window_size, p.size) << "written back, so the next start has it";
        }
    }
}

TEST_F(fixture, exclusive_full_screen_takes_the_closest_mode_else_the_desktop) {
    tvl::window_settings s;
    s.mode = 1;
    s.window_size = tvl::int_pair{800, 600};
    s.refresh_rate_numerator = 75;
    s.refresh_rate_denominator = 1;
    // 75 Hz is asked for and 60 Hz is the closest on offer. The placement uses 60, but the saved
    // wish stays at 75.
    closest_mode = mode(800, 600, 1.0f, 60, 1);
    auto p = tvl::choose_window_placement(displays, s, queries);
    ASSERT_TRUE(p.fullscreen_mode);
    EXPECT_EQ(p.size, (tvl::int_pair{800, 600}));
    EXPECT_EQ(p.refresh_numerator, 60);
    EXPECT_EQ(s.refresh_rate_numerator, 75);  // nothing written back

    // With no close mode the desktop's 1920 x 1080 at 60 Hz is used, and this time it replaces the
    // saved size and rate.
    closest_mode.reset();
    p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.size, (tvl::int_pair{1920, 1080}));
    EXPECT_EQ(s.window_size, p.size);
    EXPECT_EQ(s.refresh_rate_numerator, 60);
    EXPECT_EQ(s.refresh_rate_denominator, 1);
}

TEST_F(fixture, borderless_ignores_the_configured_size) {
    tvl::window_settings s;
    s.mode = 2;
    s.window_size = tvl::int_pair{800, 600};
    auto p = tvl::choose_window_placement(displays, s, queries);
    EXPECT_EQ(p.size, (tvl::int_pair{1920, 1080}));
    EXPECT_EQ(s.window_size, p.size);
}

TEST_F(fixture, unknown_modes_and_missing_displays_throw) {
    tvl::window_settings s;
    // Modes 0 to 2 are the ones in use, so 3 is the first unknown value. It must be refused both
    // with a saved size and, further down, without one.
    s.mode = 3;
    s.window_size = tvl::int_pair{800, 600};
    EXPECT_THROW(tvl::choose_window_placement(displays, s, queries), std::runtime_error);
    s.window_size.reset();
    EXPECT_THROW(tvl::choose_window_placement(displays, s, queries), std::runtime_error);
    // A valid mode again, so that the empty display list is the only thing left to throw.
    s.mode = 0;
    EXPECT_THROW(tvl::choose_window_placement({}, s, queries), std::runtime_error);
}

TEST_F(fixture, no_primary_display_with_a_configured_size_throws) {
    tvl::window_settings s;
    s.mode = 0;
    s.window_size = tvl::int_pair{800, 600};
    // No position is saved, so the display has to come from this query, and 0 names none.
    queries.primary_display = [] { return SDL_DisplayID{0}; };
    EXPECT_THROW(tvl::choose_window_placement(displays, s, queries), std::runtime_error);
}

}  // namespace
