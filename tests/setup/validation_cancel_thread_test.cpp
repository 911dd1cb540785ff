#include "setup/audio_rom_maker.h"
#include "setup/validation_job.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <thread>

namespace tvl {
namespace {

// The wizard cancels a loose-ROM job while the ROM is being checked: the job
// ends without a verdict, its report staying at running with no message.
// Whether the cancel lands before the job's last look at the flag is up to
// the threads, so the run is repeated until it has landed at least once.
TEST(validation_cancel, a_cancelled_loose_rom_job_ends_without_a_verdict) {
    test::temp_folder folder;
    test::write_text_file(folder / "u62.bin", test::first_game_rom(0));
    int cancelled_runs = 0;
    for (int attempt = 0; attempt < 50 && cancelled_runs < 3; ++attempt) {
        setup_state state;
        validation_report report;
        report.set_state(validation_report::state_queued);
        bool accepted = false;
        std::thread job([&] { accepted = validate_asset_source({state, report, 1, {folder / "u62.bin"}}); });
        while (report.state() == validation_report::state_queued) {
            std::this_thread::yield();
        }
        report.request_cancel();
        job.join();
        if (accepted) {
            EXPECT_EQ(report.state(), validation_report::state_succeeded);
            continue;  // the job was done before the cancel came
        }
        ++cancelled_runs;
        EXPECT_EQ(report.state(), validation_report::state_running);
        EXPECT_TRUE(report.messages().empty());
        setup_result record;
        EXPECT_FALSE(state.results.pop(record));
    }
    EXPECT_GT(cancelled_runs, 0);
}

}  // namespace
}  // namespace tvl
