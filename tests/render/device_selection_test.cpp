/*
 * Drives tvl::select_vulkan_device with devices made of plain data, so ranking, rejection,
 * optional extensions, format probing and logging can be checked without a driver. A test fills
 * fake_device records and hands them to selection_run, which turns each into a candidate with a
 * made-up handle. During select() that handle leads back to the record, and a fake_query answers
 * from it and notes what it was asked. The tests then compare the returned selection, the
 * candidate list kept in selection_run, the captured log and the recorded questions. The last two
 * tests call the small name and rank helpers directly.
 */
#include "render/device_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/user_folders.h"
#include "render/log_capture.h"
#include "support/environment_guard.h"
#include "support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tvl::test::log_capture;

const vk::QueueFlags all_queues = vk::QueueFlagBits::eGraphics | vk::QueueFlagBits::eCompute | vk::QueueFlagBits::eTransfer;

// A physical device and its surface described as plain data.
struct fake_device {
    // The defaults describe a device that passes selection with no optional extension, so a test
    // changes only the property it is about.
    std::string name = "Fake GPU";
    vk::PhysicalDeviceType type = vk::PhysicalDeviceType::eDiscreteGpu;
    std::vector<vk::QueueFamilyProperties> families = {vk::QueueFamilyProperties(all_queues, 1)};
    // Runs parallel to families: entry i says whether family i can present. A test that adds
    // families must extend this too, because surface_support() reads it with at(), which throws
    // past the end.
    std::vector<bool> present = {true};
    std::vector<std::string> extensions = {"VK_KHR_swapchain", "VK_EXT_extended_dynamic_state",
                                           "VK_KHR_synchronization2"};
    tvl::reported_device_features features = all_required_features();
    bool surface_formats = true;
    // Formats that image_format() refuses. R8G8B8A8_UNORM is not looked up here; rgba8_fails
    // controls that one.
    std::set<vk::Format> unsupported_formats;
    bool rgba8_fails = false;
    std::vector<vk::PresentModeKHR> present_modes = {vk::PresentModeKHR::eFifo, vk::PresentModeKHR::eMailbox};

    // Filled while the device is queried.
    std::vector<vk::Format> probed;
    tvl::offered_device_extensions offered_seen;

    static tvl::reported_device_features all_required_features() {
        // Sets just the six features that selection insists on. Fields not named here keep the
        // defaults of the struct, so tests switch optional features on themselves.
        tvl::reported_device_features f;
        f.sampler_anisotropy = f.scalar_block_layout = f.shader_sampled_image_array_non_uniform_indexing = true;
        f.descriptor_binding_partially_bound = f.extended_dynamic_state = f.synchronization2 = true;
        return f;
    }
};

class fake_query final : public tvl::physical_device_query {
public:
    // Keeps a reference, not a copy, so what the query records stays readable in the fake_device
    // after the query is gone. The device must therefore outlive the query.
    explicit fake_query(fake_device& device) : device_(device) {}

    std::vector<vk::QueueFamilyProperties> queue_families() override { return device_.families; }
    bool surface_support(std::uint32_t family) override { return device_.present.at(family); }
    std::vector<vk::ExtensionProperties> extensions() override {
        std::vector<vk::ExtensionProperties> result;
        for (const auto& name : device_.extensions) {
            vk::ExtensionProperties e;
            // The name array of a new ExtensionProperties is all zeros, so a shorter name ends in
            // NUL without a terminator being copied. A name of 256 or more characters fills the
            // field and leaves no NUL, which the Vulkan field would not normally do.
            std::memcpy(e.extensionName.data(), name.data(), std::min<std::size_t>(name.size(), 256));
            result.push_back(e);
        }
        return result;
    }
    tvl::swap_chain_support surface_details() override {
        tvl::swap_chain_support support;
        // With surface_formats off the format list is empty while the present modes stay filled,
        // so a rejection can be traced to the formats alone.
        if (device_.surface_formats) support.formats.push_back({vk::Format::eB8G8R8A8Unorm, vk::ColorSpaceKHR::eSrgbNonlinear});
        support.present_modes = device_.present_modes;
        return support;
    }
    tvl::reported_device_features features(const tvl::offered_device_extensions& offered) override {
        // Records which extensions the caller says are offered. The answer does not depend on
        // them, so a test can report a feature whose extension is absent.
        device_.offered_seen = offered;
        return device_.features;
    }
    vk::Result image_format(vk::Format format, vk::ImageFormatProperties& out) override {
        // The R8G8B8A8 question is about the size limit and returns before the recording below, so
        // probed holds just the other formats. Width and height differ (16384 and 8192) so that a
        // mix-up of the two would show.
        if (format == vk::Format::eR8G8B8A8Unorm) {
            if (device_.rgba8_fails) return vk::Result::eErrorFormatNotSupported;
            out.maxExtent = vk::Extent3D(16384, 8192, 1);
            return vk::Result::eSuccess;
        }
        // Recorded before the support check, so a refused format still counts as probed. That lets
        // a test tell "asked and refused" from "not asked at all".
        device_.probed.push_back(format);
        if (device_.unsupported_formats.contains(format)) return vk::Result::eErrorFormatNotSupported;
        return vk::Result::eSuccess;
    }
    std::vector<vk::PresentModeKHR> present_modes() override { return device_.present_modes; }

private:
    fake_device& device_;
};

struct selection_run {
    // Survives from one select() to the next, which lets a test run selection twice on the same
    // list and look at what was kept.
    tvl::device_candidate_list list;
    std::vector<fake_device> devices;

    explicit selection_run(std::vector<fake_device> fakes) : devices(std::move(fakes)) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            tvl::device_candidate candidate;
            // The handle encodes the index: device 0 becomes 0x1000, device 1 becomes 0x1001. The
            // offset keeps device 0 from looking like a null handle. Selection must treat handles
            // as opaque, since nothing real lies behind them.
            candidate.device = vk::PhysicalDevice(reinterpret_cast<VkPhysicalDevice>(0x1000 + i));
            // Copies at most 255 characters; the array starts zeroed, so the last byte stays NUL
            // even for a longer name.
            std::strncpy(candidate.properties.deviceName.data(), devices[i].name.c_str(), VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
            candidate.properties.deviceType = devices[i].type;
            candidate.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 275);
            candidate.properties.driverVersion = 0x1234ABCD;
            list.candidates.push_back(candidate);
        }
    }

    tvl::device_selection select() {
        return tvl::select_vulkan_device(list, [this](const tvl::device_candidate& candidate) {
            // Undoes the encoding from the constructor, so 0x1001 gives index 1. An unknown handle
            // fails in at() instead of reading past the vector. The query refers to the element
            // inside devices, so devices must not grow while a query is alive.
            auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(static_cast<VkPhysicalDevice>(candidate.device)) - 0x1000);
            return std::make_unique<fake_query>(devices.at(index));
        });
    }
};

fake_device named(std::string name, vk::PhysicalDeviceType type) {
    fake_device d;
    d.name = std::move(name);
    d.type = type;
    return d;
}

// Points the user state folder at a temporary one, so that the log path quoted in the failure
// message is predictable. The state member is declared first and is therefore destroyed last,
// after env and log.
class device_selection : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache is dropped before the variable changes; a folder path remembered from an
        // earlier test would otherwise be used in place of the temporary one.
        tvl::reset_user_folder_caches();
        env.set("XDG_STATE_HOME", state.path().string());
    }
    // Keeps a cached path into this test's temporary folder from reaching the next test.
    void TearDown() override { tvl::reset_user_folder_caches(); }

    std::string expected_failure() const {
        // The slash at the end of "logs/" is part of the expected text, because the path keeps it
        // when converted to a string.
        return "Failed to find a suitable GPU. Please review the log files for details. They may be found in:\n\n" +
               (state.path() / "Tarvolt" / "logs/").string();
    }

    tvl::test::temp_folder state;
    tvl::test::environment_guard env;
    log_capture log;
};

TEST_F(device_selection, discrete_gpu_wins_over_integrated_in_either_order) {
    for (bool discrete_first : {true, false}) {
        std::vector<fake_device> devices = {named("Integrated", vk::PhysicalDeviceType::eIntegratedGpu),
                                            named("Discrete", vk::PhysicalDeviceType::eDiscreteGpu)};
        // The list starts as integrated, discrete. Swapping puts the discrete device at index 0,
        // otherwise it stays at 1, which is what selected_index is compared with below.
        if (discrete_first) std::swap(devices[0], devices[1]);
        selection_run run(devices);
        auto chosen = run.select();
        EXPECT_EQ(std::string(tvl::fixed_name(chosen.properties.deviceName)), "Discrete");
        EXPECT_EQ(run.list.selected_index, discrete_first ? 0 : 1);
    }
    EXPECT_TRUE(log.contains("Vulkan: Suitable device found that meets the requirements: Discrete"));
}

// Cpu is listed first yet loses, so position alone does not decide; First and Second have the same
// type, so there the earlier one wins. The second list has no discrete or integrated device, and
// Virtual wins from the last place.
TEST_F(device_selection, ranks_device_types_and_keeps_enumeration_order_among_equals) {
    selection_run run({named("Cpu", vk::PhysicalDeviceType::eCpu), named("First", vk::PhysicalDeviceType::eDiscreteGpu),
                       named("Virtual", vk::PhysicalDeviceType::eVirtualGpu),
                       named("Second", vk::PhysicalDeviceType::eDiscreteGpu)});
    EXPECT_EQ(std::string(tvl::fixed_name(run.select().properties.deviceName)), "First");

    selection_run lesser({named("Other", vk::PhysicalDeviceType::eOther), named("Cpu", vk::PhysicalDeviceType::eCpu),
                          named("Virtual", vk::PhysicalDeviceType::eVirtualGpu)});
    EXPECT_EQ(std::string(tvl::fixed_name(lesser.select().properties.deviceName)), "Virtual");
}

TEST_F(device_selection, logs_the_device_list_and_the_chosen_device) {
    selection_run run({named("llvmpipe (LLVM 19.1.7, 256 bits)", vk::PhysicalDeviceType::eCpu)});
    run.select();
    auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Vulkan: Supported devices detected: 1");
    // The API version is unpacked into 1.3.275, while the driver version is printed as the raw
    // hexadecimal number. The parentheses in the device name must come through unchanged.
    EXPECT_EQ(lines[1], "  Device #1: llvmpipe (LLVM 19.1.7, 256 bits) (CPU, Vulkan API Version: 1.3.275, "
                        "Vendor Driver Version: 0x1234ABCD)");
    EXPECT_TRUE(log.contains("    Required extension VK_KHR_swapchain supported: true"));
    EXPECT_TRUE(log.contains("    Optional extension VK_EXT_memory_budget supported: false"));
    EXPECT_TRUE(log.contains("    Image format R4G4_UNORM_PACK8 supported: true"));
    EXPECT_EQ(lines.back(), "Vulkan: Suitable device found that meets the requirements: llvmpipe (LLVM 19.1.7, 256 bits)");
}

TEST_F(device_selection, two_unsuitable_devices_are_both_reported_and_selection_fails) {
    auto no_queues = named("No Queues", vk::PhysicalDeviceType::eDiscreteGpu);
    // The only family offers compute, so the graphics requirement cannot be met. One family still
    // matches the single default entry in present.
    no_queues.families = {vk::QueueFamilyProperties(vk::QueueFlagBits::eCompute, 1)};
    auto no_surface = named("No Surface", vk::PhysicalDeviceType::eIntegratedGpu);
    no_surface.surface_formats = false;
    // Three separate faults on one device check that evaluation goes on after the first and lists
    // each reason, in the fixed order tested below.
    no_surface.features.sampler_anisotropy = false;
    no_surface.features.synchronization2 = false;
    selection_run run({no_queues, no_surface});
    try {
        run.select();
        FAIL() << "selection succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), expected_failure());
    }
    long first = log.index_of("Device \"No Queues\" does not meet the necessary requirements:");
    long second = log.index_of("Device \"No Surface\" does not meet the necessary requirements:");
    // A missing line would give an index that cannot be used, so these are ASSERTs that stop the
    // test before lines[] is read. They also check that the devices are reported in list order.
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    auto lines = log.lines();
    EXPECT_EQ(lines[first + 1], "-- Missing support for a minimum of one graphics queue and one transfer queue.");
    EXPECT_EQ(lines[second + 1], "-- Inadequate support for requested surface formats or present modes.");
    EXPECT_EQ(lines[second + 2], "-- Missing support for feature \"samplerAnisotropy\".");
    EXPECT_EQ(lines[second + 3], "-- Missing support for feature \"synchronization2\".");
    // A failed selection leaves the index at -1, so no candidate is marked as chosen.
    EXPECT_EQ(run.list.selected_index, -1);
}

TEST_F(device_selection, no_device_at_all_fails_with_the_log_folder_message) {
    selection_run run({});
    EXPECT_THAT([&] { run.select(); }, ::testing::ThrowsMessage<std::runtime_error>(expected_failure()));
    // Compares the whole log, so the failure text must travel in the exception alone and no device
    // lines may appear.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Vulkan: Supported devices detected: 0"});
}

TEST_F(device_selection, missing_required_extension_is_logged_and_listed) {
    auto device = named("Old GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    // The two extensions left are in a different order from the default list; only the absent one
    // may end up in missing_extensions.
    device.extensions = {"VK_KHR_synchronization2", "VK_KHR_swapchain"};
    device.features.extended_dynamic_state = false;
    selection_run run({device});
    EXPECT_THROW(run.select(), std::runtime_error);
    EXPECT_TRUE(log.contains("    Required extension VK_EXT_extended_dynamic_state supported: false"));
    long block = log.index_of("-- Missing support for the following extensions:");
    ASSERT_GE(block, 0);
    EXPECT_EQ(log.lines()[block + 1], "  -- VK_EXT_extended_dynamic_state");
    EXPECT_THAT(run.list.candidates[0].missing_extensions, ElementsAre("VK_EXT_extended_dynamic_state"));
    EXPECT_FALSE(run.devices[0].offered_seen.extended_dynamic_state);
}

TEST_F(device_selection, maintenance5_without_dynamic_rendering_is_dropped_and_a8_not_probed) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    device.extensions.push_back("VK_KHR_maintenance5");
    // The device offers the extension and reports the feature, so the missing
    // VK_KHR_dynamic_rendering is the one reason to drop maintenance5.
    device.features.maintenance5 = true;
    selection_run run({device});
    auto chosen = run.select();
    EXPECT_EQ(chosen.optional_features.maintenance5, 0);
    EXPECT_EQ(chosen.optional_features.dynamic_rendering, 0);
    EXPECT_TRUE(chosen.extensions.empty());
    // Slot 7 belongs to A8_UNORM, a format that maintenance5 introduces. With maintenance5 dropped
    // the slot must be 0 without a query, which the count of probed formats confirms.
    EXPECT_EQ(chosen.format_support[7], 0);
    EXPECT_EQ(std::count(run.devices[0].probed.begin(), run.devices[0].probed.end(), vk::Format::eA8UnormKHR), 0);
}

TEST_F(device_selection, dynamic_rendering_and_maintenance5_are_enabled_as_a_pair_after_the_others) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    // The order is scrambled on purpose: maintenance5 comes first here but must come last in the
    // result, right after dynamic rendering. The required extensions in the list must not show up
    // among the optional ones.
    device.extensions = {"VK_KHR_maintenance5", "VK_EXT_memory_budget", "VK_KHR_swapchain", "VK_KHR_dynamic_rendering",
                         "VK_EXT_extended_dynamic_state", "VK_KHR_maintenance4", "VK_KHR_synchronization2"};
    device.features.maintenance5 = true;
    device.features.maintenance4 = true;
    selection_run run({device});
    auto chosen = run.select();
    EXPECT_THAT(chosen.extensions, ElementsAre(::testing::StrEq("VK_EXT_memory_budget"), ::testing::StrEq("VK_KHR_maintenance4"),
                                               ::testing::StrEq("VK_KHR_dynamic_rendering"),
                                               ::testing::StrEq("VK_KHR_maintenance5")));
    tvl::optional_device_features expected;
    // Only maintenance5 and maintenance4 were set as features above; the memory_budget and
    // dynamic_rendering flags are expected from the extensions being offered.
    expected.memory_budget = expected.maintenance4 = expected.maintenance5 = expected.dynamic_rendering = 1;
    EXPECT_EQ(chosen.optional_features, expected);
    EXPECT_EQ(chosen.format_support[7], 1);
}

TEST_F(device_selection, formats_4444_extension_stays_enabled_when_its_feature_is_off) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    device.extensions.push_back("VK_EXT_4444_formats");
    selection_run run({device});
    auto chosen = run.select();
    // The extension list and the feature flag are decided separately: the offered extension is
    // enabled, yet the flag and slot 6, for A4R4G4B4, stay 0 and the format is not probed.
    EXPECT_THAT(chosen.extensions, ElementsAre(::testing::StrEq("VK_EXT_4444_formats")));
    EXPECT_EQ(chosen.optional_features.formats_4444, 0);
    EXPECT_EQ(chosen.format_support[6], 0);
    EXPECT_EQ(std::count(run.devices[0].probed.begin(), run.devices[0].probed.end(), vk::Format::eA4R4G4B4UnormPack16), 0);
}

TEST_F(device_selection, optional_flags_follow_the_reported_features) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    device.extensions.push_back("VK_EXT_memory_priority");
    device.extensions.push_back("VK_EXT_pageable_device_local_memory");
    device.features.memory_priority = true;
    device.features.pageable_device_local_memory = false;
    // No extension is added for this one, so its flag must come from the reported feature, and the
    // extension count below stays at 2.
    device.features.buffer_device_address = true;
    selection_run run({device});
    auto chosen = run.select();
    EXPECT_EQ(chosen.optional_features.memory_priority, 1);
    EXPECT_EQ(chosen.optional_features.pageable_device_local_memory, 0);
    EXPECT_EQ(chosen.optional_features.buffer_device_address, 1);
    // Both are enabled as soon as they are offered.
    EXPECT_EQ(chosen.extensions.size(), 2u);
    EXPECT_TRUE(run.devices[0].offered_seen.memory_priority);
    EXPECT_TRUE(run.devices[0].offered_seen.pageable_device_local_memory);
}

TEST_F(device_selection, measures_small_format_support_and_the_rgba8_limit) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    device.unsupported_formats = {vk::Format::eR4G4UnormPack8, vk::Format::eR5G6B5UnormPack16};
    selection_run run({device});
    auto chosen = run.select();
    // Slots 0 and 2 are 0 because the two formats above are refused. Slots 6 and 7 are 0 because
    // the 4444 formats and maintenance5 are not available here. The remaining four formats are
    // accepted.
    EXPECT_EQ(chosen.format_support, (tvl::format_support_bytes{0, 1, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(chosen.max_rgba8_extent, vk::Extent3D(16384, 8192, 1));
    EXPECT_TRUE(log.contains("    Image format R4G4_UNORM_PACK8 supported: false"));
    EXPECT_TRUE(log.contains("    Image format R8G8_UNORM supported: true"));
}

TEST_F(device_selection, failed_rgba8_query_ends_selection_even_with_a_suitable_device) {
    auto broken = named("Broken", vk::PhysicalDeviceType::eIntegratedGpu);
    broken.rgba8_fails = true;
    // The good device comes first and ranks higher, yet the query failing on the lesser one must
    // still throw. Selection therefore may not stop at the first suitable device.
    selection_run run({named("Good", vk::PhysicalDeviceType::eDiscreteGpu), broken});
    EXPECT_THAT([&] { run.select(); },
                ::testing::ThrowsMessage<std::runtime_error>("Failed to determine image properties for image format R8G8B8A8_UNORM."));
}

TEST_F(device_selection, present_modes_are_fetched_for_the_first_selection_only) {
    auto device = named("GPU", vk::PhysicalDeviceType::eDiscreteGpu);
    device.extensions.push_back("VK_EXT_memory_budget");
    selection_run run({device});
    run.select();
    EXPECT_EQ(run.list.present_modes,
              (std::vector<vk::PresentModeKHR>{vk::PresentModeKHR::eFifo, vk::PresentModeKHR::eMailbox}));
    // Changes the device behind the existing list; the second selection must still show the two
    // modes stored by the first, not this single one.
    run.devices[0].present_modes = {vk::PresentModeKHR::eFifo};
    auto again = run.select();
    EXPECT_EQ(run.list.present_modes.size(), 2u);
    // The evaluation is redone, not piled onto the first one.
    EXPECT_THAT(again.extensions, ElementsAre(::testing::StrEq("VK_EXT_memory_budget")));
    EXPECT_EQ(run.list.selected_index, 0);
}

TEST(device_selection_tables, device_type_names_and_ranks) {
    EXPECT_EQ(tvl::device_type_name(vk::PhysicalDeviceType::eDiscreteGpu), "DISCRETE_GPU");
    // The value 17 is no named device type, which checks the fallback name here and the fallback
    // rank 5 below.
    EXPECT_EQ(tvl::device_type_name(static_cast<vk::PhysicalDeviceType>(17)), "???");
    EXPECT_LT(tvl::device_type_rank(vk::PhysicalDeviceType::eCpu), tvl::device_type_rank(vk::PhysicalDeviceType::eOther));
    EXPECT_EQ(tvl::device_type_rank(static_cast<vk::PhysicalDeviceType>(17)), 5);
    EXPECT_EQ(tvl::probed_format_name(vk::Format::eA8UnormKHR), "A8_UNORM");
    // R8G8B8A8 is asked about for its size limit, not as one of the probed small formats, so it
    // has no name in this table.
    EXPECT_EQ(tvl::probed_format_name(vk::Format::eR8G8B8A8Unorm), "???");
}

TEST(fixed_name, takes_a_full_field_without_nul_as_256_characters) {
    vk::ExtensionProperties properties;
    // Fills all 256 bytes and leaves no NUL, so fixed_name must stop at the end of the array
    // rather than search for a terminator.
    std::memset(properties.extensionName.data(), 'x', VK_MAX_EXTENSION_NAME_SIZE);
    EXPECT_EQ(tvl::fixed_name(properties.extensionName).size(), 256u);
    // Overwrites 14 characters and adds a NUL; the bytes after it are still 'x', so the result
    // must end at the first NUL.
    std::strcpy(properties.extensionName.data(), "VK_KHR_surface");
    EXPECT_EQ(tvl::fixed_name(properties.extensionName), "VK_KHR_surface");
}

}  // namespace
