/*
 * Turns a frame's list of screen elements into uniform records and draw commands, in two steps
 * joined by ready_. prepare() fills ready_ with the slot, image view and layout of each element
 * that can be drawn, and draw() only reads it back, so both must run for the same frame, in that
 * order. The position in the element list ties the steps together: it picks the uniform record
 * written and later the buffer offset bound. Frame slots are reduced to 0 or 1, giving each of two
 * frames in flight its own staging list.
 */
#include "render/passes/sprite_drawing.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/pass_pipelines.h"
#include "render/texture_registry.h"

namespace tvl {

sprite_uniforms make_sprite_uniforms(const sprite_instance& e, const texture_metrics& texture,
                                     const sprite_space& space) {
    const float w_tex = texture.shown_width();
    const float h_tex = texture.shown_height();
    // The longer side keeps the full 256-unit coordinate range and the shorter one gets its share.
    // A 256 by 128 texture has m = 1 and k = 0.5, so with t_scale = 1/128 a rectangle end of 1
    // gives v = 256 * 0.5 / 128 = 1. A zero size falls back to 1 instead of dividing by zero.
    const float m = h_tex > 0.0f ? std::min(1.0f, w_tex / h_tex) : 1.0f;
    const float k = w_tex > 0.0f ? std::min(1.0f, h_tex / w_tex) : 1.0f;
    // A negative size asks for the texture's natural size at the screen scale; zero is kept as
    // zero.
    const float w = e.width < 0.0f ? w_tex * space.scale_x : e.width;
    const float h = e.height < 0.0f ? h_tex * space.scale_y : e.height;

    // Pixel 0 maps to -1 and the full window size to 1. A window without size puts every corner at
    // -1, so no division by zero reaches the uniforms.
    auto clip = [&](float px, float py) -> std::array<float, 2> {
        const float cx = space.window_width > 0.0f ? 2.0f * px / space.window_width - 1.0f : -1.0f;
        const float cy = space.window_height > 0.0f ? 2.0f * py / space.window_height - 1.0f : -1.0f;
        return {cx, cy};
    };
    sprite_uniforms u;
    // y points up and e.y is the upper edge, hence the subtraction of h. The uv list below must
    // keep this corner order.
    u.position = {clip(e.x, e.y), clip(e.x + w, e.y), clip(e.x, e.y - h), clip(e.x + w, e.y - h)};
    const auto& r = e.texel_rect;  // v start, v end, u start, u end
    float ua = r[2] * 256.0f * m * texture.s_scale;
    float ub = r[3] * 256.0f * m * texture.s_scale;
    if (e.mirrored) std::swap(ua, ub);
    const float va = r[0] * 256.0f * k * texture.t_scale;
    const float vb = r[1] * 256.0f * k * texture.t_scale;
    u.uv = {{{ua, va}, {ub, va}, {ua, vb}, {ub, vb}}};
    u.depth = e.depth;
    // The input counts transparency, so 0 gives opacity 1, 51 gives 0.8 and 255 gives 0.
    u.opacity = static_cast<float>(255 - e.transparency) / 255.0f;
    return u;
}

sprite_drawer::sprite_drawer(sprite_pass& pass, texture_registry& textures, loader_registry& loaders)
    : pass_(pass), textures_(textures), loaders_(loaders) {
    ready_.reserve(sprite_capacity);
}

sprite_drawer::~sprite_drawer() = default;

void sprite_drawer::release_staging(std::uint32_t frame_slot) { destroy_gpu_buffers(staging_[frame_slot & 1u]); }

void sprite_drawer::prepare(std::uint32_t frame_slot, std::span<const sprite_instance> sprites,
                            const sprite_space& space, vk::CommandBuffer commands) {
    ready_.clear();
    frame_slot_ = frame_slot & 1u;
    any_in_list_ = !sprites.empty();
    // dropped_ goes up once per overfull call, not once per element, and only its first step from
    // 0 logs.
    if (sprites.size() > pass_.uniforms.capacity() && dropped_++ == 0) {
        spdlog::warn("Vulkan: the sprite pass holds {} screen elements; further elements are not drawn",
                     pass_.uniforms.capacity());
    }
    const std::size_t count = std::min<std::size_t>(sprites.size(), pass_.uniforms.capacity());
    for (std::size_t i = 0; i < count; ++i) {
        const sprite_instance& e = sprites[i];
        if (e.hidden) continue;
        // The catalogue gives the sizes; texels are decoded only for a
        // texture that is not on the GPU yet.
        const std::optional<texture_metrics> metrics = find_texture_metrics(loaders_, e.texture);
        gpu_texture* gpu = metrics ? textures_.find(e.texture) : nullptr;
        if (metrics && !gpu) {
            try {
                if (decoded_texture* texture = get_texture_by_ref(loaders_, e.texture)) {
                    const std::size_t staged = staging_[frame_slot_].size();
                    // The copy is only recorded here and runs when the commands execute, so its
                    // staging buffer stays in this slot's list until release_staging(). A grown
                    // list is the sign that an upload was recorded.
                    gpu = &textures_.get_or_record_texture(*texture, commands, staging_[frame_slot_]);
                    if (staging_[frame_slot_].size() != staged) ++recorded_uploads_;
                }
            } catch (const std::exception& error) {
                // One flag serves this message and the one below, so whichever problem comes first
                // silences both for the drawer's lifetime.
                if (!warned_missing_) spdlog::error("Vulkan: a screen element's texture cannot be read: {}", error.what());
                warned_missing_ = true;
                continue;
            }
        }
        if (!gpu) {
            if (!warned_missing_) {
                warned_missing_ = true;
                spdlog::warn("Vulkan: a screen element's texture ({}, {}) does not exist; it is not drawn",
                             e.texture.loader, e.texture.texture);
            }
            continue;
        }
        // Skipped elements leave gaps: if elements 0 and 1 are hidden, element 2 still uses slot
        // 2.
        const auto slot = static_cast<std::uint32_t>(i);
        pass_.uniforms.write_record(frame_slot_, slot, make_sprite_uniforms(e, *metrics, space));
        ready_.push_back({slot, gpu->view, gpu->layout});
    }
    pass_.uniforms.flush(frame_slot_);
}

void sprite_drawer::draw(frame_context& frame) {
    if (!any_in_list_) return;
    // The second game binds nothing when every element is hidden.
    if (ready_.empty() && frame.game == 2) return;
    vk::CommandBuffer cb = frame.commands;
    // The bound marker is shared through the frame, so pipeline and scene set are bound again only
    // after another pass has taken over.
    if (frame.bound != bound_pass::sprite) {
        cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass_.pipeline->pipeline);
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 0, frame.scene_set, {});
        frame.bound = bound_pass::sprite;
    }
    const vk::Buffer buffer = pass_.uniforms.buffer(frame_slot_).buffer;
    const std::uint64_t stride = pass_.uniforms.stride();
    for (const ready_sprite& s : ready_) {
        vk::DescriptorBufferInfo uniform(buffer, s.slot * stride, stride);
        vk::DescriptorImageInfo image(pass_.sampler->handle(), s.view, s.layout);
        const vk::DescriptorSet set =
            pass_.element_sets.get(frame_slot_, s.slot, uniform, image, textures_.removal_generation());
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 1, set, {});
        cb.draw(6, 1, 0, 0);
    }
}

}  // namespace tvl
