#pragma once

#include <filesystem>
#include <locale>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog::sinks {
class sink;
}

namespace tvl {

inline constexpr const char* default_logger_name = "default";
inline constexpr std::string_view log_pattern = "[%H:%M:%S.%e] %^[%L]%$ [t %t] %v";
inline constexpr std::size_t moved_aside_logs_kept = 5;

// Sets up the one asynchronous logger "default" (console, and a rotated file in
// the log folder when `file_logging`), then logs the version and the machine's
// diagnostics. Throws when the log folder cannot be created or the log file not
// opened.
void init_logging(bool file_logging);

// Moves the log file at `log_path` aside under its time-stamped name after
// deleting the oldest moved-aside logs of `folder`. Throws on any failure.
void rotate_logs(const std::filesystem::path& folder, const std::filesystem::path& log_path);

// The file sink on "tarvolt.log" in `folder`. An existing log is rotated
// first; when that fails, the reason goes into `rotation_error` and the sink
// appends to the old file instead of emptying it. Throws when the file cannot
// be opened.
std::shared_ptr<spdlog::sinks::sink> open_log_file(const std::filesystem::path& folder,
                                                   std::string& rotation_error);

// "tarvolt-YYYYMMDD-HHMMSS.log" for a last-write time.
std::string moved_aside_log_name(std::filesystem::file_time_type last_write);

// Value of the first line of the cpuinfo file that begins with `key`.
std::string read_cpuinfo_field(std::string_view key,
                               const std::filesystem::path& cpuinfo = "/proc/cpuinfo");

// Removes leading and trailing characters that `locale` calls space, in place.
void trim_spaces(std::string& text, const std::locale& locale);

// The three diagnostics lines, from the given system files.
std::string processor_line(const std::filesystem::path& cpuinfo, long logical_cpus);
std::string memory_line(const std::filesystem::path& meminfo);
std::string operating_system_line(const std::filesystem::path& os_release,
                                  const std::filesystem::path& usr_lib_os_release,
                                  const std::filesystem::path& lsb_release);

// The user's locale, or the classic one when the environment names a locale
// that is not installed.
std::locale user_locale();

}  // namespace tvl
