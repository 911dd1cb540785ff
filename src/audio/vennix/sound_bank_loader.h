#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_bank.h"

namespace tvl {

// The engine-sound parameters an engine bank carries in its trailer.
struct engine_sound_params {
    std::uint16_t first_code = 0;
    std::array<std::uint16_t, 4> layer_flags{};  // flag i: parameter i is at least 1.0
    std::array<float, 100> values{};
};

// The drone parameters a drone bank carries in its trailer.
struct drone_sound_params {
    std::uint16_t first_code = 0;
    std::array<std::uint8_t, 108> bytes{};
};

// Trailer values come from the user's files and feed divisions, curves and
// level bytes: each is a finite number within +-max_trailer_magnitude, and
// magnitudes below min_trailer_magnitude (which would divide to infinity)
// read as 0.
inline constexpr float max_trailer_magnitude = 1.0e6f;
inline constexpr float min_trailer_magnitude = 1.0e-6f;
float checked_trailer_value(float value);
// The trailers at 512 bytes before the end of a bank file of `file_size`
// bytes, every value checked; what lies past the end reads as 0.
engine_sound_params read_engine_trailer(std::istream& file, std::uint64_t file_size);
drone_sound_params read_drone_trailer(std::istream& file, std::uint64_t file_size);

// Audio languages and their speech banks.
inline constexpr std::uint8_t max_audio_language = 5;
std::string_view speech_bank_name(std::uint8_t language);

// The registry of the second game's sound banks: every sample gets a global
// sound code, banks taking consecutive ranges in load order from code 1. It
// also holds the open music stream. Banks are written on the main thread
// under the write lock; the sound-call worker and the cue layer read them
// under the read lock.
class sound_bank_loader {
public:
    // The full path of a file in the second game's data folder.
    using path_function = std::function<std::filesystem::path(std::string_view relative)>;

    sound_bank_loader() = default;
    sound_bank_loader(const sound_bank_loader&) = delete;
    sound_bank_loader& operator=(const sound_bank_loader&) = delete;

    void set_data_path(path_function path) { data_path_ = std::move(path); }

    // The twelve banks of a session: "common", the speech bank of the
    // language (above 5 taken as 5), engine1..7 with their parameters and
    // drone1..3 with theirs. Starts from an empty registry; a failing bank
    // throws and leaves the banks loaded before it.
    void load_sound_bank_set(std::uint8_t language);
    // Loads a common-kind bank; with `replace` it takes the place of bank 1
    // (the speech bank), keeping its first code.
    void load_sound_bank(std::string_view name, bool replace);
    // The audio language change of the settings while the game runs. A
    // speech bank that cannot be read throws, and the speech bank and
    // language in effect stay.
    void change_audio_language(std::uint8_t language);

    // Parses `file` into a new bank appended to the registry, or (replace)
    // over bank `index`. Returns the bank's code range as {first, end}.
    std::pair<std::uint16_t, std::uint16_t> register_sound_bank(std::uint32_t kind, std::string name,
                                                                std::istream& file, std::size_t index,
                                                                bool replace);

    // The sample that plays a sound code; null when no bank holds the code.
    std::shared_ptr<const sound_sample> find_sample(std::uint32_t code) const;
    // A sample by bank id and index; null when there is none.
    std::shared_ptr<const sound_sample> sample_in_bank(std::size_t bank_id, std::size_t index) const;

    std::size_t bank_count() const;
    // {first code, end code} of a bank; {0, 0} for none.
    std::pair<std::uint16_t, std::uint16_t> bank_codes(std::size_t bank_id) const;
    std::uint8_t audio_language() const;
    std::vector<engine_sound_params> engine_params() const;
    std::vector<drone_sound_params> drone_params() const;

    // The music stream; opened, read and closed by the sound-call worker only.
    // Throws as `music_stream` does; on failure no stream is open.
    void open_music_stream(std::uint16_t number);
    void close_music_stream();
    music_stream* stream() { return stream_.get(); }

    // Frees everything: banks, parameters and the stream.
    void destroy();

private:
    std::filesystem::path bank_path(std::string_view name) const;
    void register_file(std::uint32_t kind, std::string_view name, std::size_t index, bool replace,
                       std::uint64_t* file_size_out, std::ifstream* keep_open);

    path_function data_path_;
    std::uint8_t audio_language_ = 255;
    mutable std::shared_mutex lock_;
    std::vector<sound_bank> banks_;
    std::vector<engine_sound_params> engine_params_;
    std::vector<drone_sound_params> drone_params_;
    std::unique_ptr<music_stream> stream_;
};

// The loader game code reads; set by its owner while it lives.
sound_bank_loader* active_bank_loader();
void set_active_bank_loader(sound_bank_loader* loader);

}  // namespace tvl
