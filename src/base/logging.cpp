/*
 * Sets up the program's log and writes a header describing the machine. init_logging builds a
 * console sink and, if the log folder exists, a file sink from open_log_file, which first moves
 * the previous log aside through rotate_logs. Both feed one asynchronous default logger. The
 * processor, memory and system lines are built by parsing text files whose paths are passed in,
 * and an unreadable file yields empty or zero values instead of stopping the start.
 */
#include "base/logging.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "base/user_folders.h"
#include "base/version.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Carries a rotation failure from before the logger exists to the point in init_logging where it
// can be logged.
std::string log_rotation_error;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Text after the first colon (or the whole line), leading blanks and tabs skipped.
std::string_view value_after_colon(std::string_view line) {
    auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : value.substr(first);
}

// A line without "=" is returned whole; quotes are left for the caller to handle.
std::string_view value_after_equals(std::string_view line) {
    auto eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

// Up to four decimal numbers separated by single characters, after an optional
// leading double quote; stops at the end or at a double quote.
std::array<unsigned, 4> parse_version_numbers(std::string_view text) {
    // Numbers not found stay 0: "22.04" in quotes gives 22, 4, 0, 0, and 1..3 gives 1, 0, 3, 0.
    std::array<unsigned, 4> numbers{};
    std::size_t i = 0;
    if (i < text.size() && text[i] == '"') ++i;
    for (std::size_t n = 0; n < numbers.size() && i < text.size() && text[i] != '"'; ++n) {
        unsigned value = 0;
        bool any = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Further digits are skipped once the value reaches nine digits, which keeps it within
            // 32 bits.
            if (value < 100000000u) value = value * 10 + unsigned(text[i] - '0');
            ++i;
            any = true;
        }
        if (any) numbers[n] = value;
        if (i >= text.size() || text[i] == '"') break;
        ++i;  // the separator
    }
    return numbers;
}

// Each end is handled separately, and the second emptiness test matters for a text that is a
// single quote.
void strip_quotes(std::string& text) {
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
}

}  // namespace

std::locale user_locale() {
    // The constructor throws when the environment names a locale the system lacks; logging must
    // still start, so the classic one is used.
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

void trim_spaces(std::string& text, const std::locale& locale) {
    std::size_t begin = 0;
    while (begin < text.size() && std::isspace(text[begin], locale)) ++begin;
    // Stopping at begin makes an all-blank text come out empty.
    std::size_t end = text.size();
    while (end > begin && std::isspace(text[end - 1], locale)) --end;
    text = text.substr(begin, end - begin);
}

std::string read_cpuinfo_field(std::string_view key, const fs::path& cpuinfo) {
    std::ifstream in(cpuinfo);
    if (!in) return {};
    std::string line;
    while (std::getline(in, line)) {
        // The first line that starts with the key wins, so "vendor" also finds "vendor_id".
        if (starts_with(line, key)) return std::string(value_after_colon(line));
    }
    return {};
}

std::string processor_line(const fs::path& cpuinfo, long logical_cpus) {
    std::locale locale = user_locale();
    std::string model = read_cpuinfo_field("model name", cpuinfo);
    trim_spaces(model, locale);
    std::string vendor = read_cpuinfo_field("vendor", cpuinfo);
    trim_spaces(vendor, locale);

    // Each logical CPU repeats its socket's id, so the set's size is the number of distinct
    // sockets.
    std::set<unsigned long> ids;
    if (std::ifstream in(cpuinfo); in) {
        std::string line;
        while (std::getline(in, line)) {
            if (!starts_with(line, "physical id")) continue;
            auto digit = line.find_first_of("0123456789");
            // A line without a digit counts as id 0.
            unsigned long id = 0;
            for (auto i = digit; i != std::string::npos && i < line.size() &&
                                 line[i] >= '0' && line[i] <= '9';
                 ++i) {
                // Stops growing after nine digits so that a long number cannot overflow.
                if (id < 100000000ul) id = id * 10 + unsigned(line[i] - '0');
            }
            ids.insert(id);
        }
    }
    long sockets = static_cast<long>(ids.size());
    // sysconf reports failure as -1, which is shown as 0.
    long logical = logical_cpus < 0 ? 0 : logical_cpus;
    // 16 logical CPUs on 2 sockets give 8. Some systems list no "physical id" at all, and the test
    // then avoids dividing by zero.
    long physical = sockets == 0 ? 0 : logical / sockets;
    return fmt::format(
        "  Processor: {} (CPUID Vendor: {}, Sockets: {:d}, Physical CPUs: {:d}, Logical CPUs: {:d})",
        model, vendor, sockets, physical, logical);
}

std::string memory_line(const fs::path& meminfo) {
    float available_mb = 0.0f;
    float total_mb = 0.0f;
    // Stays in the output as "nan" when the file cannot be opened.
    float percent = std::numeric_limits<float>::quiet_NaN();
    if (std::ifstream in(meminfo); in) {
        double total = 0.0;
        double available = 0.0;
        std::string line;
        while (std::getline(in, line)) {
            auto colon = line.find(':');
            std::string_view rest = std::string_view(line).substr(colon == std::string::npos ? 0 : colon + 1);
            double kib = 0.0;
            auto first = rest.find_first_of("0123456789");
            if (first != std::string_view::npos) {
                for (auto i = first; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
                    kib = kib * 10 + (rest[i] - '0');
            }
            // The file counts in units of 1024 bytes. A total of 16777216 becomes 16384 MB; with
            // 4194304 available, that is 4096 MB and 75% used.
            if (starts_with(line, "MemTotal")) total = kib * 1024.0;
            if (starts_with(line, "MemAvailable")) available = kib * 1024.0;
        }
        available_mb = static_cast<float>(available / 1048576.0);
        total_mb = static_cast<float>(total / 1048576.0);
        float used_mb = static_cast<float>((total - available) / 1048576.0);
        percent = used_mb / total_mb * 100.0f;
    }
    return fmt::format("  Memory: Available: {:.1f} MB, Total: {:.1f} MB, Percent Used: {:.2f}%",
                       available_mb, total_mb, percent);
}

std::string operating_system_line(const fs::path& os_release, const fs::path& usr_lib_os_release,
                                  const fs::path& lsb_release) {
    std::string name;
    std::string long_name;
    std::array<unsigned, 4> version{};

    std::ifstream in(os_release);
    bool lsb = false;
    // The three files are tried in order, and lsb is set only if the last one opened, since its
    // keys have different names.
    if (!in) in = std::ifstream(usr_lib_os_release);
    if (!in) {
        in = std::ifstream(lsb_release);
        lsb = static_cast<bool>(in);
    }
    if (in) {
        std::string line;
        while (std::getline(in, line)) {
            std::string_view l = line;
            if (!lsb) {
                // The test is on the start of the line, so "NAME" does not pick up "PRETTY_NAME".
                if (starts_with(l, "NAME")) name = std::string(value_after_equals(l));
                if (starts_with(l, "PRETTY_NAME")) long_name = std::string(value_after_equals(l));
                if (starts_with(l, "VERSION_ID")) version = parse_version_numbers(value_after_equals(l));
            } else {
                if (starts_with(l, "DISTRIB_ID")) name = std::string(value_after_equals(l));
                if (starts_with(l, "DISTRIB_RELEASE")) version = parse_version_numbers(value_after_equals(l));
                if (starts_with(l, "DISTRIB_DESCRIPTION")) {
                    auto quote = l.find('"');
                    // Unquoted description: take the text after "=" as it stands.
                    if (quote == std::string_view::npos) {
                        long_name = std::string(value_after_equals(l));
                    } else {
                        std::string_view v = l.substr(quote + 1);
                        // Drops the last character, taken to be the closing quote; the test covers
                        // a line that ends right after the opening one.
                        if (!v.empty()) v.remove_suffix(1);
                        long_name = std::string(v);
                    }
                }
            }
        }
        // The lsb branch has already dealt with the quotes of its description.
        if (!lsb) {
            strip_quotes(name);
            strip_quotes(long_name);
        }
    }
    std::locale locale = user_locale();
    trim_spaces(name, locale);
    trim_spaces(long_name, locale);
    return fmt::format("  Operating System: {} ({} v{:d}.{:d}.{:d}.{:d})", name, long_name,
                       version[0], version[1], version[2], version[3]);
}

std::string moved_aside_log_name(fs::file_time_type last_write) {
    auto system = std::chrono::clock_cast<std::chrono::system_clock>(last_write);
    // Whole seconds keep a fraction out of the name: a last write at 14:05:09 gives a name ending
    // in "-140509.log".
    auto seconds = std::chrono::floor<std::chrono::seconds>(system);
    return fmt::format("{0}-{1:%Y%m%d}-{1:%H%M}{1:%S}{2}", "tarvolt", seconds, ".log");
}

// Deletes the oldest logs beyond the limit, then renames the current one after its last write
// time. The file calls here throw on failure, which open_log_file catches.
void rotate_logs(const fs::path& folder, const fs::path& log_path) {
    // Oldest first; equal times keep the order in which they were found.
    std::multimap<fs::file_time_type, fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        // The current log passes this test too and so counts towards the limit.
        if (!starts_with(name, "tarvolt") || !name.ends_with(".log")) continue;
        logs.emplace(entry.last_write_time(), entry.path());
    }
    // The comparison guards the unsigned subtraction from wrapping. With 12 logs and a limit of
    // 10, the first 2 in time order are removed.
    std::size_t excess = logs.size() > moved_aside_logs_kept ? logs.size() - moved_aside_logs_kept : 0;
    for (auto it = logs.begin(); excess > 0; ++it, --excess) fs::remove(it->second);
    fs::rename(log_path, folder / moved_aside_log_name(fs::last_write_time(log_path)));
}

std::shared_ptr<spdlog::sinks::sink> open_log_file(const fs::path& folder, std::string& rotation_error) {
    fs::path log_path = folder / "tarvolt";
    log_path.replace_extension(".log");
    std::error_code ec;
    bool truncate = true;
    // symlink_status makes a dangling link count as an existing log.
    if (fs::exists(fs::symlink_status(log_path, ec))) {
        try {
            rotate_logs(folder, log_path);
        } catch (const std::exception& e) {
            rotation_error = e.what();
            // The previous run's log is still in place and the only copy of
            // it: continue it rather than empty it.
            truncate = false;
        }
    }
    return std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_path.string(), truncate);
}

void init_logging(bool file_logging) {
    // Must come before the logger, which takes this pool: a queue of 8192 messages served by one
    // thread.
    spdlog::init_thread_pool(8192, 1);
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic));

    if (file_logging) {
        fs::path folder = log_folder();
        std::error_code ec;
        // Without the folder, logging goes to the console only; the folder is not created here.
        if (fs::is_directory(folder, ec)) sinks.push_back(open_log_file(folder, log_rotation_error));
    }

    // When the queue is full the oldest message is dropped, so a thread that logs never waits for
    // the disk.
    auto logger = std::make_shared<spdlog::async_logger>(
        default_logger_name, sinks.begin(), sinks.end(), spdlog::thread_pool(),
        spdlog::async_overflow_policy::overrun_oldest);
    logger->set_level(spdlog::level::trace);
    logger->set_pattern(std::string(log_pattern));
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::trace);
    // Messages below info are not flushed at once; the timer set further down writes them out
    // within about five seconds.
    spdlog::flush_on(spdlog::level::info);

    // Only now can the failure be reported, as rotation ran before the logger was in place.
    if (!log_rotation_error.empty()) {
        spdlog::error(
            "Failed to rotate logs. Logging will continue from existing file. Reason for failure: {}",
            log_rotation_error);
        log_rotation_error.clear();
    }
    spdlog::info("Tarvolt {}", version_with_build());
    spdlog::info("Diagnostic information:");
    // Passed as an argument, so braces in a processor name are printed and not read as format
    // fields.
    spdlog::info("{}", processor_line("/proc/cpuinfo", ::sysconf(_SC_NPROCESSORS_ONLN)));
    spdlog::info("{}", memory_line("/proc/meminfo"));
    spdlog::info("{}", operating_system_line("/etc/os-release", "/usr/lib/os-release", "/etc/lsb-release"));
    spdlog::flush_every(std::chrono::seconds(5));
    if (!file_logging) spdlog::warn("File-based logging is disabled.");
}

}  // namespace tvl
