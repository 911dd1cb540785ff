#pragma once

#include "setup/disk_image.h"
#include "setup/drivefs_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvl {

// One regular file of the drive with what reading it needs.
struct drivefs_file_info {
    std::uint32_t index = 0;
    std::uint32_t size = 0;
    std::string path;  // full path, "/"-separated, as stored (case-sensitive)
    std::string name;
    std::array<std::uint8_t, 8> opaque{};  // header bytes 16 to 23, kept as they are
    std::array<std::uint32_t, drivefs::data_copies> extent_counts{};
    std::uint32_t copy_count = 0;  // number of non-empty extent lists
    std::array<drivefs::extent_list, drivefs::data_copies> extents{};
};

// Mounts the arcade drive's file system inside a disk image and reads its
// files. Every structure read from the image is checked before it is used:
// a damaged drive gives an exception, never a read outside the image.
class drivefs_reader {
public:
    struct string_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using file_table = std::unordered_map<std::string, drivefs_file_info, string_hash, std::equal_to<>>;

    // Directories deeper than this are not walked.
    static constexpr unsigned max_directory_depth = 64;

    // Takes the image over and mounts it. Throws std::runtime_error "Home block
    // does not have expected ID" when the drive has no home block, and
    // tvl::drivefs_error when the image is too short to hold one. Damage behind
    // a home block is logged and the next copy tried.
    explicit drivefs_reader(std::unique_ptr<disk_image> image);

    const file_table& files() const { return files_; }
    // The file under `path`, or null.
    const drivefs_file_info* find(std::string_view path) const;

    // Whole reads are for small files; larger ones are streamed.
    static constexpr std::uint64_t whole_read_limit = 64ull << 20;

    // The file's bytes, merged from its data copies, read in pieces. Throws
    // tvl::drivefs_error code 1 (the path as extra text) when there is no such
    // file and code 3 when its size is above `max_bytes`: a damaged header
    // can claim any size up to the drive's.
    std::vector<std::uint8_t> read_file(std::string_view path, std::uint64_t max_bytes = whole_read_limit);
    // The first `length` bytes of the merged file (fewer when the file is
    // shorter or its copies disagree sooner); only those bytes are read.
    std::vector<std::uint8_t> read_file_head(std::string_view path, std::size_t length);

    disk_image& image() { return *image_; }
    std::uint32_t shift() const { return shift_; }
    // Block numbers of the home copies found (0: absent); copy 0 is block 1.
    const std::array<std::uint32_t, 3>& home_copy_blocks() const { return home_blocks_; }
    // The copy whose structures were read (0 to 2), or -1 when none completed.
    int home_copy_in_use() const { return home_copy_in_use_; }
    std::size_t index_record_count() const { return index_.size(); }

    // Reads `size` bytes through one extent list (the first `count` extents):
    // extents are checked against the image, the data is cut or padded with
    // zeros to `size`.
    std::vector<std::uint8_t> read_extents(std::uint32_t size, const drivefs::extent_list& list,
                                           std::uint32_t count);

private:
    using header_block = std::array<std::uint8_t, drivefs::header_bytes>;

    void read_block(std::uint64_t block, std::uint8_t* destination);
    header_block read_header(const drivefs::index_record& record, std::uint32_t expected_id);
    std::vector<std::uint8_t> read_header_data(const header_block& header, std::uint64_t max_bytes);
    void mount_with_home_copy(std::size_t copy);
    void walk(std::uint32_t index_number, const std::string& path, unsigned depth);
    void walk_directory(const header_block& header, const std::string& prefix, unsigned depth);

    std::unique_ptr<disk_image> image_;
    std::uint32_t shift_ = 0;
    std::vector<drivefs::index_record> index_;
    file_table files_;
    std::vector<drivefs_file_info> file_list_;
    std::vector<bool> visited_directories_;
    std::uint64_t entry_allowance_ = 0;  // directory entries one walk may visit
    std::uint64_t entry_budget_ = 0;
    std::uint64_t directory_bytes_allowance_ = 0;
    std::uint64_t directory_bytes_budget_ = 0;
    std::array<std::uint8_t, drivefs::home_kept_bytes> home_data_{};
    header_block index_sys_header_{};
    std::array<std::uint32_t, 3> home_blocks_{};
    std::array<std::array<std::uint8_t, drivefs::block_size>, 3> home_copies_{};
    int home_copy_in_use_ = -1;
};

// Reads a file's data copies front to back in pieces and merges them piece by
// piece, so that reading costs a few pieces of memory beyond what the caller
// keeps, whatever size the header claims. The merge is that of
// merge_drivefs_copies: the stream ends early where the copies disagree.
class drivefs_file_stream {
public:
    static constexpr std::size_t default_piece_bytes = 256u << 10;

    // `copy_count` (0 to 3) copies, copy c read through the first counts[c]
    // extents of lists[c]; a copy's bytes past its extents are zero. Throws
    // tvl::drivefs_error code 3 for a size beyond the image or a count above
    // 20, code 2 for an extent outside the image.
    drivefs_file_stream(drivefs_reader& reader, std::uint32_t size,
                        const std::array<drivefs::extent_list, drivefs::data_copies>& lists,
                        const std::array<std::uint32_t, drivefs::data_copies>& counts, std::uint32_t copy_count,
                        std::size_t piece_bytes = default_piece_bytes);
    // The file's first copies, as reading the whole file takes them.
    drivefs_file_stream(drivefs_reader& reader, const drivefs_file_info& file,
                        std::size_t piece_bytes = default_piece_bytes);

    // Appends up to `max_bytes` more merged bytes to `out`; returns how many.
    std::size_t read(std::vector<std::uint8_t>& out, std::size_t max_bytes);
    // Appends everything that is left.
    void read_rest(std::vector<std::uint8_t>& out);
    // True at the end of the file or where the copies disagreed.
    bool finished() const { return finished_; }
    std::uint32_t size() const { return size_; }

private:
    void fill(std::size_t copy, std::uint8_t* destination, std::size_t length);

    disk_image& image_;
    std::uint32_t shift_;
    std::uint32_t size_;
    std::size_t piece_bytes_;
    std::uint32_t copy_count_;
    std::array<drivefs::extent_list, drivefs::data_copies> lists_{};
    std::array<std::uint32_t, drivefs::data_copies> counts_{};
    std::array<std::vector<std::uint8_t>, drivefs::data_copies> pieces_;
    std::uint64_t position_ = 0;
    bool finished_ = false;
};

// The extent reading of `reader`, as the extraction copies files.
std::vector<std::uint8_t> drivefs_read_extents(drivefs_reader& reader, std::uint32_t size,
                                               const drivefs::extent_list& list,
                                               std::uint32_t count);

// Merges equally long copies of a file: two copies are cut at their first
// difference; with three, each byte is the value held by two copies and the
// result is cut where all three differ.
std::vector<std::uint8_t> merge_drivefs_copies(std::vector<std::vector<std::uint8_t>>& copies);

}  // namespace tvl
