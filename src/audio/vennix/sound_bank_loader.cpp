/*
 * Keeps the registry of loaded banks and answers lookups by sound code or by bank and index.
 * Loading goes from a name to a path, an opened file and a parsed bank, which is then appended or
 * swapped in under the write lock; engine and drone banks also yield parameters from a trailer
 * near the file's end. Load order matters: each appended bank starts at the code where the last
 * one ended, and the speech bank must be second because replacement targets index 1. The loading
 * steps take the non-recursive lock themselves, so a caller must not hold it.
 */
#include "audio/vennix/sound_bank_loader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace tvl {

namespace {

std::atomic<sound_bank_loader*> active_loader{nullptr};

// Indexed by the language number, 0 to max_audio_language.
constexpr std::array<std::string_view, 6> speech_banks = {"english", "french", "german", "italian", "japanese", "spanish"};
constexpr std::size_t trailer_offset = 512;

// The first bank starts at 1, so code 0 is not given out. If that bank has 40 samples it takes
// codes 1 to 40, and the next one starts at its end_code, 41.
std::uint16_t checked_first_code(const std::vector<sound_bank>& banks) {
    return banks.empty() ? std::uint16_t{1} : banks.back().end_code;
}

}  // namespace

float checked_trailer_value(float value) {
    // The finite test must come before the clamp, which would let a NaN through. For example
    // 0.0000005 becomes 0, and -30000000 becomes -1000000.
    if (!std::isfinite(value) || std::fabs(value) < min_trailer_magnitude) return 0.0f;
    return std::clamp(value, -max_trailer_magnitude, max_trailer_magnitude);
}

engine_sound_params read_engine_trailer(std::istream& file, std::uint64_t file_size) {
    std::array<std::uint8_t, sizeof(engine_sound_params::values)> raw{};
    // For a file shorter than 512 bytes the offset is negative; read_bytes_at then reads nothing
    // and leaves zeros, so the parameters are all 0.
    read_bytes_at(file, static_cast<std::int64_t>(file_size) - static_cast<std::int64_t>(trailer_offset), raw.data(),
                  raw.size());
    engine_sound_params params;
    std::memcpy(params.values.data(), raw.data(), raw.size());
    for (float& v : params.values) v = checked_trailer_value(v);
    // Taken from the checked values, so a NaN or an infinity gives flag 0. A value of 1.0 sets the
    // flag, 0.99 does not.
    for (std::size_t i = 0; i < params.layer_flags.size(); ++i) params.layer_flags[i] = params.values[i] >= 1.0f ? 1 : 0;
    return params;
}

drone_sound_params read_drone_trailer(std::istream& file, std::uint64_t file_size) {
    drone_sound_params params;
    read_bytes_at(file, static_cast<std::int64_t>(file_size) - static_cast<std::int64_t>(trailer_offset),
                  params.bytes.data(), params.bytes.size());
    // The trailer is read as floats: each is checked in place.
    for (std::size_t at = 0; at + sizeof(float) <= params.bytes.size(); at += sizeof(float)) {
        float v = 0.0f;
        // Copied out and back because a byte array need not be aligned for float. The 108 bytes
        // make 27 values.
        std::memcpy(&v, params.bytes.data() + at, sizeof v);
        v = checked_trailer_value(v);
        std::memcpy(params.bytes.data() + at, &v, sizeof v);
    }
    return params;
}

std::string_view speech_bank_name(std::uint8_t language) {
    return speech_banks[std::min<std::size_t>(language, max_audio_language)];
}

std::filesystem::path sound_bank_loader::bank_path(std::string_view name) const {
    const std::string relative = fmt::format("AUDIO/{}.bnk", name);
    // Without a path function the name is taken relative to the current directory.
    return data_path_ ? data_path_(relative) : std::filesystem::path(relative);
}

std::pair<std::uint16_t, std::uint16_t> sound_bank_loader::register_sound_bank(std::uint32_t kind, std::string name,
                                                                               std::istream& file, std::size_t index,
                                                                               bool replace) {
    // Only the main thread writes the registry, so the file is parsed before
    // the write lock is taken: the worker is not held up while it is read.
    sound_bank fresh;
    if (replace) {
        std::uint16_t first_code = 0;
        {
            std::shared_lock lock(lock_);
            if (index >= banks_.size()) throw std::runtime_error("Invalid sound bank header");
            // Copied out so the lock can be released during the parse. The index stays valid
            // afterwards because no other thread changes the list.
            first_code = banks_[index].first_code;
        }
        // The replaced bank keeps its place and first code; later banks keep theirs.
        parse_sound_bank(fresh, kind, static_cast<std::uint16_t>(index), first_code, std::move(name), file);
        std::unique_lock lock(lock_);
        // Voices still playing an old sample keep it, and its shared bytes, through their own
        // pointer.
        banks_[index] = std::move(fresh);
        return {banks_[index].first_code, banks_[index].end_code};
    }
    std::size_t id = 0;
    std::uint16_t first_code = 0;
    {
        std::shared_lock lock(lock_);
        id = banks_.size();
        first_code = checked_first_code(banks_);
    }
    parse_sound_bank(fresh, kind, static_cast<std::uint16_t>(id), first_code, std::move(name), file);
    std::unique_lock lock(lock_);
    banks_.push_back(std::move(fresh));
    // The pair is built before the lock is released.
    return {banks_.back().first_code, banks_.back().end_code};
}

void sound_bank_loader::register_file(std::uint32_t kind, std::string_view name, std::size_t index, bool replace,
                                      std::uint64_t* file_size_out, std::ifstream* keep_open) {
    std::ifstream local;
    // With keep_open the caller's stream is used and stays open after the return, so the trailer
    // can be read from it; otherwise the file closes here.
    std::ifstream& file = keep_open ? *keep_open : local;
    // Only a regular file is opened: a named pipe would make the open wait for a writer.
    const std::filesystem::path path = bank_path(name);
    // A missing file also gets as far as the open, which fails and leads to the same exception as
    // a non-regular file.
    if (is_regular_file_or_missing(path)) file.open(path, std::ios::binary | std::ios::ate);
    if (!file.is_open() || !file) throw std::runtime_error("Invalid sound bank header");
    const std::pair<std::uint16_t, std::uint16_t> codes = register_sound_bank(kind, std::string(name), file, index, replace);
    (void)codes;
    if (file_size_out) *file_size_out = stream_size(file);
}

void sound_bank_loader::load_sound_bank(std::string_view name, bool replace) {
    // Index 1 counts only when replacing; an append ignores it.
    register_file(bank_kind_common, name, 1, replace, nullptr, nullptr);
}

void sound_bank_loader::change_audio_language(std::uint8_t language) {
    // Clamped before use so the stored language matches the bank loaded: 9 loads bank name 5 and
    // stores 5.
    language = std::min(language, max_audio_language);
    // The new bank replaces the speech bank only once it has been read whole;
    // a bank that cannot be read leaves the old one and its language.
    load_sound_bank(speech_bank_name(language), true);
    std::unique_lock lock(lock_);
    audio_language_ = language;
}

void sound_bank_loader::load_sound_bank_set(std::uint8_t language) {
    {
        // Released before the first load, because registering a bank locks again. Readers may
        // therefore see a partly filled registry while the set loads.
        std::unique_lock lock(lock_);
        banks_.clear();
        engine_params_.clear();
        drone_params_.clear();
        audio_language_ = std::min(language, max_audio_language);
    }
    load_sound_bank("common", false);
    load_sound_bank(speech_bank_name(audio_language()), false);

    for (int n = 1; n <= 7; ++n) {
        std::ifstream file;
        std::uint64_t size = 0;
        register_file(bank_kind_engine, fmt::format("engine{}", n), 0, false, &size, &file);
        // The trailer is read before locking, so readers do not wait for the file.
        engine_sound_params params = read_engine_trailer(file, size);
        std::unique_lock lock(lock_);
        // The last bank is the one just registered, as only this thread appends. Its first code
        // ties the parameters to its samples.
        params.first_code = banks_.back().first_code;
        engine_params_.push_back(params);
    }
    for (int n = 1; n <= 3; ++n) {
        std::ifstream file;
        std::uint64_t size = 0;
        register_file(bank_kind_drone, fmt::format("drone{}", n), 0, false, &size, &file);
        drone_sound_params params = read_drone_trailer(file, size);
        std::unique_lock lock(lock_);
        // Same pairing as for the engines: parameters and bank are joined by first code.
        params.first_code = banks_.back().first_code;
        drone_params_.push_back(params);
    }
}

std::shared_ptr<const sound_sample> sound_bank_loader::find_sample(std::uint32_t code) const {
    std::shared_lock lock(lock_);
    for (const sound_bank& bank : banks_) {
        // Banks are tried in load order and the first match answers. In a bank starting at 41,
        // code 45 is sample 4. The returned pointer shares ownership, so the sample outlives the
        // lock and a later replacement.
        if (bank.holds(code)) return bank.samples[code - bank.first_code];
    }
    return nullptr;
}

std::shared_ptr<const sound_sample> sound_bank_loader::sample_in_bank(std::size_t bank_id, std::size_t index) const {
    std::shared_lock lock(lock_);
    if (bank_id >= banks_.size() || index >= banks_[bank_id].samples.size()) return nullptr;
    return banks_[bank_id].samples[index];
}

std::size_t sound_bank_loader::bank_count() const {
    std::shared_lock lock(lock_);
    return banks_.size();
}

std::pair<std::uint16_t, std::uint16_t> sound_bank_loader::bank_codes(std::size_t bank_id) const {
    std::shared_lock lock(lock_);
    // A loaded bank starts at code 1 or higher, so {0, 0} cannot be mistaken for one, not even for
    // a bank without samples.
    if (bank_id >= banks_.size()) return {0, 0};
    return {banks_[bank_id].first_code, banks_[bank_id].end_code};
}

std::uint8_t sound_bank_loader::audio_language() const {
    std::shared_lock lock(lock_);
    // Still 255 until a bank set or a language change has stored a language.
    return audio_language_;
}

std::vector<engine_sound_params> sound_bank_loader::engine_params() const {
    std::shared_lock lock(lock_);
    // Returned as a copy, so the caller can use it without the lock while the registry changes.
    return engine_params_;
}

std::vector<drone_sound_params> sound_bank_loader::drone_params() const {
    std::shared_lock lock(lock_);
    return drone_params_;
}

void sound_bank_loader::open_music_stream(std::uint16_t number) {
    std::unique_lock lock(lock_);
    // The old stream goes first, so if the new one throws while being built, none is left open.
    stream_.reset();
    const music_track& row = music_track_row(number);
    const std::string relative = fmt::format("AUDIO/{}.str", row.name);
    const std::filesystem::path path = data_path_ ? data_path_(relative) : std::filesystem::path(relative);
    stream_ = std::make_unique<music_stream>(path, std::string(row.name), row.loop);
}

void sound_bank_loader::close_music_stream() {
    std::unique_lock lock(lock_);
    stream_.reset();
}

void sound_bank_loader::destroy() {
    sound_bank_loader* self = this;
    // Clears the global pointer only if it still names this loader; another loader set since then
    // stays. A failed exchange overwrites its first argument, hence the local copy. This comes
    // before the clearing, so new callers get null rather than a loader being emptied.
    active_loader.compare_exchange_strong(self, nullptr);
    std::unique_lock lock(lock_);
    stream_.reset();
    engine_params_.clear();
    drone_params_.clear();
    banks_.clear();
}

sound_bank_loader* active_bank_loader() { return active_loader.load(std::memory_order_acquire); }

// The release store pairs with the acquire load above: a thread that gets the pointer also sees
// what was written to the loader before it was set.
void set_active_bank_loader(sound_bank_loader* loader) { active_loader.store(loader, std::memory_order_release); }

}  // namespace tvl
