/*
 * Checks how swap chain and render pass settings are chosen from what a Vulkan surface and device
 * report. Each test builds plain Vulkan structs or flags by hand, passes them to one tvl function
 * and compares the returned value, so no instance, device or window is created here. The extent,
 * image count and sample count rules run from tables of parameters, one test per row, while
 * formats, present modes and attachments have single tests.
 */
#include "render/swap_chain_choices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using fmt_ = vk::Format;
using space = vk::ColorSpaceKHR;
using samples = vk::SampleCountFlagBits;

// Sets just the two image counts and three extents; the other members keep the defaults of the
// Vulkan struct. The default counts of 2 and 8 serve the extent cases, whose results do not depend
// on them.
vk::SurfaceCapabilitiesKHR capabilities(vk::Extent2D current, vk::Extent2D min, vk::Extent2D max,
                                        std::uint32_t min_images = 2, std::uint32_t max_images = 8) {
    vk::SurfaceCapabilitiesKHR c;
    c.currentExtent = current;
    c.minImageExtent = min;
    c.maxImageExtent = max;
    c.minImageCount = min_images;
    c.maxImageCount = max_images;
    return c;
}

// In Vulkan a current extent with this value on both sides means that the surface has no size of
// its own and takes that of the swap chain.
constexpr std::uint32_t undefined = 0xFFFFFFFFu;

TEST(surface_format, prefers_an_srgb_nonlinear_8_bit_unorm_format) {
    // The first three pairs each miss on one point: ten-bit channels, an sRGB-encoded format, and
    // a colour space other than sRGB nonlinear. The last two both qualify, and the one listed
    // earlier is expected.
    std::vector<vk::SurfaceFormatKHR> formats = {{fmt_::eA2B10G10R10UnormPack32, space::eSrgbNonlinear},
                                                 {fmt_::eB8G8R8A8Srgb, space::eSrgbNonlinear},
                                                 {fmt_::eR8G8B8A8Unorm, space::eExtendedSrgbLinearEXT},
                                                 {fmt_::eB8G8R8A8Unorm, space::eSrgbNonlinear},
                                                 {fmt_::eR8G8B8A8Unorm, space::eSrgbNonlinear}};
    auto chosen = tvl::choose_surface_format(formats);
    EXPECT_EQ(chosen.format, fmt_::eB8G8R8A8Unorm);
    EXPECT_EQ(chosen.colorSpace, space::eSrgbNonlinear);
}

TEST(surface_format, takes_the_first_reported_pair_when_none_matches) {
    // Neither pair qualifies, so entry 0 is expected even though entry 1 has the preferred colour
    // space. The fallback keeps format and colour space together, since a surface supports them as
    // reported pairs.
    std::vector<vk::SurfaceFormatKHR> formats = {{fmt_::eA2B10G10R10UnormPack32, space::eHdr10St2084EXT},
                                                 {fmt_::eB8G8R8A8Srgb, space::eSrgbNonlinear}};
    auto chosen = tvl::choose_surface_format(formats);
    EXPECT_EQ(chosen.format, fmt_::eA2B10G10R10UnormPack32);
    EXPECT_EQ(chosen.colorSpace, space::eHdr10St2084EXT);
}

TEST(present_mode, uses_the_requested_mode_when_listed_else_fifo) {
    // Mailbox is missing from the list, so asking for it must give FIFO, the mode Vulkan requires
    // of surfaces that can present.
    std::vector<vk::PresentModeKHR> modes = {vk::PresentModeKHR::eImmediate, vk::PresentModeKHR::eFifo};
    EXPECT_EQ(tvl::choose_present_mode(modes, vk::PresentModeKHR::eImmediate), vk::PresentModeKHR::eImmediate);
    EXPECT_EQ(tvl::choose_present_mode(modes, vk::PresentModeKHR::eMailbox), vk::PresentModeKHR::eFifo);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from the other rows.
struct extent_case {
    const char* name;
    vk::SurfaceCapabilitiesKHR caps;
    vk::Extent2D requested;
    vk::Extent2D expected;
};

class swap_chain_extent : public ::testing::TestWithParam<extent_case> {};

TEST_P(swap_chain_extent, follows_the_surface) {
    EXPECT_EQ(tvl::choose_extent(GetParam().caps, GetParam().requested), GetParam().expected);
}

// Width and height are clamped separately. A request of 1024x768 against a maximum of 640x4096
// gives 640x768, and 10x768 against a minimum of 64x64 gives 64x768; the side already in range is
// left as requested.
INSTANTIATE_TEST_SUITE_P(
    tables, swap_chain_extent,
    ::testing::Values(
        extent_case{"fixed_surface_extent_ignores_the_window", capabilities({800, 600}, {1, 1}, {4096, 4096}), {1024, 768}, {800, 600}},
        extent_case{"free_extent_takes_the_window_size", capabilities({undefined, undefined}, {1, 1}, {4096, 4096}), {1024, 768}, {1024, 768}},
        extent_case{"free_extent_clamped_to_the_maximum", capabilities({undefined, undefined}, {1, 1}, {640, 4096}), {1024, 768}, {640, 768}},
        extent_case{"free_extent_raised_to_the_minimum", capabilities({undefined, undefined}, {64, 64}, {4096, 4096}), {10, 768}, {64, 768}}),
    [](const auto& info) { return std::string(info.param.name); });

struct image_count_case {
    std::uint32_t min, max, expected;
};

class swap_chain_image_count : public ::testing::TestWithParam<image_count_case> {};

TEST_P(swap_chain_image_count, is_one_more_than_the_minimum_within_the_maximum) {
    auto caps = capabilities({1, 1}, {1, 1}, {1, 1}, GetParam().min, GetParam().max);
    EXPECT_EQ(tvl::choose_image_count(caps), GetParam().expected);
}

// The result is min + 1, capped by max: 2 and 8 give 3, while 2 and 2 stay at 2. A maximum of 0 is
// Vulkan's way of saying there is no limit, so it must not be used as a cap, which would turn 3
// into 0.
INSTANTIATE_TEST_SUITE_P(tables, swap_chain_image_count,
                         ::testing::Values(image_count_case{2, 0, 3},  // no maximum
                                           image_count_case{2, 2, 2}, image_count_case{2, 8, 3},
                                           image_count_case{1, 1, 1},  // a single image
                                           image_count_case{3, 4, 4}));

// With minimum and maximum both zero, even an 800x600 request has to become 0x0, because no other
// size lies in the allowed range.
TEST(clamp_extent, a_minimised_window_with_zero_maximum_clamps_to_zero) {
    auto caps = capabilities({0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(tvl::clamp_extent(caps, {800, 600}), vk::Extent2D(0, 0));
}

TEST(render_pass_attachments, single_sampled_colour_is_stored_and_presented_directly) {
    auto a = tvl::render_pass_attachments(fmt_::eB8G8R8A8Unorm, fmt_::eD32Sfloat, samples::e1);
    // Asserted rather than expected, so that the indexing below does not run past a shorter list.
    // Index 0 is colour and index 1 depth; depth is not needed after the pass, hence its store
    // operation of eDontCare.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].format, fmt_::eB8G8R8A8Unorm);
    EXPECT_EQ(a[0].loadOp, vk::AttachmentLoadOp::eClear);
    EXPECT_EQ(a[0].storeOp, vk::AttachmentStoreOp::eStore);
    EXPECT_EQ(a[0].finalLayout, vk::ImageLayout::ePresentSrcKHR);
    EXPECT_EQ(a[1].format, fmt_::eD32Sfloat);
    EXPECT_EQ(a[1].storeOp, vk::AttachmentStoreOp::eDontCare);
    EXPECT_EQ(a[1].finalLayout, vk::ImageLayout::eDepthStencilAttachmentOptimal);
}

TEST(render_pass_attachments, multisampled_colour_is_resolved_into_the_presented_image) {
    auto a = tvl::render_pass_attachments(fmt_::eB8G8R8A8Unorm, fmt_::eD24UnormS8Uint, samples::e4);
    // The resolve target is added as index 2, after colour and depth. The multisampled colour can
    // be dropped once resolved, so only attachment 2 is stored and presented, and its old contents
    // need no loading because the resolve overwrites them.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].samples, samples::e4);
    EXPECT_EQ(a[0].storeOp, vk::AttachmentStoreOp::eDontCare);
    EXPECT_EQ(a[0].finalLayout, vk::ImageLayout::eColorAttachmentOptimal);
    EXPECT_EQ(a[1].samples, samples::e4);
    EXPECT_EQ(a[2].samples, samples::e1);
    EXPECT_EQ(a[2].loadOp, vk::AttachmentLoadOp::eDontCare);
    EXPECT_EQ(a[2].storeOp, vk::AttachmentStoreOp::eStore);
    EXPECT_EQ(a[2].finalLayout, vk::ImageLayout::ePresentSrcKHR);
}

// Vulkan's sample count bits have the value of the count itself: e4 is 4, and the mask 0x7F allows
// every count from 1 to 64.
struct sample_case {
    std::uint32_t requested;
    vk::SampleCountFlags allowed;
    std::uint32_t expected;
};

class sample_count : public ::testing::TestWithParam<sample_case> {};

TEST_P(sample_count, is_halved_until_the_device_allows_it) {
    EXPECT_EQ(tvl::choose_sample_count(GetParam().requested, GetParam().allowed), GetParam().expected);
}

const vk::SampleCountFlags one_two_four = samples::e1 | samples::e2 | samples::e4;

// Halving skips counts the mask lacks: 2 with only 1 and 4 allowed goes down to 1, never up to 4,
// and 64 passes 32 and 16 before it reaches 8.
INSTANTIATE_TEST_SUITE_P(tables, sample_count,
                         ::testing::Values(sample_case{8, one_two_four, 4}, sample_case{1, one_two_four, 1},
                                           sample_case{4, samples::e1 | samples::e4, 4},
                                           sample_case{2, samples::e1 | samples::e4, 1},
                                           sample_case{64, samples::e1 | samples::e8, 8},
                                           // Not a power of two from 1 to 64: the power of two below it.
                                           sample_case{6, one_two_four, 4}, sample_case{0, one_two_four, 1},
                                           sample_case{1000, vk::SampleCountFlags(0x7F), 64}));

// The search from 4 tries 4, 2 and 1, none of which is in the mask. The allowed 8 and 16 lie above
// the request and are not a way out, so the function throws.
TEST(sample_count, fails_when_not_even_one_sample_is_allowed) {
    EXPECT_THAT([] { tvl::choose_sample_count(4, samples::e8 | samples::e16); },
                ::testing::ThrowsMessage<std::runtime_error>("Unable to determine a valid sample count value"));
}

}  // namespace
