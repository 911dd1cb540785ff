#include <gtest/gtest.h>

#include "runtime/cabinet_status.h"

namespace tvl {
namespace {

struct vennix_rig {
    vennix_status_exchange exchange;
    vennix_own_status own;
    std::int64_t now = 200000;
    vennix_rig() {
        own.own_station = 0;
        own.block.fill(0x21);
    }
    // One period; true when it prepared a message.
    bool period(std::int64_t step_ms = 4) {
        now += step_ms;
        const std::uint32_t before = exchange.messages_built;
        exchange.run(own, now);
        return exchange.messages_built != before;
    }
};

TEST(vennix_status, without_the_slow_flag_every_period_prepares_a_message) {
    vennix_rig rig;
    EXPECT_TRUE(rig.period());
    EXPECT_TRUE(rig.period());
    ASSERT_TRUE(rig.exchange.pending);
    const vennix_status_message& m = *rig.exchange.pending;
    EXPECT_EQ(m.type, 26);
    EXPECT_EQ(m.sequence, 2u);
    EXPECT_EQ(m.now_ms, rig.now);
    EXPECT_EQ(m.status[0], 0x21);
    EXPECT_EQ(m.digests[0], status_digest(rig.own.block));
    for (std::size_t s = 1; s < 8; ++s) EXPECT_EQ(m.digests[s], 0u);
}

TEST(vennix_status, with_the_slow_flag_an_unchanged_status_goes_every_four_seconds) {
    vennix_rig rig;
    rig.own.slow_status = true;
    EXPECT_TRUE(rig.period());  // the digest is new
    EXPECT_EQ(rig.exchange.stations[0].countdown_ms, (100u + 4000u) * 2);
    int sent = 0;
    for (int i = 0; i < 1000; ++i) sent += rig.period() ? 1 : 0;  // 4000 ms
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(rig.period());
    rig.own.block[5] = 0x99;
    EXPECT_TRUE(rig.period());  // a changed status goes at once
}

TEST(vennix_status, live_stations_raise_the_latency_to_twice_their_delay) {
    vennix_rig rig;
    rig.exchange.stations[2].countdown_ms = 5000;
    rig.own.delays_ms[2] = 300;
    rig.own.delays_ms[5] = 900;  // not live: ignored
    rig.period();
    EXPECT_EQ(rig.exchange.latency_ms, 600u);
    rig.period();
    EXPECT_EQ(rig.exchange.stations[0].countdown_ms, 1200u);
    // Without an own station number the latency stays at 100.
    rig.own.own_station = 255;
    rig.period();
    EXPECT_EQ(rig.exchange.latency_ms, 100u);
}

TEST(vennix_status, a_station_not_heard_for_800_ms_forces_a_message) {
    vennix_rig rig;
    rig.own.slow_status = true;
    rig.exchange.stations[4].countdown_ms = 3950;  // at least 3900: heard now
    rig.exchange.stations[4].digest = 0;
    rig.period();  // digests differ: sent
    EXPECT_FALSE(rig.period(60));  // countdown 3886: below the limit, heard 64 ms ago
    EXPECT_FALSE(rig.period(700));
    EXPECT_TRUE(rig.period(100));  // more than 800 ms since last heard
    EXPECT_EQ(rig.exchange.stations[4].last_heard_ms, rig.now);
}

}  // namespace
}  // namespace tvl
