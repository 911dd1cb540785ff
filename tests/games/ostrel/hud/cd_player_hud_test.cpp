// The music banner: when it is built, how long it shows, the tune's digit.
#include "games/ostrel/hud/cd_player_hud.h"

#include <gtest/gtest.h>

#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/screens/screen_globals.h"

namespace tvl {
namespace {

using test::hud_rig;

// The mode is set after the inner rig has reset its globals, and the banner is removed before that
// rig and its flow are destroyed.
struct banner_rig {
    hud_rig rig;
    banner_rig() { race_globals.game_mode = game_mode_race; }
    ~banner_rig() { remove_cd_player_hud(); }
    // The banner's two elements, the only ones on screen.
    screen_element_ref picture() const { return screen_elements().elements().at(0); }
    screen_element_ref digit() const { return screen_elements().elements().at(1); }
};

TEST(cd_player_hud, two_radio_presses_2_s_apart_keep_it_up_until_3_s_after_the_second) {
    banner_rig b;
    build_cd_player_hud(b.rig.flow());
    EXPECT_EQ(banner_texture_marker, 6);
    b.rig.tick(2000);
    build_cd_player_hud(b.rig.flow());
    EXPECT_EQ(hud_rig::elements_named("CDPLAYER").size(), 1u) << "one group per race";
    // The second press at 2000 moves the end to 5000. The banner still shows at 4900 and is hidden
    // at 5001.
    b.rig.tick(2900);
    EXPECT_EQ(b.picture()->hidden, 0);
    EXPECT_EQ(b.digit()->hidden, 0);
    b.rig.tick(101);
    EXPECT_NE(b.picture()->hidden, 0);
    EXPECT_NE(b.digit()->hidden, 0);
}

TEST(cd_player_hud, the_digit_shows_the_tune_plus_one_within_eight) {
    struct row {
        std::uint8_t tune;
        std::int64_t digit;
    };
    // The digit is the tune plus one, modulo eight, so tune 7 shows 0 and not 8.
    for (const row r : {row{0, 1}, row{3, 4}, row{7, 0}}) {
        banner_rig b;
        music_track = r.tune;
        build_cd_player_hud(b.rig.flow());
        b.rig.tick();
        EXPECT_EQ(test::shown_digit(*b.digit()), r.digit) << +r.tune;
    }
}

TEST(cd_player_hud, outside_a_race_it_is_never_built_and_an_existing_one_hides) {
    banner_rig b;
    race_globals.game_mode = 9;
    build_cd_player_hud(b.rig.flow());
    EXPECT_TRUE(hud_rig::elements_named("CDPLAYER").empty());

    race_globals.game_mode = game_mode_race;
    banner_texture_marker = 2;  // an attract movie's picture is up
    build_cd_player_hud(b.rig.flow());
    EXPECT_TRUE(hud_rig::elements_named("CDPLAYER").empty());

    // Marker 1 does not keep the banner from being built, unlike the 2 above.
    banner_texture_marker = 1;
    build_cd_player_hud(b.rig.flow());
    b.rig.tick();
    EXPECT_EQ(b.picture()->hidden, 0);
    race_globals.game_mode = 9;
    // Only 16 ms pass here, so the banner hides because of the mode, not because its 3 s ran out.
    b.rig.tick();
    EXPECT_NE(b.picture()->hidden, 0);
}

TEST(cd_player_hud, the_picture_comes_back_after_another_banner_applied_its_own) {
    banner_rig b;
    build_cd_player_hud(b.rig.flow());
    banner_texture_marker = 1;  // the wrong-way text took the picture
    b.rig.tick();
    // The tick finds a marker other than its own 6, applies its picture again and takes the marker
    // back.
    EXPECT_EQ(banner_texture_marker, 6);
    EXPECT_EQ(b.picture()->texture, b.rig.textures->ref_of("CDPLAYER"));
}

}  // namespace
}  // namespace tvl
