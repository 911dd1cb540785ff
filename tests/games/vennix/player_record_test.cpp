#include "games/vennix/players/player_record.h"
#include "games/vennix/players/profile_store.h"
#include "games/vennix/players/xor_fold.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

TEST(xor_fold8, folds_bytes_into_eight_positions) {
    EXPECT_EQ(xor_fold8({}), 0u);
    const std::vector<std::uint8_t> one = {0xAA};
    EXPECT_EQ(xor_fold8(one), 0x08070605040302ABull);
    // Byte 8 lands on position 0 again.
    const std::vector<std::uint8_t> nine = {0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(xor_fold8(nine), 0x0807060504030211ull);
}

TEST(xor_fold8, word_groups_and_tails_fold_like_single_bytes) {
    std::vector<std::uint8_t> bytes(45);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
        std::uint8_t fold[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (std::size_t i = 0; i < length; ++i) fold[i % 8] ^= bytes[i];
        std::uint64_t expected = 0;
        for (int i = 7; i >= 0; --i) expected = (expected << 8) | fold[i];
        EXPECT_EQ(xor_fold8(std::span(bytes).first(length)), expected) << length;
    }
}

TEST(player_record, seal_and_damage) {
    auto record = test::make_profile("ANNA", "5551234");
    EXPECT_FALSE(record.is_damaged());
    EXPECT_EQ(record.name(), "ANNA");
    EXPECT_EQ(record.last_used(), 5000u);

    auto changed = record;
    changed.bytes[300] ^= 1;
    EXPECT_TRUE(changed.is_damaged());

    // Bytes after a terminator do not count: they are zero-filled first.
    auto padded = record;
    padded.bytes[player_record::name_offset + 6] = 'x';
    padded.bytes[player_record::number_offset + 9] = '9';
    EXPECT_FALSE(padded.is_damaged());
    EXPECT_EQ(padded.bytes[player_record::name_offset + 6], 0);
    EXPECT_EQ(padded.bytes[player_record::number_offset + 9], 0);
}

TEST(profile_store, validity_rules) {
    struct validity_case {
        const char* label;
        player_record record;
        bool valid;
    };
    auto damaged = test::make_profile("BEN", "42");
    damaged.bytes[400] ^= 0x40;
    const std::vector<validity_case> cases = {
        {"plain", test::make_profile("BEN", "42"), true},
        {"damaged", damaged, false},
        {"no name", test::make_profile("", "42"), false},
        {"dot name", test::make_profile(".", "42"), false},
        {"dot prefix is a name", test::make_profile(".X", "42"), true},
        {"no number", test::make_profile("BEN", ""), false},
        {"emptied slot", test::make_profile("BEN", "42", player_record::emptied_slot), false},
        {"all zero", player_record{}, false},
    };
    for (auto c : cases) EXPECT_EQ(is_indexable_profile(c.record), c.valid) << c.label;
}

TEST(profile_store, first_of_a_repeated_number_is_indexed_and_shares_its_flag) {
    profile_store store;
    store.records = {test::make_profile("A", "111", 5000, 1), test::make_profile("B", "222", 5000, 2),
                     test::make_profile("C", "111", 5000, 3)};
    store.rebuild_index();
    store.keep_flags.resize(store.records.size());
    ASSERT_EQ(store.index.size(), 2u);
    EXPECT_EQ(store.find(store.records[2].number()), 0u);
    EXPECT_EQ(store.find(test::make_profile("Z", "999").number()), std::nullopt);

    store.set_keep_all(true);
    EXPECT_EQ(store.kept_count, 2u);
    EXPECT_EQ(store.keep_flags, (std::vector<bool>{true, true, false}));
    store.set_keep_all(false);
    EXPECT_EQ(store.kept_count, 0u);
}

TEST(profile_store, drop_invalid_keeps_order_and_old_indices) {
    profile_store store;
    store.records = {test::make_profile("", "1"), test::make_profile("A", "10"), test::make_profile(".", "2"),
                     test::make_profile("B", "20")};
    store.rebuild_index();
    store.keep_flags.resize(store.records.size());
    store.drop_invalid();
    ASSERT_EQ(store.records.size(), 2u);
    EXPECT_EQ(store.records[0].name(), "A");
    EXPECT_EQ(store.records[1].name(), "B");
    // The index still names positions of the last rebuild.
    EXPECT_EQ(store.find(store.records[1].number()), 3u);
    EXPECT_EQ(store.keep_flags, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(store.kept_count, 2u);
}

}  // namespace
}  // namespace tvl
