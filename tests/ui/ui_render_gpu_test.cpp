// The UI drawn through ImGui's Vulkan back-end into the presenter's frames,
// with the validation layer counting errors, and screenshots to look at.
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "base/config.h"
#include "render/deletion_queue.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/presenter.h"
#include "render/presenter_window.h"
#include "render/sampler_cache.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"
#include "ui/font_texture.h"
#include "ui/ui_context.h"
#include "ui/logo_images.h"
#include "ui/ui_host.h"
#include "ui/ui_vulkan_renderer.h"

namespace tvl {
namespace {

// Drops the interface's requests apart from counting quits, and reports first_game_ready as the
// games available. What it does not override keeps the behaviour of ui_host.
struct quiet_host : ui_host {
    void quit() override { ++quits; }
    void select_game(std::uint8_t) override {}
    void abort_race() override {}
    std::uint32_t game_availability() const override { return first_game_ready; }
    void open_url(const std::string&) override {}
    int quits = 0;
};

// Holds a real window, device and presenter with the interface attached to them. The members are
// built in order in SetUp because each takes those before it, and TearDown releases them the other
// way round. run_frames() is the loop the tests drive the interface with.
struct ui_render : ::testing::Test {
    test::gpu_session gpu{1280, 720};
    std::unique_ptr<sdl_presenter_window> window;
    std::unique_ptr<presenter> frames;
    float anisotropy = 16.0f;
    std::unique_ptr<sampler_cache> samplers;
    std::unique_ptr<deletion_queues> queues;
    test::temp_folder folder;
    std::unique_ptr<config> settings;
    quiet_host host;
    std::unique_ptr<ui_context> ui;

    void SetUp() override {
        // screenshot() crops the screen from its top left corner, so the window must sit exactly
        // there. The sync waits until the move has been carried out.
        SDL_SetWindowPosition(gpu.window, 0, 0);
        SDL_SyncWindow(gpu.window);
        window = std::make_unique<sdl_presenter_window>(gpu.window);
        frames = std::make_unique<presenter>(*gpu.device, *window, 4);
        samplers = std::make_unique<sampler_cache>(*gpu.device, anisotropy);
        queues = std::make_unique<deletion_queues>(frames.get());
        settings = std::make_unique<config>(false, folder.path() / "tarvolt.toml");
        settings->interface_scale = 1.0f;
        ui = std::make_unique<ui_context>(*settings, host, 1.0f);
        ui->attach_window(gpu.window);
        // The renderer leaves its clean-up entries in the device queue, so the queues have to
        // exist by now and outlive the renderer's use of them.
        ui->attach_renderer(*gpu.device, *frames, *samplers, queues->device_queue,
                            tvl::upload_logo_textures(*gpu.device, tvl::decode_logo_images()));
    }
    void TearDown() override {
        // Detached while the device queue, samplers and presenter it was given still exist. A test
        // may have ended the interface itself, hence the check.
        if (ui) ui->detach_renderer();
        ui.reset();
        // The queues were made with a pointer to the presenter, so they go before it.
        queues.reset();
        samplers.reset();
        frames.reset();
    }

    // Draws count frames in the order the interface needs: events, begin, screens, commands,
    // render, end. The menu input goes to the first frame only, so a press counts once however
    // many frames follow.
    void run_frames(int count, const ui_menu_input& input = {}) {
        for (int i = 0; i < count; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) ui->process_event(event);
            ui->ensure_main_menu();
            ui->begin_frame(i == 0 ? input : ui_menu_input{});
            ui->draw_screens();
            ui->run_commands();
            vk::CommandBuffer commands = frames->begin_frame();
            // The presenter may have no frame to draw into and then gives a null command buffer.
            if (commands) {
                frames->begin_render_pass(commands, {0, 0, 0});
                ui->render(commands);
                commands.endRenderPass();
                frames->end_frame();
            } else {
                // The interface still goes through its render step, so that begin_frame and
                // end_frame enclose the same sequence whether or not anything is presented.
                ui->render({});
            }
            ui->end_frame();
        }
    }

    // Saves what the screen shows, as an aid for looking at the result. A capture that cannot run
    // or fails is passed over silently and does not fail the test.
    void screenshot(const std::string& name) {
        // The capture is taken from the root window, so anything lying over this one would be in
        // the picture.
        SDL_RaiseWindow(gpu.window);
        SDL_SyncWindow(gpu.window);
        run_frames(5);
        // Waits until the device has finished the frames just submitted before the screen is
        // captured.
        gpu.device->device.waitIdle();
        const auto shot = test::binary_dir() / "tests" / "ui" / name;
        auto captured = test::run_command({"import", "-window", "root", "-crop", "1280x720+0+0", shot.string()});
        if (captured && captured->status == 0) std::cout << "screenshot: " << shot << '\n';
    }
};

TEST_F(ui_render, main_menu_and_settings_window_draw_without_validation_errors) {
    run_frames(30);
    EXPECT_NE(ui->shared().images[0], nullptr);
    EXPECT_NE(ui->shared().images[1], nullptr);
    screenshot("ui_main_menu.png");
    EXPECT_EQ(gpu.validation_errors(), 0);

    // The command only waits in the queue here; run_commands() in the next frames opens the
    // screen.
    ui->commands().push(app_command_code::open_screen, 4);
    run_frames(30);
    EXPECT_NE(ui->screen(screen_id::system_settings), nullptr);
    screenshot("ui_settings_window.png");

    // Gamepad "options" closes the settings window (the main menu refuses).
    run_frames(3, {.pressed = menu_options});
    EXPECT_EQ(ui->stack(), (std::vector<std::uint8_t>{0}));

    // A rescale re-uploads the font atlas.
    settings->interface_scale = 1.5f;
    run_frames(5);
    EXPECT_EQ(ui->scale(), 1.5f);
    EXPECT_EQ(gpu.validation_errors(), 0);
    for (const auto& message : gpu.validation_messages()) std::cout << message << '\n';
}

TEST_F(ui_render, takes_a_font_texture_uploaded_on_another_thread_only_with_the_atlas_it_was_made_from) {
    // The interface from SetUp already has its own atlas and renderer. It goes first so that each
    // case can start one with the atlas built ahead.
    ui->detach_renderer();
    ui.reset();
    struct case_t {
        float built_at;     // the atlas built ahead
        float configured;   // the interface's scale
        bool taken;
        bool upload_fails;  // as for an atlas too large for the device
    };
    // Built and shown at 1.0, the uploaded texture fits and is used. Built at 1.0 but shown at
    // 1.5, it belongs to the wrong atlas and must be passed over. The last case has the upload
    // throw, and the interface must still come up with a font texture.
    for (const case_t& c : {case_t{1.0f, 1.0f, true, false}, case_t{1.0f, 1.5f, false, false},
                            case_t{1.0f, 1.5f, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.configured << (c.upload_fails ? ", failed upload" : ""));
        settings->interface_scale = c.configured;
        interface_font_atlas fonts = build_interface_font_atlas(c.built_at);
        ASSERT_FALSE(fonts.coverage.texels.empty());
        // The size is noted now because the coverage is moved into the upload task below.
        const vk::Extent3D ahead(fonts.coverage.width, fonts.coverage.height, 1);
        // As start-up does it: from a copy of the texels, on a thread of its
        // own, while the interface takes the atlas.
        std::promise<vk::ImageView> uploaded;
        std::future<font_texture> font =
            std::async(std::launch::async, [&, coverage = std::move(fonts.coverage)] {
                if (c.upload_fails) {
                    // The promise is fulfilled before the throw; otherwise the wait for the view
                    // further down would never end.
                    uploaded.set_value(vk::ImageView());
                    throw std::runtime_error("no room for the atlas");
                }
                font_texture texture = upload_font_texture(*gpu.device, coverage);
                uploaded.set_value(texture.texture->view);
                return texture;
            });

        ui = std::make_unique<ui_context>(*settings, host, 1.0f, atlas_limit{}, std::move(fonts));
        ui->attach_window(gpu.window);
        // The future is handed over whether or not the upload has finished, so a failed upload's
        // exception travels inside it to whoever asks for the result.
        ui->attach_renderer(*gpu.device, *frames, *samplers, queues->device_queue,
                            upload_logo_textures(*gpu.device, decode_logo_images()), std::move(font));
        ASSERT_NE(ui->renderer(), nullptr);
        const gpu_texture* drawn = ui->renderer()->font_image();
        ASSERT_NE(drawn, nullptr);
        // Whichever it is, it holds the atlas the interface draws with.
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        // The extent is compared with ImGui's current atlas, since glyph coordinates are only
        // right for a texture of that same atlas.
        EXPECT_EQ(drawn->extent, vk::Extent3D(static_cast<std::uint32_t>(atlas.TexWidth),
                                              static_cast<std::uint32_t>(atlas.TexHeight), 1));
        // Waits for the upload thread to report. Equal view handles show that the very texture
        // made there is drawn, not just one of the same size.
        const vk::ImageView uploaded_view = uploaded.get_future().get();
        if (c.taken) {
            EXPECT_EQ(drawn->view, uploaded_view);
        } else {
            EXPECT_NE(drawn->extent, ahead) << "the larger scale's atlas";
        }
        run_frames(3);
        // The last frames may still be reading the font texture, so the device must be idle before
        // the renderer is detached.
        gpu.device->device.waitIdle();
        EXPECT_EQ(ui->scale(), c.configured);
        ui->detach_renderer();
        // Leaves no interface behind for the next case, nor for TearDown after the last one.
        ui.reset();
    }
    EXPECT_EQ(gpu.validation_errors(), 0);
    for (const auto& message : gpu.validation_messages()) std::cout << message << '\n';
}

TEST_F(ui_render, logos_use_the_sampler_cache_and_leave_with_the_device_queue) {
    // The renderer the fixture attached left its two clean-up entries.
    EXPECT_EQ(queues->device_queue.function_count(), 2u);
    ui->detach_renderer();  // and its destructor released everything itself

    // A queue of its own, so the count and the flush below concern this renderer alone. It is
    // declared outside the block because the renderer refers to it and must be destroyed first.
    deletion_queue device_queue;
    {
        ui_vulkan_renderer renderer(*gpu.device, *frames, *samplers, device_queue,
                                    upload_logo_textures(*gpu.device, decode_logo_images()));
        ASSERT_NE(renderer.image_handle(0), nullptr);
        ASSERT_NE(renderer.image_handle(1), nullptr);
        EXPECT_NE(renderer.image_handle(0), renderer.image_handle(1));
        EXPECT_EQ(device_queue.function_count(), 2u);

        // Both logos share the cache's user-interface sampler: linear,
        // repeating, anisotropic as the cache allows; the font atlas has the
        // same one without anisotropy.
        const std::size_t expected = samplers->anisotropy_enabled() ? 2u : 1u;
        // With anisotropy the logos' sampler and the font's differ, which makes two entries.
        // Without it both descriptions are the same and share one.
        EXPECT_EQ(samplers->size(), expected);
        // Describes the logos' sampler again field by field. Only an exact match finds the cached
        // entry; any differing field would add another and raise the size checked below.
        vk::SamplerCreateInfo ui_sampler;
        ui_sampler.magFilter = ui_sampler.minFilter = vk::Filter::eLinear;
        ui_sampler.mipmapMode = vk::SamplerMipmapMode::eLinear;
        ui_sampler.addressModeU = ui_sampler.addressModeV = ui_sampler.addressModeW = vk::SamplerAddressMode::eRepeat;
        ui_sampler.anisotropyEnable = samplers->anisotropy_enabled() ? VK_TRUE : VK_FALSE;
        ui_sampler.maxAnisotropy = samplers->max_anisotropy();
        ui_sampler.maxLod = 1000.0f;
        auto shared = samplers->get(ui_sampler);
        // With these two fields changed the description becomes that of the font atlas.
        ui_sampler.anisotropyEnable = VK_FALSE;
        ui_sampler.maxAnisotropy = 1.0f;
        auto flat = samplers->get(ui_sampler);
        EXPECT_EQ(samplers->size(), expected);  // found, not made
        // The test gives up its own hold on both samplers before the renderer's resources are
        // released.
        shared.reset();
        flat.reset();

        // The final flush: logos first, then the back-end and its pool.
        gpu.device->device.waitIdle();
        // Runs both entries while the renderer object is still alive, so they must leave it in a
        // state its destructor can cope with: the null images and stopped back-end checked next.
        device_queue.flush();
        EXPECT_TRUE(device_queue.empty());
        EXPECT_EQ(renderer.image_handle(0), nullptr);
        EXPECT_EQ(renderer.image_handle(1), nullptr);
        EXPECT_FALSE(renderer.backend_running());
        renderer.new_frame();  // harmless now
    }  // the destructor finds nothing left to release
    EXPECT_EQ(gpu.validation_errors(), 0);
    for (const auto& message : gpu.validation_messages()) std::cout << message << '\n';
}

}  // namespace
}  // namespace tvl
