/*
 * Recognises audio ROMs by their contents, whether given as loose files or packed in a ZIP
 * archive. Both ways compare the size first, compute a CRC-32 and let check_audio_rom_crc pick the
 * socket from the table, so a ROM lands in its right socket whatever its name. Matches are
 * recorded in the setup state, which is shared and guarded by its lock. The loose path answers for
 * one ROM, while the archive path reads the shared record back to see whether all four sockets
 * have a source. Both look for cancellation around their slow steps.
 */
#include "setup/audio_rom_check.h"

#include "setup/zip_file.h"

#include <boost/crc.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace tvl {

namespace {

// CRC-32 of the genuine ROMs by socket (slots 1 to 4, stored as audio.u62,
// audio.u61, audio.u53 and audio.u49): the first game's ROM, then the ROM
// the predecessor game's board carries in the same socket.
constexpr std::array<audio_rom_checksum, 4> checksum_table = {{
    {1, 0xcacf09e3, 0x5d66490e},
    {2, 0xea895d29, 0xf3a00ee8},
    {3, 0x51c89a14, 0x71f8ddb0},
    {4, 0xe6b684d3, 0xdfb0a54c},
}};

constexpr std::string_view predecessor_text = "Audio ROM was from the original Quorran and will not work.";
constexpr std::string_view checksum_text = "Audio ROM did not match the expected checksum.";
constexpr std::string_view size_text = "Audio ROM did not match the expected file size.";
constexpr std::string_view no_candidates_text =
    "Unable to find audio ROMs of the expected size when decompressed within the ZIP file.";
constexpr std::string_view incomplete_text = "Unable to find all audio ROMs within the ZIP file.";

constexpr std::size_t crc_piece_bytes = 65536;

}  // namespace

const std::array<audio_rom_checksum, 4>& audio_rom_checksums() {
    return checksum_table;
}

std::uint32_t audio_rom_crc32(std::span<const std::uint8_t> data) {
    boost::crc_32_type crc;
    crc.process_bytes(data.data(), data.size());
    return crc.checksum();
}

std::uint32_t file_crc32(const std::filesystem::path& path) {
    // Cleared first, so that a nonzero value after a failed open comes from this attempt and not
    // from an earlier call.
    errno = 0;
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream.is_open()) {
        // The stream's own failure ("iostream error") names neither the file
        // nor the reason, and the user reads this text.
        const int reason = errno != 0 ? errno : EIO;
        throw std::ios_base::failure(fmt::format("Unable to open \"{}\"", path.string()),
                                     std::error_code(reason, std::generic_category()));
    }
    // Switched on only after the open, which reports its own failure above. From here a failing
    // tellg or seekg throws too.
    stream.exceptions(std::ios::badbit | std::ios::failbit);
    const auto length = static_cast<std::uint64_t>(stream.tellg());
    stream.seekg(0);
    boost::crc_32_type crc;
    std::vector<char> piece(crc_piece_bytes);
    std::uint64_t done = 0;
    while (done < length) {
        // Never asks for more than is left, because a read past the end sets failbit and would
        // throw. A 70000-byte file is read as 65536 and then 4464 bytes; a ROM of the expected
        // size takes 32 full pieces.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, piece.size()));
        errno = 0;
        try {
            stream.read(piece.data(), static_cast<std::streamsize>(wanted));
        } catch (const std::ios_base::failure&) {
            // A file that shrank, or ends before the size it claims, or a
            // failing disk: the stream's own failure says neither which file
            // nor where.
            const int reason = errno != 0 ? errno : EIO;
            throw std::ios_base::failure(
                fmt::format("Unable to read \"{}\" at byte {}", path.string(),
                            done + static_cast<std::uint64_t>(std::max<std::streamsize>(stream.gcount(), 0))),
                std::error_code(reason, std::generic_category()));
        }
        crc.process_bytes(piece.data(), wanted);
        done += wanted;
    }
    return crc.checksum();
}

// The checksum alone decides the socket; `slot` only says where an unrecognised ROM is reported.
// An absent checksum returns -1 without posting anything, even when `report_errors` is set.
asset_slot check_audio_rom_crc(setup_state& state, const validation_report& report, asset_slot slot,
                               bool report_errors, std::optional<std::uint32_t> checksum,
                               const std::filesystem::path& source_path, const std::string& entry_name) {
    if (!checksum) {
        return -1;
    }
    std::string_view text = checksum_text;
    asset_slot text_slot = slot;
    for (const auto& socket : checksum_table) {
        if (*checksum == socket.first_game_crc) {
            std::unique_lock lock(state.lock);
            // Checked under the lock, under which the wizard clears rows.
            if (state.outdated(report.job, socket.slot)) {
                return socket.slot;
            }
            // Creates the record or overwrites the one there, so when two archive entries match
            // the same socket the later one stays. This needs the exclusive lock.
            auto& source = state.validated_sources[socket.slot];
            source.source_path = source_path;
            source.entry_name = entry_name;
            source.needed_bytes = audio_rom_size;
            spdlog::info("Setup: \"{}\" is the audio ROM of asset {}",
                         entry_name.empty() ? source_path.filename().string() : entry_name, socket.slot);
            return socket.slot;
        }
    }
    // Runs only when no first-game checksum matched. A predecessor ROM moves the message to its
    // own socket: 0xdfb0a54c chosen for slot 1 is reported on slot 4. An unknown checksum keeps
    // the general text and the chosen slot.
    for (const auto& socket : checksum_table) {
        if (*checksum == socket.predecessor_crc) {
            text = predecessor_text;
            text_slot = socket.slot;
            break;
        }
    }
    if (report_errors) {
        spdlog::warn("Setup: \"{}\" refused: {}", source_path.filename().string(), text);
        state.post(report.job, setup_result::with_literal(text_slot, setup_result::kind_invalid, text));
    }
    return -1;
}

bool check_loose_audio_rom(setup_state& state, validation_report& report, asset_slot slot,
                           const std::filesystem::path& path) {
    // The size is compared before any byte is read, so a wrong file of many gigabytes is refused
    // at once.
    if (std::filesystem::file_size(path) != audio_rom_size) {
        spdlog::warn("Setup: \"{}\" refused: {}", path.filename().string(), size_text);
        state.post(report.job, setup_result::with_literal(slot, setup_result::kind_invalid, size_text));
        return false;
    }
    if (report.cancelled()) {
        return false;
    }
    const std::uint32_t checksum = file_crc32(path);
    // Asked again because the file read can take a while; a job cancelled meanwhile must neither
    // record nor post a result.
    if (report.cancelled()) {
        return false;
    }
    const asset_slot found = check_audio_rom_crc(state, report, slot, true, checksum, path, {});
    if (found < 0) {
        return false;
    }
    // Posted to the socket the ROM belongs to, which can differ from the `slot` it was chosen for.
    state.post(report.job, setup_result::with_copy(found, setup_result::kind_valid, {}));
    return true;
}

bool check_audio_rom_archive(setup_state& state, validation_report& report, asset_slot slot,
                             const std::filesystem::path& path) {
    zip_file archive(path);
    if (report.cancelled()) {
        return false;
    }
    // These point at the archive's own entries, so `archive` has to outlive them.
    std::vector<const zip_entry*> candidates;
    for (const auto& entry : archive.entries()) {
        if (!entry.is_folder() && entry.size == audio_rom_size) {
            candidates.push_back(&entry);
        }
    }
    if (candidates.empty()) {
        state.post(report.job, setup_result::with_literal(slot, setup_result::kind_invalid, no_candidates_text));
        report.mark_failed();
        return false;
    }
    for (const zip_entry* entry : candidates) {
        if (report.cancelled()) {
            return false;
        }
        const auto data = archive.read_entry(*entry);
        if (data.size() != audio_rom_size) {
            continue;  // unreadable entries match nothing
        }
        // Errors stay unreported because an archive may hold other entries of the same size. The
        // returned slot is not needed either: the loop below reads the matches from the shared
        // state.
        check_audio_rom_crc(state, report, slot, false, audio_rom_crc32(data), path, entry->name);
    }
    // Counts every recorded socket, not just those this archive filled. With sockets 1 to 3
    // recorded earlier, an archive holding only the fourth ROM still reaches 4 and succeeds.
    int found = 0;
    for (const auto& socket : checksum_table) {
        if (report.cancelled()) {
            return false;
        }
        bool recorded = false;
        {
            // A shared lock is enough since find, unlike operator[], never inserts. The inner
            // block releases it before the post.
            std::shared_lock lock(state.lock);
            const auto it = state.validated_sources.find(socket.slot);
            recorded = it != state.validated_sources.end() && !it->second.source_path.empty();
        }
        if (recorded) {
            state.post(report.job, setup_result::with_copy(socket.slot, setup_result::kind_valid, {}));
            ++found;
        }
    }
    if (found == 4) {
        report.mark_succeeded();
        return true;
    }
    // Sockets found so far keep their records and their valid results, so a later choice can
    // supply the rest.
    report.append_message(std::string(incomplete_text));
    report.mark_failed();
    return false;
}

}  // namespace tvl
