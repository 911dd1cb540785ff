/*
 * Checks how a fixed table of world quads hands out entries. A writer claims an entry and takes it
 * by setting a positive vertex count; setting the count to 0 gives it back. The table's own count
 * marks how far entries have been used and does not shrink when one is freed.
 */
#include <gtest/gtest.h>

#include "render/log_capture.h"
#include "runtime/world_quad_table.h"

namespace tvl {
namespace {

TEST(world_quad_table, writers_reuse_free_entries_before_appending)
{
    world_quad_table table;
    table.reset();
    world_quad* a = table.claim();
    ASSERT_EQ(a, &table.entries[0]);
    a->vertex_count = 4;
    world_quad* b = table.claim();
    ASSERT_EQ(b, &table.entries[1]);
    b->vertex_count = 4;
    EXPECT_EQ(table.count, 2u);
    a->vertex_count = 0;  // freed by its writer
    // The search starts from the front, so the freed first entry is found and the count stays at
    // 2.
    EXPECT_EQ(table.claim(), &table.entries[0]);
    EXPECT_EQ(table.count, 2u);
}

TEST(world_quad_table, quads_past_127_are_dropped_with_one_warning)
{
    test::log_capture log;
    world_quad_table table;
    table.reset();
    for (std::size_t i = 0; i < world_quad_capacity; ++i) {
        world_quad* q = table.claim();
        ASSERT_NE(q, nullptr) << i;
        q->vertex_count = 4;
    }
    // Both refused claims add to dropped, but the log gets its warning once.
    EXPECT_EQ(table.claim(), nullptr);
    EXPECT_EQ(table.claim(), nullptr);
    EXPECT_EQ(table.count, world_quad_capacity);
    EXPECT_EQ(table.dropped, 2u);
    int warnings = 0;
    for (const auto& line : log.lines()) warnings += line.find("127 quads") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(world_quad_table, reset_empties_the_table_and_marks_the_first_entry_free)
{
    world_quad_table table;
    table.claim()->vertex_count = 4;
    table.reset();
    EXPECT_EQ(table.count, 0u);
    EXPECT_EQ(table.entries[0].vertex_count, -1);
    EXPECT_EQ(table.claim(), &table.entries[0]);
}

}  // namespace
}  // namespace tvl
