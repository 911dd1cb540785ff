/*
 * Turns a pipeline_builder description into a Vulkan graphics pipeline and ties its lifetime to a
 * record. A caller starts from the standard builder, adds shader code, vertex input and a layout,
 * and hands it to create_graphics_pipeline, which completes the builder's inner pointers just
 * before the driver reads them. The record receives its two shader modules first and the pipeline
 * last. Its destructor releases whatever it holds through the device it remembers, so that device
 * must outlive the record.
 */
#include "render/graphics_pipeline.h"

#include <array>

#include "render/vulkan_device.h"

namespace tvl {

pipeline_builder standard_pipeline_builder(vk::RenderPass render_pass, vk::SampleCountFlagBits samples) {
    pipeline_builder b;
    // Both counts are 1 with null arrays because viewport and scissor are dynamic states here; a
    // command buffer has to set them before it draws.
    b.viewport_state = vk::PipelineViewportStateCreateInfo({}, 1, nullptr, 1, nullptr);
    b.input_assembly = vk::PipelineInputAssemblyStateCreateInfo({}, vk::PrimitiveTopology::eTriangleList, VK_FALSE);
    b.rasterisation = vk::PipelineRasterizationStateCreateInfo(
        {}, VK_FALSE, VK_FALSE, vk::PolygonMode::eFill, vk::CullModeFlagBits::eBack, vk::FrontFace::eClockwise,
        VK_FALSE, 0.0f, 0.0f, 0.0f, 1.0f);
    b.multisample = vk::PipelineMultisampleStateCreateInfo({}, samples, VK_FALSE, 1.0f, nullptr, VK_FALSE, VK_FALSE);
    // Colour becomes source * alpha + destination * (1 - alpha): a source of 1.0 with alpha 0.25
    // over 0.4 gives 0.25 + 0.3 = 0.55. The stored alpha is the source's own, 0.25, since its
    // factors are one and zero.
    b.colour_blend_attachment = vk::PipelineColorBlendAttachmentState(
        VK_TRUE, vk::BlendFactor::eSrcAlpha, vk::BlendFactor::eOneMinusSrcAlpha, vk::BlendOp::eAdd,
        vk::BlendFactor::eOne, vk::BlendFactor::eZero, vk::BlendOp::eAdd,
        vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG | vk::ColorComponentFlagBits::eB |
            vk::ColorComponentFlagBits::eA);
    // The attachment pointer stays null because the builder is still to be returned and perhaps
    // copied; an address taken here could point into the wrong object.
    b.colour_blend = vk::PipelineColorBlendStateCreateInfo({}, VK_FALSE, vk::LogicOp::eCopy, 1, nullptr,
                                                           {0.0f, 0.0f, 0.0f, 0.0f});
    b.depth_stencil = vk::PipelineDepthStencilStateCreateInfo({}, VK_TRUE, VK_TRUE, vk::CompareOp::eLessOrEqual,
                                                              VK_FALSE, VK_FALSE, {}, {}, 0.0f, 1.0f);
    b.dynamic_states = {vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    b.render_pass = render_pass;
    b.subpass = 0;
    return b;
}

graphics_pipeline::~graphics_pipeline() {
    if (!device) return;
    vk::Device d = device->device;
    // Vulkan lets modules go once the pipeline exists, so their order against it is free. The
    // pipeline itself must no longer be in use by submitted work.
    if (vertex_module) d.destroyShaderModule(vertex_module);
    if (fragment_module) d.destroyShaderModule(fragment_module);
    if (pipeline) d.destroyPipeline(pipeline);
}

// The size counts bytes although the code is addressed as 32-bit words: 5 words are passed as 20.
// Vulkan requires a multiple of 4.
vk::ShaderModule create_shader_module(vk::Device device, const std::uint32_t* code, std::size_t size_bytes) {
    return device.createShaderModule(vk::ShaderModuleCreateInfo({}, size_bytes, code));
}

void create_graphics_pipeline(graphics_pipeline& record, const vulkan_device& device, pipeline_builder& builder) {
    // Expects a record that holds nothing yet, since the handles are overwritten and not
    // destroyed.
    record.device = &device;
    record.pipeline = nullptr;
    record.vertex_module = nullptr;
    record.fragment_module = nullptr;

    // Linked only now, when the builder has its final address and the caller has finished changing
    // dynamic_states, whose storage moves as it grows.
    builder.colour_blend.attachmentCount = 1;
    builder.colour_blend.pAttachments = &builder.colour_blend_attachment;
    builder.dynamic_state.dynamicStateCount = static_cast<std::uint32_t>(builder.dynamic_states.size());
    builder.dynamic_state.pDynamicStates = builder.dynamic_states.data();

    vk::Device d = device.device;
    try {
        record.vertex_module = create_shader_module(d, builder.vertex_code, builder.vertex_code_size);
        record.fragment_module = create_shader_module(d, builder.fragment_code, builder.fragment_code_size);

        std::array<vk::PipelineShaderStageCreateInfo, 2> stages = {
            vk::PipelineShaderStageCreateInfo({}, vk::ShaderStageFlagBits::eVertex, record.vertex_module, "main"),
            vk::PipelineShaderStageCreateInfo({}, vk::ShaderStageFlagBits::eFragment, record.fragment_module, "main"),
        };
        vk::PipelineVertexInputStateCreateInfo vertex_input({}, builder.vertex_bindings, builder.vertex_attributes);
        vk::GraphicsPipelineCreateInfo info({}, stages, &vertex_input, &builder.input_assembly, nullptr,
                                            &builder.viewport_state, &builder.rasterisation, &builder.multisample,
                                            &builder.depth_stencil, &builder.colour_blend, &builder.dynamic_state,
                                            builder.layout, builder.render_pass, builder.subpass, nullptr, -1);
        VkPipeline pipeline = VK_NULL_HANDLE;
        auto result = static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateGraphicsPipelines(
            d, device.pipeline_cache, 1, reinterpret_cast<const VkGraphicsPipelineCreateInfo*>(&info), nullptr, &pipeline));
        // Vulkan counts this result among its success codes although no pipeline was made, so it
        // is turned into an error of its own before the general check.
        if (result == vk::Result::ePipelineCompileRequired) {
            throw vk::SystemError(vk::make_error_code(result), "Failed to create graphics pipeline");
        }
        vk::detail::resultCheck(result, "vk::Device::createGraphicsPipeline");
        // Stored only after both checks, so the handler below has just the modules to release.
        record.pipeline = pipeline;
    } catch (...) {
        if (record.vertex_module) d.destroyShaderModule(record.vertex_module);
        if (record.fragment_module) d.destroyShaderModule(record.fragment_module);
        // Cleared because the record outlives the exception in the caller's hands, and its
        // destructor would destroy the same modules again.
        record.vertex_module = nullptr;
        record.fragment_module = nullptr;
        throw;
    }
}

std::unique_ptr<graphics_pipeline> create_graphics_pipeline(const vulkan_device& device, pipeline_builder& builder) {
    auto record = std::make_unique<graphics_pipeline>();
    create_graphics_pipeline(*record, device, builder);
    return record;
}

void destroy_graphics_pipeline(std::unique_ptr<graphics_pipeline>& owner) { owner.reset(); }

}  // namespace tvl
