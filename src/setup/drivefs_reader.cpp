/*
 * Mounts a drive file system from a disk image and reads its files, whose data can be stored in up
 * to three copies. The constructor looks for the home blocks and tries them in turn: each leads to
 * index.sys, whose records locate the file headers, and a recursive walk from the root directory
 * collects the files into a map by path. File data, index.sys and directories are read through
 * drivefs_file_stream, which reads the same range of each copy in use and merges them byte by
 * byte. Budgets, a depth limit and range checks bound the work that damaged input can cause.
 */
#include "setup/drivefs_reader.h"

#include "setup/drivefs_error.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace tvl {

using namespace drivefs;

namespace {

// A real drive has at most about one directory entry per block (every file
// has a header block of its own); more means entries that loop over the same
// blocks, which would only cost time.
constexpr std::uint64_t extra_entry_allowance = 1024;
// An image of about 2 GiB, with its 4,194,304 blocks, reaches this cap.
constexpr std::uint64_t max_entry_budget = 1ull << 22;
// Likewise for the bytes of directory data one walk reads.
constexpr std::uint64_t extra_directory_bytes = 1ull << 20;
// An image of 255 MiB reaches this cap once the 1 MiB above is added.
constexpr std::uint64_t max_directory_bytes = 256ull << 20;
// Directory entries name index records with 24 bits: records past these can
// never be reached, so an index.sys claiming more is damaged.
constexpr std::uint64_t max_index_bytes = (std::uint64_t{dir_entry_index_mask} + 1) * index_record_bytes;

// A first block of 0 ends the list, and extents behind it are ignored. A full list has no such
// mark and gives 20.
std::uint32_t extent_count_of(const extent_list& list) {
    std::uint32_t count = 0;
    while (count < list.size() && list[count].first_block != 0) {
        ++count;
    }
    return count;
}

extent_list load_extent_list(const std::uint8_t* bytes) {
    extent_list list;
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].first_block = load_u32(bytes + i * extent_bytes);
        list[i].block_count = load_u32(bytes + i * extent_bytes + 4);
    }
    return list;
}

// The lists lie back to back: copy 1 starts at 24 + 160 = 184 and copy 2 at 344, which ends at
// 504, the header's size.
extent_list header_extents(const std::uint8_t* header, std::size_t copy) {
    return load_extent_list(header + header_extents_offset + copy * extent_list_bytes);
}

// The copies a header's data is read from: its lists up to the first empty one.
std::uint32_t leading_copies(const std::array<std::uint32_t, data_copies>& counts) {
    // Counts of 3, 0 and 2 give 1: a list behind an empty one is not used.
    std::uint32_t copies = 0;
    while (copies < data_copies && counts[copies] != 0) {
        ++copies;
    }
    return copies;
}

}  // namespace

// Merges whole copies by the rule that drivefs_file_stream::read applies piece by piece. A single
// copy is taken as it is, two must agree, and of three the majority wins; the result ends before
// the first byte that cannot be settled, or with the shortest copy. The first copy is moved from,
// so the caller must not rely on its contents afterwards.
std::vector<std::uint8_t> merge_drivefs_copies(std::vector<std::vector<std::uint8_t>>& copies) {
    if (copies.empty()) {
        return {};
    }
    if (copies.size() == 1) {
        return std::move(copies[0]);
    }
    std::vector<std::uint8_t> merged = std::move(copies[0]);
    const auto& second = copies[1];
    const std::size_t length = std::min(merged.size(), second.size());
    if (copies.size() == 2) {
        std::size_t i = 0;
        // With 1 2 3 4 against 1 2 9 4 the result is 1 2: two copies cannot show which of them is
        // right.
        while (i < length && merged[i] == second[i]) {
            ++i;
        }
        merged.resize(i);
        return merged;
    }
    const auto& third = copies[2];
    const std::size_t all = std::min(length, third.size());
    std::size_t i = 0;
    for (; i < all; ++i) {
        const std::uint8_t a = merged[i], b = second[i], c = third[i];
        if (a == b || a == c) {
            continue;
        }
        // The first copy is outvoted here: 5, 7, 7 becomes 7, while 5, 6, 7 has no majority and
        // ends the result.
        if (b == c) {
            merged[i] = b;
            continue;
        }
        break;
    }
    merged.resize(i);
    return merged;
}

drivefs_reader::drivefs_reader(std::unique_ptr<disk_image> image) : image_(std::move(image)) {
    if (!image_) {
        throw std::invalid_argument("No disk image to mount");
    }
    std::array<std::uint8_t, block_size> block{};
    if (!image_->read(block.data(), block.size(), 2 * block_size, block_size)) {
        throw drivefs_error(drivefs_error::invalid_seek);
    }
    // The file system counts its home block as block 1. Found at image block 2, it shows that
    // everything lies one block further on, so shift_ is added to the block numbers in later
    // reads; found at image block 1, there is nothing to add.
    if (load_u32(block.data()) == home_block_id) {
        shift_ = 1;
    } else {
        if (!image_->read(block.data(), block.size(), block_size, block_size)) {
            throw drivefs_error(drivefs_error::invalid_seek);
        }
        if (load_u32(block.data()) != home_block_id) {
            throw std::runtime_error("Home block does not have expected ID");
        }
        shift_ = 0;
    }
    home_blocks_[0] = 1;
    home_copies_[0] = block;

    const std::uint64_t blocks = std::min<std::uint64_t>(image_->size() / block_size, home_search_blocks);
    for (std::uint64_t k = 1; k <= 2; ++k) {
        // The further copies are looked for near one third and two thirds of the range, rounded
        // down to a multiple of 256, plus 1. For 512,000 blocks that gives 170,497 and 341,249.
        // Below 768 blocks the first candidate is 1, the home block already read.
        const std::uint64_t candidate = ((k * blocks / 3) & ~std::uint64_t{255}) + 1;
        if (candidate >= blocks) {
            break;
        }
        read_block(candidate, block.data());
        if (load_u32(block.data()) == home_block_id) {
            home_blocks_[k] = static_cast<std::uint32_t>(candidate);
            home_copies_[k] = block;
        }
    }

    // Worked out once from the image size; each mount attempt starts again with the full
    // allowances. A 1 GiB image gets 2,097,152 + 1,024 entries, but its directory bytes are capped
    // at 256 MiB.
    entry_allowance_ = std::min(image_->size() / block_size + extra_entry_allowance, max_entry_budget);
    directory_bytes_allowance_ = std::min(image_->size() + extra_directory_bytes, max_directory_bytes);
    for (std::size_t copy = 0; copy < home_blocks_.size(); ++copy) {
        // Zero marks a home copy that was not found; no candidate is ever block 0.
        if (home_blocks_[copy] == 0) {
            continue;
        }
        try {
            // A failure at any step of the mount, down to a single directory, lands in the handler
            // below and the next home copy is tried. The constructor itself returns even when none
            // of them mounts.
            mount_with_home_copy(copy);
            home_copy_in_use_ = static_cast<int>(copy);
            break;
        } catch (const std::exception& error) {
            spdlog::error("Error while reading data using home block #{:d}: {}", copy + 1, error.what());
        }
    }

    files_.reserve(file_list_.size());
    for (auto& file : file_list_) {
        // The first of two files under one path stays.
        files_.try_emplace(file.path, std::move(file));
    }
    // The list and the visited flags serve the walk alone, so their memory is given back once the
    // map is filled.
    file_list_.clear();
    file_list_.shrink_to_fit();
    visited_directories_.clear();
}

// Goes from the home block to the header of index.sys, to its records, to the directory tree. A
// previous attempt may have stopped halfway, so the index, the file list, the visited flags and
// both budgets are set anew before the walk.
void drivefs_reader::mount_with_home_copy(std::size_t copy) {
    const auto& home = home_copies_[copy];
    std::copy_n(home.begin(), home_data_.size(), home_data_.begin());

    index_record index_sys;
    for (std::size_t i = 0; i < data_copies; ++i) {
        index_sys.header_blocks[i] = load_u32(home.data() + home_index_sys_offset + 4 * i);
    }
    index_sys_header_ = read_header(index_sys, index_sys_header_id);

    const auto data = read_header_data(index_sys_header_, max_index_bytes);
    // Records are 12 bytes with no padding, so a remainder means damage. Data cut short where the
    // copies disagree can fail this test too.
    if (data.size() % index_record_bytes != 0) {
        throw std::runtime_error("index.sys file size did not match expected size");
    }
    index_.clear();
    index_.resize(data.size() / index_record_bytes);
    for (std::size_t r = 0; r < index_.size(); ++r) {
        for (std::size_t i = 0; i < data_copies; ++i) {
            index_[r].header_blocks[i] = load_u32(data.data() + r * index_record_bytes + 4 * i);
        }
    }

    file_list_.clear();
    // walk uses its index number unchecked, so record 2 must exist before the first call.
    if (index_.size() <= root_index) {
        throw std::runtime_error("index.sys does not hold the root directory");
    }
    visited_directories_.assign(index_.size(), false);
    entry_budget_ = entry_allowance_;
    directory_bytes_budget_ = directory_bytes_allowance_;
    walk(root_index, {}, 0);
}

// Takes a block number as the file system counts it: block 1 with a shift of 1 is read at byte
// 1024. The 64-bit type keeps the product from wrapping for large 32-bit block numbers.
void drivefs_reader::read_block(std::uint64_t block, std::uint8_t* destination) {
    if (!image_->read(destination, block_size, (block + shift_) * block_size, block_size)) {
        throw drivefs_error(drivefs_error::invalid_seek);
    }
}

// The record names up to three places for the same header; the first block that starts with the
// expected ID is used, without comparing it to the others.
drivefs_reader::header_block drivefs_reader::read_header(const index_record& record,
                                                         std::uint32_t expected_id) {
    std::array<std::uint8_t, block_size> block{};
    for (const std::uint32_t number : record.header_blocks) {
        read_block(number, block.data());
        if (load_u32(block.data()) == expected_id) {
            header_block header;
            std::copy_n(block.begin(), header.size(), header.begin());
            return header;
        }
    }
    throw std::runtime_error("Block does not have expected index.sys or file header");
}

// The size comes from the drive, so it is held against the limit before read_rest reserves that
// much memory. The result is shorter than the size where the copies disagree, and empty if the
// first extent list is.
std::vector<std::uint8_t> drivefs_reader::read_header_data(const header_block& header,
                                                           std::uint64_t max_bytes) {
    const std::uint32_t size = load_u32(header.data() + header_size_offset);
    if (size > max_bytes) {
        throw drivefs_error(drivefs_error::invalid_read_range);
    }
    std::array<extent_list, data_copies> lists;
    std::array<std::uint32_t, data_copies> counts{};
    for (std::size_t copy = 0; copy < data_copies; ++copy) {
        lists[copy] = header_extents(header.data(), copy);
        counts[copy] = extent_count_of(lists[copy]);
    }
    drivefs_file_stream stream(*this, size, lists, counts, leading_copies(counts));
    std::vector<std::uint8_t> data;
    stream.read_rest(data);
    return data;
}

// Reads one list as the single copy, so there is nothing to compare and the bytes pass unchanged.
// A count of 0 gives `size` zeros, because the copy still counts as present.
std::vector<std::uint8_t> drivefs_reader::read_extents(std::uint32_t size, const extent_list& list,
                                                       std::uint32_t count) {
    std::array<extent_list, data_copies> lists{list};
    drivefs_file_stream stream(*this, size, lists, {count, 0, 0}, 1);
    std::vector<std::uint8_t> data;
    stream.read_rest(data);
    return data;
}

// Adds a file to the list or hands a directory to walk_directory, which calls back here for each
// usable entry. `index_number` must lie inside index_. Files carry no visited mark, so one linked
// under two paths is listed under both.
void drivefs_reader::walk(std::uint32_t index_number, const std::string& path, unsigned depth) {
    const auto header = read_header(index_[index_number], file_header_id);
    if (header[header_type_offset] == directory_type) {
        if (visited_directories_[index_number]) {
            // A directory reached a second time (a loop or a second link).
            return;
        }
        // Set before the entries are read, so that an entry leading back here finds the mark and
        // the recursion ends.
        visited_directories_[index_number] = true;
        // Each level of directories adds two stack frames, so this limit also bounds the stack.
        if (depth >= max_directory_depth) {
            spdlog::warn("Drive directory \"{}\" lies too deep and was skipped", path);
            return;
        }
        walk_directory(header, path, depth + 1);
        return;
    }
    if (index_number == root_index && path.empty()) {
        return;  // a root that is not a directory holds nothing
    }
    drivefs_file_info info;
    info.index = index_number;
    info.size = load_u32(header.data() + header_size_offset);
    info.path = path;
    // For "a/b/c.bin" the name is "c.bin"; a path without a slash is its own name.
    const auto slash = path.rfind('/');
    info.name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::copy_n(header.begin() + header_opaque_offset, info.opaque.size(), info.opaque.begin());
    for (std::size_t copy = 0; copy < data_copies; ++copy) {
        info.extents[copy] = header_extents(header.data(), copy);
        info.extent_counts[copy] = extent_count_of(info.extents[copy]);
        // Counts the lists that are not empty, even behind an empty one: counts of 3, 0 and 2 make
        // 2 here, while the stream reads just the leading one.
        if (info.extent_counts[copy] != 0) {
            ++info.copy_count;
        }
    }
    file_list_.push_back(std::move(info));
}

void drivefs_reader::walk_directory(const header_block& header, const std::string& prefix,
                                    unsigned depth) {
    // Each copy that will be read costs the directory's full size: 4096 bytes in three copies cost
    // 12,288. The charge is made before the read, so an oversized claim is refused without
    // touching the data.
    std::uint64_t cost = 0;
    for (std::size_t copy = 0; copy < data_copies; ++copy) {
        if (extent_count_of(header_extents(header.data(), copy)) == 0) {
            break;
        }
        cost += load_u32(header.data() + header_size_offset);
    }
    if (cost > directory_bytes_budget_) {
        throw std::runtime_error("Drive directories hold more data than the drive can");
    }
    directory_bytes_budget_ -= cost;
    const auto data = read_header_data(header, max_directory_bytes);
    std::size_t pos = 0;
    // pos stays at or below data.size(), which keeps this subtraction and the one below from
    // wrapping.
    while (data.size() - pos >= dir_entry_fixed_bytes) {
        const std::uint8_t* entry = data.data() + pos;
        const std::uint32_t word = load_u32(entry);
        if (word == 0) {
            break;
        }
        const std::size_t field = entry[4] != 0 ? entry[4] : dir_entry_long_name_bytes;
        if (data.size() - pos - dir_entry_fixed_bytes < field) {
            break;  // the name field runs past the directory's data
        }
        // Moves on before the checks that skip an entry, so a skipped one cannot hold the loop in
        // place. A field of 12 bytes makes an entry of 17. Skipped entries use up the budget as
        // well.
        pos += dir_entry_fixed_bytes + field;
        if (entry_budget_ == 0) {
            throw std::runtime_error("Drive directories hold more entries than the drive can");
        }
        --entry_budget_;

        const char* name_start = reinterpret_cast<const char*>(entry + dir_entry_fixed_bytes);
        const auto name_end = std::find(name_start, name_start + field, '\0');
        if (name_end == name_start + field) {
            continue;  // the name does not end inside its field
        }
        const std::string_view name(name_start, static_cast<std::size_t>(name_end - name_start));
        if (name.empty() || name == "." || name == "..") {
            continue;
        }
        const std::uint32_t index_number = word & dir_entry_index_mask;
        // An entry past the index is passed over, which keeps the number valid for walk.
        if (index_number >= index_.size()) {
            continue;
        }
        // Entries of the root get no leading slash, so lookups must leave it out too.
        std::string path = prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
        walk(index_number, path, depth);
    }
}

// Matches the path exactly as the walk built it; null means no such file.
const drivefs_file_info* drivefs_reader::find(std::string_view path) const {
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> drivefs_reader::read_file(std::string_view path, std::uint64_t max_bytes) {
    const drivefs_file_info* file = find(path);
    if (file == nullptr) {
        throw drivefs_error(drivefs_error::no_such_file, std::string(path));
    }
    // Checks the size in the header; the data returned can be shorter when the copies disagree.
    if (file->size > max_bytes) {
        throw drivefs_error(drivefs_error::invalid_read_range);
    }
    drivefs_file_stream stream(*this, *file);
    std::vector<std::uint8_t> data;
    stream.read_rest(data);
    return data;
}

std::vector<std::uint8_t> drivefs_reader::read_file_head(std::string_view path, std::size_t length) {
    const drivefs_file_info* file = find(path);
    if (file == nullptr) {
        throw drivefs_error(drivefs_error::no_such_file, std::string(path));
    }
    // The piece size is set to the wanted length, so that no more than the head is read from each
    // copy.
    drivefs_file_stream stream(*this, *file, std::max<std::size_t>(length, 1));
    std::vector<std::uint8_t> data;
    while (data.size() < length && !stream.finished()) {
        stream.read(data, length - data.size());
    }
    return data;
}

// Checks the extents of the copies in use up front, so that fill can compute offsets from them
// without further tests. piece_bytes is raised to at least 1: with 0, read would take nothing
// without finishing, and read_rest would loop forever.
drivefs_file_stream::drivefs_file_stream(drivefs_reader& reader, std::uint32_t size,
                                         const std::array<extent_list, data_copies>& lists,
                                         const std::array<std::uint32_t, data_copies>& counts,
                                         std::uint32_t copy_count, std::size_t piece_bytes)
    : image_(reader.image()), shift_(reader.shift()), size_(size), piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      copy_count_(std::min<std::uint32_t>(copy_count, data_copies)), lists_(lists), counts_(counts) {
    // No file is larger than the drive that holds it.
    if (size > image_.size()) {
        throw drivefs_error(drivefs_error::invalid_read_range);
    }
    const std::uint64_t image_size = image_.size();
    for (std::uint32_t copy = 0; copy < copy_count_; ++copy) {
        if (counts_[copy] > extents_per_list) {
            throw drivefs_error(drivefs_error::invalid_read_range);
        }
        for (std::uint32_t i = 0; i < counts_[copy]; ++i) {
            const extent& e = lists_[copy][i];
            const std::uint64_t start = (std::uint64_t{e.first_block} + shift_) * block_size;
            const std::uint64_t length = std::uint64_t{e.block_count} * block_size;
            // The first test keeps the subtraction from wrapping. In an image of 10,240 bytes, an
            // extent starting at 9,216 may have two blocks but not three.
            if (start > image_size || length > image_size - start) {
                throw drivefs_error(drivefs_error::invalid_seek);
            }
        }
    }
    finished_ = size_ == 0 || copy_count_ == 0;
}

// Copies behind an empty list are left out, as in read_header_data.
drivefs_file_stream::drivefs_file_stream(drivefs_reader& reader, const drivefs_file_info& file,
                                         std::size_t piece_bytes)
    : drivefs_file_stream(reader, file.size, file.extents, file.extent_counts,
                          std::min(leading_copies(file.extent_counts), file.copy_count), piece_bytes) {}

// Leaves position_ alone, so that read can fetch the same range from one copy after another.
void drivefs_file_stream::fill(std::size_t copy, std::uint8_t* destination, std::size_t length) {
    // Bytes [position, position + length) of the copy: through its extents
    // in order, zero past their end.
    std::uint64_t extent_start = 0;
    std::size_t done = 0;
    for (std::uint32_t i = 0; i < counts_[copy] && done < length; ++i) {
        const extent& e = lists_[copy][i];
        // With extents of 1024 and 1536 bytes, position 900 and length 300, the first gives its
        // last 124 bytes and the second its first 176.
        const std::uint64_t extent_length = std::uint64_t{e.block_count} * block_size;
        const std::uint64_t wanted = position_ + done;
        // Extents that end at or before the wanted byte are passed over. The wanted byte is never
        // before extent_start, so the subtraction below cannot wrap.
        if (wanted < extent_start + extent_length) {
            const std::uint64_t within = wanted - extent_start;
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(extent_length - within, length - done));
            const std::uint64_t offset = (std::uint64_t{e.first_block} + shift_) * block_size + within;
            if (!image_.read(destination + done, length - done, offset, take)) {
                throw drivefs_error(drivefs_error::invalid_seek);
            }
            done += take;
        }
        extent_start += extent_length;
    }
    std::fill(destination + done, destination + length, std::uint8_t{0});
}

// Appends the next merged bytes and returns their number, which may be less than asked for because
// of the piece size; callers loop until finished(). A `max_bytes` of 0 returns 0 without ending
// the stream.
std::size_t drivefs_file_stream::read(std::vector<std::uint8_t>& out, std::size_t max_bytes) {
    if (finished_) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(
        std::min<std::uint64_t>({max_bytes, piece_bytes_, std::uint64_t{size_} - position_}));
    if (length == 0) {
        return 0;
    }
    // The first copy goes straight into `out`; the others are merged into it.
    const std::size_t before = out.size();
    out.resize(before + length);
    // Taken after the resize, which may move the vector's storage.
    std::uint8_t* merged = out.data() + before;
    fill(0, merged, length);
    for (std::uint32_t copy = 1; copy < copy_count_; ++copy) {
        pieces_[copy].resize(length);
        fill(copy, pieces_[copy].data(), length);
    }
    std::size_t taken = length;
    if (copy_count_ == 2) {
        const std::uint8_t* second = pieces_[1].data();
        taken = static_cast<std::size_t>(std::mismatch(merged, merged + length, second).first - merged);
    } else if (copy_count_ == 3) {
        const std::uint8_t* second = pieces_[1].data();
        const std::uint8_t* third = pieces_[2].data();
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t a = merged[i], b = second[i], c = third[i];
            if (a == b || a == c) {
                continue;
            }
            // No two copies agree, so just the bytes before this one are kept.
            if (b != c) {
                taken = i;
                break;
            }
            merged[i] = b;
        }
    }
    out.resize(before + taken);
    position_ += taken;
    // A piece cut short ends the stream for good, though position_ is still below size_. To tell
    // this from a complete file, compare the number of bytes received with the size.
    if (taken < length || position_ == size_) {
        finished_ = true;
    }
    return taken;
}

// Reserves the rest at once, so the pieces are appended without moving the data. The loop ends
// because each read either advances position_ or sets finished_.
void drivefs_file_stream::read_rest(std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + (size_ - position_));
    while (!finished_) {
        read(out, size_);
    }
}

// Only forwards; the size and the extents are checked by the stream that read_extents creates.
std::vector<std::uint8_t> drivefs_read_extents(drivefs_reader& reader, std::uint32_t size,
                                               const extent_list& list, std::uint32_t count) {
    return reader.read_extents(size, list, count);
}

}  // namespace tvl
