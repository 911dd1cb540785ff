/*
 * Feeds made-up lists of Vulkan queue families to the family search and checks the indices it
 * picks, the queues it plans to request and the queue that will present, all without a device.
 * find turns each list into Vulkan properties and answers the surface support question from the
 * same list; its result then goes to plan_queue_requests, transfer_queue_index or
 * choose_present_queue. A result is used further only once all_found holds.
 */
#include "render/queue_families.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tvl::queue_request;
using flags = vk::QueueFlagBits;

struct family {
    vk::QueueFlags flags;
    std::uint32_t count;
    // The answer given when the search asks whether this family can present to the surface.
    bool present;
};

struct family_case {
    const char* name;
    std::vector<family> families;
    // The table fills this struct by position, so the order of the fields is also the order of the
    // values in each row.
    std::uint32_t graphics, present, transfer;
    bool all_found;
    bool shared_transfer;
    // Each entry is a family index and the number of queues wanted from it, in the order the plan
    // must list them.
    std::vector<queue_request> requests;
    std::uint32_t transfer_index;  // within its family, when not shared
};

// A family's index is its place in the list. `asked`, when given, collects the indices the search
// asked about, in order.
tvl::queue_family_indices find(const std::vector<family>& families, std::vector<std::uint32_t>* asked = nullptr) {
    std::vector<vk::QueueFamilyProperties> properties;
    for (const auto& f : families) properties.push_back(vk::QueueFamilyProperties(f.flags, f.count));
    return tvl::find_queue_families(properties, [&](std::uint32_t index) {
        if (asked) asked->push_back(index);
        return families[index].present;
    });
}

class queue_family_choice : public ::testing::TestWithParam<family_case> {};

TEST_P(queue_family_choice, picks_families_and_plans_queue_requests) {
    const auto& c = GetParam();
    auto result = find(c.families);
    EXPECT_EQ(result.graphics_family, c.graphics);
    EXPECT_EQ(result.present_family, c.present);
    EXPECT_EQ(result.transfer_family, c.transfer);
    EXPECT_EQ(result.all_found(), c.all_found);
    EXPECT_EQ(result.shared_transfer, c.shared_transfer);
    // Without a full set of families there is nothing to plan, so such rows leave the remaining
    // columns unchecked.
    if (!c.all_found) return;
    EXPECT_EQ(tvl::plan_queue_requests(result), c.requests);
    if (!c.shared_transfer) EXPECT_EQ(tvl::transfer_queue_index(result), c.transfer_index);
    // Vulkan wants each family named at most once when a device is created, so two uses of one
    // family must be merged into one request with a higher count.
    std::set<std::uint32_t> named;
    for (const auto& r : tvl::plan_queue_requests(result)) {
        EXPECT_TRUE(named.insert(r.family).second) << "family " << r.family << " requested twice";
    }
}

const vk::QueueFlags graphics_transfer = flags::eGraphics | flags::eTransfer | flags::eCompute;

// With one family of two queues the plan is {0, 2} and transfer takes queue 1; with a single queue
// transfer shares the graphics queue. A later family that can both draw and present beats an
// earlier one that only draws, which is then free for transfer. When no graphics family exists the
// indices still read 0, so only all_found tells failure from family 0. The lambda turns the names
// into test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    tables, queue_family_choice,
    ::testing::Values(
        family_case{"one_family_one_queue", {{graphics_transfer, 1, true}}, 0, 0, 0, true, true, {{0, 1}}, 0},
        family_case{"one_family_two_queues", {{graphics_transfer, 2, true}}, 0, 0, 0, true, false, {{0, 2}}, 1},
        family_case{"dedicated_transfer_family",
                    {{flags::eGraphics, 1, true}, {flags::eTransfer, 1, false}},
                    0, 0, 1, true, false, {{0, 1}, {1, 1}}, 0},
        family_case{"graphics_without_present_then_graphics_with_present",
                    {{graphics_transfer, 1, false}, {graphics_transfer, 1, true}},
                    1, 1, 0, true, false, {{1, 1}, {0, 1}}, 0},
        family_case{"separate_present_family_gets_its_own_request",
                    {{graphics_transfer, 1, false}, {flags::eCompute, 1, true}},
                    0, 1, 0, true, true, {{0, 1}, {1, 1}}, 0},
        family_case{"present_on_the_dedicated_transfer_family_adds_no_request",
                    {{flags::eGraphics, 1, false}, {flags::eTransfer, 1, true}},
                    0, 1, 1, true, false, {{0, 1}, {1, 1}}, 0},
        family_case{"family_without_queues_is_ignored",
                    {{graphics_transfer, 0, true}, {graphics_transfer, 1, true}},
                    1, 1, 1, true, true, {{1, 1}}, 0},
        family_case{"no_graphics_family", {{flags::eTransfer, 1, true}}, 0, 0, 0, false, false, {}, 0},
        family_case{"no_families", {}, 0, 0, 0, false, true, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(queue_families, stops_asking_for_surface_support_once_graphics_and_present_are_known) {
    std::vector<std::uint32_t> asked;
    auto result = find({{graphics_transfer, 1, true}, {graphics_transfer, 1, true}, {graphics_transfer, 1, true}}, &asked);
    // Family 0 answers for both graphics and present, so the driver is asked once; the transfer
    // family is found from the flags alone.
    EXPECT_EQ(asked, std::vector<std::uint32_t>{0});
    EXPECT_EQ(result.graphics_family, 0u);
    // Family 1 is the first transfer-capable family other than graphics.
    EXPECT_EQ(result.transfer_family, 1u);
}

TEST(queue_families, describes_the_indices_for_the_log) {
    tvl::queue_family_indices indices;
    // Three different indices, so two swapped in the text would show.
    indices.graphics_family = 0;
    indices.present_family = 2;
    indices.transfer_family = 1;
    EXPECT_EQ(tvl::describe_queue_families(indices), "Graphics family: 0, Present family: 2, Transfer family: 1");
}

}  // namespace

namespace {

TEST(queue_families, presentation_uses_a_queue_of_a_family_that_can_present) {
    using source = tvl::present_queue_source;
    const vk::QueueFlags gtc = vk::QueueFlagBits::eGraphics | vk::QueueFlagBits::eTransfer;
    struct row {
        // The graphics queue presents when its family can, even if the transfer family could too
        // (second row). Otherwise the transfer queue does if it belongs to the present family, and
        // failing that presentation gets a queue of its own. In the last row the graphics family's
        // second queue goes to transfer, but that family cannot present, so the answer is still
        // `own`.
        std::vector<family> families;
        source expected;
    } rows[] = {
        {{{gtc, 1, true}}, source::graphics},
        {{{gtc, 2, true}, {vk::QueueFlagBits::eTransfer, 1, true}}, source::graphics},
        {{{gtc, 1, false}, {vk::QueueFlagBits::eTransfer, 1, true}}, source::transfer},
        {{{gtc, 1, false}, {vk::QueueFlagBits::eCompute, 1, true}}, source::own},
        {{{gtc, 2, false}, {vk::QueueFlagBits::eCompute, 1, true}}, source::own},
    };
    for (const auto& r : rows) {
        auto indices = find(r.families);
        ASSERT_TRUE(indices.all_found());
        EXPECT_EQ(tvl::choose_present_queue(indices), r.expected) << "present family " << indices.present_family;
    }
}

}  // namespace
