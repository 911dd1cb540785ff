#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace tvl {

class gpu_buffer;
class gpu_texture;
class presenter;

// GPU resources retired while a frame may still read them. Flushing destroys
// them in strict reverse order of retirement across buffers, textures and
// deferred functions. Main thread only.
class deletion_queue {
public:
    deletion_queue();
    ~deletion_queue();
    deletion_queue(const deletion_queue&) = delete;
    deletion_queue& operator=(const deletion_queue&) = delete;

    // Each takes ownership (the caller's pointer is left empty); a null
    // pointer or an empty function is ignored and takes no stamp.
    void retire_buffer(std::unique_ptr<gpu_buffer>& buffer);
    void retire_buffer(std::unique_ptr<gpu_buffer>&& buffer) { retire_buffer(buffer); }
    void retire_texture(std::unique_ptr<gpu_texture>& texture);
    void retire_texture(std::unique_ptr<gpu_texture>&& texture) { retire_texture(texture); }
    void push_function(std::function<void()> function);

    // Destroys everything retired before the call, newest first. What is
    // retired while it runs (by a deferred function) is kept, in order, for
    // the next flush. A flush from inside a deferred function does nothing.
    void flush();

    std::int32_t next_stamp() const { return next_stamp_; }
    std::size_t buffer_count() const { return buffers_.size(); }
    std::size_t texture_count() const { return textures_.size(); }
    std::size_t function_count() const { return functions_.size(); }
    bool empty() const { return buffers_.empty() && textures_.empty() && functions_.empty(); }

private:
    struct retired_buffer {
        std::int32_t stamp;
        std::unique_ptr<gpu_buffer> buffer;
    };
    struct retired_texture {
        std::int32_t stamp;
        std::unique_ptr<gpu_texture> texture;
    };
    struct retired_function {
        std::int32_t stamp;
        std::function<void()> function;
    };

    std::int32_t take_stamp();

    // Flushes the destructor makes before it drops what is still retired.
    static constexpr int max_final_rounds = 8;

    std::int32_t next_stamp_ = 0;
    bool flushing_ = false;
    std::deque<retired_buffer> buffers_;
    std::deque<retired_texture> textures_;
    std::deque<retired_function> functions_;
};

// The application's three queues: one for the device's lifetime and one per
// frame slot. Built by the application context after the presenter:
//     deletion_queues queues(presenter_pointer);
// Each frame, after presenter::end_frame, the main loop flushes the queue of
// the slot it captured when the frame began; app_context::final_flush empties
// frame queue 0, frame queue 1 and then the device queue.
class deletion_queues {
public:
    // `frames` may be null (tests, tools): slot 0 is then taken as current.
    explicit deletion_queues(const presenter* frames);
    deletion_queues(const deletion_queues&) = delete;
    deletion_queues& operator=(const deletion_queues&) = delete;

    // Where code that runs while a frame is prepared retires resources: the
    // other slot's queue, flushed only after the next frame was submitted.
    deletion_queue& retirement_queue();
    deletion_queue& retirement_queue_for(std::uint32_t frame_index) { return frame_queues[(frame_index ^ 1u) & 1u]; }
    // Frame queue 0, frame queue 1, then the device queue.
    void flush_all();

    const presenter* frames;
    deletion_queue device_queue;
    std::array<deletion_queue, 2> frame_queues;
};

}  // namespace tvl
