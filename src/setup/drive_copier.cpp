/*
 * Copies the files of an extraction plan out of a disk image with several threads. The
 * destinations must exist beforehand, which create_plan_files sees to, because the copy opens them
 * without creating them. copy_plan then starts readers that share one copy_run: each claims chunk
 * numbers from an atomic counter, reads the chunk's pieces into a buffer of its own and writes
 * them at their file offsets, so the readers need no order among themselves. The first failure is
 * kept under a lock and raises a stop flag; after the joins it is thrown, or the totals are
 * returned.
 */
#include "setup/drive_copier.h"

#include "setup/chd_image.h"
#include "setup/drivefs_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tvl {

namespace {

[[noreturn]] void throw_errno() {
    throw std::system_error(errno, std::generic_category());
}

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice.
class file_descriptor {
public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) : fd_(fd) {}
    ~file_descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;

    int get() const { return fd_; }
    // Takes `fd` over; the descriptor held so far must be closed already.
    void reset(int fd) { fd_ = fd; }
    // Closes now and reports a failed close: some file systems report
    // failed writes only here.
    void close() {
        if (fd_ >= 0) {
            const int fd = fd_;
            // Cleared before the close, so that the destructor does not close the number a second
            // time when this throws. On Linux the descriptor is gone even after EINTR, hence no
            // retry.
            fd_ = -1;
            if (::close(fd) != 0 && errno != EINTR) {
                throw_errno();
            }
        }
    }

private:
    int fd_ = -1;
};

int open_for_writing(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw_errno();
    }
    return fd;
}

// pwrite may take fewer bytes than asked: of 100 bytes with 60 written, the next turn writes 40 at
// offset + 60.
void write_all(int fd, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    while (length != 0) {
        const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw_errno();
        }
        if (written == 0) {
            throw std::system_error(std::make_error_code(std::errc::io_error));
        }
        data += written;
        length -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
}

// Consecutive bytes of one file inside a reader's buffer.
struct write_run {
    std::uint32_t file;
    std::uint64_t file_offset;
    std::size_t buffer_offset;
    std::size_t length;
};

class copy_run {
public:
    copy_run(const extraction_plan& plan, const drive_copy_hooks& hooks)
        : plan_(plan), hooks_(hooks), remaining_(plan.files().size()) {
        for (std::size_t i = 0; i < plan.files().size(); ++i) {
            remaining_[i].store(plan.files()[i].mapped_bytes);
        }
    }

    void reader(const std::function<std::unique_ptr<disk_image>()>& open_image) {
        // Lives outside the try so that the handlers can name the file at hand. No exception may
        // leave a thread's function, as that would end the process.
        std::string file_name;
        try {
            auto image = open_image();
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(plan_.chunk_bytes()));
            std::vector<write_run> runs;
            file_descriptor output;
            std::uint32_t output_file = no_file;
            while (!stop_.load()) {
                // Each index goes to one reader. The counter runs past the last chunk, once per
                // reader that finds nothing left.
                const std::size_t index = next_chunk_.fetch_add(1);
                if (index >= plan_.chunks().size()) {
                    break;
                }
                if (hooks_.cancelled && hooks_.cancelled()) {
                    cancelled_.store(true);
                    stop_.store(true);
                    break;
                }
                const auto& chunk = plan_.chunks()[index];
                const auto* pieces = plan_.pieces().data() + chunk.first_piece;
                if (hooks_.chunk_started) {
                    hooks_.chunk_started(plan_.files()[pieces[0].file]);
                }
                std::size_t used = 0;
                runs.clear();
                for (std::size_t p = 0; p < chunk.piece_count; ++p) {
                    const auto& piece = pieces[p];
                    // A piece that no longer fits makes room first: with a 100-byte buffer and 80
                    // bytes used, a piece of 30 is read to the buffer's start after the flush.
                    if (used + piece.length > buffer.size()) {
                        flush(runs, buffer, output, output_file, file_name);
                        used = 0;
                    }
                    file_name = plan_.files()[piece.file].name;
                    if (!image->read(buffer.data() + used, buffer.size() - used, piece.image_offset, piece.length)) {
                        throw drivefs_error(drivefs_error::invalid_seek);
                    }
                    // A gap in the file starts a new run even where the buffer has none. Two
                    // 4096-byte pieces at file offsets 0 and 4096, read one behind the other,
                    // become one run of 8192.
                    if (!runs.empty() && runs.back().file == piece.file &&
                        runs.back().file_offset + runs.back().length == piece.file_offset &&
                        runs.back().buffer_offset + runs.back().length == used) {
                        runs.back().length += piece.length;
                    } else {
                        runs.push_back({piece.file, piece.file_offset, used, piece.length});
                    }
                    used += piece.length;
                }
                flush(runs, buffer, output, output_file, file_name);
            }
            file_name = output_file == no_file ? std::string() : plan_.files()[output_file].name;
            output.close();
            if (const auto* chd = dynamic_cast<const chd_image*>(image.get())) {
                hunks_.fetch_add(chd->hunks_decompressed());
            }
        } catch (const std::exception& error) {
            fail(file_name, error.what(), true);
        } catch (...) {
            fail(file_name, {}, false);
        }
    }

    void fail(const std::string& file_name, const std::string& text, bool standard) {
        std::lock_guard lock(failure_lock_);
        if (!failure_) {
            failure_.emplace(file_name, text, standard);
        }
        stop_.store(true);
    }

    // Reads failure_ without the lock, so the readers must be joined first. A failure outranks a
    // cancellation.
    drive_copy_outcome finish() {
        if (failure_) {
            throw *failure_;
        }
        return {cancelled_.load(), hunks_.load()};
    }

private:
    static constexpr std::uint32_t no_file = ~std::uint32_t{0};

    void flush(std::vector<write_run>& runs, const std::vector<std::uint8_t>& buffer, file_descriptor& output,
               std::uint32_t& output_file, std::string& file_name) {
        for (const auto& run : runs) {
            const auto& file = plan_.files()[run.file];
            file_name = file.name;
            if (run.file != output_file) {
                // reset drops the old number without closing it, so the close comes first.
                // output_file names a file only while that file is open.
                output.close();
                output_file = no_file;
                output.reset(open_for_writing(file.destination, 0));
                output_file = run.file;
            }
            write_all(output.get(), buffer.data() + run.buffer_offset, run.length, run.file_offset);
            if (hooks_.bytes_written) {
                hooks_.bytes_written(run.length);
            }
            // fetch_sub returns the count before subtracting, so the write that brings it to zero
            // sees its own length. With 8192 left and two writes of 4096, the first gets 8192 and
            // the second 4096, which reports the file.
            if (remaining_[run.file].fetch_sub(run.length) == run.length && hooks_.file_finished) {
                hooks_.file_finished(file);
            }
        }
        runs.clear();
    }

    const extraction_plan& plan_;
    const drive_copy_hooks& hooks_;
    std::vector<std::atomic<std::uint64_t>> remaining_;
    std::atomic<std::size_t> next_chunk_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> hunks_{0};
    std::mutex failure_lock_;
    std::optional<drive_copy_error> failure_;
};

}  // namespace

void create_plan_files(const extraction_plan& plan) {
    for (const auto& file : plan.files()) {
        try {
            // O_TRUNC drops old contents, so ranges that no piece covers read as zeros.
            file_descriptor output(open_for_writing(file.destination, O_CREAT | O_TRUNC));
            // fallocate refuses a length of zero, and such a file is already complete.
            if (file.size != 0) {
                // Reserving the space shows a full disk now; where the file
                // system cannot, the file is just given its size.
                int result;
                do {
                    result = ::fallocate(output.get(), 0, 0, static_cast<off_t>(file.size));
                } while (result != 0 && errno == EINTR);
                if (result != 0) {
                    if (errno != EOPNOTSUPP && errno != ENOSYS) {
                        throw_errno();
                    }
                    if (::ftruncate(output.get(), static_cast<off_t>(file.size)) != 0) {
                        throw_errno();
                    }
                }
            }
            output.close();
        } catch (const std::exception& error) {
            throw drive_copy_error(file.name, error.what(), true);
        }
    }
}

drive_copy_outcome copy_plan(const extraction_plan& plan,
                             const std::function<std::unique_ptr<disk_image>()>& open_image,
                             unsigned threads, const drive_copy_hooks& hooks) {
    if (hooks.file_finished) {
        for (const auto& file : plan.files()) {
            if (file.mapped_bytes == 0) {
                hooks.file_finished(file);  // all zeros: complete once created
            }
        }
    }
    copy_run run(plan, hooks);
    // Zero threads give one reader, and 16 threads for 5 chunks give 5. A plan without chunks
    // still starts one, which opens an image and finds nothing to take.
    const std::size_t readers =
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(plan.chunks().size(), 1));
    std::vector<std::thread> started;
    started.reserve(readers);
    try {
        for (std::size_t i = 0; i < readers; ++i) {
            started.emplace_back([&run, &open_image] { run.reader(open_image); });
        }
    } catch (const std::exception& error) {
        // Readers already started are told to stop and are joined below; destroying a joinable
        // std::thread would end the process.
        run.fail({}, error.what(), true);
    }
    for (auto& thread : started) {
        thread.join();
    }
    return run.finish();
}

}  // namespace tvl
