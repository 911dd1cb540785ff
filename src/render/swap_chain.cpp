/*
 * Builds a Vulkan swap chain with the image views, render passes, framebuffers and sync objects
 * that depend on its images, and tears them down again. create() runs in the constructor and makes
 * everything except the scene attachments, which framebuffer() creates on first use for all images
 * at once. The image count, colour format and extent settled in create() shape the objects made
 * after them. destroy() serves both the destructor and a failed construction; it does not wait for
 * the GPU, so work using these objects must have finished before.
 */
#include "render/swap_chain.h"

#include <stdexcept>
#include <string>

#include "render/physical_device_query.h"
#include "render/swap_chain_choices.h"
#include "render/vulkan_device.h"

namespace tvl {

swap_chain::swap_chain(vulkan_device& device, const swap_chain_support& support, vk::Extent2D requested_extent,
                       vk::PresentModeKHR present_mode, vk::SampleCountFlagBits samples, const swap_chain* previous)
    : device_(device), requested_extent_(requested_extent), present_mode_(present_mode), samples_(samples) {
    try {
        create(support, previous);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever create()
        // had made by then is released here.
        destroy();
        throw;
    }
}

swap_chain::~swap_chain() {
    destroy();
}

void swap_chain::create(const swap_chain_support& support, const swap_chain* previous) {
    vk::Device device = device_.device;
    vk::SurfaceFormatKHR surface_format = choose_surface_format(support.formats);
    vk::PresentModeKHR present_mode = choose_present_mode(support.present_modes, present_mode_);
    vk::Extent2D extent = choose_extent(support.capabilities, requested_extent_);
    // This is a minimum: the driver may create more images, which is why the code below counts
    // images_ instead.
    std::uint32_t image_count = choose_image_count(support.capabilities);

    const auto& families = device_.queue_families;
    std::array<std::uint32_t, 2> family_indices = {families.graphics_family, families.present_family};
    // Two different families use the images concurrently, which needs no ownership transfers:
    // graphics 0 and present 2 pass {0, 2}. With a single family the mode is exclusive and the
    // index list stays empty, as Vulkan accepts no duplicates in it.
    bool shared = families.graphics_family != families.present_family;

    // The previous chain's handle is only lent for the handover; that object still owns it and
    // destroys it itself.
    vk::SwapchainCreateInfoKHR info(
        {}, device_.surface, image_count, surface_format.format, surface_format.colorSpace, extent, 1,
        vk::ImageUsageFlagBits::eColorAttachment, shared ? vk::SharingMode::eConcurrent : vk::SharingMode::eExclusive,
        shared ? 2u : 0u, shared ? family_indices.data() : nullptr, support.capabilities.currentTransform,
        vk::CompositeAlphaFlagBitsKHR::eOpaque, present_mode, VK_TRUE, previous ? previous->swapchain_ : nullptr);
    swapchain_ = device.createSwapchainKHR(info);

    images_ = device.getSwapchainImagesKHR(swapchain_);
    // Format and extent must be set before the passes and framebuffers below, which read these
    // members.
    colour_format_ = surface_format.format;
    extent_ = extent;

    for (vk::Image image : images_) {
        image_views_.push_back(device.createImageView(
            vk::ImageViewCreateInfo({}, image, vk::ImageViewType::e2D, colour_format_, {},
                                    vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1))));
    }

    create_render_pass();
    create_interface_pass();
    for (vk::ImageView view : image_views_) {
        interface_framebuffers_.push_back(device.createFramebuffer(
            vk::FramebufferCreateInfo({}, interface_pass_, view, extent_.width, extent_.height, 1)));
    }

    create_sync_objects();
}

vk::Framebuffer swap_chain::framebuffer(std::uint32_t image) {
    if (image >= images_.size()) throw std::out_of_range("No swap chain image " + std::to_string(image));
    // Empty until the first call, so memory for depth and multisampled colour is spent only if the
    // scene is drawn. After a failure the partial set is removed and the list is empty again, so
    // the next call starts over.
    if (framebuffers_.empty()) {
        try {
            create_scene_attachments();
        } catch (...) {
            destroy_scene_attachments();
            throw;
        }
    }
    return framebuffers_[image];
}

void swap_chain::create_scene_attachments() {
    vk::Device device = device_.device;
    // Without multisampling the scene draws straight into the swap chain image and needs no extra
    // colour image. Three swap chain images at 4 samples take three colour and three depth images;
    // at 1 sample, just three depth images.
    if (samples_ != vk::SampleCountFlagBits::e1) {
        for (std::size_t i = 0; i < images_.size(); ++i) {
            create_attachment_image(colour_format_,
                                    vk::ImageUsageFlagBits::eColorAttachment | vk::ImageUsageFlagBits::eTransientAttachment,
                                    vk::ImageAspectFlagBits::eColor, colour_allocations_, colour_images_, colour_views_);
        }
    }

    for (std::size_t i = 0; i < images_.size(); ++i) {
        create_attachment_image(depth_format_,
                                vk::ImageUsageFlagBits::eDepthStencilAttachment | vk::ImageUsageFlagBits::eTransientAttachment,
                                vk::ImageAspectFlagBits::eDepth, depth_allocations_, depth_images_, depth_views_);
    }

    for (std::size_t i = 0; i < images_.size(); ++i) {
        std::vector<vk::ImageView> attachments;
        // The order must match the attachment numbers in create_render_pass: 0 colour, 1 depth, 2
        // resolve. With multisampling the swap chain image moves from place 0 to place 2, where
        // the samples are resolved into it.
        if (samples_ == vk::SampleCountFlagBits::e1) {
            attachments = {image_views_[i], depth_views_[i]};
        } else {
            attachments = {colour_views_[i], depth_views_[i], image_views_[i]};
        }
        framebuffers_.push_back(device.createFramebuffer(
            vk::FramebufferCreateInfo({}, render_pass_, attachments, extent_.width, extent_.height, 1)));
    }
}

void swap_chain::create_render_pass() {
    // Kept in a member because the depth images made later must have the format this pass was
    // built with.
    depth_format_ = find_depth_format(device_, depth_format_candidates);
    auto attachments = render_pass_attachments(colour_format_, depth_format_, samples_);
    bool multisampled = samples_ != vk::SampleCountFlagBits::e1;

    vk::AttachmentReference2 colour_ref(0, vk::ImageLayout::eColorAttachmentOptimal, {});
    vk::AttachmentReference2 depth_ref(1, vk::ImageLayout::eDepthStencilAttachmentOptimal, {});
    vk::AttachmentReference2 resolve_ref(2, vk::ImageLayout::eColorAttachmentOptimal, {});
    vk::SubpassDescription2 subpass;
    subpass.pipelineBindPoint = vk::PipelineBindPoint::eGraphics;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour_ref;
    subpass.pResolveAttachments = multisampled ? &resolve_ref : nullptr;
    subpass.pDepthStencilAttachment = &depth_ref;

    const auto stages = vk::PipelineStageFlagBits2::eColorAttachmentOutput | vk::PipelineStageFlagBits2::eEarlyFragmentTests;
    vk::MemoryBarrier2 barrier(stages, vk::AccessFlagBits2::eNone, stages,
                               vk::AccessFlagBits2::eColorAttachmentWrite | vk::AccessFlagBits2::eDepthStencilAttachmentWrite);
    // The barrier in the pNext chain replaces the dependency's own stage and access masks, so
    // those stay empty.
    vk::SubpassDependency2 dependency(VK_SUBPASS_EXTERNAL, 0, {}, {}, {}, {}, {}, 0, &barrier);

    render_pass_ = device_.device.createRenderPass2(
        vk::RenderPassCreateInfo2({}, attachments, subpass, dependency, {}));
}

// The image is cleared and its old contents dropped, so running this pass after the scene pass on
// the same image would erase the scene. It leaves the image in the layout for presenting, and uses
// one sample and no depth whatever samples_ is.
void swap_chain::create_interface_pass() {
    vk::AttachmentDescription2 colour({}, colour_format_, vk::SampleCountFlagBits::e1, vk::AttachmentLoadOp::eClear,
                                      vk::AttachmentStoreOp::eStore, vk::AttachmentLoadOp::eDontCare,
                                      vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
                                      vk::ImageLayout::ePresentSrcKHR);
    vk::AttachmentReference2 colour_ref(0, vk::ImageLayout::eColorAttachmentOptimal, {});
    vk::SubpassDescription2 subpass;
    subpass.pipelineBindPoint = vk::PipelineBindPoint::eGraphics;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour_ref;

    // As the main pass: the image is written once the acquire has let go of it.
    const auto stage = vk::PipelineStageFlagBits2::eColorAttachmentOutput;
    vk::MemoryBarrier2 barrier(stage, vk::AccessFlagBits2::eNone, stage, vk::AccessFlagBits2::eColorAttachmentWrite);
    vk::SubpassDependency2 dependency(VK_SUBPASS_EXTERNAL, 0, {}, {}, {}, {}, {}, 0, &barrier);
    interface_pass_ = device_.device.createRenderPass2(vk::RenderPassCreateInfo2({}, colour, subpass, dependency, {}));
}

// Adds one image to three parallel vectors, where equal positions belong together. Colour and
// depth images both take samples_, since the colour and depth attachments of this subpass must
// have the same sample count.
void swap_chain::create_attachment_image(vk::Format format, vk::ImageUsageFlags usage, vk::ImageAspectFlags aspect,
                                         std::vector<VmaAllocation>& allocations, std::vector<vk::Image>& images,
                                         std::vector<vk::ImageView>& views) {
    vk::ImageCreateInfo image_info({}, vk::ImageType::e2D, format, vk::Extent3D(extent_.width, extent_.height, 1), 1,
                                   1, samples_, vk::ImageTiling::eOptimal, usage, vk::SharingMode::eExclusive, {},
                                   vk::ImageLayout::eUndefined);
    VmaAllocationCreateInfo allocation_info{};
    allocation_info.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    allocation_info.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (device_.optional_features.memory_priority) allocation_info.priority = 1.0f;

    const VkImageCreateInfo& raw_info = image_info;
    VkImage image = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    vk::detail::resultCheck(static_cast<vk::Result>(vmaCreateImage(device_.allocator, &raw_info, &allocation_info,
                                                                   &image, &allocation, nullptr)),
                            "vma::Allocator::createImage");
    // Recorded before the view is made: if that throws, destroy_scene_attachments still finds the
    // image and its memory.
    allocations.push_back(allocation);
    images.push_back(image);
    views.push_back(device_.device.createImageView(vk::ImageViewCreateInfo(
        {}, image, vk::ImageViewType::e2D, format, {}, vk::ImageSubresourceRange(aspect, 0, 1, 0, 1))));
}

void swap_chain::create_sync_objects() {
    vk::Device device = device_.device;
    // Entries start as null so that destroy() can tell which ones exist if a creation below fails.
    // Two lists are sized by frames_in_flight, the other two by the number of images.
    image_available_.assign(frames_in_flight, nullptr);
    in_flight_.assign(frames_in_flight, nullptr);
    render_finished_.assign(images_.size(), nullptr);
    images_in_flight_.assign(images_.size(), nullptr);
    for (auto& semaphore : image_available_) semaphore = device.createSemaphore({});
    for (auto& semaphore : render_finished_) semaphore = device.createSemaphore({});
    // Created signalled, so a wait before the fence's first submission returns at once instead of
    // blocking forever.
    for (auto& fence : in_flight_) fence = device.createFence({vk::FenceCreateFlagBits::eSignaled});
}

void swap_chain::destroy_scene_attachments() {
    vk::Device device = device_.device;
    for (auto framebuffer : framebuffers_) device.destroyFramebuffer(framebuffer);
    framebuffers_.clear();
    auto destroy_images = [&](std::vector<VmaAllocation>& allocations, std::vector<vk::Image>& images,
                              std::vector<vk::ImageView>& views) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            // There is one view fewer than images when creating the last view failed.
            if (i < views.size()) device.destroyImageView(views[i]);
            vmaDestroyImage(device_.allocator, images[i], allocations[i]);
        }
        allocations.clear();
        images.clear();
        views.clear();
    };
    destroy_images(depth_allocations_, depth_images_, depth_views_);
    destroy_images(colour_allocations_, colour_images_, colour_views_);
}

void swap_chain::destroy() {
    vk::Device device = device_.device;
    // Views go before the swap chain, whose images die with it. images_ is only emptied further
    // down, as the swap chain owns those images.
    for (auto view : image_views_) device.destroyImageView(view);
    image_views_.clear();
    if (swapchain_) device.destroySwapchainKHR(swapchain_);
    swapchain_ = nullptr;
    destroy_scene_attachments();
    for (auto framebuffer : interface_framebuffers_) device.destroyFramebuffer(framebuffer);
    interface_framebuffers_.clear();
    if (render_pass_) device.destroyRenderPass(render_pass_);
    render_pass_ = nullptr;
    if (interface_pass_) device.destroyRenderPass(interface_pass_);
    interface_pass_ = nullptr;
    for (auto semaphore : render_finished_) {
        if (semaphore) device.destroySemaphore(semaphore);
    }
    for (auto semaphore : image_available_) {
        if (semaphore) device.destroySemaphore(semaphore);
    }
    for (auto fence : in_flight_) {
        if (fence) device.destroyFence(fence);
    }
    render_finished_.clear();
    image_available_.clear();
    in_flight_.clear();
    // create_sync_objects makes no objects for this list, so it is only emptied.
    images_in_flight_.clear();
    images_.clear();
}

}  // namespace tvl
