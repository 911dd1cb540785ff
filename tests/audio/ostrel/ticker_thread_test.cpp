// The first game's ticker thread: a failure of what it wakes ends the thread
// with a log line, whatever was thrown, and never the program.
#include "audio/ostrel/ticker.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace tvl {
namespace {

struct thrown_case {
    const char* name;
    void (*raise)();
    const char* logged;
};

const thrown_case thrown_cases[] = {
    {"standard", [] { throw std::runtime_error("engine gone"); }, "Audio: the first game's ticker stopped: engine gone"},
    {"other", [] { throw 7; }, "Audio: the first game's ticker stopped"},
};

class ticker_failure : public ::testing::TestWithParam<thrown_case> {};

TEST_P(ticker_failure, a_throwing_wake_ends_the_thread_with_a_log_line) {
    auto stream = std::make_shared<std::ostringstream>();
    auto previous = spdlog::default_logger();
    auto capture =
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream));
    capture->set_pattern("%v");
    spdlog::set_default_logger(capture);
    std::atomic<int> calls{0};
    {
        ticker t;
        const thrown_case& c = GetParam();
        t.start([&calls, raise = c.raise] {
            calls.fetch_add(1);
            raise();
        });
        // The first tick comes within a few milliseconds; the wait is only
        // a bound for a stalled machine.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls.load() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t.stop();
    }
    spdlog::set_default_logger(previous);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(stream->str(), std::string(GetParam().logged) + "\n");
}

INSTANTIATE_TEST_SUITE_P(thrown, ticker_failure, ::testing::ValuesIn(thrown_cases),
                         [](const ::testing::TestParamInfo<thrown_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvl
