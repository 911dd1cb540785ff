/*
 * Checks that the level is volume times scale, rounded, and that without focus the smaller of
 * volume and background is used. For example, volume 1.0 and background 0.5 at scale 120 give 60.
 */
#include "audio/audio_system.h"

#include <gtest/gtest.h>

namespace {

TEST(focus_volume, background_volume_limits_the_level_only_without_focus) {
    struct row { float volume, background; bool focus; double scale; int level; };
    for (row r : {row{1.0f, 0.5f, false, 120.0, 60}, row{1.0f, 0.5f, true, 120.0, 120},
                  row{0.2f, 0.5f, false, 120.0, 24},  // already quieter than the background
                  row{1.0f, 0.5f, false, 185.0, 93},  // 92.5 rounds away from zero
                  row{1.0f, 0.5f, true, 185.0, 185}, row{0.0f, 0.0f, false, 120.0, 0}}) {
        EXPECT_EQ(tvl::focus_level(r.volume, r.background, r.focus, r.scale), r.level)
            << r.volume << " " << r.background << " " << r.focus << " " << r.scale;
    }
}

}  // namespace
