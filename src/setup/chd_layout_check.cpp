#include "setup/chd_layout_check.h"

#include "base/regular_file.h"
#include "setup/chd_file_error.h"

#include <libchdr/chd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tvl {

namespace {

// Hunks of real drives are a few KiB (the format itself allows up to 512 KiB);
// a header claiming more is damaged and must not size any buffer.
constexpr std::uint32_t max_hunk_bytes = 16u * 1024 * 1024;
// libchdr sizes its hunk map from the header's hunk count (12 bytes a hunk);
// 2^24 hunks are 64 GiB of drive at the usual 4 KiB hunks.
constexpr std::uint64_t max_hunks = 1ull << 24;

// Stored map entries: versions 1 and 2, versions 3 and 4, an uncompressed
// version 5 map; a compressed version 5 map starts with a 16-byte header
// (u32 length, u48 first offset, u16 check, the bit widths of lengths, self
// and parent references) followed by its bit stream.
constexpr std::uint64_t v1_entry_bytes = 8;
constexpr std::uint64_t v3_entry_bytes = 16;
constexpr std::uint64_t v5_entry_bytes = 4;
constexpr std::uint64_t v5_map_header_bytes = 16;
constexpr std::size_t v5_decoded_entry_bytes = 12;

// The compression kinds of a version 5 map's bit stream come through a
// Huffman code of 16 symbols, codes at most 8 bits long, whose code lengths
// are stored first: 4-bit values, 1 escaping either a literal 1 or a run of
// a length repeated (next value + 3) times.
constexpr unsigned kind_symbols = 16;
constexpr unsigned kind_max_code_bits = 8;
constexpr unsigned code_length_bits = 4;

// Entry kinds, as this check sorts them.
constexpr std::uint8_t kind_compressed = 0;  // `length` bytes at `offset`, at most a hunk
constexpr std::uint8_t kind_stored = 1;      // a whole hunk at `offset`
constexpr std::uint8_t kind_self = 2;        // a copy of hunk `offset`
constexpr std::uint8_t kind_other = 3;       // nothing read from this file

// Version 5 decoded kinds: codecs 0 to 3, uncompressed, self, parent.
constexpr std::uint8_t v5_none = 4;
constexpr std::uint8_t v5_self = 5;
// Versions 3 and 4 entry types (low four bits of the flags byte).
constexpr std::uint8_t v3_compressed = 1;
constexpr std::uint8_t v3_uncompressed = 2;
constexpr std::uint8_t v3_self = 4;

[[noreturn]] void refuse() {
    throw chd_file_error(CHDERR_INVALID_DATA);
}

std::uint64_t load_be(const std::uint8_t* bytes, unsigned count) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Reads bits first to last, most significant first; zero past the end, as
// libchdr reads them.
class bit_reader {
public:
    explicit bit_reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    unsigned read(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i, ++position_) {
            const std::size_t byte = position_ / 8;
            const unsigned bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - position_ % 8)) & 1u : 0u;
            value = value << 1 | bit;
        }
        return value;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
};

// The code lengths in front of a compressed map must describe a code that
// fits its table: no run past the 16 symbols, no code longer than 8 bits,
// no more codes of a length than there is room for.
void check_kind_code(const std::vector<std::uint8_t>& stream) {
    bit_reader bits(stream);
    std::array<unsigned, kind_symbols> lengths{};
    unsigned symbol = 0;
    while (symbol < kind_symbols) {
        unsigned value = bits.read(code_length_bits);
        if (value != 1) {
            lengths[symbol++] = value;
            continue;
        }
        value = bits.read(code_length_bits);
        if (value == 1) {
            lengths[symbol++] = 1;
            continue;
        }
        const unsigned repeat = bits.read(code_length_bits) + 3;
        if (repeat > kind_symbols - symbol) {
            refuse();
        }
        for (unsigned i = 0; i < repeat; ++i) lengths[symbol++] = value;
    }
    unsigned room = 0;
    for (const unsigned length : lengths) {
        if (length > kind_max_code_bits) {
            refuse();
        }
        if (length != 0) room += 1u << (kind_max_code_bits - length);
    }
    if (room > (1u << kind_max_code_bits)) {
        refuse();
    }
}

}  // namespace

chd_layout_check::chd_layout_check(const std::filesystem::path& path) : name_(path.string()) {
    // Only a regular file is opened: a named pipe would make the open wait for
    // a writer, and the check could never end. A missing file is the
    // library's to report.
    if (!is_regular_file_or_missing(path)) throw chd_file_error(CHDERR_INVALID_FILE);
    chd_header header{};
    const chd_error result = chd_read_header(name_.c_str(), &header);
    if (result != CHDERR_NONE) {
        throw chd_file_error(static_cast<std::int32_t>(result));
    }
    std::error_code error;
    file_size_ = std::filesystem::file_size(path, error);
    if (error) {
        throw chd_file_error(CHDERR_FILE_NOT_FOUND);
    }
    version_ = header.version;
    if (header.hunkbytes == 0 || header.hunkbytes > max_hunk_bytes || header.totalhunks > max_hunks) {
        throw chd_file_error(CHDERR_INVALID_FILE);
    }
    if (version_ >= 5) {
        // libchdr keeps one decoder per codec and frees it once for every
        // slot that names it.
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t k = i + 1; k < 4; ++k) {
                if (header.compression[i] != CHD_CODEC_NONE && header.compression[i] == header.compression[k]) {
                    refuse();
                }
            }
        }
    }
    const std::uint64_t hunks = header.totalhunks;
    std::uint64_t map_start = header.length;
    std::uint64_t map_bytes = 0;
    std::ifstream file(path, std::ios::binary);
    if (version_ <= 2) {
        map_bytes = hunks * v1_entry_bytes;
    } else if (version_ <= 4) {
        map_bytes = hunks * v3_entry_bytes;
    } else if (header.compression[0] == CHD_CODEC_NONE) {
        map_start = header.mapoffset;
        map_bytes = hunks * v5_entry_bytes;
    } else {
        map_start = header.mapoffset;
        if (map_start > file_size_ || file_size_ - map_start < v5_map_header_bytes) {
            throw chd_file_error(CHDERR_INVALID_FILE);
        }
        std::array<std::uint8_t, v5_map_header_bytes> map_header{};
        file.seekg(static_cast<std::streamoff>(map_start));
        if (!file.read(reinterpret_cast<char*>(map_header.data()), map_header.size())) {
            throw chd_file_error(CHDERR_READ_ERROR);
        }
        const std::uint64_t stream_bytes = load_be(map_header.data(), 4);
        // Bit widths of lengths (24-bit), self and parent references (32-bit).
        if (map_header[12] > 24 || map_header[13] > 32 || map_header[14] > 32) {
            refuse();
        }
        if (stream_bytes > file_size_ - map_start - v5_map_header_bytes) {
            throw chd_file_error(CHDERR_INVALID_FILE);
        }
        // The code lengths take at most 16 x 12 bits.
        std::vector<std::uint8_t> stream(std::min<std::uint64_t>(stream_bytes, 32));
        if (!file.read(reinterpret_cast<char*>(stream.data()), static_cast<std::streamsize>(stream.size()))) {
            throw chd_file_error(CHDERR_READ_ERROR);
        }
        check_kind_code(stream);
        return;
    }
    if (map_start > file_size_ || map_bytes > file_size_ - map_start) {
        throw chd_file_error(CHDERR_INVALID_FILE);
    }
    if (version_ <= 4) {
        map_start_ = map_start;
        map_file_ = std::move(file);
    }
}

chd_layout_check::map_entry chd_layout_check::entry_of(const chd_header& header, std::uint32_t hunk) {
    map_entry entry;
    if (version_ >= 5) {
        if (header.compression[0] == CHD_CODEC_NONE || header.rawmap == nullptr ||
            header.mapentrybytes != v5_decoded_entry_bytes) {
            // Uncompressed maps: whole hunks read into a hunk-sized buffer.
            entry.kind = kind_other;
            return entry;
        }
        const std::uint8_t* raw = header.rawmap + std::size_t{hunk} * v5_decoded_entry_bytes;
        entry.offset = load_be(raw + 4, 6);
        entry.length = load_be(raw + 1, 3);
        entry.kind = raw[0] <= 3          ? kind_compressed
                     : raw[0] == v5_none ? kind_stored
                     : raw[0] == v5_self ? kind_self
                                         : kind_other;
        return entry;
    }
    const std::uint64_t entry_bytes = version_ <= 2 ? v1_entry_bytes : v3_entry_bytes;
    std::array<std::uint8_t, v3_entry_bytes> raw{};
    map_file_.clear();
    map_file_.seekg(static_cast<std::streamoff>(map_start_ + std::uint64_t{hunk} * entry_bytes));
    if (!map_file_.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(entry_bytes))) {
        throw chd_file_error(CHDERR_READ_ERROR);
    }
    if (version_ <= 2) {
        // 44-bit offset, 20-bit length; a hunk-long block is stored as is.
        const std::uint64_t word = load_be(raw.data(), 8);
        entry.offset = word & ((1ull << 44) - 1);
        entry.length = word >> 44;
        entry.kind = kind_compressed;
        return entry;
    }
    entry.offset = load_be(raw.data(), 8);
    entry.length = load_be(raw.data() + 12, 2) | std::uint64_t{raw[14]} << 16;
    const std::uint8_t type = raw[15] & 0x0f;
    entry.kind = type == v3_compressed     ? kind_compressed
                 : type == v3_uncompressed ? kind_stored
                 : type == v3_self         ? kind_self
                                           : kind_other;
    return entry;
}

void chd_layout_check::check_hunk(const chd_header& header, std::uint32_t hunk) {
    if (hunk >= header.totalhunks) {
        return;  // libchdr answers that itself
    }
    const map_entry entry = entry_of(header, hunk);
    switch (entry.kind) {
    case kind_compressed:
        if (entry.length > header.hunkbytes || entry.offset > file_size_ || entry.length > file_size_ - entry.offset) {
            refuse();
        }
        break;
    case kind_stored:
        if (entry.offset > file_size_ || header.hunkbytes > file_size_ - entry.offset) {
            refuse();
        }
        break;
    case kind_self: {
        // libchdr reads the named hunk in its place, recursively: only an
        // earlier hunk that holds data of its own ends that.
        if (entry.offset >= hunk) {
            refuse();
        }
        const map_entry target = entry_of(header, static_cast<std::uint32_t>(entry.offset));
        if (target.kind == kind_self) {
            refuse();
        }
        check_hunk(header, static_cast<std::uint32_t>(entry.offset));
        break;
    }
    default:
        break;
    }
}

}  // namespace tvl
