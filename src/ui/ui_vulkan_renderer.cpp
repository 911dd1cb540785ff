#include "ui/ui_vulkan_renderer.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <span>
#include <stdexcept>

#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "render/deletion_queue.h"
#include "render/gpu_texture.h"
#include "render/graphics_pipeline.h"
#include "render/presenter.h"
#include "render/texture_upload_batch.h"
#include "render/vulkan_device.h"
#include "shaders/shader_modules.h"
#include "ui/font_texture.h"
#include "ui/imgui_vulkan_functions.h"

namespace tvl {

// What the renderer and its deletion-queue entries share.
struct ui_gpu_objects {
    vulkan_device& device;
    ImGuiContext* imgui = nullptr;  // whose back-end this is
    vk::DescriptorPool pool;
    bool backend_ready = false;
    // The logos' and the font's first uploads, each in one submission that
    // the first frame follows on the same queue instead of waiting for it.
    std::unique_ptr<texture_upload_batch> logo_uploads;
    std::unique_ptr<texture_upload_batch> first_uploads;
    std::array<std::unique_ptr<gpu_texture>, 2> images;
    std::array<void*, 2> handles{};
    // The font atlas as one channel of coverage (the back-end's own upload
    // would send four bytes a texel).
    std::unique_ptr<gpu_texture> font;
    void* font_handle = nullptr;
    // The interface drawn straight into the window's image: a pipeline
    // whose layout is defined as the back-end's own, so the back-end's
    // descriptor sets and push constants serve it.
    vk::DescriptorSetLayout interface_set_layout;
    vk::PipelineLayout interface_layout;
    std::unique_ptr<graphics_pipeline> interface_pipeline;

    // Uploads the current ImGui context's font atlas and hands it its handle.
    void create_font_texture(sampler_cache& samplers);
    // The same in two steps: the upload, into `batch` when given (the
    // back-end need not be up yet), then the handle.
    void upload_font(sampler_cache& samplers, texture_upload_batch* batch);
    void register_font();
    // Drops the first uploads' staging once the copies are done; never blocks.
    void drop_finished_uploads();
    // The device must be idle for these.
    void release_font();
    void release_images();
    void shut_down_backend();
};

namespace {

constexpr std::uint32_t imgui_api_version = VK_API_VERSION_1_2;

PFN_vkVoidFunction load_vulkan_function_for_imgui(const char* name, void* user_data) {
    auto instance = static_cast<VkInstance>(user_data);
    return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr(instance, name);
}

void check_imgui_vulkan_result(VkResult result) {
    if (result < 0) spdlog::error("Vulkan: ImGui back-end call failed: {}", vk::to_string(vk::Result(result)));
}

// Runs `work` with the back-end's ImGui context current, whatever is current.
template <typename work_t>
void with_context(ImGuiContext* context, work_t work) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (context) ImGui::SetCurrentContext(context);
    work();
    ImGui::SetCurrentContext(previous);
}

// A single-sample pipeline for `render_pass` drawing ImGui's vertices as the
// back-end's own pipeline does: alpha blending, no culling, no depth.
void create_interface_pipeline(ui_gpu_objects& objects, vk::RenderPass render_pass) {
    const vk::Device device = objects.device.device;
    const vk::DescriptorSetLayoutBinding texture(0, vk::DescriptorType::eCombinedImageSampler, 1,
                                                 vk::ShaderStageFlagBits::eFragment);
    objects.interface_set_layout = device.createDescriptorSetLayout(vk::DescriptorSetLayoutCreateInfo({}, texture));
    const vk::PushConstantRange transform(vk::ShaderStageFlagBits::eVertex, 0, sizeof(float) * 4);
    objects.interface_layout =
        device.createPipelineLayout(vk::PipelineLayoutCreateInfo({}, objects.interface_set_layout, transform));

    pipeline_builder builder = standard_pipeline_builder(render_pass, vk::SampleCountFlagBits::e1);
    const shader_pair shaders = interface_shaders();
    builder.vertex_code = shaders.vertex.words.data();
    builder.vertex_code_size = shaders.vertex.size_bytes();
    builder.fragment_code = shaders.fragment.words.data();
    builder.fragment_code_size = shaders.fragment.size_bytes();
    builder.vertex_bindings = {vk::VertexInputBindingDescription(0, sizeof(ImDrawVert), vk::VertexInputRate::eVertex)};
    builder.vertex_attributes = {
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32Sfloat, offsetof(ImDrawVert, pos)),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32Sfloat, offsetof(ImDrawVert, uv)),
        vk::VertexInputAttributeDescription(2, 0, vk::Format::eR8G8B8A8Unorm, offsetof(ImDrawVert, col)),
    };
    builder.rasterisation.cullMode = vk::CullModeFlagBits::eNone;
    builder.colour_blend_attachment.dstAlphaBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
    builder.depth_stencil.depthTestEnable = VK_FALSE;
    builder.depth_stencil.depthWriteEnable = VK_FALSE;
    builder.layout = objects.interface_layout;
    objects.interface_pipeline = create_graphics_pipeline(objects.device, builder);
}

}  // namespace

void ui_gpu_objects::create_font_texture(sampler_cache& samplers) {
    upload_font(samplers, nullptr);
    register_font();
}

void ui_gpu_objects::upload_font(sampler_cache& samplers, texture_upload_batch* batch) {
    font = upload_font_atlas(device, *ImGui::GetIO().Fonts, batch);
    use_coverage_sampler(*font, samplers);
}

void ui_gpu_objects::register_font() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    font_handle = ImGui_ImplVulkan_AddTexture(font->sampler ? font->sampler->handle() : vk::Sampler(), font->view,
                                              static_cast<VkImageLayout>(font->layout));
    atlas.SetTexID(font_handle);
}

void ui_gpu_objects::drop_finished_uploads() {
    if (logo_uploads && logo_uploads->finished()) logo_uploads.reset();
    if (first_uploads && first_uploads->finished()) first_uploads.reset();
}

void ui_gpu_objects::release_font() {
    // Copies still running into the atlas end first.
    first_uploads.reset();
    with_context(imgui, [&] {
        if (font_handle && backend_ready) ImGui_ImplVulkan_RemoveTexture(static_cast<VkDescriptorSet>(font_handle));
    });
    font_handle = nullptr;
    font.reset();
}

void ui_gpu_objects::release_images() {
    release_font();
    // Copies still running into the logos end first.
    logo_uploads.reset();
    with_context(imgui, [&] {
        for (void*& handle : handles) {
            if (handle && backend_ready) ImGui_ImplVulkan_RemoveTexture(static_cast<VkDescriptorSet>(handle));
            handle = nullptr;
        }
    });
    for (auto& image : images) image.reset();
}

void ui_gpu_objects::shut_down_backend() {
    if (backend_ready) with_context(imgui, [] { ImGui_ImplVulkan_Shutdown(); });
    backend_ready = false;
    interface_pipeline.reset();
    if (interface_layout) device.device.destroyPipelineLayout(interface_layout);
    interface_layout = nullptr;
    if (interface_set_layout) device.device.destroyDescriptorSetLayout(interface_set_layout);
    interface_set_layout = nullptr;
    if (pool) device.device.destroyDescriptorPool(pool);
    pool = nullptr;
    imgui_shared_queue = nullptr;
}

ui_vulkan_renderer::ui_vulkan_renderer(vulkan_device& device, presenter& frames, sampler_cache& samplers,
                                       deletion_queue& device_queue, logo_textures logos,
                                       std::future<font_texture> font)
    : device_(device), samplers_(samplers), objects_(std::make_shared<ui_gpu_objects>(device)) {
    const swap_chain* chain = frames.current_swap_chain();
    if (!chain) throw std::runtime_error("The interface needs a swap chain to draw into");
    ui_gpu_objects& objects = *objects_;
    objects.imgui = ImGui::GetCurrentContext();
    // Pipelines are the longest step here on a software device (the first
    // one also starts its shader compiler): the interface pass's is made on
    // another thread while this one records the uploads and starts the
    // back-end, whose own pipeline is made meanwhile. That thread writes only
    // the interface layouts and pipeline, read after the wait.
    std::future<void> pipeline_job;

    try {
        // The uploads run on the device while the back-end and the pipelines
        // are made, and nothing waits for them: the first frame comes after
        // them on the same queue.
        objects.logo_uploads = std::move(logos.uploads);
        for (std::size_t i = 0; i < logos.images.size(); ++i) {
            if (!logos.images[i]) throw std::runtime_error("The interface was given no texture for a logo");
            objects.images[i] = std::move(logos.images[i]);
            use_interface_sampler(*objects.images[i], samplers);
        }
        // After the logos' samplers: a software device makes samplers under
        // the lock its pipeline compiler holds.
        pipeline_job = std::async(std::launch::async, [&objects, pass = chain->interface_pass()] {
            create_interface_pipeline(objects, pass);
        });
        if (!font.valid()) {
            objects.first_uploads = std::make_unique<texture_upload_batch>(device_);
            objects.upload_font(samplers, objects.first_uploads.get());
            objects.first_uploads->submit();
        }

        // Room for the font atlas and the two logos.
        const vk::DescriptorPoolSize size{vk::DescriptorType::eCombinedImageSampler, 3};
        objects.pool = device_.device.createDescriptorPool(
            vk::DescriptorPoolCreateInfo{vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 3, 1, &size});

        imgui_shared_queue = device_.graphics_queue.get();
        ImGui_ImplVulkan_LoadFunctions(load_vulkan_function_for_imgui, static_cast<VkInstance>(device_.instance));
        ImGui_ImplVulkan_InitInfo info{};
        info.Instance = device_.instance;
        info.PhysicalDevice = device_.physical_device;
        info.Device = device_.device;
        info.QueueFamily = device_.queue_families.graphics_family;
        info.Queue = device_.graphics_queue->handle();
        info.PipelineCache = device_.pipeline_cache;
        info.DescriptorPool = objects.pool;
        info.Subpass = 0;
        info.MinImageCount = std::max(2u, chain->image_count());
        info.ImageCount = info.MinImageCount;
        info.MSAASamples = static_cast<VkSampleCountFlagBits>(frames.sample_count());
        info.UseDynamicRendering = false;
        info.Allocator = nullptr;
        info.CheckVkResultFn = check_imgui_vulkan_result;
        (void)imgui_api_version;
        if (!ImGui_ImplVulkan_Init(&info, chain->render_pass()))
            throw std::runtime_error("Failed to set up the interface renderer");
        objects.backend_ready = true;
        pipeline_job.get();
        if (font.valid()) {
            font_texture uploaded = font.get();
            if (!uploaded.texture) throw std::runtime_error("The interface was given no texture for its fonts");
            objects.first_uploads = std::move(uploaded.uploads);
            objects.font = std::move(uploaded.texture);
            use_coverage_sampler(*objects.font, samplers);
        }
        objects.register_font();

        for (std::size_t i = 0; i < objects.images.size(); ++i) {
            const gpu_texture& image = *objects.images[i];
            objects.handles[i] = ImGui_ImplVulkan_AddTexture(image.sampler ? image.sampler->handle() : vk::Sampler(),
                                                             image.view, static_cast<VkImageLayout>(image.layout));
        }

        // Newest runs first: at the final flush the logos and the fonts go before the back-end.
        std::weak_ptr<ui_gpu_objects> weak = objects_;
        device_queue.push_function([weak] {
            if (auto shared = weak.lock()) shared->shut_down_backend();
        });
        device_queue.push_function([weak] {
            if (auto shared = weak.lock()) shared->release_images();
        });
    } catch (...) {
        // Nothing goes while the other thread may still be making the pipeline.
        if (pipeline_job.valid()) pipeline_job.wait();
        objects.release_images();
        objects.shut_down_backend();
        throw;
    }
}

ui_vulkan_renderer::~ui_vulkan_renderer() {
    try {
        device_.device.waitIdle();
    } catch (const std::exception& e) {
        spdlog::error("Vulkan: Waiting for the device before releasing the interface failed: {}", e.what());
    }
    // Logos first, then the back-end that their descriptor sets belong to.
    objects_->release_images();
    objects_->shut_down_backend();
}

void* ui_vulkan_renderer::image_handle(int index) const {
    return index >= 0 && index < 2 ? objects_->handles[static_cast<std::size_t>(index)] : nullptr;
}

bool ui_vulkan_renderer::backend_running() const { return objects_->backend_ready; }

const gpu_texture* ui_vulkan_renderer::font_image() const { return objects_->font.get(); }

void ui_vulkan_renderer::new_frame() {
    // Not the back-end's own new frame: all it does is upload the atlas in
    // four channels when it finds no font texture of its own, which it never
    // has here.
    ui_gpu_objects& objects = *objects_;
    objects.drop_finished_uploads();
    if (objects.backend_ready && !objects.font) objects.create_font_texture(samplers_);
}

void ui_vulkan_renderer::render(ImDrawData* draw_data, vk::CommandBuffer command_buffer) {
    if (objects_->backend_ready && draw_data && command_buffer) ImGui_ImplVulkan_RenderDrawData(draw_data, command_buffer);
}

void ui_vulkan_renderer::render_in_interface_pass(ImDrawData* draw_data, vk::CommandBuffer command_buffer) {
    const ui_gpu_objects& objects = *objects_;
    if (!objects.backend_ready || !objects.interface_pipeline || !draw_data || !command_buffer) return;
    ImGui_ImplVulkan_RenderDrawData(draw_data, command_buffer, objects.interface_pipeline->pipeline);
}

void ui_vulkan_renderer::recreate_font_texture() {
    if (!objects_->backend_ready) return;
    // The old atlas texture may still be read by a frame in flight.
    device_.device.waitIdle();
    objects_->release_font();
    objects_->create_font_texture(samplers_);
}

}  // namespace tvl
