#pragma once

#include "base/frame_request.h"
#include "setup/extraction_job.h"
#include "setup/validation_job.h"

#include <boost/asio/post.hpp>

#include <future>
#include <utility>

namespace tvl {

// Posts a job's task to `executor` (the worker pool's). Once the task has
// run, and so its future is ready, the launcher is asked for a frame that
// collects it.
template <typename Executor>
void post_setup_task(const Executor& executor, std::packaged_task<bool()> task) {
    boost::asio::post(executor, [task = std::move(task)]() mutable {
        task();
        request_frame();
    });
}

// Posts a validation job as a packaged task; the wizard polls the future. The
// job catches its own exceptions.
template <typename Executor>
std::future<bool> post_validation_job(const Executor& executor, validation_job job) {
    std::packaged_task<bool()> task(
        [job = std::move(job)]() mutable { return validate_asset_source(std::move(job)); });
    auto result = task.get_future();
    post_setup_task(executor, std::move(task));
    return result;
}

// Posts the extraction job likewise.
template <typename Executor>
std::future<bool> post_extraction_job(const Executor& executor, extraction_job job,
                                      extraction_options options = {}) {
    std::packaged_task<bool()> task(
        [job = std::move(job), options] { return run_extraction_job(job, options); });
    auto result = task.get_future();
    post_setup_task(executor, std::move(task));
    return result;
}

}  // namespace tvl
