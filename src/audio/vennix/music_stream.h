#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// One row of the second game's music table (stream number = row index).
struct music_track {
    std::string_view name;
    std::uint8_t level = 0;
    bool loop = false;
    // The level is played as it is, whatever the environment.
    bool fixed_level = false;
};

inline constexpr std::uint16_t music_track_count = 29;

// Row n of the table for stream numbers 1..29; row 0 is empty.
const music_track& music_track_row(std::uint16_t number);

// An open ".str" music stream: five 16-bit channels (front left, front right,
// rear left, rear right, centre) at 31250 Hz in 12-byte frames after a
// 512-byte header.
class music_stream {
public:
    static constexpr std::size_t frame_bytes = 12;
    static constexpr std::size_t data_offset = 512;
    static constexpr std::size_t buffer_bytes = 128 * 1024;

    // Opens and checks a stream file. Throws std::runtime_error "Invalid
    // stream file header" for a missing file, a wrong magic or format words,
    // and "Invalid stream file size" for a file shorter than its header says.
    music_stream(const std::filesystem::path& path, std::string name, bool loop);
    // The same over any seekable stream (a file, or bytes in tests).
    music_stream(std::unique_ptr<std::istream> file, std::string name, bool loop);

    // Fills `frames` frames of five channels; after the end of a one-shot
    // stream (and for a stream without whole frames) the rest is silence.
    // Frames the header promises but the file lacks end the data early.
    void read_frames(std::int16_t* out, std::size_t frames);

    const std::string& name() const { return name_; }
    bool loops() const { return loop_; }
    bool ended() const { return ended_; }
    std::uint32_t size() const { return size_; }
    std::uint64_t position() const { return position_; }

private:
    bool refill();

    std::string name_;
    bool loop_;
    bool ended_ = false;
    std::array<std::uint8_t, 16> header_{};
    std::uint32_t size_ = 0;         // data bytes the header names
    std::uint64_t playable_ = 0;     // whole frames the file really holds, in bytes
    std::uint64_t position_ = 0;     // data bytes consumed
    std::unique_ptr<std::istream> file_;
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    std::size_t buffer_at_ = 0;
};

}  // namespace tvl
