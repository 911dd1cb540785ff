#include "render/deletion_queue.h"

#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/presenter.h"

namespace tvl {

deletion_queue::deletion_queue() = default;

deletion_queue::~deletion_queue() {
    flush();
    functions_.clear();
    textures_.clear();
    buffers_.clear();
}

std::int32_t deletion_queue::take_stamp() { return next_stamp_++; }

void deletion_queue::retire_buffer(std::unique_ptr<gpu_buffer>& buffer) {
    if (!buffer) return;
    buffers_.push_back({take_stamp(), std::move(buffer)});
}

void deletion_queue::retire_texture(std::unique_ptr<gpu_texture>& texture) {
    if (!texture) return;
    textures_.push_back({take_stamp(), std::move(texture)});
}

void deletion_queue::push_function(std::function<void()> function) {
    if (!function) return;
    functions_.push_back({take_stamp(), std::move(function)});
}

void deletion_queue::flush() {
    if (empty()) return;
    for (std::int32_t stamp = next_stamp_ - 1; stamp >= 0; --stamp) {
        if (!buffers_.empty() && buffers_.back().stamp == stamp) {
            auto entry = std::move(buffers_.back());
            buffers_.pop_back();
        } else if (!textures_.empty() && textures_.back().stamp == stamp) {
            auto entry = std::move(textures_.back());
            textures_.pop_back();
        } else if (!functions_.empty() && functions_.back().stamp == stamp) {
            // Taken off first, so a function that throws is not run again.
            auto entry = std::move(functions_.back());
            functions_.pop_back();
            entry.function();
        }
    }
    next_stamp_ = 0;
}

deletion_queues::deletion_queues(const presenter* frames) : frames(frames) {}

deletion_queue& deletion_queues::retirement_queue() {
    return retirement_queue_for(frames ? frames->frame_index() : 0u);
}

void deletion_queues::flush_all() {
    frame_queues[0].flush();
    frame_queues[1].flush();
    device_queue.flush();
}

}  // namespace tvl
