#include <gtest/gtest.h>

#include "base/config.h"
#include "settings_pages_fixture.h"
#include "ui/settings/display_modes.h"
#include "ui/settings/display_settings_page.h"

namespace tvl {
namespace {

using test::make_display;
using test::headless_ui;
using test::settings_rig;

// The four modes give three entries, because the two rates of 2560x1440 at density 1.0 merge while
// density 2.0 stays apart. With the custom entry in front there are four, and the current mode,
// 2560x1440 at 144 Hz, is at index 1.
TEST(display_modes, table_merges_rates_per_size_and_density_and_puts_a_custom_entry_first) {
    const display_info d = make_display(
        3, {2560, 1440},
        {{2560, 1440, 1.0f, 144, 1}, {2560, 1440, 1.0f, 60, 1}, {2560, 1440, 2.0f, 60, 1}, {1920, 1080, 1.0f, 60, 1}},
        {2560, 1440, 1.0f, 144, 1});
    struct case_row {
        std::int32_t mode;
        size_pair window;
        size_pair first;
    };
    // The custom entry takes the window's size only in windowed mode and only if it fits the
    // display. At 3000x600 the width is too large, so the whole size becomes 2560x1440 and the
    // height of 600 is not kept; modes 1 and 2 use the display's size regardless.
    for (const case_row& c : {case_row{0, {800, 600}, {800, 600}}, case_row{0, {3000, 600}, {2560, 1440}},
                              case_row{2, {800, 600}, {2560, 1440}}, case_row{1, {800, 600}, {2560, 1440}}}) {
        const display_table table = build_display_table({d}, c.mode, c.window);
        const display_entry& e = table.at(3);
        ASSERT_EQ(e.resolutions.size(), 4u);
        EXPECT_TRUE(e.resolutions[0].custom);
        EXPECT_EQ((size_pair{e.resolutions[0].width, e.resolutions[0].height}), c.first);
        EXPECT_EQ(e.resolutions[0].label,
                  std::to_string(c.first.first) + "x" + std::to_string(c.first.second) + " (Custom)");
        EXPECT_EQ(e.resolutions[1].rates, (std::vector<refresh_rate>{{144, 1}, {60, 1}}));
        EXPECT_EQ(e.resolutions[2].pixel_density, 2.0f);
        EXPECT_EQ(e.current_mode_index, 1u);
    }
}

TEST(display_modes, labels_of_rates_densities_and_sample_counts) {
    // 60000 / 1001 is 59.94 to two decimals, while whole results such as 144000 / 1000 carry none.
    EXPECT_EQ(refresh_rate_label({60000, 1001}), "59.94Hz");
    EXPECT_EQ(refresh_rate_label({60, 1}), "60Hz");
    EXPECT_EQ(refresh_rate_label({144000, 1000}), "144Hz");
    // A rate needs both parts above zero. Zero or negative values on either side become Unknown,
    // which also avoids dividing by zero.
    EXPECT_EQ(refresh_rate_label({0, 0}), "Unknown");
    EXPECT_EQ(refresh_rate_label({0, 1}), "Unknown");
    EXPECT_EQ(refresh_rate_label({-60, 1}), "Unknown");
    EXPECT_EQ(refresh_rate_label({60, -1}), "Unknown");
    EXPECT_EQ(make_resolution_entry(1920, 1080, 1.5f, true, {60, 1}).label, "1920x1080 (1.5x)");
    EXPECT_EQ(make_resolution_entry(1920, 1080, 1.0f, false, {0, 1}).label, "1920x1080 (Custom)");

    // Sample-count masks that allow up to 8 (depth only up to 8 of colour's 16).
    std::vector<std::string> names;
    // Each bit stands for the sample count of its own value, and a count must be in both masks:
    // 0x1F and 0x0F share the bits 1, 2, 4 and 8, so 16 drops out. The 1 is shown as Off.
    for (std::int32_t n : msaa_choices(0x1F, 0x0F)) names.push_back(msaa_label(n));
    EXPECT_EQ(names, (std::vector<std::string>{"Off", "2x", "4x", "8x"}));
    EXPECT_EQ(msaa_label(64), "64x");
    // 3 is not a power of two and so no sample count; it reads as Off, just as 0 does.
    EXPECT_EQ(msaa_label(3), "Off");
    EXPECT_EQ(msaa_label(0), "Off");
}

TEST(display_modes, windowed_size_counts_only_against_the_window_and_position_never) {
    display_block configured;
    configured.mode = 0;
    configured.size = size_pair{1280, 720};
    configured.position = size_pair{10, 10};
    display_block pending = configured;
    pending.position = size_pair{500, 500};
    EXPECT_TRUE(display_block_clean(pending, configured, {1280, 720}));
    pending.size = size_pair{1600, 900};  // a resolution chosen in windowed mode
    EXPECT_FALSE(display_block_clean(pending, configured, {1280, 720}));
    EXPECT_TRUE(display_block_clean(pending, configured, {1600, 900}));  // the window has that size already
    pending = configured;
    pending.mode = 1;
    configured.mode = 1;
    pending.size = size_pair{1920, 1080};
    // In full screen the pending size is held against the configured 1280x720, so a window that
    // already has the chosen size does not make the block clean.
    EXPECT_FALSE(display_block_clean(pending, configured, {1920, 1080}));
    pending.size.reset();
    configured.size.reset();
    // Two absent sizes count as equal, even with a window size of 0x0.
    EXPECT_TRUE(display_block_clean(pending, configured, {0, 0}));
    pending.hud_position_bias = 0.5f;
    EXPECT_FALSE(display_block_clean(pending, configured, {0, 0}));
}

// Gives every page test a rig whose window and configuration agree. Mode 0 is windowed, 1 is full
// screen and 2 is borderless, as the choices in the tests below show.
struct display_page_test : ::testing::Test {
    settings_rig rig;
    void open(std::int32_t mode) {
        rig.display.mode = mode;
        rig.h.settings->mode = mode;
        rig.h.settings->window_size = mode == 0 ? size_pair{1280, 720} : size_pair{1920, 1080};
        rig.h.settings->window_position = size_pair{40, 30};
        // The window must have the configured size before the page opens; otherwise a windowed
        // page would start out dirty.
        rig.display.window = *rig.h.settings->window_size;
        rig.open();
        rig.open_tab("Display");
        // Drops whatever opening the page recorded, so that the tests compare only the calls made
        // by their own actions.
        rig.display.calls.clear();
    }
    display_settings_page& page() { return rig.page<display_settings_page>("Display"); }
    std::vector<std::string> calls() const { return rig.display.calls; }
};

TEST_F(display_page_test, windowed_lists_the_window_size_first_and_follows_manual_resizing) {
    open(0);
    EXPECT_TRUE(page().watching());
    EXPECT_TRUE(rig.drew("Resolution: 1280x720 (Custom)"));
    EXPECT_FALSE(page().is_dirty());
    // The row of resolution and refresh rate fits its column, labels included.
    for (const char* label : {"Resolution", "Refresh Rate", "Window Mode", "Display"}) {
        EXPECT_TRUE(rig.reveal(label, "").fully_visible()) << label;
    }

    // The user drags the window larger: SDL reports it to the page's watch.
    rig.display.window = {1000, 700};
    SDL_Event resized{};
    resized.type = SDL_EVENT_WINDOW_RESIZED;
    resized.window.data1 = 1000;
    resized.window.data2 = 700;
    ASSERT_TRUE(SDL_PushEvent(&resized));
    rig.frame();
    EXPECT_EQ(page().table().at(1).resolutions[0].label, "1000x700 (Custom)");
    EXPECT_TRUE(rig.drew("Resolution: 1000x700 (Custom)"));
    // Resizing by hand is no unapplied change: the size shown follows the window, so there is
    // nothing to apply.
    EXPECT_FALSE(page().is_dirty());
}

TEST_F(display_page_test, a_display_that_reports_no_rate_shows_it_unknown) {
    // Virtual displays (a test display, some remote desktops) report 0.
    rig.display.list = {make_display(1, {1280, 800}, {{1280, 800, 1.0f, 0, 1}}, {1280, 800, 1.0f, 0, 1})};
    open(2);
    EXPECT_TRUE(rig.drew("Refresh Rate: Unknown"));
    EXPECT_FALSE(rig.drew("0Hz"));
}

TEST_F(display_page_test, windowed_to_exclusive_full_screen_at_a_chosen_mode_and_rate) {
    open(0);
    rig.choose("Window Mode", "Fullscreen");
    // Entry 0 (custom) is never chosen in full screen.
    EXPECT_GE(page().selected_resolution(), 1u);
    // The resolution is chosen before the rate, because every resolution entry has its own list of
    // rates.
    rig.choose("Resolution", "1920x1080");
    rig.choose("Refresh Rate", "59.94Hz");
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");

    // The window calls all fall between "changing 1" and "changing 0". Resizing and the border are
    // switched off before the full-screen mode is set, and the new mode is announced only after
    // that.
    EXPECT_EQ(calls(), (std::vector<std::string>{"changing 1", "resizable 0", "bordered 0", "fullscreen mode 1 1 1",
                                                 "mode 1", "geometry", "follow", "changing 0"}));
    const config& c = *rig.h.settings;
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.window_size, (size_pair{1920, 1080}));
    EXPECT_EQ(c.refresh_rate_numerator, 60000);
    EXPECT_EQ(c.refresh_rate_denominator, 1001);
    EXPECT_TRUE(rig.python_accepts(R"(
v = d["display"]
assert v["mode"] == "full_screen", v
assert v["screen_width"] == 1920 and v["screen_height"] == 1080, v
assert v["refresh_rate_numerator"] == 60000 and v["refresh_rate_denominator"] == 1001, v
)"));
}

TEST_F(display_page_test, borderless_disables_resolution_and_leaving_it_restores_the_remembered_size) {
    open(2);
    // In borderless mode the page shows the display's current mode as its resolution.
    EXPECT_EQ(page().selected_resolution(), page().table().at(1).current_mode_index);
    rig.choose("Window Mode", "Windowed");
    EXPECT_EQ(page().pending().mode, 0);
    rig.click("Apply", "Tarvolt Settings");
    // Full screen is left first, then resizing and the border come back, and only then is the size
    // set. It is the remembered 1600x900, not the 1920x1080 that open(2) put into the
    // configuration.
    EXPECT_EQ(calls(), (std::vector<std::string>{"changing 1", "fullscreen 0", "resizable 1", "bordered 1",
                                                 "size 1600x900", "mode 0", "geometry", "follow", "changing 0"}));
    EXPECT_TRUE(rig.python_accepts("assert d['display']['mode'] == 'windowed'\n"));
}

TEST_F(display_page_test, a_hud_bias_change_moves_no_window_but_re_places_the_hud) {
    open(1);
    EXPECT_FALSE(page().is_dirty());
    rig.type_into("HUD Position Bias", "42.25");
    // The control works in percent and keeps one decimal: 42.25 becomes 42.3 %, stored as 0.423.
    EXPECT_FLOAT_EQ(page().pending().hud_position_bias, 0.423f);
    rig.type_into("Draw Distance Bias", "1.5");
    rig.click("Apply", "Tarvolt Settings");
    // The window mode is unchanged, so no call touches full screen, border or size; what remains
    // is the short sequence that places things again.
    EXPECT_EQ(calls(), (std::vector<std::string>{"changing 1", "mode 1", "geometry", "follow", "changing 0"}));
    EXPECT_FLOAT_EQ(rig.h.settings->hud_position_bias, 0.423f);
    EXPECT_FLOAT_EQ(rig.distance.bias.load(), 1.5f);
    // The inverse square is kept beside the bias and must change with it: 1 / (1.5 * 1.5) = 1 /
    // 2.25, about 0.444.
    EXPECT_FLOAT_EQ(rig.distance.inverse_squared.load(), 1.0f / 2.25f);
    EXPECT_FALSE(page().is_dirty());
}

TEST_F(display_page_test, interface_scale_steps_of_five_hundredths_reach_the_ui_after_apply) {
    open(0);
    rig.type_into("Interface Scale", "137");
    // 137 % lies between the steps 1.35 and 1.40 and goes to the nearer one. The interface itself
    // keeps its scale of 1.0 until Apply.
    EXPECT_FLOAT_EQ(page().pending().interface_scale, 1.35f);
    EXPECT_EQ(rig.h.ui->scale(), 1.0f);
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FLOAT_EQ(rig.h.ui->scale(), 1.35f);
    EXPECT_TRUE(rig.python_accepts("assert d['display']['interface_scale'] == 1.35, d['display']\n"));
}

TEST_F(display_page_test, a_new_display_joins_the_box_and_discards_unapplied_display_changes) {
    open(1);
    rig.choose("Window Mode", "Fullscreen (Borderless)");
    EXPECT_TRUE(page().is_dirty());
    EXPECT_TRUE(rig.drew("Display: 1: Test Display"));

    // The display joins the list before the event is sent, since the page rebuilds its table from
    // that list when it hears of the change.
    rig.display.list.push_back(make_display(2, {1280, 1024}, {{1280, 1024, 1.0f, 75, 1}}, {1280, 1024, 1.0f, 75, 1}));
    SDL_Event added{};
    added.type = SDL_EVENT_DISPLAY_ADDED;
    added.display.displayID = 2;
    ASSERT_TRUE(SDL_PushEvent(&added));
    rig.frame();
    EXPECT_EQ(page().table().size(), 2u);
    // The unapplied borderless choice is gone and the pending mode is the configured 1 again.
    EXPECT_EQ(page().pending().mode, 1);
    EXPECT_FALSE(page().is_dirty());

    // Full screen on the other display: the window goes there first.
    rig.choose("Display", "2: Test Display");
    rig.click("Apply", "Tarvolt Settings");
    // The window is in full screen on display 1, so it has to leave that mode before it can be
    // centred on display 2 and enter full screen there.
    EXPECT_EQ(calls(), (std::vector<std::string>{"changing 1", "fullscreen 0", "centre 2", "fullscreen mode 2 1 1",
                                                 "mode 1", "geometry", "follow", "changing 0"}));
}

TEST_F(display_page_test, moving_the_window_to_another_display_changes_the_pending_one) {
    rig.display.list.push_back(make_display(2, {1280, 1024}, {{1280, 1024, 1.0f, 75, 1}}, {1280, 1024, 1.0f, 75, 1}));
    open(0);
    SDL_Event moved{};
    moved.type = SDL_EVENT_WINDOW_DISPLAY_CHANGED;
    moved.window.data1 = 2;
    ASSERT_TRUE(SDL_PushEvent(&moved));
    // No frame is needed in between, because SDL calls event watches from within SDL_PushEvent.
    EXPECT_EQ(page().pending_display(), 2u);
    // The same display again changes nothing.
    ASSERT_TRUE(SDL_PushEvent(&moved));
    EXPECT_EQ(page().pending_display(), 2u);
    // Moving the window is the user's own act and already done, so it leaves nothing to apply.
    EXPECT_FALSE(page().is_dirty());
}

TEST_F(display_page_test, msaa_offers_the_processor_choices_and_shows_a_stored_count) {
    // A stored count of 64 is not among the choices on offer. The box must still show it, while
    // the open list holds only what the processor supports.
    rig.h.settings->msaa_samples = 64;
    open(0);
    EXPECT_TRUE(rig.drew("Anti-Aliasing (MSAA): 64x"));
    rig.click("Anti-Aliasing (MSAA)");
    std::vector<std::string> offered;
    // ImGui draws an open combo's list in a popup window with "##Combo" in its name, which
    // separates the choices from the page's other items.
    for (const auto& item : rig.h.items)
        if (item.window.find("##Combo") != std::string::npos) offered.push_back(item.label);
    EXPECT_EQ(offered, (std::vector<std::string>{"Off", "2x", "4x", "8x"}));
    rig.click("2x", "##Combo");
    EXPECT_EQ(page().pending().msaa_samples, 2);
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_TRUE(rig.python_accepts("assert d['display']['msaa_samples'] == 2\n"));
}

// A scale too large for the window locks no one out: in a 640 x 480 window
// at the largest scales the Display tab, the Interface Scale control and
// Apply are all in the window, and taking the scale back to 100 % works.
TEST(display_page, a_scale_too_large_for_the_window_can_be_taken_back) {
    for (const float scale : {3.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        settings_rig rig(true, scale);
        const ImVec2 size(640, 480);
        ImGui::GetIO().DisplaySize = size;
        rig.open();
        // Being fully visible and lying within the window's bounds are checked separately, so a
        // control passes only if it meets both.
        const auto inside = [&](const headless_ui::item& item) {
            EXPECT_TRUE(item.fully_visible()) << item.label;
            EXPECT_GE(item.min.x, 0.0f) << item.label;
            EXPECT_GE(item.min.y, 0.0f) << item.label;
            EXPECT_LE(item.max.x, size.x) << item.label;
            EXPECT_LE(item.max.y, size.y) << item.label;
        };
        inside(rig.reveal("Display", "Tarvolt Settings"));
        rig.open_tab("Display");
        inside(rig.reveal("Interface Scale", "Tarvolt Settings"));
        rig.type_into("Interface Scale", "100");
        EXPECT_FLOAT_EQ(rig.page<display_settings_page>("Display").pending().interface_scale, 1.0f);
        // Typing 100 has changed only the pending value, so the interface is still at 3 or 4 times
        // its size here, and Apply has to be within reach at that scale.
        inside(rig.reveal("Apply", "Tarvolt Settings"));
        rig.click("Apply", "Tarvolt Settings");
        EXPECT_FLOAT_EQ(rig.h.ui->scale(), 1.0f);
        EXPECT_FLOAT_EQ(rig.h.settings->interface_scale, 1.0f);
    }
}

TEST(display_page, without_a_window_manager_only_the_graphics_settings_show) {
    // The false argument builds the rig without a window manager. The window controls then stay
    // hidden, but the graphics settings must still be editable and Apply must still store them.
    settings_rig rig(false);
    rig.open();
    rig.open_tab("Display");
    EXPECT_FALSE(rig.drew("Window Mode"));
    EXPECT_TRUE(rig.drew("Anisotropic Filtering"));
    rig.type_into("Anisotropic Filtering", "40");  // held to the processor's 16
    auto& page = rig.page<display_settings_page>("Display");
    EXPECT_FLOAT_EQ(page.pending().anisotropic_filtering, 16.0f);
    rig.type_into("Anisotropic Filtering", "4");
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FLOAT_EQ(rig.h.settings->anisotropic_filtering, 4.0f);
}

}  // namespace
}  // namespace tvl
