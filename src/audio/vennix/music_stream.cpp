/*
 * Holds the music table and streams five-channel frames from a file through a block buffer. The
 * constructor checks the header and works out playable_, the whole-frame byte count that bounds
 * all later reading. read_frames then copies frames out, calling refill whenever the buffer runs
 * dry, and either rewinds or ends at playable_. position_ counts bytes handed out, not bytes read
 * from the file, so it lags behind the file pointer by what is still buffered.
 */
#include "audio/vennix/music_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/regular_file.h"
#include "assets/binary_file.h"

namespace tvl {

namespace {

// The row index is the stream number, so reordering rows changes which track a number plays. The
// fields are name, level, loop and fixed_level; row 5, for example, loops at level 225 and is
// subject to the environment factor.
constexpr std::array<music_track, music_track_count + 1> music_tracks = {{
    {"", 0, false, false},
    {"select", 158, true, true},
    {"track1", 245, true, false},
    {"track2", 250, true, false},
    {"track3", 190, true, false},
    {"track4", 225, true, false},
    {"track5", 240, true, false},
    {"track6", 220, true, false},
    {"track7", 220, true, false},
    {"peelout1", 180, false, true},
    {"peelout2", 180, false, true},
    {"peelout3", 180, false, true},
    {"peelout4", 180, false, true},
    {"peelout5", 180, false, true},
    {"peelout6", 180, false, true},
    {"peelout7", 180, false, true},
    {"peelout8", 180, false, true},
    {"peelout9", 180, false, true},
    {"peelout10", 180, false, true},
    {"peelout11", 180, false, true},
    {"peelout12", 180, false, true},
    {"gameover", 180, false, true},
    {"finish", 180, false, true},
    {"finish1", 180, false, true},
    {"finish2", 180, false, true},
    {"finish3", 180, false, true},
    {"freegame", 200, false, true},
    {"theostrel", 240, true, false},
    {"movie1", 240, false, true},
    {"kelbo", 250, false, true},
}};

[[noreturn]] void bad_stream_header() { throw std::runtime_error("Invalid stream file header"); }

}  // namespace

// Numbers above 29 fall back to row 0, so the returned reference is valid for any argument.
const music_track& music_track_row(std::uint16_t number) {
    return music_tracks[number <= music_track_count ? number : 0];
}

namespace {

std::unique_ptr<std::istream> open_stream_file(const std::filesystem::path& path) {
    if (!is_regular_file_or_missing(path)) bad_stream_header();
    auto file = std::make_unique<std::ifstream>();
    // Has to come before open, because a file buffer may ignore the request once the file is in
    // use.
    file->rdbuf()->pubsetbuf(nullptr, 0);  // reads go through the stream's own buffer
    file->open(path, std::ios::binary);
    if (!*file) bad_stream_header();
    return file;
}

}  // namespace

music_stream::music_stream(const std::filesystem::path& path, std::string name, bool loop)
    : music_stream(open_stream_file(path), std::move(name), loop) {}

music_stream::music_stream(std::unique_ptr<std::istream> file, std::string name, bool loop)
    : name_(std::move(name)), loop_(loop), file_(std::move(file)), buffer_(buffer_bytes) {
    if (!file_ || !*file_) bad_stream_header();
    file_->seekg(0, std::ios::end);
    const std::streamoff end = file_->tellg();
    const std::uint64_t file_size = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    // A stream in a failed state ignores seeks, so the state is cleared before each rewind.
    file_->clear();
    file_->seekg(0);
    file_->read(reinterpret_cast<char*>(header_.data()), static_cast<std::streamsize>(header_.size()));
    if (file_->gcount() != static_cast<std::streamsize>(header_.size()) ||
        std::memcmp(header_.data(), "STRM", 4) != 0 || load_u32(header_.data() + 8) != 54 ||
        load_u32(header_.data() + 12) != 82) {
        bad_stream_header();
    }
    size_ = load_u32(header_.data() + 4);
    // The sum is done in 64 bits, as a size near the 32-bit maximum would otherwise wrap and pass.
    if (file_size < std::uint64_t{size_} + 16) throw std::runtime_error("Invalid stream file size");
    // Only whole frames that the file really holds are played.
    const std::uint64_t held = file_size > data_offset ? file_size - data_offset : 0;
    // The size check allows for 16 header bytes but data starts at 512, so a file can pass and
    // still be short. With size 1200 and a 1300-byte file, 788 bytes are held, which makes 65
    // frames or 780 bytes.
    playable_ = std::min<std::uint64_t>(size_, held) / frame_bytes * frame_bytes;
    file_->clear();
    file_->seekg(data_offset);
    ended_ = playable_ == 0;
}

// Called only with an empty buffer, which it overwrites from the start. It asks for at most 10922
// whole frames (131064 bytes), so no frame straddles two reads. False means no frame was gained.
bool music_stream::refill() {
    const std::uint64_t left = playable_ - position_ - (buffered_ - buffer_at_);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_bytes / frame_bytes * frame_bytes));
    if (want == 0) return false;
    file_->read(buffer_.data(), static_cast<std::streamsize>(want));
    const std::size_t got = static_cast<std::size_t>(std::max<std::streamsize>(file_->gcount(), 0)) / frame_bytes * frame_bytes;
    // A short read sets the end and fail flags, which would block the next read or rewind.
    file_->clear();
    buffered_ = got;
    buffer_at_ = 0;
    if (got == 0) playable_ = position_;  // the file shrank: its end is the stream's end
    return got != 0;
}

void music_stream::read_frames(std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && !ended_) {
        if (position_ >= playable_) {
            // The test for playable_ being 0 stops a looping stream from rewinding forever when
            // its file yields nothing. ended_ is set only when a further frame is wanted, so a
            // read that finishes exactly on the last frame leaves it false until the next call.
            if (!loop_ || playable_ == 0) {
                ended_ = true;
                break;
            }
            file_->clear();
            file_->seekg(data_offset);
            position_ = 0;
            buffered_ = buffer_at_ = 0;
        }
        // After a failed refill playable_ equals position_, so going round again takes the
        // end-of-data branch above.
        if (buffer_at_ == buffered_ && !refill()) continue;
        const std::size_t take = std::min(frames - done, (buffered_ - buffer_at_) / frame_bytes);
        for (std::size_t f = 0; f < take; ++f) {
            // Five channels; the frame's last two bytes are not played.
            std::memcpy(out + (done + f) * 5, buffer_.data() + buffer_at_ + f * frame_bytes, 10);
        }
        buffer_at_ += take * frame_bytes;
        position_ += take * frame_bytes;
        done += take;
    }
    if (done < frames) std::memset(out + done * 5, 0, (frames - done) * 5 * sizeof(std::int16_t));
}

}  // namespace tvl
