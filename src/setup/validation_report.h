#pragma once

#include <boost/container/small_vector.hpp>

#include "base/frame_request.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {

// One setup job's progress, verdict and messages, shared between the job and
// the wizard that shows them. Progress, state and the cancel flag are atomic;
// the messages are written by the running job only and read by the wizard once
// the job has ended. A change of progress or state asks the launcher for a
// frame that shows it.
class validation_report {
public:
    static constexpr std::int16_t state_idle = 0;
    static constexpr std::int16_t state_queued = 1;
    static constexpr std::int16_t state_running = 2;
    static constexpr std::int16_t state_succeeded = 3;
    static constexpr std::int16_t state_failed = 4;

    using message_list = boost::container::small_vector<std::string, 2>;
    // The messages joined on one line, as a log line shows them.
    static std::string one_line(const message_list& messages);

    double progress() const { return progress_.load(); }
    void set_progress(double percent);
    void add_progress(double percent);

    std::int16_t state() const { return state_.load(); }
    // States 3 and above are final: no step of a job changes them.
    static bool is_final(std::int16_t state) { return state >= state_succeeded; }
    // Sets `state` unless the state is final already; true when it was set.
    bool set_state(std::int16_t state);

    bool cancelled() const { return (cancel_.load() & 1) != 0; }
    void request_cancel() { cancel_.exchange(1); }
    void clear_cancel() { cancel_.exchange(0); }

    std::int16_t failure_flag = 0;
    // The serial number of the job (setup_state::next_serial), set by whoever
    // posts it; the job stamps its result records with it.
    std::uint64_t job = 0;

    // Raises the progress to `percent` unless it is higher already.
    void raise_progress(double percent);

    // Counts of an extraction, for the wizard's progress line: files and
    // bytes written so far and the files the job will write.
    std::uint64_t files_done() const { return files_done_.load(); }
    std::uint64_t files_total() const { return files_total_.load(); }
    std::uint64_t bytes_done() const { return bytes_done_.load(); }
    void add_files_done(std::uint64_t count) {
        files_done_.fetch_add(count);
        request_frame();
    }
    void add_files_total(std::uint64_t count) { files_total_.fetch_add(count); }
    void add_bytes_done(std::uint64_t count) {
        bytes_done_.fetch_add(count);
        request_frame();
    }

    const message_list& messages() const { return messages_; }
    void append_message(std::string message) { messages_.push_back(std::move(message)); }
    void clear_messages() { messages_.clear(); }

    // Unless final: state 3 or 4 and progress 100.
    void mark_succeeded();
    void mark_failed();
    // Replaces the messages by "Exception occurred:" and `text` ("Unknown
    // exception" when empty) and marks the report failed.
    void reset_with_exception(std::string_view text);

private:
    std::atomic<double> progress_{0.0};
    std::atomic<std::int16_t> state_{state_idle};
    std::atomic<std::uint8_t> cancel_{0};
    std::atomic<std::uint64_t> files_done_{0};
    std::atomic<std::uint64_t> files_total_{0};
    std::atomic<std::uint64_t> bytes_done_{0};
    message_list messages_;
};

}  // namespace tvl
