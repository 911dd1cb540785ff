/*
 * Checks the parts of the Vulkan setup that can be tested without a device: alignment and flag
 * arithmetic, version packing, the extension check and the loader's errors. The helpers get plain
 * values or hand-made lists, so the results do not depend on the driver installed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "render/memory_allocator.h"
#include "render/vulkan_device.h"
#include "render/vulkan_instance.h"
#include "render/vulkan_loader.h"

namespace {

TEST(uniform_alignment, is_the_least_common_multiple_of_the_two_limits) {
    EXPECT_EQ(tvl::uniform_alignment_for(256, 64), 256u);
    EXPECT_EQ(tvl::uniform_alignment_for(64, 256), 256u);
    // 48 is 16 * 3 and 64 is 16 * 4, giving 16 * 3 * 4 = 192. Taking the larger limit would give
    // 64, which 48 does not divide.
    EXPECT_EQ(tvl::uniform_alignment_for(48, 64), 192u);
    // A zero on either side makes the result zero, so callers cannot count on a usable alignment
    // then.
    EXPECT_EQ(tvl::uniform_alignment_for(0, 64), 0u);
    EXPECT_EQ(tvl::uniform_alignment_for(256, 0), 0u);
}

TEST(allocator_flags, follow_the_optional_features) {
    tvl::optional_device_features none;
    EXPECT_EQ(tvl::allocator_flags_for(none), 0u);

    // Eight features switched on, of which five turn into allocator bits; the other three are
    // tried alone below.
    tvl::optional_device_features all{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(tvl::allocator_flags_for(all),
              static_cast<VmaAllocatorCreateFlags>(
                  VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT | VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT |
                  VMA_ALLOCATOR_CREATE_EXT_MEMORY_PRIORITY_BIT | VMA_ALLOCATOR_CREATE_KHR_MAINTENANCE4_BIT |
                  VMA_ALLOCATOR_CREATE_KHR_MAINTENANCE5_BIT));

    tvl::optional_device_features no_budget = all;
    no_budget.memory_budget = 0;
    EXPECT_EQ(tvl::allocator_flags_for(no_budget) & VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT, 0u);

    // These have no allocator flag of their own.
    tvl::optional_device_features no_flag;
    no_flag.pageable_device_local_memory = no_flag.dynamic_rendering = no_flag.formats_4444 = 1;
    EXPECT_EQ(tvl::allocator_flags_for(no_flag), 0u);
}

TEST(instance, application_version_is_0_7_1_in_the_classic_encoding) {
    // Minor 7 is shifted up by 12 bits and patch 1 added: 7 * 4096 + 1 = 28673.
    EXPECT_EQ(tvl::application_version, 28673u);
    auto parts = tvl::split_api_version(VK_MAKE_API_VERSION(0, 1, 1, 0));
    EXPECT_EQ(parts.major, 1u);
    EXPECT_EQ(parts.minor, 1u);
    EXPECT_EQ(parts.patch, 0u);
    // 309 does not fit in eight bits, so this catches a patch mask that is too narrow.
    parts = tvl::split_api_version(VK_MAKE_API_VERSION(0, 1, 4, 309));
    EXPECT_EQ(parts.minor, 4u);
    EXPECT_EQ(parts.patch, 309u);
}

vk::ExtensionProperties extension(const char* name) {
    vk::ExtensionProperties e;
    // Copies at most one byte less than the array, whose zero-filled end keeps the name
    // terminated.
    std::strncpy(e.extensionName.data(), name, VK_MAX_EXTENSION_NAME_SIZE - 1);
    return e;
}

TEST(instance, names_the_first_sdl_extension_the_loader_lacks) {
    std::vector<vk::ExtensionProperties> offered = {extension("VK_KHR_surface"), extension("VK_KHR_xlib_surface")};
    std::vector<const char*> needed = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    EXPECT_NO_THROW(tvl::check_instance_extensions(needed, offered));
    EXPECT_NO_THROW(tvl::check_instance_extensions({}, offered));

    // Two of these are not offered. The message must name the first in the order needed, wayland
    // and not xcb.
    needed = {"VK_KHR_surface", "VK_KHR_wayland_surface", "VK_KHR_xcb_surface"};
    EXPECT_THAT([&] { tvl::check_instance_extensions(needed, offered); },
                ::testing::ThrowsMessage<std::runtime_error>("Missing required Vulkan extension for SDL: VK_KHR_wayland_surface"));
}

TEST(vulkan_loader, reports_a_library_that_cannot_be_opened) {
    std::array<const char*, 2> names = {"libtvl-no-such-vulkan.so", "libtvl-no-such-vulkan.so.1"};
    EXPECT_THAT([&] { tvl::vulkan_loader loader(names); },
                ::testing::ThrowsMessage<std::runtime_error>("Failed to load vulkan library!"));
}

TEST(vulkan_loader, reports_a_library_without_the_vulkan_entry_point) {
    // The C maths library opens but does not export the Vulkan entry point, so loading fails at
    // the later step with the same message.
    std::array<const char*, 1> names = {"libm.so.6"};
    EXPECT_THAT([&] { tvl::vulkan_loader loader(names); },
                ::testing::ThrowsMessage<std::runtime_error>("Failed to load vulkan library!"));
}

TEST(vulkan_device, destroying_an_empty_record_calls_no_vulkan_function) {
    // The dispatcher has no entry points in this program: any call would crash.
    tvl::vulkan_device record;
    // The destructor at the end of the test is the real check; this line confirms that there is no
    // device to destroy.
    EXPECT_FALSE(record.device);
}

}  // namespace
