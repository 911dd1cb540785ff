// The interface's font atlas built on a worker while the main thread runs an
// ImGui context of its own, as start-up does, then taken by a new context
// (also run under ThreadSanitizer).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/ui_style.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

// Copies the texels, four bytes each, so that they can still be compared once the atlas and its
// context are gone.
std::vector<unsigned char> texels_of(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    return {pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4};
}

// Checks that a finished atlas is adopted without a rebuild: same atlas object, same body font,
// and the same texels as one built in place.
TEST(font_atlas_thread, an_atlas_built_on_a_worker_is_taken_as_it_is) {
    std::future<interface_font_atlas> worker =
        std::async(std::launch::async, [] { return build_interface_font_atlas(1.25f); });
    // Meanwhile the main thread builds the same fonts in place and draws.
    std::vector<unsigned char> in_place;
    {
        // The block ends this context, and in_place keeps its texels, before the worker's atlas is
        // handed to a second one.
        headless_ui h(1.25f);
        for (int n = 0; n < 5; ++n) h.frame();
        in_place = texels_of(*ImGui::GetIO().Fonts);
    }
    interface_font_atlas built = worker.get();
    ASSERT_TRUE(built.atlas);
    EXPECT_EQ(built.scale, 1.25f);
    // Its texels are copied for an upload on another thread.
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    built.atlas->GetTexDataAsAlpha8(&alpha, &width, &height);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(built.coverage.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(built.coverage.height, static_cast<std::uint32_t>(height));
    // With both ends given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(built.coverage.texels.begin(), built.coverage.texels.end(), alpha,
                           alpha + static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
    // Noted before the move below empties built; the same addresses afterwards prove that the
    // atlas was taken and not rebuilt.
    const ImFontAtlas* atlas = built.atlas.get();
    const ImFont* body = built.fonts.body;

    headless_ui h(1.25f, {}, 1.0f, std::move(built));
    EXPECT_EQ(ImGui::GetIO().Fonts, atlas);
    EXPECT_EQ(h.ui->shared().fonts.body, body);
    // The body font is 20 pixels at scale 1, so 20 * 1.25 = 25.
    EXPECT_EQ(h.ui->shared().fonts.body->FontSize, 25.0f);
    EXPECT_EQ(h.ui->scale(), 1.25f);
    // 7 * 1.25 = 8.75, rounded down to 8: the style is scaled even though the fonts came ready
    // made.
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, std::floor(7 * 1.25f));
    EXPECT_TRUE(texels_of(*ImGui::GetIO().Fonts) == in_place);
    h.frame();  // draws with it
}

// Checks both reasons for refusing a finished atlas: its scale is not the configured one, or its
// texture exceeds the device's limit.
TEST(font_atlas_thread, an_atlas_of_another_scale_or_too_large_for_the_device_is_built_anew) {
    // Measures how tall the atlas is at scale 0.5, to serve as a limit that this scale just meets.
    const std::uint32_t half_height = [] {
        headless_ui h(0.5f);
        return static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight);
    }();
    // The first case rebuilds at 1.5, giving a body font of 30 pixels. The second is built at 1.0
    // without a limit, is too tall for half_height and ends at 0.5 with 10 pixels.
    const struct {
        const char* name;
        float built_at;
        float configured;
        atlas_limit limit;
        float expected_scale;
    } cases[] = {
        {"another scale", 1.0f, 1.5f, {}, 1.5f},
        {"too tall for the device", 1.0f, 1.0f, {16384, half_height}, 0.5f},
    };
    for (const auto& c : cases) {
        // get() waits at once, so the lambda may hold c by reference.
        interface_font_atlas built =
            std::async(std::launch::async, [&] { return build_interface_font_atlas(c.built_at); }).get();
        const ImFontAtlas* atlas = built.atlas.get();
        headless_ui h(c.configured, c.limit, 1.0f, std::move(built));
        EXPECT_NE(ImGui::GetIO().Fonts, atlas) << c.name;
        EXPECT_EQ(h.ui->scale(), c.expected_scale) << c.name;
        EXPECT_EQ(h.ui->shared().fonts.body->FontSize, std::floor(20 * c.expected_scale)) << c.name;
        EXPECT_LE(static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight), c.limit.height) << c.name;
        h.frame();
    }
}

// Here the worker already knows a limit and turns the scale down itself. Such an atlas is kept
// though its 0.5 differs from the configured 1.0, but not when the device has room for the full
// scale.
TEST(font_atlas_thread, an_atlas_turned_down_to_fit_is_taken_unless_the_device_allows_more) {
    const std::uint32_t half_height = [] {
        headless_ui h(0.5f);
        return static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight);
    }();
    // Used both for the worker's build and as the device's limit in the first case.
    const atlas_limit tight{16384, half_height};
    const struct {
        const char* name;
        atlas_limit device;
        bool taken;
        float expected_scale;
    } cases[] = {
        {"the same limit", tight, true, 0.5f},
        {"a larger limit", {}, false, 1.0f},
    };
    for (const auto& c : cases) {
        // Asked for at 1.0, it fits the tight limit only at 0.5.
        interface_font_atlas built =
            std::async(std::launch::async, [&] { return build_interface_font_atlas(1.0f, tight); }).get();
        ASSERT_EQ(built.scale, 0.5f);
        const ImFontAtlas* atlas = built.atlas.get();
        headless_ui h(1.0f, c.device, 1.0f, std::move(built));
        // Under the same limit the atlas stays, with a 10 pixel body font; under the default limit
        // a new one is built at 1.0 with 20 pixels.
        EXPECT_EQ(ImGui::GetIO().Fonts == atlas, c.taken) << c.name;
        EXPECT_EQ(h.ui->scale(), c.expected_scale) << c.name;
        EXPECT_EQ(h.ui->shared().fonts.body->FontSize, std::floor(20 * c.expected_scale)) << c.name;
        // Draws a frame to show that the context works with whichever atlas it ended up with.
        h.frame();
    }
}

}  // namespace
}  // namespace tvl
