#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace tvl {

// Where the first game's race sounds go. The program's output hands every
// request to the sound-command senders; tests put a recorder in its place.
// Every request is dropped by the senders while game sound is off.
class ostrel_sound_output {
public:
    virtual ~ostrel_sound_output() = default;
    // A command word and its arguments, as they go to the sound board.
    virtual void queue(std::span<const std::uint16_t> words);
    // A command word without arguments, queued the same way.
    void queue_word(std::uint16_t word) { queue(std::span<const std::uint16_t>(&word, 1)); }
    // One argument-less command word.
    virtual void send(std::uint16_t word);
    // Looping voice `channel` (0-3 the tyre voices, 4-7 the fixed voices):
    // parameter and volume; volume 0 silences it.
    virtual void voice(std::uint8_t channel, std::uint16_t parameter, std::int16_t volume);
    // Stops the playing tune: the full sound reset.
    virtual void stop_tune();
    // An argument-less command straight into the control handler (number 4),
    // which is woken, whether game sound is on or not. Without that handler
    // (no engine runs) the command is dropped and the first drop logged.
    virtual void push_control(std::uint8_t command);
    // A music selection of kind 2 (a tune of the first list) or 3 (of the
    // second list) or another kind (the fall-back tune); tunes 8 to 15 stand
    // for 0 to 7.
    virtual void music(std::uint8_t kind, std::uint8_t tune);

    // The control handler's commands.
    static constexpr std::uint8_t control_stop_tune = 20;
    static constexpr std::uint8_t control_wake = 21;

private:
    std::atomic<bool> control_drop_logged_{false};
};

// The senders' output, shared by every caller.
ostrel_sound_output& sender_sound_output();

}  // namespace tvl
