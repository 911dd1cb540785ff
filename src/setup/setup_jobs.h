#pragma once

#include "setup/extraction_job.h"
#include "setup/validation_job.h"

#include <boost/asio/post.hpp>

#include <future>
#include <utility>

namespace tvl {

// Posts a validation job to `executor` (the worker pool's) as a packaged
// task; the wizard polls the future. The job catches its own exceptions.
template <typename Executor>
std::future<bool> post_validation_job(const Executor& executor, validation_job job) {
    std::packaged_task<bool()> task(
        [job = std::move(job)]() mutable { return validate_asset_source(std::move(job)); });
    auto result = task.get_future();
    boost::asio::post(executor, std::move(task));
    return result;
}

// Posts the extraction job likewise.
template <typename Executor>
std::future<bool> post_extraction_job(const Executor& executor, extraction_job job,
                                      extraction_options options = {}) {
    std::packaged_task<bool()> task(
        [job = std::move(job), options] { return run_extraction_job(job, options); });
    auto result = task.get_future();
    boost::asio::post(executor, std::move(task));
    return result;
}

}  // namespace tvl
