#include <functional>

#include <gtest/gtest.h>

#include "base/config.h"
#include "settings_pages_fixture.h"

namespace tvl {
namespace {

using test::settings_rig;

// Each page, made dirty through its own controls, keeps the window open and
// asks first; Discard then closes it and leaves the configuration alone.
struct dirty_case {
    const char* tab;
    std::function<void(settings_rig&)> edit;
    std::function<bool(const config&)> unchanged;
};

class dirty_page_close : public ::testing::TestWithParam<int> {};

const dirty_case& case_at(int i) {
    static const dirty_case cases[] = {
        {"General", [](settings_rig& r) { r.choose("Text Language", "Italian"); },
         [](const config& c) { return c.language == language_english; }},
        {"Audio", [](settings_rig& r) { r.click("Reverb"); }, [](const config& c) { return c.reverb; }},
        {"Display", [](settings_rig& r) { r.type_into("HUD Position Bias", "10"); },
         [](const config& c) { return c.hud_position_bias == 0.95f; }},
    };
    return cases[i];
}

TEST_P(dirty_page_close, asks_before_closing_and_discard_keeps_the_configuration) {
    const dirty_case& c = case_at(GetParam());
    settings_rig rig;
    rig.open();
    rig.open_tab(c.tab);
    c.edit(rig);
    ASSERT_TRUE(rig.window().any_dirty());

    // Escape, Back and Options reach the window as a request to close.
    rig.h.ui->commands().push(app_command_code::request_close_screen, top_screen);
    rig.frame();
    rig.frame();
    EXPECT_FALSE(rig.h.ui->stack().empty());
    EXPECT_TRUE(rig.dialog_open("Close Without Applying"));

    rig.click("Discard", "Close Without Applying");
    EXPECT_TRUE(rig.h.ui->stack().empty());
    EXPECT_TRUE(c.unchanged(*rig.h.settings));
}

INSTANTIATE_TEST_SUITE_P(pages, dirty_page_close, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(case_at(info.param).tab); });

}  // namespace
}  // namespace tvl
