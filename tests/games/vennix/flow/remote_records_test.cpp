// Player records other cabinets send in five parts: their assembly, the
// checks and the merge into the player table, also through the frame.
#include "games/vennix/flow/remote_records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/player_data_fixture.h"
#include "games/vennix/players/xor_fold.h"
#include "runtime/link/link_bytes.h"

namespace tvl {
namespace {

// A sealed profile with a name and number and nothing else, as the parts
// can carry it whole.
player_record sent_record(const char* name, const char* number) {
    // The seal comes after both setters because it covers the bytes as they stand. A byte changed
    // afterwards makes the record count as damaged, which the damaged-record test below brings
    // about on purpose.
    player_record r;
    r.set_name(name);
    r.set_number(make_player_number(number));
    r.seal();
    return r;
}

// Part `part` (4-8) of a record from station `station`, 52 bytes.
std::vector<std::uint8_t> part_message(const player_record& r, std::uint8_t part, std::uint8_t station,
                                       std::uint8_t type = 26) {
    // The fields fill the message exactly: the record's first 8 bytes go to 20-27, the 13 name
    // bytes to 28-40 and the 11 number bytes to 41-51. Cutting off a single byte therefore takes
    // away part of the number.
    std::vector<std::uint8_t> m(52, 0);
    m[16] = type;
    m[17] = part;
    m[18] = station;
    // Parts 4 to 7 all carry the same three pieces of the record. Part 8 keeps only its type, part
    // and station bytes and leaves bytes 20-51 zero.
    if (part < 8) {
        std::copy_n(r.bytes.begin(), 8, m.begin() + 20);
        std::copy_n(r.bytes.begin() + player_record::name_offset, 13, m.begin() + 28);
        std::copy_n(r.bytes.begin() + player_record::number_offset, 11, m.begin() + 41);
    }
    return m;
}

// Member order matters here. The folder must exist before it opens the player data, and the
// context is built last because it refers to the slots and holds a bare pointer to the player
// data. The 1000 is the calendar minute that merged records are stamped with.
struct merge_rig {
    test::player_data_folder folder;
    std::unique_ptr<player_data> players = folder.open();
    std::array<remote_record_slot, 8> slots{};
    remote_record_context context{slots, players.get(), 1000};

    void take(const std::vector<std::uint8_t>& m, std::uint8_t slot) { take_remote_record_part(context, m, slot); }
    void send_all(const player_record& r, std::uint8_t slot, std::initializer_list<std::uint8_t> parts) {
        // The slot number doubles as the station number in the message. The frame test at the end
        // uses different values for the two.
        for (std::uint8_t p : parts) take(part_message(r, p, slot), slot);
    }
};

TEST(remote_records, five_parts_in_any_order_complete_a_record) {
    merge_rig rig;
    const player_record sent = sent_record("VERA", "5551234");
    rig.send_all(sent, 3, {6, 8, 4, 7});
    // Part p sets bit p - 4, so parts 6, 8, 4 and 7 give bits 2, 4, 0 and 3. Bit 1, for part 5, is
    // still missing and nothing may be merged yet.
    EXPECT_EQ(rig.slots[3].part_mask, 0b11101u);
    EXPECT_EQ(rig.players->players.count(), 0);
    rig.take(part_message(sent, 5, 3), 3);
    // The mask goes back to zero with the merge, which leaves the slot free to gather another
    // record.
    EXPECT_EQ(rig.slots[3].part_mask, 0u);
    ASSERT_EQ(rig.players->players.count(), 1);
    player_record& merged = rig.players->players.slot(0);
    EXPECT_EQ(merged.name(), "VERA");
    EXPECT_EQ(merged.number(), make_player_number("5551234"));
    EXPECT_EQ(merged.last_used(), 1000u) << "stamped with the calendar minute";
    EXPECT_FALSE(merged.is_damaged()) << "sealed again after the stamp";
}

TEST(remote_records, parts_that_cannot_be_taken_are_skipped) {
    const player_record sent = sent_record("VERA", "5551234");
    std::vector<std::uint8_t> short_part = part_message(sent, 4, 3);
    // At 51 bytes the message is one short of the end of the number field.
    short_part.pop_back();
    const struct {
        const char* what;
        std::vector<std::uint8_t> message;
        std::uint8_t slot;
    } cases[] = {
        {"another class", part_message(sent, 4, 3, 24), 3},
        {"this cabinet's slot", part_message(sent, 4, 0), 0},
        {"no slot", part_message(sent, 4, 9), 255},
        {"too short for its fields", short_part, 3},
        {"part 9", part_message(sent, 9, 3), 3},
        {"part 3", part_message(sent, 3, 3), 3},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case keeps one message from hiding another, and all eight slots are
        // looked at so that a part stored under the wrong slot would show as well.
        merge_rig rig;
        rig.take(c.message, c.slot);
        for (const auto& s : rig.slots) EXPECT_EQ(s.part_mask, 0u) << c.what;
    }
}

TEST(remote_records, another_check_value_or_number_starts_the_record_again) {
    merge_rig rig;
    const player_record first = sent_record("VERA", "5551234");
    rig.send_all(first, 2, {4, 5, 8});
    // Parts 4, 5 and 8 are bits 0, 1 and 4. Part 6 then adds bit 2 without clearing them, because
    // its check value and number match what the slot already holds.
    ASSERT_EQ(rig.slots[2].part_mask, 0b10011u);
    rig.take(part_message(first, 6, 2), 2);
    EXPECT_EQ(rig.slots[2].part_mask, 0b10111u) << "the same record goes on";

    const player_record other = sent_record("OTTO", "5551234");
    // The number is unchanged but the name is not, so the sealed check value differs. The four
    // parts gathered so far are dropped and only bit 3, for part 7, remains.
    rig.take(part_message(other, 7, 2), 2);
    EXPECT_EQ(rig.slots[2].part_mask, 0b01000u) << "another check value";
    // The name stays the same and only the last digit of the number changes, which again leaves
    // just the newly arrived part in the mask.
    const player_record renumbered = sent_record("OTTO", "5551235");
    rig.take(part_message(renumbered, 4, 2), 2);
    EXPECT_EQ(rig.slots[2].part_mask, 0b00001u) << "another number";
    EXPECT_EQ(rig.slots[2].record.name(), "OTTO");
}

TEST(remote_records, a_damaged_record_is_dropped_and_its_parts_forgotten) {
    merge_rig rig;
    player_record damaged = sent_record("VERA", "5551234");
    // The flipped bit lies in the first 8 bytes, which travel in parts 4 to 7, so the damage
    // reaches the receiver together with the old check value.
    damaged.bytes[0] ^= 1;
    rig.send_all(damaged, 1, {4, 5, 6, 7, 8});
    EXPECT_EQ(rig.slots[1].part_mask, 0u);
    EXPECT_EQ(rig.players->players.count(), 0);
}

TEST(remote_records, a_known_number_is_replaced_only_by_a_copy_with_more_races) {
    // Only 3 local against 5 remote races replaces the slot. An equal or higher local count keeps
    // it, and so does a local count of -1.
    const struct {
        std::int32_t local_races, remote_races;
        bool same_record, replaced;
    } cases[] = {
        {5, 5, true, false}, {3, 5, false, true}, {5, 5, false, false}, {6, 5, false, false}, {-1, 5, false, false},
    };
    for (const auto& c : cases) {
        merge_rig rig;
        rig.players->load_player_profiles();
        player_table& table = rig.players->players;
        player_record local = sent_record("VERA", "777");
        local.set_races(c.local_races);
        // The seal gives the local record a non-zero check value. The last expectation needs that
        // to tell a kept slot from a replaced one, whose check value is zero.
        local.seal();
        table.slot(0) = local;
        table.set_count(1);
        player_record remote = c.same_record ? local : sent_record("VERA", "777");
        remote.set_races(c.remote_races);
        remote.seal();
        if (c.same_record) remote = local;
        merge_remote_record(*rig.players, remote);
        EXPECT_EQ(table.count(), 1);
        EXPECT_EQ(table.slot(0).races(), c.replaced ? c.remote_races : c.local_races)
            << c.local_races << " vs " << c.remote_races;
        // A replaced record loses its check value, so the next check saves the table.
        EXPECT_EQ(table.slot(0).check() == 0, c.replaced);
    }
}

TEST(remote_records, a_full_table_reuses_the_least_used_slot_but_never_the_current_or_last_players) {
    merge_rig rig;
    rig.players->load_player_profiles();
    player_table& table = rig.players->players;
    for (std::size_t i = 0; i < player_table::capacity; ++i) {
        // Each slot gets its own number, from 100000 upwards, so the incoming 4242 matches none of
        // them and needs a slot of its own.
        player_record r = sent_record("P", std::to_string(100000 + i).c_str());
        // Equal mileage everywhere leaves the last use as the only measure by which the slots
        // differ. It starts at 50000, far above the values 1 to 3 given to the three special
        // slots.
        r.set_mileage(10);
        r.set_last_used(static_cast<std::uint32_t>(50000 + i));
        table.slot(i) = r;
    }
    table.set_count(player_table::capacity);
    // The two least used are the current and the last player; slot 700 is next.
    table.slot(40).set_last_used(1);
    table.slot(41).set_last_used(2);
    table.slot(700).set_last_used(3);
    table.current = &table.slot(40);
    table.last = &table.slot(41);
    merge_remote_record(*rig.players, sent_record("NEW", "4242"));
    // The count stays at the capacity because a slot is overwritten and none is added.
    EXPECT_EQ(table.count(), static_cast<std::int32_t>(player_table::capacity));
    EXPECT_EQ(table.slot(700).name(), "NEW");
    EXPECT_EQ(table.slot(40).name(), "P");
    EXPECT_EQ(table.slot(41).name(), "P");
}

TEST(remote_records, the_frame_merges_the_parts_its_ring_received) {
    test::vennix_flow_rig rig;
    // Only the player data of this second rig is used. The parts travel through the link and the
    // frame, not through its take().
    merge_rig data;
    rig.flow.players = data.players.get();
    rig.services.calendar = 77;
    const player_record sent = sent_record("IRIS", "9090");
    // Station 6 is link slot 2 in this race.
    rig.link->slots.slot_of_station[6] = 2;
    // Delivery only queues the parts. One call of vennix_frame then has to take all five, merge
    // the record with the calendar value 77 and leave the queue empty.
    for (std::uint8_t part : {4, 5, 6, 7, 8}) ASSERT_TRUE(deliver_vennix_message(*rig.link, part_message(sent, part, 6)));
    vennix_frame(rig.flow);
    ASSERT_EQ(data.players->players.count(), 1);
    EXPECT_EQ(data.players->players.slot(0).name(), "IRIS");
    EXPECT_EQ(data.players->players.slot(0).last_used(), 77u);
    EXPECT_TRUE(rig.link->remote_records.empty());
}

}  // namespace
}  // namespace tvl
