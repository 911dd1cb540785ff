// The launcher tells a frame that draws something new from one that draws
// what the window already shows, which it then does not present.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/app_command.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

// A screen whose image, clip rectangle and text the test changes.
struct probe_screen : ui_screen {
    explicit probe_screen(ui_shared& shared) : ui_screen(shared, screen_id::read_me) {}
    void draw(const ui_viewport&) override {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::Image(reinterpret_cast<ImTextureID>(texture), ImVec2(32, 32));
        ImGui::PushClipRect(ImVec2(10, 10), ImVec2(10 + clip_width, 200), true);
        ImGui::TextUnformatted(text);
        ImGui::PopClipRect();
        ImGui::End();
    }
    std::uintptr_t texture = 0x10;
    float clip_width = 200;
    const char* text = "Probe";
};

struct launcher_redraw : ::testing::Test {
    headless_ui h;
    probe_screen* probe = nullptr;

    void SetUp() override {
        h.ui->set_screen_factory(screen_id::read_me, [this](ui_context& ui, screen_id) {
            auto screen = std::make_unique<probe_screen>(ui.shared());
            probe = screen.get();
            return screen;
        });
        h.ui->ensure_main_menu();
        h.ui->commands().push(app_command_code::open_screen, to_byte(screen_id::read_me));
    }

    // One launcher frame as the main loop runs it; whether it changed. A
    // changed frame is presented (recorded) unless `present` says otherwise.
    bool frame(bool present = true) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        h.ui->begin_frame({});
        h.ui->draw_screens();
        h.ui->run_commands();
        const bool changed = h.ui->finish_frame();
        if (changed && present) h.ui->record(vk::CommandBuffer{});
        h.ui->end_frame();
        return changed;
    }

    // Frames until a second's worth in a row draw nothing new: the main
    // menu's colours glide towards the screen above it in steps that come
    // further apart as they near it.
    int frames_until_still(int limit = 1000) {
        int unchanged = 0;
        for (int n = 1; n <= limit; ++n) {
            unchanged = frame() ? 0 : unchanged + 1;
            if (unchanged == 60) return n;
        }
        return -1;
    }
};

TEST_F(launcher_redraw, an_untouched_launcher_settles_and_then_draws_nothing_new) {
    EXPECT_TRUE(frame());  // the first frame always counts as new
    ASSERT_GT(frames_until_still(), 0);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(frame()) << "frame " << i;
}

TEST_F(launcher_redraw, a_change_of_texture_clip_or_text_alone_is_a_new_frame) {
    ASSERT_GT(frames_until_still(), 0);
    struct change {
        const char* what;
        void (*apply)(probe_screen&);
    };
    const change changes[] = {
        {"texture", [](probe_screen& p) { p.texture = 0x20; }},
        {"clip rectangle", [](probe_screen& p) { p.clip_width = 150; }},
        {"text", [](probe_screen& p) { p.text = "Probf"; }},
    };
    for (const change& c : changes) {
        c.apply(*probe);
        EXPECT_TRUE(frame()) << c.what;
        EXPECT_FALSE(frame()) << c.what << " again";
    }
}

TEST_F(launcher_redraw, a_frame_that_was_not_presented_still_counts_as_new_next_time) {
    ASSERT_GT(frames_until_still(), 0);
    probe->text = "Changed";
    EXPECT_TRUE(frame(false));  // the acquire failed: nothing shown
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
}

TEST_F(launcher_redraw, lost_window_contents_and_a_new_scale_make_the_next_frame_new) {
    ASSERT_GT(frames_until_still(), 0);
    h.ui->forget_drawing();
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());

    h.ui->commands().push(make_scale_command(1.5f));
    h.settings->interface_scale = 1.5f;
    frame();  // the new scale takes effect at the end of this frame
    EXPECT_TRUE(frame());
}

TEST_F(launcher_redraw, the_pointer_over_a_button_draws_anew_and_a_held_button_counts_as_input) {
    // The main menu alone, so that its buttons answer the pointer.
    h.ui->commands().push(app_command_code::close_screen, to_byte(screen_id::read_me));
    ASSERT_GT(frames_until_still(), 0);
    EXPECT_FALSE(h.ui->input_held());
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(640, 600);  // over the lower buttons of the main menu
    EXPECT_TRUE(frame());
    io.AddMousePosEvent(1200, 300);  // away from every button
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    EXPECT_TRUE(h.ui->input_held());
    io.AddMouseButtonEvent(0, false);
    frame();
    EXPECT_FALSE(h.ui->input_held());
}

}  // namespace
}  // namespace tvl
