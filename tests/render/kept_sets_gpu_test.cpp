// Descriptor sets kept between frames, and the allocator's clear skipping
// pools that handed nothing out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "render/descriptor_allocator.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/kept_image_sets.h"
#include "render/kept_texture_sets.h"
#include "render/sampler_cache.h"

namespace {

using tvl::test::gpu_session;

// Both levels have one shade throughout: 2 * 2 * 4 = 16 bytes, then 1 * 1 * 4 = 4 bytes.
std::unique_ptr<tvl::gpu_texture> small_texture(const gpu_session& gpu, tvl::sampler_cache& samplers,
                                                std::uint8_t shade) {
    return tvl::create_texture_from_rgba(*gpu.device, samplers, {2, 2, std::vector<std::uint8_t>(16, shade)},
                                         {1, 1, std::vector<std::uint8_t>(4, shade)});
}

// One combined image sampler at binding 0 for the fragment stage, the layout shared by the tests
// below.
std::unique_ptr<tvl::descriptor_set_layout> image_layout(const gpu_session& gpu) {
    return tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, vk::DescriptorType::eCombinedImageSampler, 1,
                                                       vk::ShaderStageFlagBits::eFragment));
}

TEST(kept_texture_sets, a_texture_keeps_its_set_and_a_new_one_takes_the_set_used_longest_ago) {
    gpu_session gpu(64, 64);
    float anisotropy = 1.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    auto layout = image_layout(gpu);
    std::vector<std::unique_ptr<tvl::gpu_texture>> textures;
    for (std::uint8_t shade : {10, 20, 30}) textures.push_back(small_texture(gpu, samplers, shade));
    const auto& a = textures[0]->descriptor_info;
    const auto& b = textures[1]->descriptor_info;
    const auto& c = textures[2]->descriptor_info;
    const tvl::texture_ref ra{3, 0}, rb{3, 1}, rc{4, 0};

    // Two sets per slot for three textures, so the third has to take over a set or go without.
    tvl::kept_texture_sets sets(*gpu.device, *layout, 2);
    sets.begin_frame();
    const vk::DescriptorSet set_a = sets.get(0, ra, a, 0);
    const vk::DescriptorSet set_b = sets.get(0, rb, b, 0);
    ASSERT_TRUE(set_a);
    ASSERT_TRUE(set_b);
    EXPECT_NE(set_a, set_b);
    // Asking again in the same frame returns the same set and writes nothing, so the count stays
    // at one write for each of the two textures.
    EXPECT_EQ(sets.get(0, ra, a, 0), set_a);
    EXPECT_EQ(sets.sets.writes(), 2u);
    // Both sets of the slot are in use in this frame: none for a third texture.
    EXPECT_FALSE(sets.get(0, rc, c, 0));
    // The other slot has sets of its own.
    const vk::DescriptorSet other_slot = sets.get(1, ra, a, 0);
    // The same texture in slot 1 needs a set and a write of its own, which brings the count to 3.
    EXPECT_TRUE(other_slot);
    EXPECT_NE(other_slot, set_a);
    EXPECT_NE(other_slot, set_b);
    EXPECT_EQ(sets.sets.writes(), 3u);

    sets.begin_frame();
    // Asking for b first marks its set as used in this frame, which leaves a's set as the only one
    // that may be taken over.
    EXPECT_EQ(sets.get(0, rb, b, 0), set_b);
    // The third texture takes the set of the first, unused in this frame.
    EXPECT_EQ(sets.get(0, rc, c, 0), set_a);
    EXPECT_EQ(sets.sets.writes(), 4u);
    // Now b and c hold both sets in this frame, so a, which lost its set, gets none.
    EXPECT_FALSE(sets.get(0, ra, a, 0));

    // The last argument goes from 0 to 1 here. The set stays with c but is written once more, and
    // the second request with 1 finds it up to date.
    sets.begin_frame();
    // A removal in the registry since the set was written: written again.
    EXPECT_EQ(sets.get(0, rc, c, 1), set_a);
    EXPECT_EQ(sets.sets.writes(), 5u);
    EXPECT_EQ(sets.get(0, rc, c, 1), set_a);
    EXPECT_EQ(sets.sets.writes(), 5u);
    EXPECT_EQ(gpu.validation_errors(), 0);
    // The error count leaves warnings out, so the messages are checked too and each one fails the
    // test with its text.
    for (const auto& m : gpu.validation_messages()) ADD_FAILURE() << m;
}

TEST(kept_image_sets, the_uniform_record_is_given_exactly_when_the_layout_has_one) {
    gpu_session gpu(64, 64);
    float anisotropy = 1.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    auto texture = small_texture(gpu, samplers, 50);
    auto images = image_layout(gpu);
    auto with_uniform = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc()
                         .add(0, vk::DescriptorType::eUniformBuffer, 1, vk::ShaderStageFlagBits::eVertex)
                         .add(1, vk::DescriptorType::eCombinedImageSampler, 1, vk::ShaderStageFlagBits::eFragment));
    tvl::kept_image_sets image_only(*gpu.device, *images, 4);
    tvl::kept_image_sets uniform_and_image(*gpu.device, *with_uniform, 4);
    // Left empty because it is passed only to the call that must throw.
    const vk::DescriptorBufferInfo uniform;
    EXPECT_TRUE(image_only.get(0, 3, texture->descriptor_info, 0));
    // The two overloads are checked against the layout in both directions: a uniform record the
    // layout has no binding for, and a missing one where it has.
    EXPECT_THROW(image_only.get(0, 3, uniform, texture->descriptor_info, 0), std::logic_error);
    EXPECT_THROW(uniform_and_image.get(0, 3, texture->descriptor_info, 0), std::logic_error);
    // The object was made for 4 entries, so the valid indexes are 0 to 3.
    EXPECT_THROW(image_only.get(0, 4, texture->descriptor_info, 0), std::out_of_range);
    // Only the first call wrote a set; a refused call must not count as a write.
    EXPECT_EQ(image_only.writes(), 1u);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

// Counts the pool resets that reach the driver.
struct reset_counter {
    // The replacement has to be a plain function with no user pointer, so its state is static and
    // only one counter may exist at a time.
    static inline PFN_vkResetDescriptorPool real = nullptr;
    static inline int calls = 0;
    static VKAPI_ATTR VkResult VKAPI_CALL counting(VkDevice device, VkDescriptorPool pool,
                                                   VkDescriptorPoolResetFlags flags) {
        ++calls;
        return real(device, pool, flags);
    }
    reset_counter() {
        // The real entry is saved before it is replaced, since counting() forwards to it and the
        // destructor puts it back.
        real = VULKAN_HPP_DEFAULT_DISPATCHER.vkResetDescriptorPool;
        VULKAN_HPP_DEFAULT_DISPATCHER.vkResetDescriptorPool = &counting;
        calls = 0;
    }
    ~reset_counter() { VULKAN_HPP_DEFAULT_DISPATCHER.vkResetDescriptorPool = real; }
};

TEST(descriptor_allocator, clearing_resets_only_pools_that_handed_out_sets) {
    gpu_session gpu(64, 64);
    auto layout = image_layout(gpu);
    auto allocator = tvl::descriptor_allocator_builder(*gpu.device, 1)
                         .sets_per_pool(2)
                         .add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f)
                         .build();
    // Declared after the allocator and so destroyed before it, which means the allocator is torn
    // down with the real entry back in place.
    reset_counter counter;
    allocator->clear_pools();
    EXPECT_EQ(reset_counter::calls, 0) << "a pool nothing came from";
    for (int i = 0; i < 3; ++i) allocator->allocate(*layout);  // the first pool full, one set of the second
    allocator->clear_pools();
    // Three sets at two per pool came from two pools, and each is reset once.
    EXPECT_EQ(reset_counter::calls, 2);
    allocator->clear_pools();
    EXPECT_EQ(reset_counter::calls, 2) << "nothing handed out since the last clear";
    // The cleared pools hand out their full size again.
    for (int i = 0; i < 2; ++i) allocator->allocate(*layout);
    // Two sets fit in one cleared pool. Had its space not come back, the allocator would have set
    // it aside as full and moved on to another.
    EXPECT_TRUE(allocator->full_pools().empty());
    allocator->clear_pools();
    // Both sets came from the same pool, so this clear adds one reset, from 2 to 3.
    EXPECT_EQ(reset_counter::calls, 3);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
