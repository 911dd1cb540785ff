// ImGui's Vulkan back-end, as Debian builds it, calls the Vulkan entry points
// by name. The program links no Vulkan library and reaches Vulkan only through
// the loader it opens at run time, so these definitions hand each call to the
// dynamic dispatcher that the renderer filled in.
#include "ui/imgui_vulkan_functions.h"

#include <vulkan/vulkan.hpp>

#include "render/vulkan_queue.h"

namespace tvl {
// Names the queue object that `vkQueueSubmit` and `vkQueueWaitIdle` below route matching calls to.
// While it is null, both go straight to the dispatcher. Being atomic covers the pointer alone: the
// object it points to has to outlive any call that has already loaded it.
std::atomic<vulkan_queue*> imgui_shared_queue{nullptr};
}  // namespace tvl

// Queue calls on the renderer's shared graphics queue go through its lock.
extern "C" {
// C linkage and the exact Vulkan signature let the back-end's reference resolve to this definition
// at link time. The call inside goes through a function pointer held by the dispatcher, so it does
// not recurse. That pointer is null until the dispatcher has been initialised, so the back-end
// must not be started earlier. The other plain forwarders work the same way: arguments and results
// pass unchanged, and error codes are left for the back-end to check. If the back-end comes to
// need another entry point, it needs a definition here too, or linking fails.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateCommandBuffers(VkDevice device, const VkCommandBufferAllocateInfo* pAllocateInfo, VkCommandBuffer* pCommandBuffers) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateCommandBuffers(device, pAllocateInfo, pCommandBuffers); }
// The descriptor pool is named inside the allocate info. When it runs out, the error code simply
// travels back to the caller; nothing here retries or grows the pool.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateDescriptorSets(VkDevice device, const VkDescriptorSetAllocateInfo* pAllocateInfo, VkDescriptorSet* pDescriptorSets) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateDescriptorSets(device, pAllocateInfo, pDescriptorSets); }
// The allocation callbacks are passed on as given. Vulkan expects compatible callbacks when the
// object is released, so this forwarder and `vkFreeMemory` must both leave them untouched, and so
// must the create and destroy pairs below.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* pAllocateInfo, const VkAllocationCallbacks* pAllocator, VkDeviceMemory* pMemory) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateMemory(device, pAllocateInfo, pAllocator, pMemory); }
// No lock is taken for recording. Vulkan leaves it to the caller to use a command buffer, and the
// pool behind it, from one thread at a time.
VKAPI_ATTR VkResult VKAPI_CALL vkBeginCommandBuffer(VkCommandBuffer commandBuffer, const VkCommandBufferBeginInfo* pBeginInfo) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkBeginCommandBuffer(commandBuffer, pBeginInfo); }
// The offset has to respect the alignment reported by `vkGetBufferMemoryRequirements`: with an
// alignment of 256, an offset of 512 is valid and 300 is not.
VKAPI_ATTR VkResult VKAPI_CALL vkBindBufferMemory(VkDevice device, VkBuffer buffer, VkDeviceMemory memory, VkDeviceSize memoryOffset) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkBindBufferMemory(device, buffer, memory, memoryOffset); }
VKAPI_ATTR VkResult VKAPI_CALL vkBindImageMemory(VkDevice device, VkImage image, VkDeviceMemory memory, VkDeviceSize memoryOffset) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkBindImageMemory(device, image, memory, memoryOffset); }
// The recording calls return nothing, so a failure while recording, such as running out of memory,
// is reported later by `vkEndCommandBuffer`.
VKAPI_ATTR void VKAPI_CALL vkCmdBindDescriptorSets(VkCommandBuffer commandBuffer, VkPipelineBindPoint pipelineBindPoint, VkPipelineLayout layout, uint32_t firstSet, uint32_t descriptorSetCount, const VkDescriptorSet* pDescriptorSets, uint32_t dynamicOffsetCount, const uint32_t* pDynamicOffsets) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdBindDescriptorSets(commandBuffer, pipelineBindPoint, layout, firstSet, descriptorSetCount, pDescriptorSets, dynamicOffsetCount, pDynamicOffsets); }
// The back-end picks the index type from the size of ImDrawIdx it was compiled with, 2 bytes
// meaning 16-bit indices. The program has to be built with the same ImDrawIdx, or the indices
// would be read wrongly.
VKAPI_ATTR void VKAPI_CALL vkCmdBindIndexBuffer(VkCommandBuffer commandBuffer, VkBuffer buffer, VkDeviceSize offset, VkIndexType indexType) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdBindIndexBuffer(commandBuffer, buffer, offset, indexType); }
VKAPI_ATTR void VKAPI_CALL vkCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint pipelineBindPoint, VkPipeline pipeline) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdBindPipeline(commandBuffer, pipelineBindPoint, pipeline); }
VKAPI_ATTR void VKAPI_CALL vkCmdBindVertexBuffers(VkCommandBuffer commandBuffer, uint32_t firstBinding, uint32_t bindingCount, const VkBuffer* pBuffers, const VkDeviceSize* pOffsets) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdBindVertexBuffers(commandBuffer, firstBinding, bindingCount, pBuffers, pOffsets); }
// The layout argument must be the one the image is in when the copy executes, so the barrier that
// moves it there has to be recorded first.
VKAPI_ATTR void VKAPI_CALL vkCmdCopyBufferToImage(VkCommandBuffer commandBuffer, VkBuffer srcBuffer, VkImage dstImage, VkImageLayout dstImageLayout, uint32_t regionCount, const VkBufferImageCopy* pRegions) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdCopyBufferToImage(commandBuffer, srcBuffer, dstImage, dstImageLayout, regionCount, pRegions); }
// `vertexOffset` is signed, unlike its neighbours, and is added to each index before the vertex is
// fetched. This lets draw lists packed into one vertex buffer keep indices that start at zero:
// index 5 with an offset of 100 reads vertex 105.
VKAPI_ATTR void VKAPI_CALL vkCmdDrawIndexed(VkCommandBuffer commandBuffer, uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdDrawIndexed(commandBuffer, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance); }
// Three count and array pairs follow the flags, in the order memory, buffer, image. Keep that
// order when editing, since swapped counts would still compile.
VKAPI_ATTR void VKAPI_CALL vkCmdPipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags, uint32_t memoryBarrierCount, const VkMemoryBarrier* pMemoryBarriers, uint32_t bufferMemoryBarrierCount, const VkBufferMemoryBarrier* pBufferMemoryBarriers, uint32_t imageMemoryBarrierCount, const VkImageMemoryBarrier* pImageMemoryBarriers) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdPipelineBarrier(commandBuffer, srcStageMask, dstStageMask, dependencyFlags, memoryBarrierCount, pMemoryBarriers, bufferMemoryBarrierCount, pBufferMemoryBarriers, imageMemoryBarrierCount, pImageMemoryBarriers); }
// The values are copied into the command buffer while recording, so the caller's memory behind
// `pValues` need not outlive the call.
VKAPI_ATTR void VKAPI_CALL vkCmdPushConstants(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkShaderStageFlags stageFlags, uint32_t offset, uint32_t size, const void* pValues) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdPushConstants(commandBuffer, layout, stageFlags, offset, size, pValues); }
// Clip rectangles reach the device through this call. It is dynamic state, so a new rectangle
// affects the draws recorded after it and not those before.
VKAPI_ATTR void VKAPI_CALL vkCmdSetScissor(VkCommandBuffer commandBuffer, uint32_t firstScissor, uint32_t scissorCount, const VkRect2D* pScissors) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdSetScissor(commandBuffer, firstScissor, scissorCount, pScissors); }
VKAPI_ATTR void VKAPI_CALL vkCmdSetViewport(VkCommandBuffer commandBuffer, uint32_t firstViewport, uint32_t viewportCount, const VkViewport* pViewports) { VULKAN_HPP_DEFAULT_DISPATCHER.vkCmdSetViewport(commandBuffer, firstViewport, viewportCount, pViewports); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateBuffer(VkDevice device, const VkBufferCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkBuffer* pBuffer) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateBuffer(device, pCreateInfo, pAllocator, pBuffer); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateCommandPool(VkDevice device, const VkCommandPoolCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkCommandPool* pCommandPool) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateCommandPool(device, pCreateInfo, pAllocator, pCommandPool); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateDescriptorSetLayout(VkDevice device, const VkDescriptorSetLayoutCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkDescriptorSetLayout* pSetLayout) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateDescriptorSetLayout(device, pCreateInfo, pAllocator, pSetLayout); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateFence(VkDevice device, const VkFenceCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkFence* pFence) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateFence(device, pCreateInfo, pAllocator, pFence); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateFramebuffer(VkDevice device, const VkFramebufferCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkFramebuffer* pFramebuffer) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateFramebuffer(device, pCreateInfo, pAllocator, pFramebuffer); }
// One call can create several pipelines. On failure, the entries that could not be created are set
// to null handles while others may be valid, so the array matters even when the result is an
// error.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateGraphicsPipelines(VkDevice device, VkPipelineCache pipelineCache, uint32_t createInfoCount, const VkGraphicsPipelineCreateInfo* pCreateInfos, const VkAllocationCallbacks* pAllocator, VkPipeline* pPipelines) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateGraphicsPipelines(device, pipelineCache, createInfoCount, pCreateInfos, pAllocator, pPipelines); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateImage(VkDevice device, const VkImageCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkImage* pImage) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateImage(device, pCreateInfo, pAllocator, pImage); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateImageView(VkDevice device, const VkImageViewCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkImageView* pView) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateImageView(device, pCreateInfo, pAllocator, pView); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreatePipelineLayout(VkDevice device, const VkPipelineLayoutCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkPipelineLayout* pPipelineLayout) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreatePipelineLayout(device, pCreateInfo, pAllocator, pPipelineLayout); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateRenderPass(VkDevice device, const VkRenderPassCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkRenderPass* pRenderPass) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateRenderPass(device, pCreateInfo, pAllocator, pRenderPass); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateSampler(VkDevice device, const VkSamplerCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkSampler* pSampler) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateSampler(device, pCreateInfo, pAllocator, pSampler); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateSemaphore(VkDevice device, const VkSemaphoreCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkSemaphore* pSemaphore) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateSemaphore(device, pCreateInfo, pAllocator, pSemaphore); }
VKAPI_ATTR VkResult VKAPI_CALL vkCreateShaderModule(VkDevice device, const VkShaderModuleCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkShaderModule* pShaderModule) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateShaderModule(device, pCreateInfo, pAllocator, pShaderModule); }
// This belongs to the swap chain extension, so the dispatcher's pointer is usable only with a
// device that has the extension enabled. The definition is needed for linking as long as the
// back-end's own window helpers refer to it, whether or not they run.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateSwapchainKHR(VkDevice device, const VkSwapchainCreateInfoKHR* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkSwapchainKHR* pSwapchain) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateSwapchainKHR(device, pCreateInfo, pAllocator, pSwapchain); }
// Vulkan accepts a null handle in its destroy calls, so no check is needed here. Nothing waits
// either: the caller must know that the device has finished with the object.
VKAPI_ATTR void VKAPI_CALL vkDestroyBuffer(VkDevice device, VkBuffer buffer, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyBuffer(device, buffer, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyCommandPool(VkDevice device, VkCommandPool commandPool, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyCommandPool(device, commandPool, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyDescriptorSetLayout(VkDevice device, VkDescriptorSetLayout descriptorSetLayout, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyDescriptorSetLayout(device, descriptorSetLayout, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyFence(VkDevice device, VkFence fence, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyFence(device, fence, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyFramebuffer(VkDevice device, VkFramebuffer framebuffer, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyFramebuffer(device, framebuffer, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyImage(VkDevice device, VkImage image, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyImage(device, image, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyImageView(VkDevice device, VkImageView imageView, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyImageView(device, imageView, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyPipeline(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyPipeline(device, pipeline, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyPipelineLayout(VkDevice device, VkPipelineLayout pipelineLayout, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyPipelineLayout(device, pipelineLayout, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyRenderPass(VkDevice device, VkRenderPass renderPass, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyRenderPass(device, renderPass, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroySampler(VkDevice device, VkSampler sampler, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroySampler(device, sampler, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroySemaphore(VkDevice device, VkSemaphore semaphore, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroySemaphore(device, semaphore, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroyShaderModule(VkDevice device, VkShaderModule shaderModule, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyShaderModule(device, shaderModule, pAllocator); }
// Unlike the other destroy calls here, this one takes the instance, because a surface belongs to
// the instance and not to a device.
VKAPI_ATTR void VKAPI_CALL vkDestroySurfaceKHR(VkInstance instance, VkSurfaceKHR surface, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroySurfaceKHR(instance, surface, pAllocator); }
VKAPI_ATTR void VKAPI_CALL vkDestroySwapchainKHR(VkDevice device, VkSwapchainKHR swapchain, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroySwapchainKHR(device, swapchain, pAllocator); }
VKAPI_ATTR VkResult VKAPI_CALL vkDeviceWaitIdle(VkDevice device) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(device); }
VKAPI_ATTR VkResult VKAPI_CALL vkEndCommandBuffer(VkCommandBuffer commandBuffer) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkEndCommandBuffer(commandBuffer); }
// Needed for mapped memory that is not host-coherent: without the flush, the device might not see
// what was written. It has to come before the unmapping, as the ranges must be mapped at the time.
VKAPI_ATTR VkResult VKAPI_CALL vkFlushMappedMemoryRanges(VkDevice device, uint32_t memoryRangeCount, const VkMappedMemoryRange* pMemoryRanges) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkFlushMappedMemoryRanges(device, memoryRangeCount, pMemoryRanges); }
VKAPI_ATTR void VKAPI_CALL vkFreeCommandBuffers(VkDevice device, VkCommandPool commandPool, uint32_t commandBufferCount, const VkCommandBuffer* pCommandBuffers) { VULKAN_HPP_DEFAULT_DISPATCHER.vkFreeCommandBuffers(device, commandPool, commandBufferCount, pCommandBuffers); }
// Individual sets can be returned only to a pool created with the flag that permits freeing them,
// so whoever creates the back-end's pool has to set it.
VKAPI_ATTR VkResult VKAPI_CALL vkFreeDescriptorSets(VkDevice device, VkDescriptorPool descriptorPool, uint32_t descriptorSetCount, const VkDescriptorSet* pDescriptorSets) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkFreeDescriptorSets(device, descriptorPool, descriptorSetCount, pDescriptorSets); }
VKAPI_ATTR void VKAPI_CALL vkFreeMemory(VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* pAllocator) { VULKAN_HPP_DEFAULT_DISPATCHER.vkFreeMemory(device, memory, pAllocator); }
// The size reported here can exceed the size the buffer was created with, so the allocation has to
// use the reported one. The type bits form a mask: binary 0110 allows memory types 1 and 2.
VKAPI_ATTR void VKAPI_CALL vkGetBufferMemoryRequirements(VkDevice device, VkBuffer buffer, VkMemoryRequirements* pMemoryRequirements) { VULKAN_HPP_DEFAULT_DISPATCHER.vkGetBufferMemoryRequirements(device, buffer, pMemoryRequirements); }
VKAPI_ATTR void VKAPI_CALL vkGetImageMemoryRequirements(VkDevice device, VkImage image, VkMemoryRequirements* pMemoryRequirements) { VULKAN_HPP_DEFAULT_DISPATCHER.vkGetImageMemoryRequirements(device, image, pMemoryRequirements); }
// Lookups by name are answered by the loader itself. A pointer obtained this way leads into Vulkan
// directly and not to the definitions here, so calls made through it do not pass the shared queue
// routing below.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* pName) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr(instance, pName); }
// The index of a type in this list is what an allocation asks for, chosen among those the
// resource's type bits allow.
VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceMemoryProperties(VkPhysicalDevice physicalDevice, VkPhysicalDeviceMemoryProperties* pMemoryProperties) { VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceMemoryProperties(physicalDevice, pMemoryProperties); }
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceCapabilitiesKHR(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* pSurfaceCapabilities) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, pSurfaceCapabilities); }
// Follows Vulkan's two-call pattern: with a null array it writes the count, and with an array it
// fills up to that many entries. An array that is too short yields VK_INCOMPLETE, a positive code,
// so testing for negative values alone would miss it. The present mode and swap chain image
// queries below work alike.
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceFormatsKHR(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, uint32_t* pSurfaceFormatCount, VkSurfaceFormatKHR* pSurfaceFormats) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, pSurfaceFormatCount, pSurfaceFormats); }
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfacePresentModesKHR(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, uint32_t* pPresentModeCount, VkPresentModeKHR* pPresentModes) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, pPresentModeCount, pPresentModes); }
VKAPI_ATTR VkResult VKAPI_CALL vkGetSwapchainImagesKHR(VkDevice device, VkSwapchainKHR swapchain, uint32_t* pSwapchainImageCount, VkImage* pSwapchainImages) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetSwapchainImagesKHR(device, swapchain, pSwapchainImageCount, pSwapchainImages); }
// The pointer written to `ppData` is valid until the memory is unmapped or freed. Vulkan does not
// allow mapping memory that is already mapped.
VKAPI_ATTR VkResult VKAPI_CALL vkMapMemory(VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size, VkMemoryMapFlags flags, void** ppData) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkMapMemory(device, memory, offset, size, flags, ppData); }
// Sends a single submission on the renderer's queue through the shared queue object, and passes
// other calls straight to the dispatcher. Both paths report failure to the back-end as a VkResult.
VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit(VkQueue queue, uint32_t submitCount, const VkSubmitInfo* pSubmits, VkFence fence) {
    // Loading once into a local makes the null test and the later use see the same pointer, even
    // if another thread changes the atomic in between.
    tvl::vulkan_queue* shared = tvl::imgui_shared_queue.load();
    // The handle comparison lets submissions on a different queue go past the shared object. The
    // count matters because `submit` is given one info; a count of 1 also means that `pSubmits`
    // has an element to dereference below.
    if (!shared || shared->handle() != vk::Queue(queue) || submitCount != 1)
        return VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueSubmit(queue, submitCount, pSubmits, fence);
    try {
        // Vulkan-Hpp's structures have the same layout as their C counterparts, so the caller's
        // info can be read in place, including its chain of extension structures.
        shared->submit(*reinterpret_cast<const vk::SubmitInfo*>(pSubmits), fence);
        // The shared object's result is not returned but thrown on failure, so getting here means
        // success.
        return VK_SUCCESS;
    } catch (const vk::SystemError& e) {
        // The caller expects a C function that returns a code, so the exception is turned back
        // into one. The error code inside it holds the VkResult number: a lost device,
        // VK_ERROR_DEVICE_LOST, is thrown with value -4 and returned as -4.
        return static_cast<VkResult>(e.code().value());
    }
}
// Uses the same routing as `vkQueueSubmit`, without a count to consider. Vulkan requires that a
// queue is not used by two threads at once, and waiting for it counts as use, so this call has to
// go through the shared object as well.
VKAPI_ATTR VkResult VKAPI_CALL vkQueueWaitIdle(VkQueue queue) {
    tvl::vulkan_queue* shared = tvl::imgui_shared_queue.load();
    // With no shared queue set, or for a different queue, there is nothing to coordinate with and
    // the dispatcher is called directly.
    if (!shared || shared->handle() != vk::Queue(queue)) return VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueWaitIdle(queue);
    try {
        shared->wait_idle();
        return VK_SUCCESS;
    } catch (const vk::SystemError& e) {
        // Restores the numeric VkResult, as in `vkQueueSubmit`, so the back-end's own result check
        // sees the failure.
        return static_cast<VkResult>(e.code().value());
    }
}
// Resets every command buffer of the pool at once, so none of them may still be executing on the
// device.
VKAPI_ATTR VkResult VKAPI_CALL vkResetCommandPool(VkDevice device, VkCommandPool commandPool, VkCommandPoolResetFlags flags) { return VULKAN_HPP_DEFAULT_DISPATCHER.vkResetCommandPool(device, commandPool, flags); }
// Pointers from `vkMapMemory` are invalid afterwards, so writing and flushing must be finished by
// then.
VKAPI_ATTR void VKAPI_CALL vkUnmapMemory(VkDevice device, VkDeviceMemory memory) { VULKAN_HPP_DEFAULT_DISPATCHER.vkUnmapMemory(device, memory); }
// Writes are applied before copies. A set that submitted work still uses must not be changed,
// unless its layout was created to allow that.
VKAPI_ATTR void VKAPI_CALL vkUpdateDescriptorSets(VkDevice device, uint32_t descriptorWriteCount, const VkWriteDescriptorSet* pDescriptorWrites, uint32_t descriptorCopyCount, const VkCopyDescriptorSet* pDescriptorCopies) { VULKAN_HPP_DEFAULT_DISPATCHER.vkUpdateDescriptorSets(device, descriptorWriteCount, pDescriptorWrites, descriptorCopyCount, pDescriptorCopies); }
}
