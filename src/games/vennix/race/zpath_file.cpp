/*
 * Reads a block of zpath samples, versions 4 to 8, onto the end of a zpath_set, and writes a whole
 * set back as a version 8 block. The reader checks counts against the set's limits and the bytes
 * left before it allocates, fills sample slots behind those in use, and raises the used counts
 * last, so input it rejects with an exception adds no paths or samples. Both directions take the
 * sample size from stored_sample_bytes and must keep the same field order.
 */
#include "games/vennix/race/zpath_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tvl {

namespace {

constexpr std::uint32_t first_block_version = 4;
constexpr std::uint32_t last_block_version = 8;

// Every float read from a block passes through here, so a NaN or infinity stops the load instead
// of spreading into later arithmetic.
float finite_value(float value) {
    if (!std::isfinite(value)) throw track_file_error("a zpath value is not a finite number");
    return value;
}

void store_f32(std::vector<std::uint8_t>& out, float value) {
    std::uint8_t bytes[4];
    le::store_f32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void store_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    le::store_u32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// One stored sample of `stored` bytes into the sample (and box) in memory;
// bytes the file does not store stay zero, bytes memory has no room for are
// skipped.
void read_stored_sample(byte_cursor& in, std::size_t stored, path_sample& sample, path_box* box) {
    sample = path_sample{};
    // Takes the full stored size at once, so the cursor lands on the next sample even when the set
    // has no boxes and the last 60 bytes go unused.
    const auto bytes = in.take(stored);
    const std::uint8_t* p = bytes.data();
    for (std::size_t c = 0; c < 3; ++c) sample.position[c] = finite_value(le::load_f32(p + 4 * c));
    for (std::size_t c = 0; c < 4; ++c) sample.orientation[c] = finite_value(le::load_f32(p + 12 + 4 * c));
    if (stored >= 36) {
        sample.progress = finite_value(le::load_f32(p + 28));
        sample.time = le::load_i32(p + 32);
    }
    if (stored >= 40) sample.flag_word = le::load_u32(p + 36);
    if (box != nullptr) {
        *box = path_box{};
        if (stored >= 100) {
            std::array<float, 15> values{};
            for (std::size_t c = 0; c < values.size(); ++c) values[c] = finite_value(le::load_f32(p + 40 + 4 * c));
            // Relies on path_box being 15 floats in the order append_zpath_block writes them:
            // axes, centre, half extents. Changing the struct breaks this copy.
            std::memcpy(box, values.data(), sizeof(path_box));
        }
    }
}

}  // namespace

// The 4-byte time that follows each version 5 sample is not included; the reader adds it. Version
// 6 has no flag word, so its longer form is 36 bytes.
std::size_t stored_sample_bytes(std::uint32_t version, std::uint8_t kind) {
    if (version >= 7) return kind == zpath_samples_28 ? 28 : kind == zpath_samples_40 ? 40 : 100;
    if (version == 6) return kind == zpath_samples_28 ? 28 : 36;
    return 28;
}

void read_zpath_block(byte_cursor& in, zpath_set& set) {
    const std::uint32_t version = in.u32();
    if (version < first_block_version || version > last_block_version) {
        // An unknown version is no error: it empties the set, and the cursor stays just behind the
        // version number.
        set.used_paths = 0;
        set.used_samples = 0;
        set.width = 0.0f;
        return;
    }
    const std::uint32_t n = in.u32();
    // A block without paths leaves the set as it was, its width included.
    if (n == 0) return;
    const std::uint8_t kind = version > 5 ? in.u8() : zpath_samples_28;
    if (kind > zpath_samples_100) throw track_file_error(fmt::format("zpath sample kind {} is unknown", kind));

    // Path tables: n + 1 starts and tags.
    const std::uint64_t entries = std::uint64_t{n} + 1;
    if (entries * 8 > in.remaining()) throw track_file_error("the zpath tables run past the end of the file");
    if (static_cast<std::uint64_t>(set.used_paths) + entries > static_cast<std::uint64_t>(zpath_set::path_table_limit)) {
        throw std::runtime_error(fmt::format("Exceeded limit of {:d} zpaths", zpath_set::path_table_limit));
    }
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(entries));
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(entries));
    // From version 6 on all starts come before all tags; older blocks store them as pairs.
    if (version > 5) {
        for (auto& s : starts) s = in.u32();
        for (auto& t : tags) t = in.u32();
    } else {
        for (std::size_t k = 0; k < starts.size(); ++k) {
            starts[k] = in.u32();
            tags[k] = in.u32();
        }
    }

    const std::uint32_t m = in.u32();
    if (static_cast<std::int64_t>(set.used_samples) + m > set.sample_limit()) {
        throw std::runtime_error(fmt::format("Exceeded limit of {:d} total samples in zpath", set.sample_limit()));
    }
    const std::size_t stored = stored_sample_bytes(version, kind);
    const std::size_t each = stored + (version == 5 ? 4 : 0);
    // The extra 4 bytes are the width behind the samples. Ten version 5 samples need 10 x 32 + 4 =
    // 324 bytes.
    if (std::uint64_t{m} * each + 4 > in.remaining()) throw track_file_error("the zpath samples run past the end of the file");
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Equal neighbours are allowed and describe an empty path. A start may equal m, because
        // the last entry marks an end.
        if (starts[k] > m || (k > 0 && starts[k] < starts[k - 1])) {
            throw track_file_error("the zpath starts are out of order or past the samples");
        }
    }

    // The samples go behind the ones in use; nothing counts them until the
    // whole block has been read.
    const std::size_t base = static_cast<std::size_t>(set.used_samples);
    const std::size_t needed = base + m;
    if (set.samples.size() < needed) {
        set.samples.resize(needed);
        if (set.holds_boxes()) set.boxes.resize(needed);
    }
    for (std::size_t s = 0; s < m; ++s) {
        read_stored_sample(in, stored, set.samples[base + s], set.holds_boxes() ? &set.boxes[base + s] : nullptr);
        // Version 5 keeps a time after each sample; every set in memory has
        // room for it.
        if (version == 5) set.samples[base + s].time = in.i32();
    }
    // The last value read from the block, and so the last point at which bad input can throw. The
    // set's tables and counts change after it.
    const float width = finite_value(in.f32());

    const std::size_t first_entry = static_cast<std::size_t>(set.used_paths);
    const std::size_t table_entries = first_entry + starts.size();
    if (set.path_start.size() < table_entries) {
        set.path_start.resize(table_entries, 0);
        set.path_tag.resize(table_entries, 0);
        set.path_capacity = static_cast<std::int32_t>(table_entries);
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Starts in the block count from its own first sample; in the set they count from the
        // first of all samples. With 100 samples in use, a start of 20 becomes 120.
        set.path_start[first_entry + k] = static_cast<std::int32_t>(base + starts[k]);
        set.path_tag[first_entry + k] = static_cast<std::int32_t>(tags[k]);
    }
    // Grows by n although n + 1 entries were written, so the next block's first entry takes the
    // place of this block's end marker.
    set.used_paths += static_cast<std::int32_t>(n);
    set.used_samples += static_cast<std::int32_t>(m);
    set.sample_capacity = std::max(set.sample_capacity, set.used_samples);
    // Width and kind belong to the whole set, so the block read last decides them.
    set.width = width;
    set.sample_kind = kind;
}

void append_zpath_block(std::vector<std::uint8_t>& out, const zpath_set& set, std::uint8_t kind) {
    kind = std::min<std::uint8_t>(kind, zpath_samples_100);
    // Counts are clamped to what the set really holds, so the number written in the block matches
    // the samples that follow.
    const auto paths = static_cast<std::size_t>(std::max(set.used_paths, 0));
    const auto sample_count = static_cast<std::size_t>(std::clamp<std::int32_t>(
        set.used_samples, 0, static_cast<std::int32_t>(set.samples.size())));
    store_u32(out, last_block_version);
    store_u32(out, static_cast<std::uint32_t>(paths));
    out.push_back(kind);
    // A table shorter than the path count gives zeros, which keeps the n + 1 entries the reader
    // expects.
    auto entry = [](const std::vector<std::int32_t>& table, std::size_t k) {
        return k < table.size() ? static_cast<std::uint32_t>(table[k]) : 0u;
    };
    for (std::size_t k = 0; k <= paths; ++k) store_u32(out, entry(set.path_start, k));
    for (std::size_t k = 0; k <= paths; ++k) store_u32(out, entry(set.path_tag, k));
    store_u32(out, static_cast<std::uint32_t>(sample_count));
    const std::size_t stored = stored_sample_bytes(last_block_version, kind);
    for (std::size_t s = 0; s < sample_count; ++s) {
        const path_sample& sample = set.samples[s];
        for (float v : sample.position) store_f32(out, v);
        for (float v : sample.orientation) store_f32(out, v);
        // At version 8 the sizes are 28, 40 and 100, so this ends a 28-byte sample after its
        // orientation. One path with two 40-byte samples makes 9 + 16 + 4 + 80 + 4 = 113 bytes.
        if (stored < 40) continue;
        store_f32(out, sample.progress);
        store_u32(out, static_cast<std::uint32_t>(sample.time));
        store_u32(out, sample.flag_word);
        if (stored < 100) continue;
        // A sample without a box still writes a zeroed one, since the reader steps by a fixed 100
        // bytes.
        const path_box box = set.holds_boxes() && s < set.boxes.size() ? set.boxes[s] : path_box{};
        for (const auto& axis : box.axis) {
            for (float v : axis) store_f32(out, v);
        }
        for (float v : box.centre) store_f32(out, v);
        for (float v : box.half_extent) store_f32(out, v);
    }
    store_f32(out, set.width);
}

}  // namespace tvl
