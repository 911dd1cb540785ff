/*
 * Creates the GPU objects the passes draw with: set layouts, pipeline layouts, pipelines, uniform
 * buffers and descriptor sets. The passes take the scene set's layout as their set 0, so
 * pass_pipelines builds the scene first and hands its layout on. Inside a pass the order is set
 * layouts, pipeline layout, then pipeline, as each step uses handles from the one before. No draws
 * are recorded here; the drawing code reads the public members and has to set the states a
 * pipeline declares dynamic.
 */
#include "render/pass_pipelines.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "render/presenter.h"
#include "render/vulkan_device.h"
#include "shaders/shader_modules.h"

namespace tvl {

namespace {

using stage = vk::ShaderStageFlagBits;
using dtype = vk::DescriptorType;
// Lets a binding's descriptors stay unwritten as long as the shader does not actually use them, so
// a model need not fill each array element.
constexpr auto partially_bound = vk::DescriptorBindingFlagBits::ePartiallyBound;

// The builder receives pointers into the shader words, not a copy, so the words must stay alive
// until the pipeline is created. Sizes are in bytes, as Vulkan expects, although the code is an
// array of words.
void set_shaders(pipeline_builder& builder, const shader_pair& shaders) {
    builder.vertex_code = shaders.vertex.words.data();
    builder.vertex_code_size = shaders.vertex.size_bytes();
    builder.fragment_code = shaders.fragment.words.data();
    builder.fragment_code_size = shaders.fragment.size_bytes();
}

// A layout's position in `sets` becomes its set number in the shader, so the scene layout has to
// come first. The spans point into the initializer lists' temporary arrays, which is enough
// because the constructor uses them before it returns.
std::unique_ptr<pipeline_layout> make_layout(const vulkan_device& device,
                                             std::initializer_list<vk::DescriptorSetLayout> sets,
                                             std::initializer_list<vk::PushConstantRange> push = {}) {
    return std::make_unique<pipeline_layout>(device, std::span(sets.begin(), sets.size()),
                                             std::span(push.begin(), push.size()));
}

}  // namespace

// The render pass and sample count are read once from the chain current at the time of the call;
// pipelines built from them stay usable only with compatible render passes.
pipeline_target pipeline_target_of(const presenter& frames) {
    const swap_chain* chain = frames.current_swap_chain();
    if (!chain) throw std::runtime_error("Vulkan: no swap chain to build the pipelines against");
    return {chain->render_pass(), chain->sample_count()};
}

// Rounds up: 10 records at stride 192 are 1920 bytes, and with windows of 768 bytes that gives 3.
// The result is exact only when the window is a multiple of the stride, as uniform_window_size
// makes it. A zero window would divide by zero, so it counts as one window, and so does an empty
// buffer.
std::uint32_t uniform_window_count(std::uint64_t count, std::uint64_t stride, std::uint64_t window) {
    if (window == 0) return 1;
    std::uint64_t bytes = count * stride;
    std::uint64_t windows = (bytes + window - 1) / window;
    return static_cast<std::uint32_t>(windows == 0 ? 1 : windows);
}

// A range of 65536 with stride 192 holds 341 whole records, so the window is 65472 bytes. A range
// smaller than one record still gives one stride, and a zero stride gives zero, which
// uniform_window_count accepts.
std::uint64_t uniform_window_size(std::uint64_t max_range, std::uint64_t stride) {
    if (stride == 0 || max_range < stride) return stride;
    return max_range / stride * stride;
}

pipeline_layout::pipeline_layout(const vulkan_device& device, std::span<const vk::DescriptorSetLayout> sets,
                                 std::span<const vk::PushConstantRange> push_ranges)
    : device_(device) {
    handle = device.device.createPipelineLayout(vk::PipelineLayoutCreateInfo(
        {}, static_cast<std::uint32_t>(sets.size()), sets.data(), static_cast<std::uint32_t>(push_ranges.size()),
        push_ranges.data()));
}

// Uses the device reference kept by the constructor, so the device has to outlive the layout.
pipeline_layout::~pipeline_layout() {
    if (handle) device_.device.destroyPipelineLayout(handle);
}

scene_set::scene_set(const vulkan_device& device, descriptor_allocator& scene_allocator)
    : layout(create_descriptor_set_layout(
          device, descriptor_layout_desc().add(0, dtype::eUniformBuffer, 1, stage::eAllGraphics))),
      uniforms(device, "Scene uniforms", sizeof(scene_uniforms), 1) {
    // The descriptors are written only here. They keep naming the same buffers, so a new frame
    // changes the bytes in the buffer and never the set. Each frame slot has its own buffer, which
    // keeps one frame's record apart from that of a frame still being drawn.
    for (std::uint32_t slot = 0; slot < frames_in_flight; ++slot) {
        vk::DescriptorBufferInfo info(uniforms.buffer(slot).buffer, 0, VK_WHOLE_SIZE);
        descriptor_set_request request{layout.get(), &scene_allocator};
        request.write_buffer(0, dtype::eUniformBuffer, &info).allocate(sets[slot]);
    }
}

// Overwrites the slot's single record in place, so the GPU must have finished the previous frame
// that used this slot. The flush comes last so that it covers the new bytes.
void scene_set::write(std::uint32_t slot, const scene_uniforms& record) {
    uniforms.write_record(slot, 0, record);
    uniforms.flush(slot);
}

// Members are initialised in the order the class declares them, not the order written here.
// set1_layout has to stay declared ahead of layout and element_sets, since both dereference it.
// The same holds for the other passes.
sprite_pass::sprite_pass(const vulkan_device& device, const pipeline_target& target,
                         const descriptor_set_layout& scene_layout, sampler_cache& samplers)
    : set1_layout(create_descriptor_set_layout(
          device, descriptor_layout_desc()
                      .add(0, dtype::eUniformBuffer, 1, stage::eVertex | stage::eFragment)
                      .add(1, dtype::eCombinedImageSampler, 1, stage::eFragment))),
      layout(make_layout(device, {scene_layout.handle, set1_layout->handle})),
      uniforms(device, "Sprite uniforms", sizeof(sprite_uniforms), sprite_capacity),
      element_sets(device, *set1_layout, sprite_capacity) {
    pipeline_builder builder = standard_pipeline_builder(target.render_pass, target.samples);
    set_shaders(builder, sprite_shaders());
    // With no depth test and no depth writes, sprites cover one another purely in the order they
    // are drawn.
    builder.depth_stencil.depthTestEnable = VK_FALSE;
    builder.depth_stencil.depthWriteEnable = VK_FALSE;
    builder.layout = layout->handle;
    pipeline = create_graphics_pipeline(device, builder);
    sampler = samplers.get(flat_pass_sampler_info());
}

// The 4-byte push constant carries a command's flags to both shader stages. Its stages and size
// must match the pushConstants call in draw_overlay.
overlay_pass::overlay_pass(const vulkan_device& device, const pipeline_target& target,
                           const descriptor_set_layout& scene_layout, sampler_cache& samplers)
    : set1_layout(create_descriptor_set_layout(device, descriptor_layout_desc()
                                                           .add(0, dtype::eUniformBuffer, 1, stage::eVertex)
                                                           .add(1, dtype::eCombinedImageSampler, 1, stage::eFragment))),
      layout(make_layout(device, {scene_layout.handle, set1_layout->handle},
                         {vk::PushConstantRange(stage::eVertex | stage::eFragment, 0, 4)})),
      uniforms(device, "Overlay uniforms", sizeof(overlay_slot_uniforms), overlay_slot_capacity),
      slot_sets(device, *set1_layout, overlay_slot_capacity) {
    pipeline_builder builder = standard_pipeline_builder(target.render_pass, target.samples);
    set_shaders(builder, overlay_shaders());
    builder.vertex_bindings = {vk::VertexInputBindingDescription(0, sizeof(overlay_vertex), vk::VertexInputRate::eVertex)};
    builder.vertex_attributes = {
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32Sfloat, offsetof(overlay_vertex, x)),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32Sfloat, offsetof(overlay_vertex, u)),
        vk::VertexInputAttributeDescription(2, 0, vk::Format::eR32Uint, offsetof(overlay_vertex, colour)),
        vk::VertexInputAttributeDescription(3, 0, vk::Format::eR32Sfloat, offsetof(overlay_vertex, one_over_w)),
    };
    builder.rasterisation.frontFace = vk::FrontFace::eCounterClockwise;
    // Only depth writes are switched off, so overlay items leave the depth buffer unchanged for
    // whatever is drawn after them.
    builder.depth_stencil.depthWriteEnable = VK_FALSE;
    // A dynamic front face replaces the value set in the rasterisation state, so it has to be set
    // on the command buffer before drawing; draw_overlay does so for each command.
    builder.dynamic_states.push_back(vk::DynamicState::eFrontFaceEXT);
    builder.layout = layout->handle;
    pipeline = create_graphics_pipeline(device, builder);
    sampler = samplers.get(flat_pass_sampler_info());
}

// Set 1 is a single texture without uniforms, which is why its sets can be kept by texture alone.
// The one value that differs between batches, the alpha-test switch, goes through the fragment
// push constant.
world_quad_pass::world_quad_pass(const vulkan_device& device, const pipeline_target& target,
                                 const descriptor_set_layout& scene_layout)
    : set1_layout(create_descriptor_set_layout(
          device, descriptor_layout_desc().add(0, dtype::eCombinedImageSampler, 1, stage::eFragment))),
      layout(make_layout(device, {scene_layout.handle, set1_layout->handle},
                         {vk::PushConstantRange(stage::eFragment, 0, 4)})),
      texture_sets(device, *set1_layout, world_quad_texture_set_capacity) {
    pipeline_builder builder = standard_pipeline_builder(target.render_pass, target.samples);
    set_shaders(builder, world_quad_shaders());
    builder.vertex_bindings = {vk::VertexInputBindingDescription(0, sizeof(display_vertex), vk::VertexInputRate::eVertex)};
    builder.vertex_attributes = {
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, offsetof(display_vertex, position)),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32Sfloat, offsetof(display_vertex, opacity)),
    };
    builder.depth_stencil.depthWriteEnable = VK_FALSE;
    // The depth compare depends on the batch's mode and the culled side on mirroring. Leaving both
    // dynamic lets one pipeline serve all batches, but draw_world_quads must set them before its
    // first draw.
    builder.dynamic_states.push_back(vk::DynamicState::eDepthCompareOpEXT);
    builder.dynamic_states.push_back(vk::DynamicState::eCullModeEXT);
    builder.layout = layout->handle;
    pipeline = create_graphics_pipeline(device, builder);
}

// Fills each bucket to its full capacity at once, so append only assigns to existing items and
// never reallocates. The vector's size is therefore the capacity; the number of valid items is in
// `counts`.
draw_buckets::draw_buckets() {
    for (std::size_t b = 0; b < items.size(); ++b) items[b].assign(bucket_capacities[b], draw_item{});
}

bool draw_buckets::append(std::size_t bucket, const draw_item& item) {
    if (bucket >= items.size()) return false;
    if (counts[bucket] >= items[bucket].size()) {
        // A bucket of 256 refuses its 257th item, raises `dropped` to 1 and logs. reset clears
        // `counts` but not `dropped`, so later frames that overflow the same bucket add to the
        // total without logging again.
        if (dropped[bucket]++ == 0) {
            spdlog::error("Vulkan: draw bucket {} holds {} items; further models are not drawn", bucket,
                          items[bucket].size());
        }
        return false;
    }
    items[bucket][counts[bucket]++] = item;
    return true;
}

// Set 3 is a dynamic uniform buffer: the node's record is chosen by an offset given when the set
// is bound, so one set can serve all the nodes inside a window.
model_pass::model_pass(const vulkan_device& device, const pipeline_target& target,
                       const descriptor_set_layout& scene_layout)
    : set1_layout(create_descriptor_set_layout(
          device, descriptor_layout_desc().add(0, dtype::eCombinedImageSampler, 1, stage::eFragment, partially_bound))),
      set2_layout(create_descriptor_set_layout(device, descriptor_layout_desc()
                                                           .add(0, dtype::eSampler, 8, stage::eFragment, partially_bound)
                                                           .add(1, dtype::eSampledImage, 45, stage::eFragment,
                                                                partially_bound))),
      set3_layout(create_descriptor_set_layout(
          device, descriptor_layout_desc().add(0, dtype::eUniformBufferDynamic, 1, stage::eVertex | stage::eFragment))),
      layout(make_layout(device,
                         {scene_layout.handle, set1_layout->handle, set2_layout->handle, set3_layout->handle})),
      node_uniform_buffers(device, "Node uniforms", sizeof(node_uniforms), node_capacity) {
    pipeline_builder builder = standard_pipeline_builder(target.render_pass, target.samples);
    set_shaders(builder, model_shaders());
    builder.vertex_bindings = {vk::VertexInputBindingDescription(0, sizeof(mesh_vertex), vk::VertexInputRate::eVertex)};
    // The image and sampler numbers and the packed colour use integer formats, so the vertex
    // shader receives them unconverted and must declare integer inputs at locations 3, 4 and 6.
    builder.vertex_attributes = {
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, offsetof(mesh_vertex, position)),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32B32Sfloat, offsetof(mesh_vertex, normal)),
        vk::VertexInputAttributeDescription(2, 0, vk::Format::eR32G32Sfloat, offsetof(mesh_vertex, uv)),
        vk::VertexInputAttributeDescription(3, 0, vk::Format::eR32Sint, offsetof(mesh_vertex, image)),
        vk::VertexInputAttributeDescription(4, 0, vk::Format::eR32Sint, offsetof(mesh_vertex, sampler)),
        vk::VertexInputAttributeDescription(5, 0, vk::Format::eR32Sfloat, offsetof(mesh_vertex, reflection)),
        vk::VertexInputAttributeDescription(6, 0, vk::Format::eR32Uint, offsetof(mesh_vertex, colour)),
    };
    // Depth writes, depth test and culling can change between models without a pipeline switch;
    // each must be set before the first model draw.
    builder.dynamic_states.push_back(vk::DynamicState::eDepthWriteEnableEXT);
    builder.dynamic_states.push_back(vk::DynamicState::eDepthTestEnableEXT);
    builder.dynamic_states.push_back(vk::DynamicState::eCullModeEXT);
    builder.layout = layout->handle;
    pipeline = create_graphics_pipeline(device, builder);
    // The window must be known before the windows can be counted. With a stride of 256 and a
    // device range of 16384, a window holds 64 nodes and the 4096 nodes need 64 windows.
    chunk_size = uniform_window_size(device.properties.limits.maxUniformBufferRange, node_uniform_buffers.stride());
    chunk_count = uniform_window_count(node_capacity, node_uniform_buffers.stride(), chunk_size);
}

pass_pipelines::pass_pipelines(const vulkan_device& device, const pipeline_target& target,
                               descriptor_allocator& scene_allocator, sampler_cache& samplers)
    : scene(device, scene_allocator),
      sprites(device, target, *scene.layout, samplers),
      overlay(device, target, *scene.layout, samplers),
      world_quads(device, target, *scene.layout),
      models(device, target, *scene.layout) {}

std::unique_ptr<descriptor_allocator> create_scene_allocator(const vulkan_device& device) {
    return descriptor_allocator_builder(device, 1)
        .sets_per_pool(2)
        .add_ratio(dtype::eUniformBuffer, 1.0f)
        .build();
}

// Covers the one-off sets that drawing requests when no kept set fits: a uniform buffer with a
// texture for the overlay, or a texture alone for world quads.
std::unique_ptr<descriptor_allocator> create_frame_allocator(const vulkan_device& device) {
    return descriptor_allocator_builder(device, 2)
        .sets_per_pool(500)
        .add_ratio(dtype::eCombinedImageSampler, 1.0f)
        .add_ratio(dtype::eUniformBuffer, 1.0f)
        .build();
}

// The four descriptor types are those of the model pass's sets 1 to 3. A new binding type in those
// layouts needs a ratio here too.
std::unique_ptr<descriptor_allocator> create_texture_set_allocator(const vulkan_device& device) {
    return descriptor_allocator_builder(device, 4)
        .sets_per_pool(2000)
        .add_ratio(dtype::eSampler, 0.25f)
        .add_ratio(dtype::eCombinedImageSampler, 0.025f)
        .add_ratio(dtype::eSampledImage, 1.0f)
        .add_ratio(dtype::eUniformBufferDynamic, 0.05f)
        .build();
}

}  // namespace tvl
