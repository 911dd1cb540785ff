#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

// Description of one graphics pipeline. Start from standard_pipeline_builder
// and change only what the pipeline needs.
struct pipeline_builder {
    const std::uint32_t* vertex_code = nullptr;
    std::size_t vertex_code_size = 0;  // bytes
    const std::uint32_t* fragment_code = nullptr;
    std::size_t fragment_code_size = 0;  // bytes
    std::vector<vk::VertexInputBindingDescription> vertex_bindings;
    std::vector<vk::VertexInputAttributeDescription> vertex_attributes;
    vk::PipelineViewportStateCreateInfo viewport_state;
    vk::PipelineInputAssemblyStateCreateInfo input_assembly;
    vk::PipelineRasterizationStateCreateInfo rasterisation;
    vk::PipelineMultisampleStateCreateInfo multisample;
    vk::PipelineColorBlendAttachmentState colour_blend_attachment;
    vk::PipelineColorBlendStateCreateInfo colour_blend;  // attachment filled in at creation
    vk::PipelineDepthStencilStateCreateInfo depth_stencil;
    std::vector<vk::DynamicState> dynamic_states;
    vk::PipelineDynamicStateCreateInfo dynamic_state;  // filled in at creation
    vk::PipelineLayout layout;                          // not owned
    vk::RenderPass render_pass;                         // not owned
    std::uint32_t subpass = 0;
};

// The values every pipeline starts from: triangle lists, back faces culled
// with clockwise front faces, alpha blending, depth test and write with
// LESS_OR_EQUAL, dynamic viewport and scissor.
pipeline_builder standard_pipeline_builder(vk::RenderPass render_pass, vk::SampleCountFlagBits samples);

// A pipeline with the two shader modules it was made from; destroys all
// three with it.
class graphics_pipeline {
public:
    graphics_pipeline() = default;
    ~graphics_pipeline();
    graphics_pipeline(const graphics_pipeline&) = delete;
    graphics_pipeline& operator=(const graphics_pipeline&) = delete;

    const vulkan_device* device = nullptr;
    vk::Pipeline pipeline;
    vk::ShaderModule vertex_module;
    vk::ShaderModule fragment_module;
};

vk::ShaderModule create_shader_module(vk::Device device, const std::uint32_t* code, std::size_t size_bytes);

// Fills `record`. Throws Vulkan-Hpp's error naming
// "vk::Device::createShaderModule" or "vk::Device::createGraphicsPipeline",
// and a vk::SystemError "Failed to create graphics pipeline" when the driver
// answers that the pipeline needs compiling; modules made so far are released.
void create_graphics_pipeline(graphics_pipeline& record, const vulkan_device& device, pipeline_builder& builder);
std::unique_ptr<graphics_pipeline> create_graphics_pipeline(const vulkan_device& device, pipeline_builder& builder);

// Destroys the owned pipeline (modules first) and clears the owner.
void destroy_graphics_pipeline(std::unique_ptr<graphics_pipeline>& owner);

}  // namespace tvl
