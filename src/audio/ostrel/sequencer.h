#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <span>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sequence_catalogue.h"
#include "audio/ostrel/sound_rom.h"
#include "audio/ostrel/voice_record.h"

namespace tvl {

inline constexpr std::int32_t no_player = -1;

// One byte-code player on one of the 16 tracks.
struct sequence_player {
    std::int32_t next = no_player;
    std::int32_t number = 0;
    std::uint32_t program_counter = 0;
    std::int32_t note_value = 0;
    std::int32_t wait = 0;
    std::int32_t release = 0;
    std::int32_t sequence_id = -1;
    std::int32_t tie = 0;
    bool active = false;
    std::uint32_t priority = 0;
    std::int32_t volume = 0;
    std::int32_t articulation = 0;
    std::int32_t transpose = 0;
    std::int32_t tempo = 4096;
    std::int32_t cents = 0;
    std::int32_t portamento = 0;
    std::int32_t slide = 0;
    std::int32_t call_depth = 0;
    std::int32_t loop_depth = 0;
    std::array<std::uint32_t, 5> call_stack{};
    std::array<std::uint32_t, 5> loop_return{};
    std::array<std::int32_t, 5> loop_count{};
    std::int32_t fade_counter = 0;
    std::int32_t fade_rate = 0;
    std::int32_t fade_fraction = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t sound_index = -1;
    std::int32_t level = 63;
    std::int32_t modulation1 = 255;
    std::int32_t modulation2 = 0;
    std::int32_t pan = 0;
    std::int32_t distance = 0;
    std::int32_t voice_tag = 0;
    std::int32_t stop_state = 0;  // -1 stop now, -2 fading out
};

// Handler 7: music and multi-part sequences. Each 4 ms tick steps every
// track's players through their byte code in the ROM image; the last player
// of a track drives the track's voice record.
class sequencer {
public:
    static constexpr std::size_t track_count = 16;
    static constexpr std::size_t player_count = 24;
    // Instructions one player may run in one tick before its byte code is
    // taken to loop without a note and the sequence is ended.
    static constexpr int instruction_budget = 4096;

    sequencer(const sound_rom& rom, voice_records& records, const std::atomic<std::int64_t>& tick_number)
        : rom_(rom), records_(records), tick_number_(tick_number) {
        reset();
    }

    void reset();
    void handle(const command_record& record);
    void tick(std::size_t track);
    // Ticks every track that has a player, then rebuilds the change list.
    void tick_all();

    const sequence_player& player(std::size_t i) const { return players_[i]; }
    std::int32_t track_head(std::size_t track) const { return heads_[track]; }
    voice_record* track_voice(std::size_t track) const { return voices_[track]; }
    std::array<std::int32_t, 32>& variables() { return variables_; }
    std::uint32_t note_table_base = 0;
    void seed(std::uint32_t value) { random_.seed(value); }

private:
    enum class run_result { note, ended };

    void start_sequence(std::int32_t id, std::span<const track_entry> tracks);
    void free_player(std::int32_t i);
    std::int32_t take_free_player();
    void end_player(sequence_player& p, voice_record* voice, bool last);
    void set_up_voice(sequence_player& p, voice_record& voice);
    run_result run(sequence_player& p, voice_record* voice, bool last);
    std::int32_t operand(sequence_player& p, std::int32_t which);

    const sound_rom& rom_;
    voice_records& records_;
    const std::atomic<std::int64_t>& tick_number_;
    std::array<std::int32_t, track_count> heads_{};
    std::array<voice_record*, track_count> voices_{};
    std::array<sequence_player, player_count> players_{};
    std::int32_t free_head_ = no_player;
    std::uint32_t flags_ = 0;
    std::array<std::int32_t, 32> variables_{};
    std::minstd_rand random_{1};
};

}  // namespace tvl
