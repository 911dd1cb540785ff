/*
 * Copies the files of the chosen slots from ROM files, archives and drive images into a staging
 * folder, then moves them into the target folder in one last step. run_extraction_job sets the
 * report's state, calls extract_asset and turns exceptions into report text. The extraction object
 * behind it handles the audio ROMs first and the drives after them. For a drive, the listed files
 * are looked up in the mounted file system, gathered into a plan and copied by reader threads
 * whose hooks feed the progress meter. A copying step that returns false skips the commit, so
 * cancelling and failing leave by the same path.
 */
#include "setup/extraction_job.h"

#include "setup/asset_slot.h"
#include "setup/chd_image.h"
#include "setup/drive_copier.h"
#include "setup/drivefs_reader.h"
#include "setup/extraction_list.h"
#include "setup/extraction_plan.h"
#include "setup/game_identification.h"
#include "setup/raw_image.h"
#include "setup/setup_failure.h"
#include "setup/staging_folder.h"
#include "setup/validation_job.h"
#include "setup/zip_file.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace tvl {

namespace {

constexpr std::uint32_t audio_rom_mask = 0x1E;  // slots 1 to 4
constexpr std::uint32_t drive_mask = 0x1FE1;    // slots 0 and 5 to 12
constexpr std::string_view unexpected_text = "An unexpected error has occurred.";

struct source_copy {
    std::filesystem::path path;
    std::string entry_name;
    std::uint64_t needed_bytes = 0;
};

// A copy of a slot's accepted source, taken under the wizard's lock in read
// mode; nothing when the slot has none.
std::optional<source_copy> find_source(setup_state& state, asset_slot slot) {
    // The lock is held only while the fields are copied, so the slow reading of the source does
    // not hold up the wizard's writers.
    std::shared_lock lock(state.lock);
    const auto found = state.validated_sources.find(slot);
    if (found == state.validated_sources.end() || found->second.source_path.empty()) {
        return std::nullopt;
    }
    return source_copy{found->second.source_path, found->second.entry_name, found->second.needed_bytes};
}

// Writes a ROM taken from an archive. A failure names the file as it will be
// called in the data folder and gives the reason: the stream's own failure
// says only "iostream error".
void write_rom(const std::filesystem::path& destination, const std::filesystem::path& shown_as,
               const std::vector<std::uint8_t>& data) {
    std::ofstream out;
    // Cleared so that the handler below cannot report an error number left by an earlier call.
    errno = 0;
    try {
        out.exceptions(std::ios::badbit | std::ios::failbit);
        out.open(destination, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Closed inside the try block because the last buffered bytes are written here and a full
        // disk may show only now; the destructor would swallow that failure.
        out.close();
    } catch (const std::ios_base::failure&) {
        // If the library left errno at 0, EIO stands in, since an error code of 0 would read as
        // success.
        throw std::ios_base::failure(fmt::format("Unable to write \"{}\"", shown_as.string()),
                                     std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    }
}

// The error_code overload keeps status from throwing. A failed query gives the type none and
// counts as missing.
bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Progress in percent of the job's byte total, never above 100 and never
// going back; files and bytes counted for the wizard.
class progress_meter {
public:
    progress_meter(validation_report& report, std::uint64_t total) : report_(report), total_(total) {}

    // May run on several reader threads at once: fetch_add gives each caller its own running sum
    // without a lock. With a total of 200 and 150 done, adding 20 gives 170 and so 85.0 percent.
    void add_bytes(std::uint64_t bytes) {
        const std::uint64_t done = done_.fetch_add(bytes) + bytes;
        report_.add_bytes_done(bytes);
        // A total of 0 cannot be divided by; the byte count still grows and only the percentage is
        // left alone.
        if (total_ != 0) {
            report_.raise_progress(std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(total_)));
        }
    }
    void add_file() { report_.add_files_done(1); }

private:
    validation_report& report_;
    std::uint64_t total_;
    std::atomic<std::uint64_t> done_{0};
};

class extraction {
public:
    // progress_total() runs while the object is still being built. It reads only job_, which is
    // declared before progress_ and therefore already bound; keep that order of the members.
    extraction(const extraction_job& job, const extraction_options& options, extraction_stats& stats)
        : job_(job), options_(options), stats_(stats), staging_(job.target_folder),
          progress_(job.report, progress_total()) {}

    // Only setup_failure is handled here, as its text is written for the user; other exceptions
    // pass through extract_asset and are recorded by run_extraction_job.
    bool run() {
        try {
            staging_.prepare();
            if (!copy_audio_roms() || !copy_drives()) {
                return false;
            }
            // The last look at the cancel flag before the commit, which is not given the flag.
            if (cancelled()) {
                return false;
            }
            // With a mask of 0 nothing is staged, so there is nothing to move and the job still
            // succeeds.
            if (files_staged_ != 0) {
                staging_.commit(options_.sync);
            }
        } catch (const setup_failure& failure) {
            return fail(failure.what());
        }
        job_.report.mark_succeeded();
        return true;
    }

private:
    bool cancelled() const { return job_.report.cancelled(); }

    void file_staged() {
        progress_.add_file();
        if (options_.file_staged) options_.file_staged();
    }

    // Returns false so that a copying step can report and leave in one statement; run then skips
    // the commit.
    bool fail(const std::string& message) {
        job_.report.append_message(message);
        job_.report.mark_failed();
        return false;
    }

    // The unit of the progress: the storage page's total, else the sizes of
    // the sources the mask names.
    std::uint64_t progress_total() const {
        if (job_.total_bytes != 0) {
            return job_.total_bytes;
        }
        std::uint64_t total = 0;
        for (const asset_slot slot : slots_from_mask(job_.mask)) {
            if (const auto source = find_source(job_.state, slot)) {
                total += source->needed_bytes;
            }
        }
        return total;
    }

    void post_current_item(asset_slot slot, std::string_view name) {
        job_.state.results.push(setup_result::with_copy(slot, setup_result::kind_current_item, name));
    }

    bool copy_audio_roms() {
        if ((job_.mask & audio_rom_mask) == 0) {
            return true;
        }
        // Kept across the loop so that slots with the same archive share one opening: four ROMs
        // from one zip raise archives_opened by 1, not by 4.
        std::unique_ptr<zip_file> archive;
        for (const asset_slot slot : slots_from_mask(job_.mask & audio_rom_mask)) {
            if (cancelled()) {
                return false;
            }
            const auto source = find_source(job_.state, slot);
            if (!source) {
                return false;
            }
            // The mask lets only slots 1 to 4 through, so the index is 0 to 3.
            const std::string_view name = audio_rom_names[static_cast<std::size_t>(slot - 1)];
            job_.state.results.push(setup_result::with_literal(slot, setup_result::kind_current_item, name));
            const auto destination = staging_.path() / name;
            if (!path_exists(source->path)) {
                return fail("Missing required file:\n" + source->path.string());
            }
            // Without an entry name the source is the ROM file itself and not an archive.
            if (source->entry_name.empty()) {
                std::filesystem::copy_file(source->path, destination,
                                           std::filesystem::copy_options::overwrite_existing);
            } else {
                if (!archive || archive->path() != source->path) {
                    // Lets go of the old archive before the next one is opened, so two are not
                    // held at once.
                    archive.reset();
                    archive = std::make_unique<zip_file>(source->path);
                    ++stats_.archives_opened;
                }
                if (cancelled()) {
                    return false;
                }
                const auto& entries = archive->entries();
                const auto entry = std::find_if(entries.begin(), entries.end(),
                                                [&](const zip_entry& e) { return e.name == source->entry_name; });
                if (entry == entries.end()) {
                    return fail("Missing required file in container:\n" + archive->path().string());
                }
                const auto data = archive->read_entry(*entry);
                // Without this test a short result would be staged as a ROM with its end missing.
                if (data.size() != entry->size) {
                    return fail(fmt::format("Failed to read file in container:\n{}\n{}", archive->path().string(),
                                            entry->name));
                }
                try {
                    write_rom(destination, staging_.target() / name, data);
                } catch (const std::exception& error) {
                    spdlog::error("ZIP File: Failed to copy file to target directory: {}", error.what());
                    throw;
                }
            }
            // Counted only after the write succeeded; a count above 0 is what makes run commit.
            ++files_staged_;
            ++stats_.files_written;
            stats_.bytes_written += source->needed_bytes;
            spdlog::info("Setup: Wrote {} ({} bytes)", name, source->needed_bytes);
            // The total grows before file_staged raises the done count, so the latter does not run
            // ahead.
            job_.report.add_files_total(1);
            file_staged();
            progress_.add_bytes(source->needed_bytes);
        }
        return true;
    }

    // A mounted drive together with the way to open it again: the reader's own image serves the
    // mount and the lookups, while copy_plan gets open_image for the handles of its threads.
    struct opened_drive {
        std::unique_ptr<drivefs_reader> reader;
        std::function<std::unique_ptr<disk_image>()> open_image;  // one more handle for a reader thread
    };

    // Opens and mounts a slot's drive; nothing when cancelled while opening
    // a delta's parent. Throws setup_failure.
    std::optional<opened_drive> open_drive(asset_slot slot, const std::filesystem::path& path) {
        const std::string text = path.string();
        try {
            opened_drive drive;
            std::unique_ptr<disk_image> image;
            if (has_extension(path, ".chd")) {
                drive.open_image = [path] { return std::unique_ptr<disk_image>(open_chd_image(path, nullptr)); };
                image = drive.open_image();
            } else if (has_extension(path, ".dif")) {
                // The parent is the accepted source of the base slot, so that slot needs one even
                // when the mask does not name it.
                const auto parent = find_source(job_.state, base_slot(slot));
                if (!parent) {
                    throw std::invalid_argument("Unable to find parent CHD");
                }
                if (!path_exists(parent->path)) {
                    throw std::runtime_error("Parent CHD is no longer accessible");
                }
                // The one way to an empty result; other trouble in this block is thrown and
                // becomes a setup_failure below.
                if (cancelled()) {
                    return std::nullopt;
                }
                // Each call opens the parent again too, so reader threads do not share a parent
                // image. The paths are captured by value because the function outlives this call.
                drive.open_image = [path, parent_path = parent->path] {
                    return std::unique_ptr<disk_image>(
                        open_chd_image(path, open_chd_image(parent_path, nullptr)));
                };
                image = drive.open_image();
            } else {
                drive.open_image = [path] { return open_raw_image(path); };
                image = drive.open_image();
            }
            // Mounting belongs inside the try block: an image without a home block is then
            // reported as a file that failed to open, with that reason.
            drive.reader = std::make_unique<drivefs_reader>(std::move(image));
            return drive;
        } catch (const std::exception& error) {
            throw setup_failure(fmt::format("Failed to open file: {}\nError: {}", text, error.what()));
        } catch (...) {
            throw setup_failure(fmt::format("Failed to open file: {}\n{}", text, unexpected_text));
        }
    }

    bool copy_drives() {
        for (const asset_slot slot : slots_from_mask(job_.mask & drive_mask)) {
            if (cancelled()) {
                return false;
            }
            // Slot 5 is in drive_mask, so a job that names it fails here with a message instead of
            // passing over it.
            if (slot == 5) {
                return fail("Invalid asset for file extraction.");
            }
            const auto list = extraction_list_for_slot(slot);
            if (cancelled()) {
                return false;
            }
            const auto source = find_source(job_.state, slot);
            if (!source) {
                return fail("No validated source file for this asset.");
            }
            auto drive = open_drive(slot, source->path);
            if (!drive) {
                return false;
            }
            // The reader and its image are released at the end of each round, so one drive is
            // finished before the next is opened.
            if (!copy_drive(slot, source->path, *drive, list)) {
                return false;
            }
        }
        return true;
    }

    // The loop first checks the whole list and builds the plan, and only then do the readers copy.
    // A missing required file is thus found before any file data of this drive is written.
    bool copy_drive(asset_slot slot, const std::filesystem::path& path, opened_drive& drive,
                    const extraction_list& list) {
        drivefs_reader& reader = *drive.reader;
        extraction_plan plan;
        for (const auto& entry : list) {
            if (cancelled()) {
                return false;
            }
            const drivefs_file_info* file = reader.find(entry.name);
            // An empty file is treated like a missing one: an error for a required entry, passed
            // over for an optional one.
            if (file == nullptr || file->size == 0) {
                if (entry.required != 0) {
                    return fail("Missing required file: " + entry.name);
                }
                continue;
            }
            // Applies to required entries too: with a min_size of 8, a file of 5 bytes is left out
            // without an error.
            if (file->size < entry.min_size) {
                continue;
            }
            // Splits at the last slash: "CARS/CAR1/COL1/dobs.rom" gives the folder
            // "CARS/CAR1/COL1" and the leaf "dobs.rom".
            const auto slash = entry.name.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : entry.name.substr(0, slash);
            const std::string leaf = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
            const auto staged_folder = folder.empty() ? staging_.path() : staging_.path() / folder;
            std::error_code error;
            std::filesystem::create_directories(staged_folder, error);
            // The message names the folder under the target, because the user does not know the
            // staging folder.
            if (error) {
                return fail(fmt::format("Failed to create directory: {}\nError: {}",
                                        (staging_.target() / folder).string(), error.message()));
            }
            // The first data copy holds the whole file; one without any
            // extents has no data to give.
            if (file->extent_counts[0] == 0) {
                return fail(fmt::format("Failed to extract file: {}\nError: The drive holds no data for it",
                                        entry.name));
            }
            try {
                plan.add_file(entry.name, staged_folder / leaf, file->size, file->extents[0],
                              file->extent_counts[0], reader.shift(), reader.image().size());
            } catch (const std::exception& error) {
                return fail(fmt::format("Failed to extract file: {}\nError: {}", entry.name, error.what()));
            }
        }
        // Null for a raw image. A CHD is decompressed by whole hunks, so its hunk size is the unit
        // the plan is arranged in; a raw image uses the drive's block size.
        const auto* chd = dynamic_cast<const chd_image*>(&reader.image());
        plan.arrange(chd != nullptr ? chd->hunk_size() : drivefs::block_size, options_.chunk_bytes);
        if (chd != nullptr) {
            stats_.hunks_needed += plan.blocks_needed();
        }
        // Announced before the readers start, as their hooks raise the done count.
        job_.report.add_files_total(plan.files().size());

        // The hooks can run on reader threads, so they leave files_staged_ and stats_ alone; those
        // are changed on the job's thread, before and after the copy.
        drive_copy_hooks hooks;
        hooks.cancelled = [this] { return cancelled(); };
        hooks.chunk_started = [this, slot](const extraction_file& file) {
            // Cuts a longer path to what a result holds inline; a shorter one passes whole.
            post_current_item(slot, std::string_view(file.name).substr(0, setup_result::inline_capacity));
        };
        hooks.bytes_written = [this](std::uint64_t bytes) { progress_.add_bytes(bytes); };
        hooks.file_finished = [this](const extraction_file& file) {
            spdlog::info("Setup: Wrote {} ({} bytes)", file.name, file.size);
            file_staged();
        };
        try {
            create_plan_files(plan);
            files_staged_ += plan.files().size();
            const unsigned threads = options_.reader_threads != 0 ? options_.reader_threads : default_reader_threads();
            const auto outcome = copy_plan(plan, drive.open_image, threads, hooks);
            // Added before the cancelled test, so the statistics also cover a copy that was broken
            // off.
            stats_.hunks_decompressed += outcome.hunks_decompressed;
            if (outcome.cancelled) {
                return false;
            }
        } catch (const drive_copy_error& error) {
            // No file name: a reader could not open its own handle on the drive.
            const std::string head = error.file_name().empty() ? "Failed to open file: " + path.string()
                                                                : "Failed to extract file: " + error.file_name();
            if (!error.standard()) {
                return fail(fmt::format("{}\n{}", head, unexpected_text));
            }
            return fail(fmt::format("{}\nError: {}", head, error.what()));
        }
        stats_.files_written += plan.files().size();
        stats_.bytes_written += plan.total_bytes();
        // The zero bytes past the end of a file's extents count as written.
        std::uint64_t padding = 0;
        // A file of 10000 bytes with 8192 of them in its extents adds 1808; without this the
        // percentage would stop short by that much.
        for (const auto& file : plan.files()) {
            padding += file.size - file.mapped_bytes;
        }
        if (padding != 0) {
            progress_.add_bytes(padding);
        }
        return true;
    }

    // These are references, so the job, the options and the counts must outlive the object;
    // extract_asset keeps it local for that reason.
    const extraction_job& job_;
    const extraction_options& options_;
    extraction_stats& stats_;
    staging_folder staging_;
    progress_meter progress_;
    std::uint64_t files_staged_ = 0;
};

}  // namespace

unsigned default_reader_threads() {
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1 reader,
    // and turns 16 into 8.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

bool extract_asset(const extraction_job& job, const extraction_options& options, extraction_stats& stats) {
    extraction work(job, options, stats);
    return work.run();
}

bool run_extraction_job(const extraction_job& job, const extraction_options& options, extraction_stats* stats) {
    // A job cancelled while it was still waiting ends here, before its state is set to running.
    if (job.report.cancelled()) {
        return false;
    }
    job.report.set_state(validation_report::state_running);
    std::string slots;
    for (const asset_slot slot : slots_from_mask(job.mask)) {
        slots += slots.empty() ? std::to_string(slot) : ", " + std::to_string(slot);
    }
    spdlog::info("Setup: Extracting assets {} into {}", slots, job.target_folder.string());
    extraction_stats local;
    extraction_stats& counts = stats != nullptr ? *stats : local;
    bool done = false;
    try {
        done = extract_asset(job, options, counts);
    } catch (const std::exception& error) {
        job.report.reset_with_exception(error.what());
    } catch (...) {
        job.report.reset_with_exception({});
    }
    // The result is tested before the cancel flag: a cancel that arrives after the commit began
    // still counts as finished, because the files are in place.
    if (done) {
        spdlog::info("Setup: Extraction finished: {} files, {} bytes", counts.files_written, counts.bytes_written);
    } else if (job.report.cancelled()) {
        spdlog::info("Setup: Extraction cancelled; the data folder is unchanged");
    } else {
        const std::string reason = validation_report::one_line(job.report.messages());
        spdlog::error("Setup: Extraction failed: {}", reason.empty() ? unexpected_text : reason);
    }
    return done;
}

}  // namespace tvl
