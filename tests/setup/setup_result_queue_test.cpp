/*
 * Checks, on a single thread, the values that jobs use to report: the result record, the bounded
 * queue that carries it and the report with its state, progress and messages.
 */
#include "setup/setup_result_queue.h"
#include "setup/validation_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tvl {
namespace {

TEST(setup_result, text_in_place_or_by_reference) {
    const auto copied = setup_result::with_copy(3, setup_result::kind_invalid, "File was not a valid CHD file.");
    EXPECT_EQ(copied.slot, 3);
    EXPECT_EQ(copied.kind, 1);
    EXPECT_EQ(copied.text(), "File was not a valid CHD file.");
    const std::string long_text(300, 'n');
    // A copied text is cut to 127 characters without an error.
    EXPECT_EQ(setup_result::with_copy(1, 4, long_text).text(), long_text.substr(0, 127));
    // Static, because the record only points at this text; the equal data pointers below show that
    // nothing was copied.
    static constexpr std::string_view literal = "Audio ROM did not match the expected checksum.";
    const auto referenced = setup_result::with_literal(2, 1, literal);
    EXPECT_EQ(referenced.inline_length, 0u);
    EXPECT_EQ(referenced.text().data(), literal.data());
    EXPECT_TRUE(setup_result::with_copy(2, 4, "").text().empty());
    EXPECT_TRUE(setup_result::with_literal(2, 4, "").text().empty());
    EXPECT_TRUE(setup_result{}.text().empty());
}

TEST(setup_result_queue, holds_sixty_four_in_order_and_drops_the_rest) {
    setup_result_queue queue;
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(queue.push(setup_result::with_copy(static_cast<std::int16_t>(i), 4, std::to_string(i))));
    }
    // The 65th record is refused and the caller told so; the 64 already queued stay as they were.
    EXPECT_FALSE(queue.push(setup_result::with_copy(64, 4, "64")));
    setup_result record;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(queue.pop(record));
        EXPECT_EQ(record.slot, i);
        EXPECT_EQ(record.text(), std::to_string(i));
    }
    EXPECT_FALSE(queue.pop(record));
    // Once drained, the queue takes records again.
    EXPECT_TRUE(queue.push(setup_result::with_copy(7, 3, "")));
    ASSERT_TRUE(queue.pop(record));
    EXPECT_EQ(record.slot, 7);
}

TEST(validation_report, final_states_stay) {
    validation_report report;
    EXPECT_TRUE(report.set_state(validation_report::state_running));
    report.mark_failed();
    EXPECT_EQ(report.state(), validation_report::state_failed);
    EXPECT_EQ(report.progress(), 100.0);
    // Only the state is final: progress still drops from 100 to 10. The later mark_succeeded is
    // ignored as a whole, since it leaves progress at 10 too.
    report.set_progress(10.0);
    report.mark_succeeded();
    EXPECT_EQ(report.state(), validation_report::state_failed);
    EXPECT_EQ(report.progress(), 10.0);
    EXPECT_FALSE(report.set_state(validation_report::state_running));
}

TEST(validation_report, reset_with_exception_replaces_the_messages) {
    validation_report report;
    report.append_message("old");
    report.reset_with_exception("boom");
    ASSERT_EQ(report.messages().size(), 2u);
    EXPECT_EQ(report.messages()[0], "Exception occurred:");
    EXPECT_EQ(report.messages()[1], "boom");
    EXPECT_EQ(report.state(), validation_report::state_failed);
    report.reset_with_exception({});
    EXPECT_EQ(report.messages()[1], "Unknown exception");
}

}  // namespace
}  // namespace tvl
