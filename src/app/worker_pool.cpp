/*
 * Chooses a thread count for a pool and shuts the pool down once.
 */
#include "app/worker_pool.h"

#include <array>

namespace tvl {

std::size_t worker_pool_thread_count(unsigned hardware_threads) {
    static constexpr std::array<std::size_t, 6> by_count{2, 2, 2, 2, 2, 3};
    return hardware_threads < by_count.size() ? by_count[hardware_threads] : 4;
}

worker_pool::worker_pool(std::size_t threads)
    : threads_(threads),
      pool_(threads),
      guard_(std::make_unique<boost::asio::executor_work_guard<boost::asio::thread_pool::executor_type>>(
          pool_.get_executor())) {}

worker_pool::~worker_pool() { join(); }

void worker_pool::join() {
    // Lets the destructor follow an explicit join without effect.
    if (joined_) return;
    joined_ = true;
    // The guard counts as outstanding work, so pool_.join() would never return while it is held.
    guard_.reset();
    pool_.join();
}

}  // namespace tvl
