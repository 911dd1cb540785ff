/*
 * Checks the render helpers that the tests can exercise without a Vulkan device: stride and window
 * arithmetic, bounds on mapped writes, the translation of a texture mode word into sampler
 * settings and slots, sampler hashing, and the draw buckets. Each test builds its own values and
 * shares no state with the others, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "render/gpu_buffer.h"
#include "render/pass_pipelines.h"
#include "render/sampler_cache.h"

namespace {

TEST(aligned_stride, rounds_records_up_to_the_uniform_alignment) {
    struct row {
        std::uint64_t size, alignment, stride;
    };
    // An alignment of 0 leaves the size as it is (220 stays 220). Otherwise the size goes up to
    // the next multiple, so 496 at 256 becomes 512, and an exact multiple such as 256 does not
    // grow.
    const std::array<row, 9> rows = {{
        {220, 256, 256},
        {220, 0, 220},
        {496, 256, 512},
        {72, 256, 256},
        {16, 256, 256},
        {496, 64, 512},
        {72, 64, 128},
        {16, 64, 64},
        {256, 256, 256},
    }};
    for (const auto& r : rows) {
        EXPECT_EQ(tvl::aligned_stride(r.size, r.alignment), r.stride) << r.size << " at " << r.alignment;
    }
}

TEST(uniform_window_count, covers_the_node_buffer_in_windows_of_the_range_limit) {
    // A window of 65536 bytes holds 65536 / 256 = 256 records, so 4096 records need 16 windows.
    EXPECT_EQ(tvl::uniform_window_count(4096, 256, 65536), 16u);
    // The odd byte holds no whole record, so the count stays at 16.
    EXPECT_EQ(tvl::uniform_window_count(4096, 256, 65537), 16u);
    // All 4096 * 220 = 901120 bytes fit below the limit of 1073741824.
    EXPECT_EQ(tvl::uniform_window_count(4096, 220, 1u << 30), 1u);
    // No records, or a limit of zero, still gives one window and no division by zero.
    EXPECT_EQ(tvl::uniform_window_count(0, 256, 65536), 1u);
    EXPECT_EQ(tvl::uniform_window_count(4096, 256, 0), 1u);
}

TEST(gpu_buffer, a_record_never_created_destroys_nothing) {
    auto buffer = std::make_unique<tvl::gpu_buffer>();
    buffer.reset();  // no allocator: any call through it would crash
    SUCCEED();
}

TEST(gpu_buffer, writes_stay_inside_the_buffer) {
    std::array<std::byte, 64> memory{};
    tvl::gpu_buffer buffer;
    buffer.mapped = memory.data();
    buffer.element_size = 12;
    buffer.stride = 16;
    buffer.count = 4;
    buffer.size = 64;
    const std::array<std::byte, 12> record = {std::byte{1}, std::byte{2}, std::byte{3}};
    // Record 3 starts at 3 * 16 = 48 and its 12 bytes end at 60, inside the 64.
    EXPECT_TRUE(buffer.write(3, record));
    EXPECT_EQ(memory[48], std::byte{1});
    EXPECT_EQ(memory[50], std::byte{3});
    EXPECT_FALSE(buffer.write(4, record));
    // The largest 32-bit index guards against wrap-around: index + 1 would become 0 and look in
    // range.
    EXPECT_FALSE(buffer.write(0xFFFFFFFFu, record));
    const std::array<std::byte, 20> too_long{};
    // The index is valid here, but 48 + 20 = 68 runs past the end.
    EXPECT_FALSE(buffer.write(3, too_long));
    buffer.mapped = nullptr;  // not an allocation: keep the destructor away from it
}

TEST(sampler_slot, is_built_from_filter_clamping_and_anisotropy) {
    struct row {
        std::uint32_t mode;
        bool anisotropy;
        std::uint16_t slot;
    };
    // Mode bits 0x02, 0x40 and 0x80 add 1, 2 and 4 to the slot and anisotropy adds 8, so 0xC2 with
    // anisotropy gives 1 + 2 + 4 + 8 = 15.
    const std::array<row, 6> rows = {{
        {0x00, false, 0},
        {0x02, false, 1},
        {0x40, false, 2},
        {0x80, false, 4},
        {0xC2, true, 15},
        {0x01 | 0x04 | 0x20 | 0x100, false, 0},  // other bits do not count
    }};
    for (const auto& r : rows) {
        EXPECT_EQ(tvl::sampler_slot_of(tvl::texture_sampler_info(r.mode, r.anisotropy, 16.0f)), r.slot)
            << std::hex << r.mode;
    }
}

TEST(texture_sampler_info, follows_the_texture_mode_word) {
    auto clamped_u = tvl::texture_sampler_info(0x42, false, 16.0f);
    EXPECT_EQ(clamped_u.minFilter, vk::Filter::eLinear);
    EXPECT_EQ(clamped_u.magFilter, vk::Filter::eLinear);
    EXPECT_EQ(clamped_u.addressModeU, vk::SamplerAddressMode::eClampToEdge);
    EXPECT_EQ(clamped_u.addressModeV, vk::SamplerAddressMode::eRepeat);
    EXPECT_EQ(clamped_u.addressModeW, vk::SamplerAddressMode::eRepeat);
    EXPECT_EQ(clamped_u.maxLod, 1000.0f);
    // W clamps only when U and V both do: 0xC0 sets both bits, while 0x42 above sets just the one
    // for U.
    auto clamped_both = tvl::texture_sampler_info(0xC0, false, 16.0f);
    EXPECT_EQ(clamped_both.minFilter, vk::Filter::eNearest);
    EXPECT_EQ(clamped_both.addressModeW, vk::SamplerAddressMode::eClampToEdge);
}

TEST(sampler_hash, equal_infos_hash_equal_and_zero_floats_hash_zero) {
    auto a = tvl::texture_sampler_info(0x42, true, 16.0f);
    auto b = tvl::texture_sampler_info(0x42, true, 16.0f);
    EXPECT_TRUE(tvl::same_sampler_info(a, b));
    EXPECT_EQ(tvl::hash_sampler_info(a), tvl::hash_sampler_info(b));
    auto c = tvl::texture_sampler_info(0x42, true, 8.0f);
    EXPECT_FALSE(tvl::same_sampler_info(a, c));
    EXPECT_NE(tvl::hash_sampler_info(a), tvl::hash_sampler_info(c));
    auto zero = a;
    zero.mipLodBias = -0.0f;  // -0.0 == 0.0, so it must hash like 0.0
    EXPECT_TRUE(tvl::same_sampler_info(a, zero));
    EXPECT_EQ(tvl::hash_sampler_info(a), tvl::hash_sampler_info(zero));
}

TEST(draw_buckets, drop_items_past_a_bucket_and_say_so) {
    tvl::draw_buckets buckets;
    EXPECT_EQ(buckets.items[0].size(), 2048u);
    EXPECT_EQ(buckets.items[4].size(), 256u);
    EXPECT_EQ(buckets.items[4][0].node, -1);
    // Nodes 0 to 255 fill bucket 4 exactly, so the next append is the first one refused and
    // counted as dropped.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(buckets.append(4, {i, 0.0f, 0}));
    EXPECT_FALSE(buckets.append(4, {256, 0.0f, 0}));
    EXPECT_FALSE(buckets.append(6, {1, 0.0f, 0}));
    EXPECT_EQ(buckets.counts[4], 256u);
    EXPECT_EQ(buckets.dropped[4], 1u);
    buckets.reset();
    EXPECT_EQ(buckets.counts[4], 0u);
}

}  // namespace
