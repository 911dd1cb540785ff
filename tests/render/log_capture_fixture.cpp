/*
 * Captures log output by swapping spdlog's default logger for one whose sink appends each message
 * text to a store. The capture and the sink share ownership of the store, so a logger that
 * outlives the capture still has somewhere to write. Readers on other threads are kept apart from
 * the sink by the store's own mutex.
 */
#include "render/log_capture.h"

#include <algorithm>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace tvl::test {

namespace {

class capture_sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit capture_sink(std::shared_ptr<log_capture::store> store) : store_(std::move(store)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        std::lock_guard lock(store_->mutex);
        // The payload is only a view of the logger's buffer, so the text is copied.
        store_->lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    std::shared_ptr<log_capture::store> store_;
};

}  // namespace

log_capture::log_capture() : store_(std::make_shared<store>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<capture_sink>(store_));
    // The default level would drop debug and trace messages.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

log_capture::~log_capture() {
    spdlog::set_default_logger(previous_);
}

std::vector<std::string> log_capture::lines() const {
    std::lock_guard lock(store_->mutex);
    return store_->lines;
}

bool log_capture::contains(std::string_view line) const {
    return index_of(line) >= 0;
}

bool log_capture::contains_prefix(std::string_view prefix) const {
    // Searches a copy, so the lock is not held meanwhile.
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

long log_capture::index_of(std::string_view line) const {
    auto all = lines();
    auto it = std::find(all.begin(), all.end(), line);
    return it == all.end() ? -1 : static_cast<long>(it - all.begin());
}

void log_capture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->lines.clear();
}

}  // namespace tvl::test
