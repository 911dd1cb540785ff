/*
 * Checks how old log files are rotated, how the log file is opened and how the system description
 * lines are built. Rotation is driven by modification times, so the tests stamp files with fixed
 * times and then compare the folder's names and contents. The opening tests write through the
 * returned sink and read the file back. The diagnostics tests pass in small stand-alone text files
 * in place of the system's own, which makes the expected lines the same on any machine.
 */
#include "base/logging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::temp_folder;
using tvl::test::write_text_file;

namespace {

// Lists the direct entries only, folders included, and the set makes the result independent of
// directory order.
std::set<std::string> file_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The file clock's epoch is left to the implementation, so the Unix time has to be converted and
// cannot be used as a raw count.
fs::file_time_type at_seconds(long long seconds_since_epoch) {
    auto sys = std::chrono::sys_seconds(std::chrono::seconds(seconds_since_epoch));
    return std::chrono::clock_cast<fs::file_time_type::clock>(sys);
}

// The extra 700 milliseconds are dropped, not rounded up to second 10.
TEST(log_rotation, moved_aside_name_uses_utc_date_and_time) {
    // 2024-02-29 13:05:09 UTC
    EXPECT_EQ(tvl::moved_aside_log_name(at_seconds(1709211909) + std::chrono::milliseconds(700)),
              "tarvolt-20240229-130509.log");
}

TEST(log_rotation, keeps_the_five_newest_and_moves_the_current_log_aside) {
    temp_folder logs;
    fs::path current = logs / "tarvolt.log";
    std::vector<std::string> old;
    for (int i = 0; i < 7; ++i) {
        fs::path p = logs / ("tarvolt-2020010" + std::to_string(i + 1) + "-000000.log");
        write_text_file(p, "old");
        // Each file is stamped one day after the last, starting at 2020-01-01 UTC, so that its
        // time agrees with the date in its name.
        fs::last_write_time(p, at_seconds(1577836800 + i * 86400));
        old.push_back(p.filename().string());
    }
    write_text_file(current, "current");
    fs::last_write_time(current, at_seconds(1709211909));
    fs::create_directories(logs / "sub");
    write_text_file(logs / "sub" / "tarvolt-19990101-000000.log", "nested");
    write_text_file(logs / "other.log", "not ours");

    tvl::rotate_logs(logs.path(), current);

    std::set<std::string> expected = {old[3], old[4], old[5], old[6], "tarvolt-20240229-130509.log", "sub",
                                      "other.log"};
    EXPECT_EQ(file_names(logs.path()), expected);
    EXPECT_TRUE(fs::exists(logs / "sub" / "tarvolt-19990101-000000.log"));
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt-20240229-130509.log"), "current");
}

// Names resolve to whole seconds, so two logs can claim the same one; the later log wins and
// rotation still completes.
TEST(log_rotation, a_second_start_in_the_same_second_replaces_the_moved_aside_file) {
    temp_folder logs;
    fs::path current = logs / "tarvolt.log";
    write_text_file(logs / "tarvolt-20240229-130509.log", "first");
    write_text_file(current, "second");
    fs::last_write_time(current, at_seconds(1709211909));
    tvl::rotate_logs(logs.path(), current);
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt-20240229-130509.log"), "second");
    EXPECT_FALSE(fs::exists(current));
}

// Writes one message through a sink as the logger would and flushes it.
void log_through(spdlog::sinks::sink& sink, std::string_view text) {
    // The bare pattern leaves out time and level, so file contents can be compared exactly.
    // Flushing matters because the file is read while the sink is still open.
    sink.set_pattern("%v");
    sink.log(spdlog::details::log_msg("default", spdlog::level::info, text));
    sink.flush();
}

// Having no earlier log to move aside is not an error.
TEST(log_file, a_first_run_creates_the_log) {
    temp_folder logs;
    std::string error;
    auto sink = tvl::open_log_file(logs.path(), error);
    log_through(*sink, "started");
    EXPECT_EQ(error, "");
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt.log"), "started\n");
}

// The moved log is named after its own last write time, not after the time of the new start.
TEST(log_file, a_rotated_log_is_moved_aside_and_the_new_one_starts_empty) {
    temp_folder logs;
    write_text_file(logs / "tarvolt.log", "previous run\n");
    fs::last_write_time(logs / "tarvolt.log", at_seconds(1709211909));
    std::string error;
    auto sink = tvl::open_log_file(logs.path(), error);
    log_through(*sink, "this run");
    EXPECT_EQ(error, "");
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt.log"), "this run\n");
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt-20240229-130509.log"), "previous run\n");
}

// When the old log cannot be moved it is appended to, so its text survives. The error is reported
// through the string, yet a usable sink is still returned.
TEST(log_file, a_failed_rotation_continues_the_previous_log_instead_of_emptying_it) {
    temp_folder logs;
    write_text_file(logs / "tarvolt.log", "previous run\n");
    fs::last_write_time(logs / "tarvolt.log", at_seconds(1709211909));
    // A folder under the moved-aside name: the rename cannot replace it.
    fs::create_directories(logs / "tarvolt-20240229-130509.log" / "inside");
    std::string error;
    auto sink = tvl::open_log_file(logs.path(), error);
    log_through(*sink, "this run");
    EXPECT_NE(error, "");
    EXPECT_EQ(tvl::test::read_text_file(logs / "tarvolt.log"), "previous run\nthis run\n");
}

// A field is found by the start of its name, so "vendor" matches vendor_id and an empty name
// matches the first line. Sockets are counted by distinct physical id: the values 0, 1 and 1 make
// two.
TEST(diagnostics, cpuinfo_fields_and_processor_line) {
    temp_folder t;
    write_text_file(t / "cpuinfo",
                    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:  Fancy CPU @ 3GHz  \n"
                    "physical id\t: 0\nprocessor\t: 1\nphysical id\t: 1\nphysical id\t: 1\n");
    EXPECT_EQ(tvl::read_cpuinfo_field("vendor", t / "cpuinfo"), "GenuineIntel");
    EXPECT_EQ(tvl::read_cpuinfo_field("", t / "cpuinfo"), "0");
    EXPECT_EQ(tvl::read_cpuinfo_field("missing", t / "cpuinfo"), "");
    EXPECT_EQ(tvl::processor_line(t / "cpuinfo", 8),
              "  Processor: Fancy CPU @ 3GHz (CPUID Vendor: GenuineIntel, Sockets: 2, Physical CPUs: 4, "
              "Logical CPUs: 8)");
}

// A file without vendor or physical id lines still yields a full line, with an empty vendor and
// zero counts; the logical count comes from the argument.
TEST(diagnostics, no_physical_id_lines_give_zero_sockets) {
    temp_folder t;
    write_text_file(t / "cpuinfo", "model name : VM\n");
    EXPECT_EQ(tvl::processor_line(t / "cpuinfo", 2),
              "  Processor: VM (CPUID Vendor: , Sockets: 0, Physical CPUs: 0, Logical CPUs: 2)");
}

// Used memory is the total less MemAvailable, not MemFree: (2097152 - 524288) / 2097152 is 75%.
// With no file both amounts are 0, and the floating-point 0 / 0 prints as nan.
TEST(diagnostics, memory_line) {
    temp_folder t;
    write_text_file(t / "meminfo", "MemTotal:        2097152 kB\nMemFree: 1 kB\nMemAvailable:    524288 kB\n");
    EXPECT_EQ(tvl::memory_line(t / "meminfo"),
              "  Memory: Available: 512.0 MB, Total: 2048.0 MB, Percent Used: 75.00%");
    std::string missing = tvl::memory_line(t / "none");
    EXPECT_NE(missing.find("Available: 0.0 MB, Total: 0.0 MB, Percent Used: nan%"), std::string::npos) << missing;
}

TEST(diagnostics, operating_system_line_from_os_release_with_quotes) {
    temp_folder t;
    write_text_file(t / "os-release",
                    "PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"13.2\"\n");
    EXPECT_EQ(tvl::operating_system_line(t / "os-release", t / "none", t / "none"),
              "  Operating System: Debian GNU/Linux (Debian GNU/Linux 13 (trixie) v13.2.0.0)");
}

// The last path is used when the first two files are missing. Version parts are read as numbers
// and cut to four, so 22.04.1.7.9 becomes 22.4.1.7. With no source at all the names are empty and
// the version is all zeros.
TEST(diagnostics, operating_system_line_falls_back_to_lsb_release_and_nothing) {
    temp_folder t;
    write_text_file(t / "lsb", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04.1.7.9\nDISTRIB_DESCRIPTION=\"Ubuntu 22.04 LTS\"\n");
    EXPECT_EQ(tvl::operating_system_line(t / "none", t / "none", t / "lsb"),
              "  Operating System: Ubuntu (Ubuntu 22.04 LTS v22.4.1.7)");
    EXPECT_EQ(tvl::operating_system_line(t / "none", t / "none", t / "none"), "  Operating System:  ( v0.0.0.0)");
}

// Trimming works in place on both ends and leaves inner spaces alone; a string of nothing but
// spaces becomes empty.
TEST(diagnostics, trim_spaces) {
    std::string s = " \t text with inner space \n";
    tvl::trim_spaces(s, std::locale::classic());
    EXPECT_EQ(s, "text with inner space");
    std::string blank = "   ";
    tvl::trim_spaces(blank, std::locale::classic());
    EXPECT_EQ(blank, "");
}

}  // namespace
