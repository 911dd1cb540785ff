#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace tvl::test {

// Replaces the default logger with one that keeps every message text, and
// puts the old one back when it goes.
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;
    bool contains_prefix(std::string_view prefix) const;
    // Index of the first line equal to `line`, or -1.
    long index_of(std::string_view line) const;
    void clear();

    struct store {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };

private:
    std::shared_ptr<store> store_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace tvl::test
