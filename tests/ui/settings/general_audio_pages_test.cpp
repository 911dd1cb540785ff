/*
 * Tests the General and Audio pages of the "Tarvolt Settings" window by working their widgets and
 * following the values into the config, the saved file and whatever is running: the running game's
 * settings, the speech banks and the audio engine's levels. The audio fixture runs a real audio
 * system over SDL's dummy driver, and a derived one over a disk driver that cannot open its file.
 * The last group makes saving fail in different ways and checks that the error is shown while the
 * values stay in use. Window and services share raw pointers and references, so the order of setup
 * and teardown matters.
 */
#include <filesystem>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "base/config.h"
#include "audio/audio_system.h"
#include "audio/disk_audio_driver.h"
#include "audio/vennix/sound_bank_loader.h"
#include "fixtures/synthetic_sound_banks.h"
#include "games/vennix/sound/session_sound.h"
#include "runtime/running_game_settings.h"
#include "settings_pages_fixture.h"
#include "support/temp_folder.h"
#include "ui/settings/audio_settings_page.h"
#include "ui/settings/general_settings_page.h"

namespace tvl {
namespace {

using test::settings_rig;

// The window opens with the General page in front, so the tests use its widgets without choosing a
// tab first.
struct general_page_test : ::testing::Test {
    settings_rig rig;
    void SetUp() override { rig.open(); }
    general_settings_page& page() { return rig.page<general_settings_page>("General"); }
};

TEST_F(general_page_test, apply_writes_every_value_and_the_running_game_takes_units_and_languages) {
    // This global outlives a test and might already be 1, so it is cleared first to make the later
    // check for 1 mean something.
    running_game_settings.metric = 0;
    rig.click("Metric");
    rig.choose("Text Language", "French");
    rig.choose("Audio Language", "Spanish");
    rig.click("Explorer Mode (when Drones are disabled)");
    rig.choose("UI Theme", "Generic");
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");

    // A reference to the live config, so the checks after the second Apply below read the new
    // values through it too.
    const config& c = *rig.h.settings;
    EXPECT_TRUE(c.metric);
    EXPECT_TRUE(c.explorer_mode);
    EXPECT_EQ(c.language, language_french);
    EXPECT_EQ(c.audio_language, language_spanish);
    // Theme 0 is a choice of its own, "Generic", saved as "none". It differs from an empty
    // optional, which means no override.
    EXPECT_EQ(c.user_interface_theme, std::optional<std::uint8_t>(0));
    EXPECT_FALSE(page().is_dirty());
    EXPECT_EQ(running_game_settings.metric.load(), 1);
    EXPECT_EQ(running_game_settings.text_language.load(), language_french);
    EXPECT_EQ(running_game_settings.audio_language.load(), language_spanish);
    // The end-of-frame theme synchronisation put the override on screen.
    EXPECT_EQ(rig.h.ui->theme_in_effect(), std::optional<std::uint8_t>(0));
    EXPECT_TRUE(rig.python_accepts(R"(
g = d["gameplay"]
assert g["metric"] is True and g["explorer_mode"] is True, g
assert g["language"] == "french" and g["audio_language"] == "spanish", g
assert g["user_interface_theme"] == "none", g
)"));

    // "Dynamic" clears the override again.
    rig.choose("UI Theme", "Dynamic");
    rig.click("Apply", "Tarvolt Settings");
    // Having no override is saved by leaving the key out of the file.
    EXPECT_FALSE(c.user_interface_theme.has_value());
    EXPECT_FALSE(rig.h.ui->theme_in_effect().has_value());
    EXPECT_TRUE(rig.python_accepts("assert 'user_interface_theme' not in d['gameplay']\n"));
}

// Dirty means that pending and stored values differ, not that a widget was touched, so clicking
// "Metric" twice leaves the page clean.
TEST_F(general_page_test, revert_restores_and_setting_a_value_back_clears_the_dirty_flag) {
    rig.click("Metric");
    EXPECT_TRUE(page().is_dirty());
    rig.click("Metric");
    EXPECT_FALSE(page().is_dirty());

    rig.choose("Text Language", "German");
    rig.click("Revert", "Tarvolt Settings");
    // This second click confirms in the dialog the first one opened. The config is still English
    // afterwards because the German choice was never applied.
    rig.click("Revert", "Revert");
    EXPECT_EQ(page().pending().language, language_english);
    EXPECT_FALSE(page().is_dirty());
    EXPECT_EQ(rig.h.settings->language, language_english);
}

// The closed box can show a stored language that its list does not contain, so an existing setting
// is neither hidden nor changed by opening the page.
TEST_F(general_page_test, a_stored_japanese_audio_language_shows_but_is_not_offered) {
    rig.h.settings->audio_language = language_japanese;
    // The page was opened before the config changed, so its pending values have to be loaded
    // again, and a frame drawn, before the text can be checked.
    page().discard();
    rig.frame();
    EXPECT_TRUE(rig.drew("Audio Language: Japanese"));
    rig.click("Audio Language");
    std::vector<std::string> offered;
    // The open list is a popup window of its own with "##Combo" in its name, which separates its
    // entries from the items of the page behind it.
    for (const auto& item : rig.h.items)
        if (item.window.find("##Combo") != std::string::npos) offered.push_back(item.label);
    EXPECT_EQ(offered, (std::vector<std::string>{"English", "French", "German", "Italian", "Spanish"}));
    rig.click("Italian", "##Combo");
    EXPECT_EQ(page().pending().audio_language, language_italian);
    EXPECT_TRUE(page().is_dirty());
}

TEST(general_page, apply_tells_the_running_game_which_audio_language_is_in_effect) {
    settings_rig rig;
    std::vector<std::uint8_t> applied;
    rig.h.ui->services().audio_language_applied = [&](std::uint8_t language) {
        applied.push_back(language);
        return std::string();
    };
    rig.open();
    rig.choose("Audio Language", "French");
    rig.click("Apply", "Tarvolt Settings");
    // One entry means that a single Apply called the service once, with the newly chosen language.
    EXPECT_EQ(applied, (std::vector<std::uint8_t>{language_french}));
}

// The running second game's speech banks, as its session loaded them from
// the synthetic drive's audio folder; the French bank missing or damaged.
// Applying French says why on the page, the English speech plays on, the
// settings keep English and nothing ends; German still applies after it.
TEST(general_page, a_speech_bank_that_cannot_be_loaded_keeps_the_language_in_effect) {
    struct row {
        const char* what;
        bool missing;
    };
    for (const row& c : {row{"missing", true}, row{"damaged", false}}) {
        SCOPED_TRACE(c.what);
        test::temp_folder folder;
        // The whole set of audio files is written first and just the French bank is spoilt
        // afterwards, so English and German remain loadable.
        for (const auto& [path, bytes] : fixtures::synthetic::vennix_synthetic_audio_files())
            fixtures::write_bytes(folder / path, bytes);
        if (c.missing)
            std::filesystem::remove(folder / "AUDIO/french.bnk");
        else
            fixtures::write_bytes(folder / "AUDIO/french.bnk", std::vector<std::uint8_t>(64, 0x33));
        sound_bank_loader banks;
        // The lambda refers to the folder declared above; being declared earlier, the folder
        // outlives the banks that call back into it.
        banks.set_data_path([&](std::string_view relative) { return folder.path() / relative; });
        std::mutex game_mutex;
        load_vennix_sound_banks(banks, language_english, game_mutex);
        // The English codes are noted before anything goes wrong, so the check after the failed
        // change can tell that bank 1 was not replaced or emptied.
        const auto english = banks.bank_codes(1);

        // Created after the banks and the mutex because its service refers to both; locals are
        // destroyed in reverse order, so the rig goes first.
        settings_rig rig;
        rig.h.ui->services().audio_language_applied = [&](std::uint8_t language) {
            return follow_audio_language(banks, language, game_mutex);
        };
        rig.open();
        rig.choose("Audio Language", "French");
        // A bank that fails to load has to come back as a message on the page. An exception
        // escaping from the click would end the program.
        ASSERT_NO_THROW(rig.click("Apply", "Tarvolt Settings"));
        rig.frame();
        EXPECT_TRUE(rig.drew("The French speech could not be loaded (Invalid sound bank header). English speech "
                             "plays on."));
        EXPECT_EQ(banks.audio_language(), language_english);
        EXPECT_EQ(banks.bank_codes(1), english);
        // Apply falls back to English in the config, the running game and the file alike, so all
        // three agree with the speech still loaded. Only the page's pending value stays French,
        // which keeps it dirty.
        EXPECT_EQ(rig.h.settings->audio_language, language_english);
        EXPECT_EQ(running_game_settings.audio_language.load(), language_english);
        EXPECT_TRUE(rig.python_accepts("assert d['gameplay']['audio_language'] == 'english', d['gameplay']\n"));
        EXPECT_TRUE(rig.page<general_settings_page>("General").is_dirty()) << "French stays chosen, to try again";

        // A failed change must not block the next one: German loads from its intact file and the
        // message about French goes away.
        rig.choose("Audio Language", "German");
        rig.click("Apply", "Tarvolt Settings");
        rig.frame();
        EXPECT_EQ(banks.audio_language(), language_german);
        EXPECT_EQ(rig.h.settings->audio_language, language_german);
        EXPECT_FALSE(rig.drew("The French speech could not be loaded (Invalid sound bank header). English speech "
                              "plays on."));
    }
}

// A number without a theme, such as 7, reads as "Dynamic", the same as no override at all.
TEST(general_page, theme_preview_names) {
    EXPECT_EQ(general_settings_page::theme_preview(std::nullopt), "Dynamic");
    EXPECT_EQ(general_settings_page::theme_preview(0), "Generic");
    EXPECT_EQ(general_settings_page::theme_preview(1), "Quorran Ostrel");
    EXPECT_EQ(general_settings_page::theme_preview(2), "Quorran Vennix");
    EXPECT_EQ(general_settings_page::theme_preview(7), "Dynamic");
}

// The audio pages' engine levels need a playback device: SDL's dummy one.
struct audio_page_test : ::testing::Test {
    // SDL looks at this hint when its audio subsystem starts, so it is set for the whole suite
    // before any SetUp runs.
    static void SetUpTestSuite() { SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy"); }
    settings_rig rig;
    std::unique_ptr<audio_system> audio;
    void SetUp() override {
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        open_page();
    }
    // Kept apart from SetUp so that a derived fixture can start another driver first. The services
    // are copied, given a plain pointer to the audio system and handed back, all before the window
    // opens; the fixture remains the owner.
    void open_page() {
        audio = std::make_unique<audio_system>(audio_settings{});
        settings_services services = rig.h.ui->services();
        services.audio = audio.get();
        rig.h.ui->set_settings_services(services);
        rig.open();
        rig.open_tab("Audio");
    }
    // The page works with a plain pointer to the audio system, so the screens are closed and a
    // frame run before the system is destroyed.
    void TearDown() override {
        while (rig.h.ui->close_top_screen()) {
        }
        rig.frame();
        audio.reset();
    }
    audio_settings_page& page() { return rig.page<audio_settings_page>("Audio"); }
};

TEST_F(audio_page_test, game_volume_steps_of_a_thousandth_move_the_matched_attract_volume_and_reach_the_engine) {
    // Typed percentages are rounded to a thousandth of the full volume: 37.46 is 0.3746 and
    // becomes 0.375. The attract volume follows because the two are matched by default.
    rig.type_into("Game Volume", "37.46");
    EXPECT_FLOAT_EQ(page().pending().game_volume, 0.375f);
    EXPECT_FLOAT_EQ(page().pending().attract_volume, 0.375f);
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FLOAT_EQ(rig.h.settings->game_volume, 0.375f);
    // Published to the engines: 0.375 of the first game's 120 levels.
    EXPECT_EQ(audio->settings().game_volume.load(), 0.375f);
    EXPECT_EQ(audio->first_game_levels().level_a.load(), 45u);
    EXPECT_EQ(audio->first_game_levels().level_b.load(), 45u);
    // While the volumes are matched, the file holds just the switch and no attract volume of its
    // own.
    EXPECT_TRUE(rig.python_accepts(R"(
a = d["audio"]
assert a["game_volume"] == 0.375, a
assert a["match_attract_to_game_volume"] is True and "attract_volume" not in a, a
)"));
}

TEST_F(audio_page_test, unmatching_copies_the_game_volume_once_and_frees_the_attract_slider) {
    rig.type_into("Game Volume", "50");
    rig.click("Match Attract to Game Volume");
    EXPECT_FALSE(page().pending().match_attract_to_game_volume);
    // Unmatching starts the attract volume from the game volume of that moment, 0.5. After that
    // each moves alone, so setting the game volume to 80 leaves attract at 0.2.
    EXPECT_FLOAT_EQ(page().pending().attract_volume, 0.5f);
    rig.type_into("Attract Volume", "20");
    rig.type_into("Game Volume", "80");
    EXPECT_FLOAT_EQ(page().pending().attract_volume, 0.2f);
    rig.click("Reverb");
    rig.click("Apply", "Tarvolt Settings");
    // Of 120 levels, 0.8 gives 96 and 0.2 gives 24, so level_a follows the game volume and level_b
    // the attract volume.
    EXPECT_EQ(audio->first_game_levels().level_a.load(), 96u);
    EXPECT_EQ(audio->first_game_levels().level_b.load(), 24u);
    EXPECT_EQ(audio->first_game_levels().reverb_switch.load(), 0);
    // The comparison with 0.8 is exact, so the file must hold the short decimal. A float widened
    // to double would read as about 0.80000001 and fail.
    EXPECT_TRUE(rig.python_accepts(R"(
a = d["audio"]
assert a["game_volume"] == 0.8 and a["attract_volume"] == 0.2, a
assert a["match_attract_to_game_volume"] is False and a["reverb"] is False, a
)"));
}

TEST_F(audio_page_test, the_compressor_and_reverb_reach_the_second_game_live) {
    // Both switches must start on; otherwise the clicks below would turn them on and the checks
    // for off would say nothing about Apply.
    ASSERT_TRUE(audio->settings().stereo_compressor.load());
    ASSERT_TRUE(audio->second_game_volume().reverb_switch.load());
    rig.click("Stereo Dynamic Range Compression");
    rig.click("Reverb");
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FALSE(audio->settings().stereo_compressor.load());
    EXPECT_FALSE(audio->second_game_volume().reverb_switch.load());
    EXPECT_TRUE(audio->take_levels_changed());
}

TEST_F(audio_page_test, a_disabled_attract_slider_takes_no_typing_and_revert_restores) {
    rig.type_into("Attract Volume", "10");  // matched: the slider is disabled
    EXPECT_FLOAT_EQ(page().pending().attract_volume, 1.0f);
    // 12.3456 percent is 0.123456, rounded to 0.123. Revert then brings back the stored 0.25.
    rig.type_into("Background Volume", "12.3456");
    EXPECT_FLOAT_EQ(page().pending().background_volume, 0.123f);
    rig.click("Revert", "Tarvolt Settings");
    rig.click("Revert", "Revert");
    EXPECT_FLOAT_EQ(page().pending().background_volume, 0.25f);
    EXPECT_FALSE(page().is_dirty());
}

TEST_F(audio_page_test, names_the_open_device) {
    EXPECT_TRUE(rig.drew("Output Device: " + audio->device().name()));
    EXPECT_FALSE(rig.drew("No sound device is open"));
}

// Without a playback device (SDL's disk driver cannot write its file) the
// page says so, and choosing a device opens it.
struct audio_page_without_device : audio_page_test {
    test::temp_folder folder;
    std::unique_ptr<test::disk_audio_driver> driver;
    // Does not call the base SetUp, which would start the dummy driver. The folder "missing" is
    // never created, so the driver cannot create its output file there and no device opens.
    void SetUp() override {
        driver = std::make_unique<test::disk_audio_driver>(folder / "missing" / "out.raw");
        ASSERT_TRUE(driver->ok) << SDL_GetError();
        open_page();
    }
    // The base closes the window and destroys the audio system first, while the driver its device
    // may be using still exists.
    void TearDown() override {
        audio_page_test::TearDown();
        driver.reset();
    }
};

TEST_F(audio_page_without_device, says_so_and_opens_the_chosen_device) {
    ASSERT_FALSE(audio->device().is_open());
    EXPECT_TRUE(rig.drew("Output Device: None"));
    EXPECT_TRUE(rig.drew("No sound device is open: the games play without sound.\n" + audio->device().failure()));
    // The choice is made twice, first with the driver still pointing at the missing folder, to
    // show that a failed attempt does not prevent a later one.
    rig.choose("Output Device", "Default Device");  // still nothing to open
    EXPECT_FALSE(audio->device().is_open());

    // With a path that can be written, the same choice now opens the device at once, without
    // Apply.
    driver->write_to(folder / "out.raw");
    rig.choose("Output Device", "Default Device");
    EXPECT_TRUE(audio->device().is_open());
    rig.frame();
    EXPECT_TRUE(rig.drew("Output Device: " + audio->device().name()));
    EXPECT_FALSE(rig.drew("No sound device is open"));
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Apply must never end the program: a settings file that cannot be saved is
// shown on the page, and the applied values stay in use.
struct unsaveable_file_test : ::testing::Test {
    settings_rig rig;
    // Leaves one unapplied change, so that Apply has something to save in each test.
    void SetUp() override {
        rig.open();
        rig.click("Metric");
    }
    general_settings_page& page() { return rig.page<general_settings_page>("General"); }
    // The common result of a failed save: the error is held and drawn, the new value is in both
    // the config and the pending values, and the stack still has a screen, so the window did not
    // close.
    void expect_error_shown_and_values_kept() {
        EXPECT_FALSE(rig.window().save_error().empty());
        EXPECT_TRUE(rig.drew("Settings Not Saved"));
        EXPECT_TRUE(rig.h.settings->metric);
        EXPECT_TRUE(page().pending().metric);
        EXPECT_FALSE(rig.h.ui->stack().empty());
    }
};

TEST_F(unsaveable_file_test, a_folder_in_place_of_the_file_is_reported_and_apply_retries) {
    const fs::path file = rig.h.settings->settings_file;
    fs::remove(file);
    // A folder of the same name cannot be overwritten by a file, which makes the save fail.
    fs::create_directory(file);
    rig.click("Apply", "Tarvolt Settings");
    expect_error_shown_and_values_kept();

    // Apply stays available; once the folder is gone the save goes through.
    fs::remove(file);
    // Nothing is edited in between: the same change is still waiting and Apply can be pressed
    // again. A successful save also clears the earlier error.
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_TRUE(rig.window().save_error().empty());
    EXPECT_FALSE(rig.drew("Settings Not Saved"));
    EXPECT_TRUE(rig.python_accepts("assert d['gameplay']['metric'] is True\n"));
}

TEST_F(unsaveable_file_test, an_unparsable_outside_edit_is_reported_and_left_as_it_is) {
    // Broken TOML, with an unclosed table name and a doubled equals sign. Apply has to notice this
    // and give up before writing, since the text must be the same afterwards and the user's edit
    // is not lost.
    const std::string edited = "[gameplay\nmetric = = true\n";
    test::write_text_file(rig.h.settings->settings_file, edited);
    rig.click("Apply", "Tarvolt Settings");
    expect_error_shown_and_values_kept();
    EXPECT_EQ(test::read_text_file(rig.h.settings->settings_file), edited);
}

TEST_F(unsaveable_file_test, a_failed_write_keeps_the_window_open_after_apply_in_the_close_dialog) {
    // A file in place of the settings folder: the write itself fails.
    const fs::path blocker = rig.h.folder / "not-a-folder";
    test::write_text_file(blocker, "");
    // The path now leads through an ordinary file as if it were a folder, so nothing can be
    // created at its end.
    rig.h.settings->settings_file = blocker / "tarvolt.toml";
    // With an unapplied change, Close asks first instead of closing the window.
    rig.click("Close", "Tarvolt Settings");
    ASSERT_TRUE(rig.dialog_open("Close Without Applying"));
    rig.click("Apply", "Close Without Applying");
    expect_error_shown_and_values_kept();
    // The dialog itself goes away, but the window behind it stays, as the stack check in the
    // helper shows, so the error can be seen.
    EXPECT_FALSE(rig.dialog_open("Close Without Applying"));
}

}  // namespace
}  // namespace tvl
