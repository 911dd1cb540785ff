// The asset upload worker on a real device (lavapipe) with the validation
// layer; also run under ThreadSanitizer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "assets/upload/async_asset_loader.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "assets/upload/upload_fixture.h"
#include "assets/upload/upload_readback.h"
#include "render/deletion_queue.h"
#include "render/gpu_session.h"
#include "render/lost_device_waits.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The main thread's side of an upload: device, caches, tables, a folder to load from and the
// registry. Members are built in the order written and destroyed in reverse, so the device comes
// first and outlives everything made from it. A test creates its loader after the rig, so the
// worker goes before the things it uses.
struct worker_rig {
    explicit worker_rig(bool synchronization_validation = false) : gpu(64, 64, synchronization_validation)
    {
        // Lets the registry find folders by the bare names the tests request.
        registry.set_origin(fx.origin());
    }
    test::gpu_session gpu;
    float anisotropic = 16.0f;
    sampler_cache samplers{*gpu.device, anisotropic};
    deletion_queues queues{nullptr};
    texture_registry textures{*gpu.device, samplers, queues};
    texture_set_plans plans;
    model_mesh_table meshes{*gpu.device, textures, plans};
    test::loader_fixture fx;
    loader_registry registry;

    // The GPU must be idle before anything it may still use is destroyed. The queues are flushed
    // here, while the members that own the device and the caches are still alive.
    ~worker_rig()
    {
        gpu.device->device.waitIdle();
        queues.flush_all();
    }
};

// Polls until the batch is there (the main thread's way), failing after 60 s.
std::unique_ptr<asset_result_batch> wait_for(async_asset_loader& loader, std::uint32_t id)
{
    const auto give_up = clock_type::now() + 60s;
    while (clock_type::now() < give_up) {
        // A null answer means only that there is nothing to take yet; an unknown id gives the
        // same. That is why this polls, and why it needs a time limit.
        if (auto batch = loader.take_result(id))
            return batch;
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "request " << id << " did not finish";
    return nullptr;
}

TEST(async_asset_loader_thread, loads_folders_and_hands_each_batch_over_once)
{
    worker_rig rig;
    rig.fx.write("A", test::sample_folder({}));
    test::sample_folder_shape other;
    other.objects = 3;
    other.textures = 4;
    rig.fx.write("B", test::sample_folder(other));
    async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);

    EXPECT_EQ(loader.take_result(99), nullptr);
    const auto first = loader.request({"A", "B"}, asset_request_flag::full_load);
    // Queued without waiting for the first. Its batch is kept until somebody asks for it, so the
    // tests can collect results in any order they like.
    const auto second = loader.request({"B"}, asset_request_flag::textures_only);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);

    auto batch = wait_for(loader, first);
    ASSERT_TRUE(batch);
    EXPECT_FALSE(batch->failed()) << batch->error;
    EXPECT_EQ(batch->id, first);
    // Taking a batch moves it out, so asking a second time finds nothing.
    EXPECT_EQ(loader.take_result(first), nullptr);
    ASSERT_EQ(batch->results.size(), 2u);
    const asset_result& a = batch->results[0];
    EXPECT_EQ(a.loader->folder(), "A");
    EXPECT_EQ(a.loader->index(), -1);  // not registered yet
    EXPECT_EQ(a.textures.size(), 6u);
    EXPECT_EQ(a.meshes.size(), 8u);
    // Once the texels are on the GPU the decoded copies are dropped, unless the request asks to
    // keep them, as the last one in this test does.
    EXPECT_EQ(a.loader->textures().decoded_count(), 0u);
    for (const auto& texture : a.textures) {
        // A fatal check, because the lines after it dereference the pointer.
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
        EXPECT_TRUE(texture->descriptor_info.imageView);
        EXPECT_TRUE(texture->descriptor_info.sampler);
    }
    EXPECT_EQ(batch->results[1].meshes.size(), 3u);

    // Textures only: no meshes, every texture.
    auto textures_only = wait_for(loader, second);
    ASSERT_TRUE(textures_only);
    EXPECT_TRUE(textures_only->results[0].meshes.empty());
    EXPECT_EQ(textures_only->results[0].textures.size(), 4u);

    // Bit 2 keeps the decoded texels.
    auto kept = wait_for(loader, loader.request({"B"}, asset_request_flag::full_load | asset_request_flag::keep_texels));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->results[0].loader->textures().decoded_count(), 4u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(async_asset_loader_thread, an_installed_result_is_drawn_from_the_renderer_tables)
{
    worker_rig rig(true);  // with the layer's hazard checks across the worker's queue and ours
    test::sample_folder_shape shape;
    rig.fx.write("TRACKS/T2", test::sample_folder(shape));
    async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);
    auto batch = wait_for(loader, loader.request({"TRACKS/T2"}, asset_request_flag::full_load));
    ASSERT_TRUE(batch && !batch->failed());
    // Plain pointers taken before installing, which hands the objects on to the renderer's tables.
    // Finding the same addresses there afterwards shows that they were moved, not rebuilt.
    const gpu_texture* texture0 = batch->results[0].textures[0].get();
    const model_mesh* mesh3 = batch->results[0].meshes[3].get();

    // Occupies index 0, so the folder under test becomes 1. With index 0 a reference that was
    // never updated could pass unnoticed.
    rig.registry.acquire("SOMETHING ELSE");  // index 0
    // The registry index is only given out here, so the references made while loading have to be
    // brought up to date: objects, textures and meshes are all checked under folder 1.
    const std::int32_t index = install_asset_result(batch->results[0], rig.registry, rig.meshes);
    EXPECT_EQ(index, 1);
    auto installed = rig.registry.at(index);
    EXPECT_EQ(installed->index(), 1);
    EXPECT_EQ(installed->objects()[3].ref, (model_ref{1, 3}));
    EXPECT_EQ(rig.textures.find({1, 0}), texture0);
    EXPECT_EQ(rig.meshes.find({1, 3}), mesh3);
    EXPECT_EQ(mesh3->model, (model_ref{1, 3}));
    EXPECT_EQ(rig.plans.at(1).plan.mode, texture_plan_mode::shared_samplers);
    EXPECT_EQ(rig.plans.at(1).descriptors.groups.size(), 1u);

    // The mesh holds what the synchronous build makes of the same folder.
    auto reference = rig.fx.make("TRACKS/T2");
    // The order matters: the catalogue lists the models, the plan is built from the loaded models,
    // and the mesh build takes the plan.
    reference->read_catalog();
    reference->load_all_models();
    texture_group_plan plan;
    // The anisotropy mode goes into the sampler keys, so it has to be the one the renderer's
    // textures use or the two builds could differ.
    build_texture_group_plan(plan, anisotropy_mode_of(rig.textures), *reference);
    mesh_build_data expected;
    build_model_mesh(expected, *reference, reference->get_model(3), anisotropy_mode_of(rig.textures), plan);
    const auto vertices = test::read_buffer(*rig.gpu.device, *mesh3->vertex_buffer);
    // Fatal, because the comparison below reads this many bytes from both sides.
    ASSERT_EQ(vertices.size(), expected.vertices.size() * sizeof(mesh_vertex));
    EXPECT_EQ(0, std::memcmp(vertices.data(), expected.vertices.data(), vertices.size()));
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(async_asset_loader_thread, a_failed_request_is_reported_and_the_worker_goes_on)
{
    worker_rig rig;
    rig.fx.write("GOOD", test::sample_folder({}));
    auto damaged = fixtures::build_catalog(test::sample_folder({}));
    damaged.objects.resize(200);  // the object records are cut off
    rig.fx.write("CUT", damaged);
    async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);

    // The first folder of this request is fine. The batch still comes back empty, because a
    // request succeeds or fails as a whole.
    const auto missing = loader.request({"GOOD", "MISSING"}, asset_request_flag::full_load);
    const auto cut = loader.request({"CUT"}, asset_request_flag::full_load);
    // All three are queued before any is waited for, so the good one stands behind two failures
    // and shows that the worker carried on.
    const auto good = loader.request({"GOOD"}, asset_request_flag::full_load);

    auto failed = wait_for(loader, missing);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->failed());
    EXPECT_TRUE(failed->results.empty());
    // The message has to name the folder, since the batch holds no results to tell which one
    // failed.
    EXPECT_NE(failed->error.find("MISSING"), std::string::npos) << failed->error;
    auto failed_cut = wait_for(loader, cut);
    ASSERT_TRUE(failed_cut);
    EXPECT_NE(failed_cut->error.find("CUT"), std::string::npos) << failed_cut->error;
    auto fine = wait_for(loader, good);
    ASSERT_TRUE(fine);
    EXPECT_FALSE(fine->failed()) << fine->error;
    EXPECT_TRUE(loader.running());
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(async_asset_loader_thread, teardown_with_requests_queued_ends_quickly)
{
    worker_rig rig;
    test::sample_folder_shape shape;
    shape.objects = 40;
    shape.textures = 30;
    shape.texture_side = 64;
    rig.fx.write("BIG", test::sample_folder(shape));
    const auto start = clock_type::now();
    {
        // In a scope of its own, so that its destructor runs before the clock is read again.
        async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);
        // Thirty requests of two folders each make 60 loads. Finishing them all before ending
        // would defeat the purpose; the queued ones are to be dropped.
        for (int i = 0; i < 30; ++i)
            loader.request({"BIG", "BIG"}, asset_request_flag::full_load);
        std::this_thread::sleep_for(20ms);  // the worker is inside the first one
    }
    const auto took = clock_type::now() - start;
    // A loose bound, to leave room for slow machines and sanitizers.
    EXPECT_LT(took, 10s);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(async_asset_loader_thread, stopping_twice_and_requests_after_stopping)
{
    worker_rig rig;
    rig.fx.write("A", test::sample_folder({}));
    async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);
    loader.stop_thread();
    // The second call finds no thread left to join and must do nothing.
    loader.stop_thread();
    EXPECT_FALSE(loader.running());
    const auto id = loader.request({"A"}, asset_request_flag::full_load);
    // Ids are given out by the caller's side, so numbering works without a worker.
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(loader.queued_requests(), 1u);  // stays unprocessed, destroyed with the loader
    std::this_thread::sleep_for(20ms);
    // The pause gives a worker that was wrongly still alive time to answer.
    EXPECT_EQ(loader.take_result(id), nullptr);
}

// A device lost in the middle of an upload fails that request; the worker
// stays, and the process goes on to report it.
TEST(async_asset_loader_thread, a_device_lost_during_an_upload_fails_the_request)
{
    worker_rig rig;
    rig.fx.write("A", test::sample_folder({}));
    std::unique_ptr<asset_result_batch> batch;
    {
        // Declared before the loader, so it is still in force while the loader shuts down.
        test::lost_device_waits lost;
        async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);
        // A full load and one of models alone, so the loss is met on more than one kind of upload.
        // Both go to the same loader, and the second can only be answered if the worker survived
        // the first.
        for (const std::uint32_t flags : {asset_request_flag::full_load, std::uint32_t{asset_request_flag::models}}) {
            batch = wait_for(loader, loader.request({"A"}, flags));
            ASSERT_TRUE(batch);
            EXPECT_TRUE(batch->failed());
            EXPECT_TRUE(batch->results.empty());
            EXPECT_NE(batch->error.find("DeviceLost"), std::string::npos) << batch->error;
            EXPECT_TRUE(loader.running());
        }
        // At least one wait per request has to have been answered as lost; otherwise the failures
        // above would have another cause.
        EXPECT_GE(lost.lost_answers(), 2);
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// A worker whose loop itself fails (not one request) answers the request it
// holds, every queued one and every later one with the failure, which is
// logged once: nothing that waits for a batch waits for ever.
TEST(async_asset_loader_thread, a_failed_worker_loop_answers_every_waiting_and_later_request)
{
    // Not derived from std::exception, so a handler for that type alone would let it escape from
    // the thread and end the process. The expected text is then a general one, as there is no
    // message to quote.
    struct not_an_exception {};
    const struct {
        const char* name;
        std::function<void()> fail;
        const char* reason;
    } cases[] = {
        {"an exception", [] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); },
         "deadlock"},
        {"something else", [] { throw not_an_exception{}; }, "Unknown failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        worker_rig rig;
        rig.fx.write("A", test::sample_folder({}));
        // Shared between the test and the worker's thread, hence atomic. Both this and the counter
        // are declared outside the loader's scope, because the hook refers to them for as long as
        // the worker runs.
        std::atomic<bool> queued{false};
        std::atomic<int> probed{0};
        std::vector<std::unique_ptr<asset_result_batch>> batches;
        {
            // The first request fails the loop, once two more wait behind it.
            async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry, [&](std::uint32_t) {
                probed.fetch_add(1);
                // A limit on the hook's own wait, so that a test thread that never sets the flag
                // cannot hang the worker.
                const auto give_up = clock_type::now() + 10s;
                while (!queued.load() && clock_type::now() < give_up)
                    std::this_thread::sleep_for(1ms);
                c.fail();
            });
            std::vector<std::uint32_t> ids;
            for (int i = 0; i < 3; ++i)
                ids.push_back(loader.request({"A"}, asset_request_flag::full_load));
            // Set only after all three requests are in, so the failure is certain to find one in
            // hand and two queued.
            queued.store(true);
            for (const std::uint32_t id : ids)
                batches.push_back(wait_for(loader, id));
            // Read after all three batches have arrived, by which time the loop must have ended.
            EXPECT_FALSE(loader.running());
            EXPECT_EQ(loader.queued_requests(), 0u);
            // Asked after the failure: answered at once, never queued.
            const std::uint32_t later = loader.request({"A"}, asset_request_flag::full_load);
            EXPECT_EQ(later, 4u);
            EXPECT_EQ(loader.queued_requests(), 0u);
            // Taken directly and not through the polling helper: the answer has to be there as
            // soon as the request returns.
            batches.push_back(loader.take_result(later));
            EXPECT_EQ(loader.take_result(later), nullptr);
        }
        // One call for four requests: the loop is not started again after it has failed.
        EXPECT_EQ(probed.load(), 1);
        ASSERT_EQ(batches.size(), 4u);
        for (std::size_t i = 0; i < batches.size(); ++i) {
            ASSERT_TRUE(batches[i]) << i;
            // The batches were collected in request order and ids start at 1, so each id is its
            // position plus one.
            EXPECT_EQ(batches[i]->id, i + 1);
            EXPECT_TRUE(batches[i]->failed()) << i;
            EXPECT_TRUE(batches[i]->results.empty()) << i;
            EXPECT_NE(batches[i]->error.find("The asset upload worker stopped"), std::string::npos) << batches[i]->error;
            EXPECT_NE(batches[i]->error.find(c.reason), std::string::npos) << batches[i]->error;
        }
        const std::vector<std::string> log = rig.gpu.log.lines();
        const auto reported = std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("The asset upload worker stopped") != std::string::npos;
        });
        // Four requests fail for the same reason, but the log must carry it once and not once per
        // answer.
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(rig.gpu.validation_errors(), 0);
    }
}

// The main thread's part of a frame while a load runs: asking for a result
// and queueing a request never waits for the load.
TEST(async_asset_loader_thread, the_main_thread_never_waits_for_a_running_load)
{
    worker_rig rig;
    test::sample_folder_shape shape;
    // Large enough for the load to last over many frames, which the checks on frame count and
    // ratio depend on.
    shape.objects = 60;
    shape.textures = 40;
    shape.texture_side = 128;
    rig.fx.write("BIG", test::sample_folder(shape));
    rig.fx.write("SMALL", test::sample_folder({}));
    async_asset_loader loader(*rig.gpu.device, rig.samplers, rig.registry);

    const auto start = clock_type::now();
    const auto big = loader.request({"BIG"}, asset_request_flag::full_load);
    auto longest = clock_type::duration::zero();
    std::unique_ptr<asset_result_batch> batch;
    int frames = 0;
    // Written out here and not left to wait_for, because the time of each single poll is what is
    // being measured.
    while (!batch && clock_type::now() - start < 60s) {
        const auto frame = clock_type::now();
        batch = loader.take_result(big);
        // One request is made in the middle of the load, so the longest step covers queueing as
        // well as polling. Its result is never collected.
        if (frames == 5)
            loader.request({"SMALL"}, asset_request_flag::textures_only);
        // Taken before the sleep, so it holds only the two calls into the loader.
        longest = std::max(longest, clock_type::now() - frame);
        ++frames;
        std::this_thread::sleep_for(2ms);
    }
    const auto load = clock_type::now() - start;
    ASSERT_TRUE(batch);
    EXPECT_FALSE(batch->failed()) << batch->error;
    // More than five frames means that the frame with the extra request did take place.
    EXPECT_GT(frames, 5);
    // Loose bounds (sanitizers, a shared machine); the benchmark measures it.
    EXPECT_LT(longest, 50ms);
    // Relative to the load itself: a call that waited for the load would take up most of its time,
    // far more than a quarter. This holds on slow machines too, where the fixed bound says less.
    EXPECT_LT(longest * 4, load);
    std::cout << "load took " << std::chrono::duration<double, std::milli>(load).count() << " ms over " << frames
              << " frames; longest main-thread step "
              << std::chrono::duration<double, std::micro>(longest).count() << " us\n";
}

}  // namespace
}  // namespace tvl
