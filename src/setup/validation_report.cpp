/*
 * Updates a job's progress and state through atomics, retrying where the new value depends on the
 * old one, so concurrent updates are not lost.
 */
#include "setup/validation_report.h"

#include "base/frame_request.h"

#include <algorithm>

namespace tvl {

// The messages "a\nb" and "c" give "a b c".
std::string validation_report::one_line(const message_list& messages) {
    std::string text;
    for (const std::string& message : messages) {
        if (!text.empty()) text += ' ';
        text += message;
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

void validation_report::add_progress(double percent) {
    double current = progress_.load();
    // A failed exchange reloads `current`, so the sum is always built on the latest value.
    while (!progress_.compare_exchange_weak(current, current + percent)) {
    }
    request_frame();
}

void validation_report::set_progress(double percent) {
    progress_.exchange(percent);
    request_frame();
}

void validation_report::raise_progress(double percent) {
    double current = progress_.load();
    while (current < percent && !progress_.compare_exchange_weak(current, percent)) {
    }
    request_frame();
}

bool validation_report::set_state(std::int16_t state) {
    std::int16_t current = state_.load();
    // The first final state wins: mark_failed() after mark_succeeded() changes neither state nor
    // progress.
    while (!is_final(current)) {
        if (state_.compare_exchange_weak(current, state)) {
            request_frame();
            return true;
        }
    }
    return false;
}

void validation_report::mark_succeeded() {
    if (set_state(state_succeeded)) {
        progress_.exchange(100.0);
    }
}

void validation_report::mark_failed() {
    if (set_state(state_failed)) {
        progress_.exchange(100.0);
    }
}

void validation_report::reset_with_exception(std::string_view text) {
    // The messages are replaced even when the state is already final and mark_failed() has no
    // effect.
    messages_.clear();
    messages_.emplace_back("Exception occurred:");
    messages_.emplace_back(text.empty() ? std::string_view("Unknown exception") : text);
    mark_failed();
}

}  // namespace tvl
