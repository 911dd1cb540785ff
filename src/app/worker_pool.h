#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tvl {

// 2 threads for up to 4 hardware threads (0 = unknown included), 3 for 5,
// 4 for 6 or more: setup jobs are I/O-heavy and must leave the main thread room.
std::size_t worker_pool_thread_count(unsigned hardware_threads);

// The pool that runs the setup wizard's validation and extraction jobs. Its
// threads wait for work until `join` releases the guard; `join` returns once
// every queued or running job has finished.
class worker_pool {
public:
    explicit worker_pool(std::size_t threads);
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    boost::asio::thread_pool::executor_type executor() { return pool_.get_executor(); }
    std::size_t thread_count() const { return threads_; }
    void join();

private:
    std::size_t threads_;
    boost::asio::thread_pool pool_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::thread_pool::executor_type>> guard_;
    bool joined_ = false;
};

}  // namespace tvl
