// The checkpoint rows of the tracks whose progress is a built-in function
// must be points that function measures, in race order: the race's markers
// are the steps between their progress values, and a row the function does
// not know adds nothing, which piles every marker onto the start and lets the
// player finish the race the moment it begins.
#include <cmath>

#include <gtest/gtest.h>

#include "games/vennix/flow/race_progress.h"
#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/track_regions.h"

namespace tvl {
namespace {

// The forward step from one progress value to the next, within one lap.
float forward_step(float from, float to, float lap) {
    float d = std::fmod(to - from, lap);
    if (d < 0.0f) d += lap;
    return d;
}

TEST(checkpoint_rows, a_built_in_progress_function_measures_every_row_once_round_the_lap) {
    // Tracks 0 to 4 measure progress with functions of their own.
    for (unsigned track = 0; track <= 4; ++track) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        const region_function f = builtin_region_function(static_cast<int>(track));
        ASSERT_NE(f, nullptr);
        const float lap = default_lap_length(static_cast<int>(track));
        const auto rows = track_checkpoint_source(track);
        ASSERT_GE(rows.size(), 3u);
        std::vector<float> values;
        for (const checkpoint_row& row : rows) {
            place_name_record place;
            const float v = f(place, {row.x, row.y, row.z}, 0);
            EXPECT_NE(v, no_progress) << "row at " << row.x << ", " << row.z;
            values.push_back(v);
        }
        if (testing::Test::HasFailure()) continue;
        // Every step goes forward and the steps add up to one lap.
        float total = 0.0f;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float d = forward_step(values[i], values[(i + 1) % values.size()], lap);
            EXPECT_GT(d, 0.0f) << "row " << i;
            EXPECT_LT(d, 0.5f * lap) << "row " << i;
            total += d;
        }
        EXPECT_NEAR(total, lap, 1.0f);
    }
}

}  // namespace
}  // namespace tvl
