#pragma once

#include <cstdint>
#include <vector>

#include "games/ostrel/sound/sound_output.h"

namespace tvl::test {

// Keeps every request the first game's sounds make, in order.
struct recorded_sound {
    // 'q' queued words, 's' one word sent, 'v' voice (channel, parameter, volume), 't' tune stop,
    // 'c' control command, 'm' music (kind, tune)
    char kind;
    std::vector<std::uint16_t> words;
    bool operator==(const recorded_sound&) const = default;
};

class sound_recorder final : public ostrel_sound_output {
public:
    void queue(std::span<const std::uint16_t> words) override { calls.push_back({'q', {words.begin(), words.end()}}); }
    void send(std::uint16_t word) override { calls.push_back({'s', {word}}); }
    void voice(std::uint8_t channel, std::uint16_t parameter, std::int16_t volume) override {
        calls.push_back({'v', {channel, parameter, static_cast<std::uint16_t>(volume)}});
    }
    void stop_tune() override { calls.push_back({'t', {}}); }
    void push_control(std::uint8_t command) override { calls.push_back({'c', {command}}); }
    void music(std::uint8_t kind, std::uint8_t tune) override { calls.push_back({'m', {kind, tune}}); }

    // The queued commands whose first word is one of `firsts`.
    std::vector<std::vector<std::uint16_t>> queued(std::initializer_list<std::uint16_t> firsts) const {
        std::vector<std::vector<std::uint16_t>> out;
        for (const auto& c : calls) {
            if (c.kind != 'q' || c.words.empty()) continue;
            for (auto f : firsts) {
                if (c.words[0] == f) out.push_back(c.words);
            }
        }
        return out;
    }
    std::vector<recorded_sound> of_kind(char kind) const {
        std::vector<recorded_sound> out;
        for (const auto& c : calls) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }

    std::vector<recorded_sound> calls;
};

}  // namespace tvl::test
