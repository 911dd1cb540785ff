#pragma once

#include "setup/setup_result.h"

#include <boost/lockfree/queue.hpp>

namespace tvl {

// Bounded lock-free queue from the setup jobs (any thread) to the wizard
// (one consumer). When full, a push is dropped: final outcomes travel through
// each job's report, so a lost record costs only an intermediate display.
class setup_result_queue {
public:
    static constexpr std::size_t capacity = 64;

    // False when the queue was full and the record was dropped.
    bool push(const setup_result& record) { return queue_.bounded_push(record); }
    // Takes the oldest record; false when empty.
    bool pop(setup_result& record) { return queue_.pop(record); }

private:
    boost::lockfree::queue<setup_result, boost::lockfree::capacity<capacity>> queue_;
};

}  // namespace tvl
