// Loads arbitrary bytes as "highscores.bin" (any length) and sometimes inserts a time
// the input names: no crash, no hang, and tables that keep their rule (times
// within 60000..600000 ms, never falling, names of the allowed characters,
// eight at most) in memory and in the table a save wrote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "games/ostrel/flow/high_scores.h"

namespace {

namespace fs = std::filesystem;

void check_high_score_rule(const tvl::high_score_list& list) {
    for (std::size_t n = 0; n < list.size(); ++n) {
        const tvl::high_score_entry& e = list[n];
        if (e.time_ms < tvl::fastest_high_score_ms || e.time_ms > tvl::slowest_high_score_ms) std::abort();
        if (n + 1 < list.size() && list[n + 1].time_ms < e.time_ms) std::abort();
        if (e.name[8] != '\0') std::abort();
        for (const char c : e.name_view())
            if (c != ' ' && !tvl::is_high_score_name_character(c)) std::abort();
    }
}

void check_high_score_rule(const tvl::high_score_table& table) {
    for (const tvl::high_score_list& list : table) check_high_score_rule(list);
}

// The save folder of this run, in memory-backed storage where there is some;
// removed when the fuzzer ends (libFuzzer leaves through exit).
struct high_score_scratch {
    high_score_scratch() {
        spdlog::set_level(spdlog::level::off);
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("tvl_high_score_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(path / "qrun");
    }
    ~high_score_scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const high_score_scratch scratch;
    const fs::path file = tvl::high_score_file_path(scratch.path);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tvl::high_score_book book;
    tvl::load_high_scores(book, scratch.path);
    check_high_score_rule(book.table);

    // One input in sixteen also inserts a time, track, car and name from its
    // first bytes (each insertion saves through the atomic writer, which syncs).
    std::uint8_t head[16]{};
    std::memcpy(head, data, std::min(size, sizeof head));
    if ((head[4] & 0xF0) != 0) return 0;
    std::uint32_t time = 0;
    std::memcpy(&time, head, 4);
    std::array<char, tvl::high_score_name_size> name{};
    std::memcpy(name.data(), head + 7, name.size());
    const auto track = static_cast<std::int16_t>(static_cast<std::int16_t>(head[4] % 9) - 1);
    tvl::insert_high_score(book, {scratch.path, nullptr}, name, time % 700000, track, head[5],
                           static_cast<std::int8_t>(head[6]));
    check_high_score_rule(book.table);

    // A save writes its own table only; the others keep the input's bytes.
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, tvl::high_score_file_size> saved{};
    if (track >= 0 && static_cast<std::size_t>(track) < tvl::high_score_tables &&
        in.read(reinterpret_cast<char*>(saved.data()), saved.size()) &&
        std::memcmp(saved.data(), data, std::min(size, saved.size())) != 0)
        check_high_score_rule(tvl::decode_high_scores(saved)[static_cast<std::size_t>(track)]);
    return 0;
}
