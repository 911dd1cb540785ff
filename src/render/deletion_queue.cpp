#include "render/deletion_queue.h"

#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/presenter.h"

namespace tvl {

deletion_queue::deletion_queue() = default;

deletion_queue::~deletion_queue() {
    // Entries retired while flushing wait for the next flush; a few more rounds
    // catch those, and whatever a function keeps re-retiring is dropped.
    for (int round = 0; round < max_final_rounds && !empty(); ++round) flush();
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

namespace {

// Takes entry `count - 1` (the newest of those the flush started with) out of
// `entries` when it carries `stamp`. Entries retired since sit behind it.
template <typename entry_t>
bool take_entry(std::deque<entry_t>& entries, std::size_t& count, std::int32_t stamp, entry_t& out) {
    if (count == 0 || entries[count - 1].stamp != stamp) return false;
    auto at = entries.begin() + static_cast<std::ptrdiff_t>(count - 1);
    out = std::move(*at);
    entries.erase(at);
    --count;
    return true;
}

}  // namespace

void deletion_queue::flush() {
    // A function that flushes its own queue would pull entries from under the
    // running flush; the running flush handles them.
    if (empty() || flushing_) return;
    flushing_ = true;
    struct clear_flag {
        bool& flag;
        ~clear_flag() { flag = false; }
    } guard{flushing_};

    // What is retired while flushing (a deferred function may retire more)
    // gets stamps from `end` on and is left for the next flush.
    const std::int32_t end = next_stamp_;
    std::size_t buffers = buffers_.size(), textures = textures_.size(), functions = functions_.size();
    for (std::int32_t stamp = end - 1; stamp >= 0; --stamp) {
        retired_buffer buffer;
        retired_texture texture;
        retired_function function;
        if (take_entry(buffers_, buffers, stamp, buffer)) continue;  // destroyed here
        if (take_entry(textures_, textures, stamp, texture)) continue;
        // Taken off first, so a function that throws is not run again.
        if (take_entry(functions_, functions, stamp, function)) function.function();
    }
    // The survivors carry stamps end .. next_stamp_ - 1; renumber them from 0.
    for (auto& entry : buffers_) entry.stamp -= end;
    for (auto& entry : textures_) entry.stamp -= end;
    for (auto& entry : functions_) entry.stamp -= end;
    next_stamp_ -= end;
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
