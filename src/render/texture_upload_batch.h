#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class gpu_buffer;
class gpu_texture;
class vulkan_device;

// Texture uploads gathered into one command buffer and one submission on the
// graphics queue, which nobody waits for: each image ends ready for fragment
// shaders in every later submission on that queue, so a frame may sample it
// at once. The staging buffers and the command buffer are kept until the
// submission's fence says the copies are done; the textures must outlive
// them too. A batch records into the device's command pool, and so belongs to
// the main thread, unless it has a pool of its own: such a batch may be made,
// recorded and submitted on any thread (the queue takes its own lock).
class texture_upload_batch {
public:
    enum class command_pool_choice : std::uint8_t { device, own };

    explicit texture_upload_batch(const vulkan_device& device,
                                  command_pool_choice pool = command_pool_choice::device);
    // Waits for a submission still running before releasing what it reads.
    ~texture_upload_batch();
    texture_upload_batch(const texture_upload_batch&) = delete;
    texture_upload_batch& operator=(const texture_upload_batch&) = delete;

    // Copies `parts` back to back into a staging buffer of the batch and
    // records their copy into the texture's new image, one region a level
    // (offsets counted from the first part's start). Before submit only.
    void record(gpu_texture& texture, std::span<const std::span<const std::uint8_t>> parts,
                std::span<const vk::BufferImageCopy> regions);
    // Submits what was recorded (nothing recorded: nothing to submit, and
    // the batch counts as finished).
    void submit();
    // True once the submitted copies are done, which releases the staging;
    // never blocks. False before submit.
    bool finished();
    // Blocks until the submitted copies are done and releases the staging.
    void wait();

    std::size_t recorded() const { return staging_.size(); }

private:
    void release();

    const vulkan_device& device_;
    vk::CommandPool own_pool_;
    vk::CommandPool pool_;
    vk::CommandBuffer commands_;
    vk::Fence fence_;
    bool submitted_ = false;
    std::vector<std::unique_ptr<gpu_buffer>> staging_;
};

}  // namespace tvl
