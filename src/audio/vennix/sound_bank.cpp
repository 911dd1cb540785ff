/*
 * Turns a bank file into a sound_bank: a 16-byte header and a table of file offsets lead to one
 * 24-byte entry per sample, and the entries lead to the sample data. Header, table and entries are
 * checked against the file size before the sample list is filled, and the data is then read once
 * into a buffer the samples share. The stream helpers clear the stream's error state around their
 * work, so a short read does not make the next one fail.
 */
#include "audio/vennix/sound_bank.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "assets/binary_file.h"

namespace tvl {

namespace {

// Indexed by bank kind, so the order must match the bank_kind constants.
constexpr std::array<std::array<char, 4>, 3> kind_magic = {{{'A', 'S', 'N', 'D'}, {'A', 'M', 'A', 'N'}, {'A', 'E', 'N', 'G'}}};
constexpr std::size_t header_size = 16;
constexpr std::size_t entry_size = 24;

[[noreturn]] void bad_bank_header() { throw std::runtime_error("Invalid sound bank header"); }

// Data and loop fields are byte offsets from the start of the file, not sample counts;
// parse_sound_bank and place_loop convert them.
sound_sample_entry decode_entry(const std::uint8_t* p) {
    sound_sample_entry e;
    e.unused = load_u16(p);
    e.front_back_pan = p[2];
    e.left_right_pan = p[3];
    e.sample_rate = load_u16(p + 4);
    e.centre_only = load_u16(p + 6);
    e.data_start = load_u32(p + 8);
    e.data_end = load_u32(p + 12);
    e.loop_start = load_u32(p + 16);
    e.loop_end = load_u32(p + 20);
    return e;
}

// Lengths and loop points in samples from the data start, kept inside the data.
void place_loop(sound_sample& s) {
    const sound_sample_entry& e = s.entry;
    if (e.loop_start == 0 && e.loop_end == 0) return;
    // Signed 64-bit, so an offset before data_start comes out negative and is clamped to 0 instead
    // of wrapping to a huge position.
    const auto from_start = [&](std::uint32_t offset) -> std::int64_t {
        return (static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(e.data_start)) >> 1;
    };
    const std::int64_t length = s.length;
    // With data_start 1000, a loop_end of 1200 becomes sample 100. A zero loop_end stands for the
    // end of the data, a zero loop_start for its first sample.
    const std::int64_t end = e.loop_end != 0 ? std::clamp<std::int64_t>(from_start(e.loop_end), 0, length) : length;
    const std::int64_t start = e.loop_start != 0 ? std::clamp<std::int64_t>(from_start(e.loop_start), 0, length) : 0;
    if (start >= end) return;  // an empty loop plays to the end once
    s.loop_start = static_cast<std::uint32_t>(start);
    s.loop_end = static_cast<std::uint32_t>(end);
    s.looping = true;
}

}  // namespace

// The range check comes first because a sample without data has length 0 and a null buffer.
std::int16_t sound_sample::at(std::uint32_t position) const {
    if (position >= length) return 0;
    std::int16_t v = 0;
    std::memcpy(&v, bytes->data() + byte_offset + std::size_t{position} * 2, 2);
    return v;
}

void sound_sample::copy(std::uint32_t position, std::uint32_t count, std::int16_t* out) const {
    // The data is little-endian, as the program's only target is.
    std::memcpy(out, bytes->data() + byte_offset + std::size_t{position} * 2, std::size_t{count} * 2);
}

// Leaves the read position at the end, so a reader must seek before reading. A failed seek or tell
// counts as size 0.
std::uint64_t stream_size(std::istream& file) {
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.clear();
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::size_t read_bytes_at(std::istream& file, std::int64_t offset, void* out, std::size_t count) {
    if (count == 0) return 0;
    // Zeroed before the read, so a bad offset or a short read leaves zeros rather than old
    // contents.
    std::memset(out, 0, count);
    if (offset < 0) return 0;
    file.clear();
    file.seekg(offset, std::ios::beg);
    if (!file) {
        file.clear();
        return 0;
    }
    file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    const std::size_t got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    file.clear();
    return got;
}

void parse_sound_bank(sound_bank& bank, std::uint32_t kind, std::uint16_t id, std::uint16_t first_code,
                      std::string name, std::istream& file) {
    // The bank is overwritten before the file is checked; if a check throws, it has no samples and
    // an empty code range. Callers that need the old bank parse into a fresh one.
    bank.kind = kind;
    bank.id = id;
    bank.first_code = first_code;
    bank.end_code = first_code;
    bank.name = std::move(name);
    bank.samples.clear();

    const std::uint64_t file_size = stream_size(file);
    std::array<std::uint8_t, header_size> header{};
    // The kind is tested first, as it indexes kind_magic further on.
    if (kind >= kind_magic.size() || read_bytes_at(file, 0, header.data(), header.size()) != header.size() ||
        std::memcmp(header.data(), kind_magic[kind].data(), 4) != 0) {
        bad_bank_header();
    }
    // The stored size leaves out the header: a value of 1000 needs a file of at least 1016 bytes.
    if (file_size < std::uint64_t{load_u32(header.data() + 4)} + header_size || file_size > max_sound_bank_bytes) {
        throw std::runtime_error("Invalid sound bank size");
    }
    const std::uint32_t count = load_u32(header.data() + 12);
    // The offset table must lie in the file and the codes must fit in 16 bits,
    // so a damaged count never sizes an allocation.
    if (header_size + std::uint64_t{count} * 4 > file_size || std::uint32_t{first_code} + count > 0xFFFF) bad_bank_header();

    std::vector<std::uint8_t> table(std::size_t{count} * 4);
    read_bytes_at(file, header_size, table.data(), table.size());
    std::vector<sound_sample_entry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = load_u32(table.data() + std::size_t{i} * 4);
        std::array<std::uint8_t, entry_size> raw{};
        // Added in 64 bits, so an offset near the 32-bit limit cannot wrap and pass the test.
        if (std::uint64_t{offset} + entry_size > file_size ||
            read_bytes_at(file, offset, raw.data(), raw.size()) != raw.size()) {
            bad_bank_header();
        }
        entries.push_back(decode_entry(raw.data()));
    }

    // One read of the bytes the samples cover, shared by all of them, so
    // entries pointing at the same data cannot multiply the memory used.
    std::uint64_t region_start = file_size;
    // Start at the file's end and end at 0 mark an empty region, so a bank without usable data
    // reads nothing.
    std::uint64_t region_end = 0;
    // An end before the start makes an empty sample, and an end past the file is cut to the file.
    const auto data_end = [&](const sound_sample_entry& e) {
        return std::min<std::uint64_t>(std::max(e.data_end, e.data_start), file_size);
    };
    for (const sound_sample_entry& e : entries) {
        if (e.data_start >= file_size) continue;
        region_start = std::min<std::uint64_t>(region_start, e.data_start);
        region_end = std::max(region_end, data_end(e));
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    if (region_end > region_start) {
        bytes->resize(static_cast<std::size_t>(region_end - region_start));
        read_bytes_at(file, static_cast<std::int64_t>(region_start), bytes->data(), bytes->size());
    }

    bank.samples.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto s = std::make_shared<sound_sample>();
        s->index = static_cast<std::uint16_t>(i);
        s->bank_id = id;
        const sound_sample_entry& e = entries[i];
        if (e.data_start < file_size) {
            s->entry = e;
            s->bytes = bytes;
            // Entries covering 1000..3000 and 2000..5000 give a region from 1000 to 5000; the
            // second sample then has byte offset 1000 and length 1500. An odd last byte is
            // dropped.
            s->byte_offset = static_cast<std::size_t>(e.data_start - region_start);
            s->length = static_cast<std::uint32_t>((data_end(e) - e.data_start) / 2);
            place_loop(*s);
        }
        // A sample without data is added too, so that a code minus first_code stays the right
        // index.
        bank.samples.push_back(std::move(s));
    }
    bank.end_code = static_cast<std::uint16_t>(first_code + count);
}

}  // namespace tvl
