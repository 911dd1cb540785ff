// Small off-screen renders through the real pipelines, checked against the
// shader formulas worked out on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/offscreen_target.h"
#include "render/pass_pipelines.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"

namespace {

using tvl::test::gpu_session;

constexpr std::uint32_t width = 128;
constexpr std::uint32_t height = 32;

tvl::mat4_f32 identity() {
    // The braces zero all the elements, so setting the diagonal is enough.
    tvl::mat4_f32 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Holds what one test needs to render. Members are built in declaration order and the initialisers
// use earlier ones: samplers takes gpu and anisotropy, registry takes samplers and queues, and
// passes takes the target's render pass, the scene allocator and samplers. Moving one of them
// above what it depends on would use an object that is not yet built. Destruction runs in reverse,
// so the device session outlives the objects made from it.
struct render_rig {
    render_rig()
        : gpu(64, 64),
          target(*gpu.device, width, height),
          samplers(*gpu.device, anisotropy),
          queues(nullptr),
          registry(*gpu.device, samplers, queues),
          scene_allocator(tvl::create_scene_allocator(*gpu.device)),
          frame_allocator(tvl::create_frame_allocator(*gpu.device)),
          texture_set_allocator(tvl::create_texture_set_allocator(*gpu.device)),
          passes(*gpu.device, {target.render_pass(), vk::SampleCountFlagBits::e1}, *scene_allocator, samplers) {}
    ~render_rig() {
        // The destructor body runs while all members still exist. The GPU has to be idle before
        // the queues are flushed, or resources could be destroyed while a command buffer still
        // uses them.
        gpu.device->device.waitIdle();
        queues.flush_all();
    }

    // A 1x1 texture of one RGBA colour in slot `slot` of set 0.
    tvl::gpu_texture& solid(std::int32_t slot, std::array<std::uint8_t, 4> rgba) {
        // Callers take a new slot for each colour, so the get-or-create lookup cannot hand back an
        // earlier colour.
        return registry.get_or_create_texture(
            tvl::test::make_rgba_texture({0, slot}, 1, 1, {{rgba[0], rgba[1], rgba[2], rgba[3]}}));
    }

    // Copies the items' raw bytes into a new mapped buffer, so T must be trivially copyable, and
    // items must not be empty because Vulkan has no zero-sized buffers. The caller owns the buffer
    // and has to keep it until the GPU has finished the draw that binds it.
    template <typename T>
    std::unique_ptr<tvl::gpu_buffer> host_buffer(vk::BufferUsageFlags usage, const std::vector<T>& items) {
        tvl::gpu_buffer_desc desc;
        // The whole array counts as one element: the 12 indices of quad_indices, for example, make
        // 12 x 2 = 24 bytes.
        desc.element_size = sizeof(T) * items.size();
        desc.usage = usage;
        // Coherent memory makes the memcpy below visible to the GPU without an explicit flush.
        desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
        desc.allocation_flags = tvl::host_write_allocation;
        auto buffer = tvl::create_gpu_buffer(gpu.device->allocator, desc);
        std::memcpy(buffer->mapped, items.data(), desc.element_size);
        return buffer;
    }

    vk::DescriptorSet image_set(const tvl::descriptor_set_layout& layout, const vk::DescriptorImageInfo& image,
                                std::uint32_t binding = 0) {
        // The set comes from frame_allocator and nothing here frees it, so the handle is good for
        // as long as the rig lives.
        vk::DescriptorSet set;
        tvl::descriptor_set_request request{&layout, frame_allocator.get()};
        request.write_images(binding, vk::DescriptorType::eCombinedImageSampler, &image).allocate(set);
        return set;
    }

    // A set of a slot's uniform record (binding 0) and one image (binding 1).
    vk::DescriptorSet record_and_image_set(const tvl::descriptor_set_layout& layout,
                                           const vk::DescriptorBufferInfo& record,
                                           const vk::DescriptorImageInfo& image) {
        vk::DescriptorSet set;
        tvl::descriptor_set_request request{&layout, frame_allocator.get()};
        // Both writes are given before allocate, which ends the chain and fills in the handle.
        request.write_buffer(0, vk::DescriptorType::eUniformBuffer, &record)
            .write_images(1, vk::DescriptorType::eCombinedImageSampler, &image)
            .allocate(set);
        return set;
    }

    float anisotropy = 16.0f;
    gpu_session gpu;
    tvl::test::offscreen_target target;
    tvl::sampler_cache samplers;
    tvl::deletion_queues queues;
    tvl::texture_registry registry;
    std::unique_ptr<tvl::descriptor_allocator> scene_allocator;
    std::unique_ptr<tvl::descriptor_allocator> frame_allocator;
    std::unique_ptr<tvl::descriptor_allocator> texture_set_allocator;
    tvl::pass_pipelines passes;
};

// Both windings of one quad, so culling never hides it.
const std::vector<std::uint16_t> quad_indices = {0, 1, 2, 2, 1, 0, 0, 2, 3, 3, 2, 0};

// Draws one quad through the world-quad pipeline and returns the pixels read back. The scene goes
// into record 0 and is bound as set 0, the texture as set 1. With identity matrices the corners at
// -1 and 1 reach the edges of the target. The vertex and index buffers are locals that die on
// return, which works because render hands back finished pixels instead of leaving the draw on the
// queue.
std::vector<std::uint8_t> draw_world_quad(render_rig& rig, const tvl::scene_uniforms& scene, tvl::gpu_texture& texture,
                                          float opacity, std::uint32_t alpha_tested) {
    rig.passes.scene.write(0, scene);
    std::vector<tvl::display_vertex> vertices = {
        {{-1.0f, -1.0f, 0.5f}, opacity}, {{1.0f, -1.0f, 0.5f}, opacity},
        {{1.0f, 1.0f, 0.5f}, opacity},   {{-1.0f, 1.0f, 0.5f}, opacity}};
    auto vertex_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eVertexBuffer, vertices);
    auto index_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eIndexBuffer, quad_indices);
    auto& pass = rig.passes.world_quads;
    vk::DescriptorSet set1 = rig.image_set(*pass.set1_layout, texture.descriptor_info);
    return rig.target.render([&](vk::CommandBuffer cb) {
        cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0,
                              {rig.passes.scene.sets[0], set1}, {});
        // Depth compare and cull mode are dynamic state, so each command buffer has to set them
        // before its draw; nothing carries over from an earlier one.
        cb.setDepthCompareOpEXT(vk::CompareOp::eLessOrEqual);
        // Culling back faces drops one of the two windings in quad_indices, so a translucent quad
        // blends once and not twice.
        cb.setCullModeEXT(vk::CullModeFlagBits::eBack);
        cb.pushConstants(pass.layout->handle, vk::ShaderStageFlagBits::eFragment, 0, 4, &alpha_tested);
        cb.bindVertexBuffers(0, vertex_buffer->buffer, {0});
        cb.bindIndexBuffer(index_buffer->buffer, 0, vk::IndexType::eUint16);
        cb.drawIndexed(12, 1, 0, 0, 0);
    });
}

void expect_near(std::array<std::uint8_t, 4> got, std::array<int, 4> want, const std::string& what) {
    // Two steps of 255 leave room for rounding in the shader, the blend and the 8-bit target.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c;
}

// One overlay quad drawn with the item flags, its slot and texture in `set1`.
std::vector<std::uint8_t> draw_overlay_quad(render_rig& rig, vk::DescriptorSet set1,
                                            const std::vector<tvl::overlay_vertex>& vertices,
                                            const tvl::gpu_buffer& index_buffer, std::uint32_t flags) {
    // Unlike draw_world_quad, this does not write the scene uniforms: the caller must have put
    // them in record 0 beforehand. The index buffer is passed in so that a test can reuse one for
    // all its rows.
    auto& pass = rig.passes.overlay;
    auto vertex_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eVertexBuffer, vertices);
    return rig.target.render([&](vk::CommandBuffer cb) {
        cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0,
                              {rig.passes.scene.sets[0], set1}, {});
        // Front face is dynamic state and has to be set before the draw. Either choice shows the
        // quad, since quad_indices holds both windings.
        cb.setFrontFaceEXT(vk::FrontFace::eCounterClockwise);
        // Vulkan wants the stage flags to name all stages of the pushed range, so both stages are
        // given here, where the world quads give the fragment stage alone.
        cb.pushConstants(pass.layout->handle, vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment, 0,
                         4, &flags);
        cb.bindVertexBuffers(0, vertex_buffer->buffer, {0});
        cb.bindIndexBuffer(index_buffer.buffer, 0, vk::IndexType::eUint16);
        cb.drawIndexed(12, 1, 0, 0, 0);
    });
}

TEST(world_quad_shader, alpha_test_discards_at_the_opacity_threshold) {
    render_rig rig;
    tvl::scene_uniforms scene;
    scene.projection = identity();
    scene.view = identity();
    struct row {
        std::uint8_t texel_alpha;
        float opacity;
        std::uint32_t push;
    };
    // Threshold with the push word: opacity x 0.14 (0.07 at 0.5); without: 0.
    const std::array<row, 6> rows = {{
        {36, 0.5f, 1},   // 0.0706: kept
        {35, 0.5f, 1},   // 0.0686: discarded
        {3, 0.5f, 0},    // kept: only a fully transparent texel goes
        {0, 0.5f, 0},    // discarded
        {255, 1.0f, 1},  // opaque
        {40, 1.0f, 1},   // 0.157 > 0.14: kept
    }};
    std::int32_t slot = 0;
    for (const auto& r : rows) {
        tvl::gpu_texture& texture = rig.solid(slot++, {255, 255, 255, r.texel_alpha});
        auto pixels = draw_world_quad(rig, scene, texture, r.opacity, r.push);
        float alpha = r.texel_alpha / 255.0f * r.opacity;
        float threshold = r.push ? r.opacity * 0.14f : 0.0f;
        std::array<int, 4> want = {0, 0, 0, 255};  // the clear colour
        // The comparison is strict: with no push word the threshold is 0, and a texel of alpha 0
        // gives 0 > 0, which is false, so it counts as discarded.
        if (alpha > threshold) {
            int v = static_cast<int>(std::lround(alpha * 255.0f));
            // White blended over black leaves the alpha in the colour channels. The target's alpha
            // channel takes the fragment's own alpha too, not a mix with the clear colour's 255: a
            // texel of 40 at full opacity gives 40 in all four.
            want = {v, v, v, v};
        }
        expect_near(rig.target.pixel(pixels, width / 2, height / 2), want,
                    "alpha " + std::to_string(r.texel_alpha) + " push " + std::to_string(r.push));
    }
    // Pixels can match while the API is misused, so the validation layer's error count is checked
    // as well.
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(world_quad_shader, a_coverage_texture_samples_as_white_with_its_coverage_as_alpha) {
    // The interface's font atlas is kept as one channel: each texel must
    // read exactly as the white RGBA texel of that alpha would.
    render_rig rig;
    tvl::scene_uniforms scene;
    scene.projection = identity();
    scene.view = identity();
    std::int32_t slot = 0;
    for (const std::uint8_t coverage : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{36}, std::uint8_t{128},
                                        std::uint8_t{254}, std::uint8_t{255}}) {
        const std::uint8_t texel[] = {coverage};
        // The texture is owned by this loop pass and goes away at its end, after both renders
        // below have finished.
        auto one_channel = tvl::create_coverage_texture(*rig.gpu.device, rig.samplers, 1, 1, texel);
        EXPECT_EQ(one_channel->format, vk::Format::eR8Unorm);
        // The push word is 0, so the threshold is 0 and a coverage of 1 is still drawn; with
        // coverage 0 both draws should leave the clear colour.
        auto got = draw_world_quad(rig, scene, *one_channel, 1.0f, 0);
        // The reference is a second render and not a formula, so the two textures go through the
        // same shader, blending and rounding.
        auto want = draw_world_quad(rig, scene, rig.solid(slot++, {255, 255, 255, coverage}), 1.0f, 0);
        const auto p = rig.target.pixel(got, width / 2, height / 2);
        const auto q = rig.target.pixel(want, width / 2, height / 2);
        expect_near(p, {q[0], q[1], q[2], q[3]}, "coverage " + std::to_string(coverage));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// Fog density the shaders should give for a clip-space depth d.
float expected_fog(const std::array<float, 64>& table, float d) {
    // x is a position in the table, four entries for each doubling of d from 2 upwards: d = 8
    // gives 4 x log2(4) = 8. The clamp also takes care of d = 0, where log2 is minus infinity and
    // x becomes 0.
    float x = std::clamp(4.0f * std::log2(d * 0.5f), 0.0f, 64.0f);
    // Index 64 is one past the table and stands for full density, so an x between 63 and 64 blends
    // the last entry towards 1 without reading out of bounds.
    auto density = [&](float i) { return i >= 64.0f ? 1.0f : table[static_cast<std::size_t>(i)]; };
    float lo = std::floor(x), hi = std::ceil(x);
    // For a whole x, lo equals hi and the entry comes back as it is; x = 8.5 gives the mean of
    // entries 8 and 9.
    return density(lo) + (density(hi) - density(lo)) * (x - lo);
}

TEST(world_quad_shader, fog_follows_the_table_and_saturates_at_both_ends) {
    render_rig rig;
    tvl::gpu_texture& white = rig.solid(0, {255, 255, 255, 255});
    tvl::scene_uniforms scene;
    scene.view = identity();
    scene.fog_colour = {0.0f, 0.0f, 0.0f};
    // Entry 0 is 0.1, not 0, so a depth clamped to the first entry can be told from fog that is
    // off. Entry 63 is about 0.592, which puts the row halfway to full fog at about 0.796.
    for (std::size_t i = 0; i < 64; ++i) scene.fog_table[i] = 0.1f + static_cast<float>(i) / 128.0f;
    struct row {
        float clip_z;  // the fragment's clip-space depth d
        float clip_w;
        bool fog;
    };
    // In each row clip_w is larger than clip_z, so z / w stays below 1 and the far plane does not
    // clip the quad: 8 / 16 gives 0.5. A new row has to keep to this.
    const std::array<row, 8> rows = {{
        {1.0f, 2.0f, true},                                    // below 2: first entry
        {2.0f, 4.0f, true},                                    // x = 0
        {8.0f, 16.0f, true},                                   // x = 8: entry 8
        {2.0f * std::exp2(8.5f / 4.0f), 16.0f, true},          // halfway between 8 and 9
        {2.0f * std::exp2(63.5f / 4.0f), 131072.0f, true},     // halfway to full fog
        {150000.0f, 200000.0f, true},                          // x beyond 64: full fog
        {150000.0f, 200000.0f, false},                         // fog off
        {0.0f, 1.0f, true},                                    // at the near plane
    }};
    for (const auto& r : rows) {
        // clip = (w x, w y, d, w): NDC x and y cover the target, depth d / w.
        scene.projection = {};
        scene.projection[0] = r.clip_w;
        scene.projection[5] = r.clip_w;
        // Element 10 stays 0, so the vertices' own z of 0.5 drops out and d is the same over the
        // whole quad.
        scene.projection[14] = r.clip_z;
        scene.projection[15] = r.clip_w;
        scene.flags = r.fog ? tvl::scene_flag_fog : 0;
        auto pixels = draw_world_quad(rig, scene, white, 1.0f, 0);
        float f = r.fog ? expected_fog(scene.fog_table, r.clip_z) : 0.0f;
        // Black fog over a white quad leaves 1 - f in the colour channels. At d = 8 entry 8 is 0.1
        // + 8/128 = 0.1625, so the value is 0.8375 x 255, rounded to 214.
        int v = static_cast<int>(std::lround((1.0f - f) * 255.0f));
        expect_near(rig.target.pixel(pixels, width / 2, height / 2), {v, v, v, 255},
                    "depth " + std::to_string(r.clip_z) + (r.fog ? " fog" : " no fog"));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// Where the overlay shader puts the left and right edge of an item, in NDC.
std::pair<float, float> expected_overlay_span(float x0, float x1, std::uint32_t flags, bool mirrored, float one_over_w,
                                              float scale, float edge) {
    // Places one edge on the CPU: first the position, then the anchor shift, and the mirror flip
    // last. The order matters, because the sign of the shift allows for the flip that follows.
    auto place = [&](float x) {
        float p;
        if (flags & tvl::overlay_flag_window_pixels) {
            // Window pixels map straight onto the target and skip both scale and anchors: 16 of
            // 128 gives -0.75 and 48 gives -0.25.
            p = x * 2.0f / static_cast<float>(width) - 1.0f;
        } else {
            // Other items use a space 640 wide with its centre at 320, scaled about that centre: x
            // = 0 gives -1 x 0.75 = -0.75.
            p = (x / 320.0f - 1.0f) * scale;
            // Scaling leaves a gap at the edge, (1 - 0.75) x 1 = 0.25, which an anchored item
            // moves across: -0.75 becomes -1 for a left anchor. When mirrored the sign is reversed
            // to undo the flip below. The left-anchored item from 0 to 320 is then placed at -0.5
            // to 0.25 and flipped to -0.25 to 0.5, so on screen it has still moved left.
            float shift = (1.0f - scale) * edge * (mirrored ? -1.0f : 1.0f);
            if (flags & tvl::overlay_flag_anchor_left) {
                p -= shift;
            } else if (flags & tvl::overlay_flag_anchor_right) {
                p += shift;
            }
        }
        // An item with 1/w of exactly 1 follows the scene's mirroring; any other is flipped only
        // if it also carries the depth-placed flag. The exact comparison works because the tests
        // pass the literal 1.0f through unchanged.
        bool flip = one_over_w == 1.0f ? mirrored : (mirrored && (flags & tvl::overlay_flag_mirror_depth_placed));
        return flip ? -p : p;
    };
    float a = place(x0), b = place(x1);
    // A flip swaps the two edges, so they are put back in left-to-right order for the caller.
    return {std::min(a, b), std::max(a, b)};
}

// Each row draws one quad and compares the whole middle line of the target with the span worked
// out by expected_overlay_span, so a wrong shift, scale or flip shows up as wrong columns.
TEST(overlay_shader, anchors_scale_and_mirror_items_as_the_flags_say) {
    render_rig rig;
    tvl::gpu_texture& white = rig.solid(0, {255, 255, 255, 255});
    auto& pass = rig.passes.overlay;
    // One slot record serves all rows; what changes between them is the scene, the vertices and
    // the pushed flags.
    ASSERT_TRUE(pass.uniforms.write_record(0, 0, tvl::overlay_slot_uniforms{{1.0f, 1.0f}, {1.0f, 1.0f}}));
    pass.uniforms.flush(0);
    // The descriptor covers one stride, which is record 0, and not the whole buffer.
    vk::DescriptorBufferInfo slot_buffer(pass.uniforms.buffer(0).buffer, 0, pass.uniforms.stride());
    vk::DescriptorImageInfo image(pass.sampler->handle(), white.view, white.layout);
    const vk::DescriptorSet set1 = rig.record_and_image_set(*pass.set1_layout, slot_buffer, image);
    auto index_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eIndexBuffer, quad_indices);

    struct row {
        float x0, x1;
        std::uint32_t flags;
        bool mirrored;
        float one_over_w;
    };
    using namespace tvl;
    const std::array<row, 9> rows = {{
        {0, 320, 0, false, 1.0f},
        {0, 320, overlay_flag_anchor_left, false, 1.0f},
        {0, 320, overlay_flag_anchor_right, false, 1.0f},
        {0, 320, overlay_flag_anchor_left, true, 1.0f},
        {0, 320, overlay_flag_anchor_right, true, 1.0f},
        {16, 48, overlay_flag_window_pixels, false, 1.0f},
        {16, 48, overlay_flag_window_pixels, true, 1.0f},
        {0, 320, 0, true, 0.5f},
        {0, 320, overlay_flag_mirror_depth_placed, true, 0.5f},
    }};
    for (const auto& r : rows) {
        tvl::scene_uniforms scene;
        scene.window_size = {static_cast<float>(width), static_cast<float>(height)};
        scene.overlay_scale = 0.75f;
        scene.edge_offset = 1.0f;
        scene.flags = r.mirrored ? tvl::scene_flag_mirrored : 0;
        rig.passes.scene.write(0, scene);
        // Window-pixel items are as tall as the target, the others as tall as the 480-high overlay
        // space. At scale 0.75 the latter still cover the middle line that is read back.
        float y1 = (r.flags & overlay_flag_window_pixels) ? static_cast<float>(height) : 480.0f;
        auto corner = [&](float x, float y) {
            // Red is the lowest byte of 0xFF0000FF, so a covered pixel reads high in channel 0 and
            // 0 in channel 1. The texture coordinates carry the factor 1/w; on a 1x1 texture their
            // value does not affect the colour.
            return tvl::overlay_vertex{x, y, 0.5f * r.one_over_w, 0.5f * r.one_over_w, 0xFF0000FFu, r.one_over_w};
        };
        const std::vector<tvl::overlay_vertex> vertices = {corner(r.x0, 0), corner(r.x1, 0), corner(r.x1, y1),
                                                           corner(r.x0, y1)};
        const auto pixels = draw_overlay_quad(rig, set1, vertices, *index_buffer, r.flags);
        auto [left, right] = expected_overlay_span(r.x0, r.x1, r.flags, r.mirrored, r.one_over_w, 0.75f, 1.0f);
        std::string what = "flags " + std::to_string(r.flags) + (r.mirrored ? " mirrored" : "") + " 1/w " +
                           std::to_string(r.one_over_w);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Centre of column x in NDC. The expected edges are multiples of 0.25, that is of 16
            // columns, so they fall between columns and no centre lies on an edge. A row with
            // other numbers could make the strict comparison below ambiguous.
            float centre = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
            bool inside = centre > left && centre < right;
            auto p = rig.target.pixel(pixels, x, height / 2);
            EXPECT_EQ(p[0] > 128, inside) << what << " column " << x;
            if (inside) EXPECT_EQ(p[1], 0) << what;
        }
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(overlay_shader, a_coverage_texture_sampled_at_one_point_reads_its_texel) {
    // A filled shape of the interface samples one texel of the font atlas at
    // every corner (its white pixel): the texture's own sampler must read
    // that texel where the coordinates do not change across the primitive.
    render_rig rig;
    auto& pass = rig.passes.overlay;
    ASSERT_TRUE(pass.uniforms.write_record(0, 0, tvl::overlay_slot_uniforms{{1.0f, 1.0f}, {1.0f, 1.0f}}));
    pass.uniforms.flush(0);
    tvl::scene_uniforms scene;
    scene.window_size = {static_cast<float>(width), static_cast<float>(height)};
    // At scale 1 the quad from (0, 0) to (640, 480) fills the target, so its middle pixel is
    // always inside.
    scene.overlay_scale = 1.0f;
    rig.passes.scene.write(0, scene);
    // 4x4 texels: only the one at (1, 2) is covered.
    std::vector<std::uint8_t> coverage(16, 0);
    // Rows are stored one after another, so column 1 of row 2 is byte 9.
    coverage[2 * 4 + 1] = 255;
    auto texture = tvl::create_coverage_texture(*rig.gpu.device, rig.samplers, 4, 4, coverage);
    vk::DescriptorBufferInfo slot_buffer(pass.uniforms.buffer(0).buffer, 0, pass.uniforms.stride());
    // This binds the texture's own descriptor, sampler included, where the anchor test pairs the
    // view with the sampler of the pass.
    const vk::DescriptorSet set1 = rig.record_and_image_set(*pass.set1_layout, slot_buffer, texture->descriptor_info);
    auto index_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eIndexBuffer, quad_indices);
    // The coordinates are texel centres: (1.5/4, 2.5/4) is the middle of texel (1, 2). The other
    // two are its neighbours to the left and in the row before, so a sample that was off by one
    // texel or bled across would show.
    const struct {
        float u, v;
        bool covered;
    } rows[] = {{1.5f / 4, 2.5f / 4, true}, {0.5f / 4, 2.5f / 4, false}, {1.5f / 4, 1.5f / 4, false}};
    for (const auto& r : rows) {
        auto corner = [&](float x, float y) {
            return tvl::overlay_vertex{x, y, r.u, r.v, 0xFFFFFFFFu, 1.0f};
        };
        const std::vector<tvl::overlay_vertex> vertices = {corner(0, 0), corner(640, 0), corner(640, 480),
                                                           corner(0, 480)};
        const auto pixels = draw_overlay_quad(rig, set1, vertices, *index_buffer, 0);
        const auto p = rig.target.pixel(pixels, width / 2, height / 2);
        if (r.covered) {
            expect_near(p, {255, 255, 255, 255}, "the covered texel");
        } else {
            expect_near(p, {0, 0, 0, 255}, "an uncovered texel");
        }
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(model_shader, draws_with_partially_bound_sets_and_shades_by_kind) {
    render_rig rig;
    auto& pass = rig.passes.models;
    tvl::gpu_texture& white = rig.solid(0, {255, 255, 255, 255});
    tvl::gpu_texture& blue = rig.solid(1, {0, 0, 255, 255});

    // Set 1: the environment texture; set 2: one sampler and two of the 45
    // images written; set 3: the node block through its window.
    vk::DescriptorSet set1 = rig.image_set(*pass.set1_layout, blue.descriptor_info);
    vk::DescriptorSet set2;
    // Samplers and images are separate bindings in this set, so the one sampler taken from the
    // white texture serves both images.
    std::array<vk::DescriptorImageInfo, 1> sampler_infos = {vk::DescriptorImageInfo(white.sampler->handle())};
    std::array<vk::DescriptorImageInfo, 2> image_infos = {
        vk::DescriptorImageInfo(nullptr, white.view, white.layout),
        vk::DescriptorImageInfo(nullptr, blue.view, blue.layout)};
    // Leaving array entries unwritten is allowed only while the shader does not use them, so no
    // row may lead it to an image index above 1.
    tvl::descriptor_set_request textures{pass.set2_layout.get(), rig.texture_set_allocator.get()};
    textures.write_images(0, vk::DescriptorType::eSampler, sampler_infos.data(), 1)
        .write_images(1, vk::DescriptorType::eSampledImage, image_infos.data(), 2)
        .allocate(set2);
    // The window is one record long. The record itself is picked by the dynamic offset given when
    // the sets are bound.
    vk::DescriptorBufferInfo node_window(pass.node_uniform_buffers.buffer(0).buffer, 0,
                                         pass.node_uniform_buffers.stride());
    vk::DescriptorSet set3;
    // The texture-set allocator is the one with dynamic uniform buffers.
    tvl::descriptor_set_request nodes{pass.set3_layout.get(), rig.texture_set_allocator.get()};
    nodes.write_buffer(0, vk::DescriptorType::eUniformBufferDynamic, &node_window).allocate(set3);

    struct row {
        std::uint32_t shading;
        std::uint32_t game;
        std::array<float, 3> light;
        std::int32_t image_override;
        float opacity;
        std::array<int, 4> want;
    };
    // Worked values: the lit row is (1 - 0.25) x 255 = 191. In the environment rows white is mixed
    // with blue. At 88/255 green falls to 255 - 88 = 167, and the green vertex colour removes red
    // and blue. At 0.5 x 160/255 = 80/255 red and green fall to 175 while blue stays 255. Opacity
    // 0.5 leaves 128 in both green and alpha.
    const std::array<row, 9> rows = {{
        {0, 1, {0, 0, 1}, -1, 1.0f, {0, 255, 0, 255}},    // vertex colour
        {0, 1, {0, 0, 1}, -1, 0.5f, {0, 128, 0, 128}},    // opacity cap blends over black
        {1, 1, {0, 0, 1}, -1, 1.0f, {191, 191, 191, 255}},  // lit side: 1 - k
        {1, 1, {0, 0, -1}, -1, 1.0f, {255, 255, 255, 255}},  // d = -1: (d + 1) k = 0
        {1, 2, {0, 0, 1}, -1, 1.0f, {0, 255, 0, 255}},    // second game keeps the vertex colour
        {0, 1, {0, 0, 1}, 1, 1.0f, {0, 0, 0, 255}},       // override picks image 1 (blue x green)
        {4, 2, {0, 0, 1}, -1, 1.0f, {0, 167, 0, 255}},    // 88/255 of the environment, times green
        {4, 1, {0, 0, -1}, -1, 1.0f, {175, 175, 255, 255}},  // (2.0 - 1.5) x 160/255 of it
        {3, 2, {0, 0, 1}, -1, 1.0f, {0, 255, 0, 255}},    // added, then saturated
    }};
    std::vector<tvl::mesh_vertex> vertices(4);
    const std::array<std::array<float, 3>, 4> corners = {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}}};
    for (std::size_t i = 0; i < 4; ++i) {
        vertices[i].position = corners[i];
        // The normals point along +z, so the z of a row's light direction alone decides the
        // shading; (0, 0, -1) gives d = -1.
        vertices[i].normal = {0, 0, 1};
        // Varying coordinates: lavapipe's anisotropic filtering gives black
        // for a coordinate that does not change across the primitive.
        vertices[i].uv = {corners[i][0] * 0.5f + 0.5f, corners[i][1] * 0.5f + 0.5f};
        vertices[i].colour = 0xFF00FF00u;  // green, opaque
        vertices[i].reflection = 2.0f;
    }
    auto vertex_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eVertexBuffer, vertices);
    auto index_buffer = rig.host_buffer(vk::BufferUsageFlagBits::eIndexBuffer, quad_indices);
    for (const auto& r : rows) {
        tvl::scene_uniforms scene;
        scene.projection = identity();
        scene.view = identity();
        scene.light_direction = r.light;
        // This is the k in the comments on the rows, so changing it changes their expected
        // colours.
        scene.light_strength = 0.25f;
        rig.passes.scene.write(0, scene);
        tvl::node_uniforms node;
        node.model = identity();
        node.normal_matrix = identity();
        node.reflection = identity();
        node.opacity = r.opacity;
        node.image_override = r.image_override;
        node.game = r.game;
        node.shading = r.shading;
        // Record 0 is overwritten for each row. That is sound because render has returned the
        // previous row's pixels, so the GPU is done with the old contents.
        ASSERT_TRUE(pass.node_uniform_buffers.write_record(0, 0, node));
        pass.node_uniform_buffers.flush(0);
        auto pixels = rig.target.render([&](vk::CommandBuffer cb) {
            cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
            // The final 0 is the dynamic offset into set 3 and picks record 0; record n would need
            // n times the stride.
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0,
                                  {rig.passes.scene.sets[0], set1, set2, set3}, {0u});
            cb.setDepthTestEnableEXT(VK_TRUE);
            cb.setDepthWriteEnableEXT(VK_TRUE);
            cb.setCullModeEXT(vk::CullModeFlagBits::eBack);
            cb.bindVertexBuffers(0, vertex_buffer->buffer, {0});
            cb.bindIndexBuffer(index_buffer->buffer, 0, vk::IndexType::eUint16);
            cb.drawIndexed(12, 1, 0, 0, 0);
        });
        expect_near(rig.target.pixel(pixels, width / 2, height / 2), r.want,
                    "shading " + std::to_string(r.shading) + " game " + std::to_string(r.game));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

}  // namespace

namespace {

TEST(sprite_shader, places_corners_caps_opacity_and_ignores_mirroring) {
    render_rig rig;
    auto& pass = rig.passes.sprites;
    tvl::gpu_texture& white = rig.solid(0, {255, 255, 255, 255});
    tvl::sprite_uniforms sprite;
    // Left half of the target; texture coordinates vary across it.
    sprite.position = {{{-1.0f, 1.0f}, {0.0f, 1.0f}, {-1.0f, -1.0f}, {0.0f, -1.0f}}};
    sprite.uv = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
    sprite.depth = 0.5f;
    sprite.opacity = 0.25f;
    // Writing record 3 and not 0 shows that the offset of 3 strides in the descriptor below finds
    // the right record.
    ASSERT_TRUE(pass.uniforms.write_record(0, 3, sprite));
    pass.uniforms.flush(0);
    EXPECT_FALSE(pass.uniforms.write_record(0, tvl::sprite_capacity, sprite));  // past the buffer: dropped

    vk::DescriptorBufferInfo entry(pass.uniforms.buffer(0).buffer, 3 * pass.uniforms.stride(), pass.uniforms.stride());
    vk::DescriptorImageInfo image(pass.sampler->handle(), white.view, white.layout);
    const vk::DescriptorSet set1 = rig.record_and_image_set(*pass.set1_layout, entry, image);
    // The expected pixels are the same in both passes. If mirroring did reach the sprite it would
    // land in the right half, and the two readings would change places.
    for (bool mirrored : {false, true}) {
        tvl::scene_uniforms scene;
        scene.flags = mirrored ? tvl::scene_flag_mirrored : 0;
        rig.passes.scene.write(0, scene);
        auto pixels = rig.target.render([&](vk::CommandBuffer cb) {
            cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0,
                                  {rig.passes.scene.sets[0], set1}, {});
            // No vertex or index buffer is bound: the six vertices of the two triangles take their
            // corners from the four in the sprite record.
            cb.draw(6, 1, 0, 0);
        });
        // 0.25 x 255 is 63.75, so 64 in the colour channels, and the alpha channel again takes the
        // fragment's own alpha. Column 32 lies inside the left half and column 96 outside it.
        expect_near(rig.target.pixel(pixels, width / 4, height / 2), {64, 64, 64, 64}, "inside");
        expect_near(rig.target.pixel(pixels, 3 * width / 4, height / 2), {0, 0, 0, 255}, "outside");
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

}  // namespace
