/*
 * Exercises the high-score tables along two paths: images built in memory are decoded and repaired
 * without a disk, and images in a temporary folder go through loading, insertion and the save that
 * an insertion triggers. In the disk tests loading comes first, because its outcome decides
 * whether later insertions may write the file; the insertion fixture fills its book directly
 * instead. Tests that depend on file permissions can run their body in a child process, which
 * reports back through its exit status. Default names come from a process-wide seed, so the check
 * for default entries accepts any name from the list, and the generator test resets the seed
 * before it compares exact names.
 */
#include "games/ostrel/flow/high_scores.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include "base/config.h"
#include "fixtures/high_score_writer.h"
#include "render/log_capture.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Decodes and repairs entirely in memory, so tests of the repair rules need no folder. The copy is
// not bounded by the array: the writer's image must not be longer than high_score_file_size.
high_score_table repaired(const fixtures::high_score_file_writer& file) {
    std::array<std::uint8_t, high_score_file_size> bytes{};
    std::copy(file.bytes().begin(), file.bytes().end(), bytes.begin());
    high_score_table table = decode_high_scores(bytes);
    repair_high_scores(table);
    return table;
}

std::string name_of(const high_score_entry& e) { return std::string(e.name_view()); }

// Which default name an entry gets depends on how many were drawn before, so this checks
// membership in the list. An entry a test sets itself at 600000 ms with a listed name would count
// too.
bool is_default(const high_score_entry& e) {
    if (e.time_ms != slowest_high_score_ms) return false;
    for (std::string_view name : default_high_score_names)
        if (e.name_view() == name) return true;
    return false;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A count below the size of the vector produces a file cut short; it must not be larger than the
// vector. The parent folder is created because a new temporary folder has no "qrun" yet.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::size_t count) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

// Insertion cleans the name in the caller's array, so callers keep the result in a variable of
// their own. Longer names are cut to the buffer, and unused bytes stay 0.
std::array<char, high_score_name_size> name_buffer(std::string_view name) {
    std::array<char, high_score_name_size> buffer{};
    std::copy_n(name.begin(), std::min(name.size(), buffer.size()), buffer.begin());
    return buffer;
}

TEST(high_scores, a_time_below_the_fastest_removes_that_entry) {
    fixtures::high_score_file_writer file;
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000, 1000);
    // One millisecond under the limit of 60000, in the middle of an otherwise valid table.
    file.set(2, 10, 59999, "P10");
    const high_score_table table = repaired(file);
    const auto& t = table[2];
    for (std::size_t n = 0; n < 10; ++n) EXPECT_EQ(name_of(t[n]), "P" + std::to_string(n));
    // The entries behind the removed one move up by one: place 10 now holds P11 with 71000 ms, and
    // place 98 holds P99.
    for (std::size_t n = 10; n < 99; ++n) {
        EXPECT_EQ(name_of(t[n]), "P" + std::to_string(n + 1)) << n;
        EXPECT_EQ(t[n].time_ms, 60000u + (n + 1) * 1000) << n;
    }
    EXPECT_TRUE(is_default(t[99]));
    // The entry filled in at the end must not inherit flags or a car from the one that stood
    // there. The three fields are unsigned or small, and a sum of 0 is expected from all being 0.
    EXPECT_EQ(t[99].reserved + t[99].mirrored + t[99].car, 0);
    // The other tables are untouched.
    EXPECT_EQ(name_of(table[1][99]), "P99");
}

TEST(high_scores, an_entry_slower_than_the_next_goes_and_its_place_is_checked_again) {
    fixtures::high_score_file_writer file;
    file.fill_rising(0, 60000, 1000);  // entries 0..99 at 60000..159000
    file.set(0, 0, 70000, "SLOW");
    file.set(0, 1, 65000, "MID");   // 70000 > 65000: SLOW goes
    file.set(0, 2, 61000, "FAST");  // then MID is checked against FAST and goes too
    const high_score_table table = repaired(file);
    EXPECT_EQ(name_of(table[0][0]), "FAST");
    EXPECT_EQ(table[0][0].time_ms, 61000u);
    EXPECT_EQ(name_of(table[0][1]), "P3");
    // Two removals leave 98 entries, FAST followed by P3 to P99 in places 0 to 97, so the last two
    // places are filled with defaults.
    EXPECT_TRUE(is_default(table[0][98]));
    EXPECT_TRUE(is_default(table[0][99]));
}

TEST(high_scores, the_times_never_fall_down_the_table) {
    struct row {
        const char* what;
        // These overwrite the first entries of the table; the ones after them keep their rising
        // times.
        std::vector<std::pair<std::uint32_t, const char*>> top;
        // The names expected from place 0 on. Ending with P3 shows that nothing behind the
        // overwritten entries was lost.
        std::vector<const char*> kept;
    };
    const row rows[] = {
        // A single walk down the list would keep A before the faster C.
        {"a removal looks back", {{70000, "A"}, {80000, "B"}, {65000, "C"}}, {"C", "P3"}},
        {"back over several", {{66000, "A"}, {70000, "B"}, {65000, "C"}}, {"C", "P3"}},
        // An entry out of range goes on its own; the one before it then
        // meets its new next entry.
        {"out of range, then a faster one", {{66000, "A"}, {7, "D"}, {65000, "C"}}, {"C", "P3"}},
        {"out of range after a good pair", {{61000, "A"}, {62000, "B"}, {700000, "D"}}, {"A", "B", "P3"}},
        {"a broken entry never costs the good one before it", {{65000, "A"}, {10, "D"}, {70000, "E"}},
         {"A", "E", "P3"}},
    };
    // In the first row 80000 is above 65000, so B goes; A now stands before C, and 70000 is above
    // 65000 as well, so A goes too. In the last row D is out of range and goes, after which A at
    // 65000 meets E at 70000 and stays.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fixtures::high_score_file_writer file;
        // Starting at 100000 puts P3 at 103000, slower than the valid times in the rows, so the
        // tail never causes a removal of its own.
        file.fill_rising(0, 100000, 1000);
        for (std::size_t i = 0; i < r.top.size(); ++i) file.set(0, i, r.top[i].first, r.top[i].second);
        const high_score_table table = repaired(file);
        for (std::size_t i = 0; i < r.kept.size(); ++i) EXPECT_EQ(name_of(table[0][i]), r.kept[i]) << i;
        // Covers the whole table, including the step from the last real entry to the defaults at
        // 600000 ms.
        for (std::size_t n = 0; n + 1 < high_score_entries; ++n)
            EXPECT_LE(table[0][n].time_ms, table[0][n + 1].time_ms) << n;
    }
}

TEST(high_scores, names_lose_the_characters_the_font_cannot_draw) {
    fixtures::high_score_file_writer file;
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000, 1000);
    // The name has nine characters, one more than a table entry keeps. The numbers after it are
    // the reserved, mirrored and car fields, which cleaning must leave alone.
    file.set(4, 0, 60000, "AB{DEFGHI", 1, 2, 3);
    file.set(4, 1, 61000, "x}Z~a#.");
    // The explicit length of 5 carries the bytes behind the embedded zero into the file; a plain
    // literal would end after AB.
    file.set(4, 2, 62000, std::string_view("AB\0C{", 5));
    const high_score_table table = repaired(file);
    // The ninth byte is always 0: names leave the table as 8 characters.
    EXPECT_EQ(name_of(table[4][0]), "AB DEFGH");
    EXPECT_EQ(table[4][0].name[8], '\0');
    EXPECT_EQ(table[4][0].reserved, 1);
    EXPECT_EQ(table[4][0].mirrored, 2);
    EXPECT_EQ(table[4][0].car, 3);
    EXPECT_EQ(name_of(table[4][1]), "x Z a .");
    // Characters after the end of the name are left alone.
    EXPECT_EQ(table[4][2].name[3], 'C');
    // The brace would have become a space had cleaning run past the zero at index 2.
    EXPECT_EQ(table[4][2].name[4], '{');
}

TEST(high_scores, an_all_zero_table_becomes_default_entries) {
    // A time of 0 is below the fastest allowed, so repair throws out every entry and refills all
    // places.
    const high_score_table table = repaired(fixtures::high_score_file_writer{});
    for (const auto& t : table)
        for (const high_score_entry& e : t) EXPECT_TRUE(is_default(e));
}

TEST(high_scores, default_names_follow_the_generator) {
    // s = ((s + 1) x 48271 folded into 31 bits) - 1, computed apart from 0.
    high_score_name_seed = 0;
    std::uint32_t s = 0;
    for (int i = 0; i < 2000; ++i) {
        // The first step gives p = 48271, which needs no folding, so s becomes 48270 and the index
        // is 48270 % 37 = 22. The second gives p = 2330089441, whose low 31 bits are 182605793 and
        // whose high part is 1, so s becomes 182605793. The 64-bit product is needed because 32
        // bits would overflow.
        const std::uint64_t p = std::uint64_t{s + 1} * 48271;
        s = static_cast<std::uint32_t>(((p % (1ull << 31)) + (p >> 31)) % (1ull << 31)) - 1;
        ASSERT_EQ(next_default_high_score_name(), default_high_score_names[s % 37]) << i;
    }
    // The names must fit the eight visible characters of an entry, and must differ from one
    // another so that the index comparison above can tell them apart.
    for (std::size_t i = 0; i < default_high_score_names.size(); ++i) {
        const std::string_view n = default_high_score_names[i];
        EXPECT_GE(n.size(), 3u);
        EXPECT_LE(n.size(), 8u);
        for (char c : n) EXPECT_TRUE(c >= 'A' && c <= 'Z') << n;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(n, default_high_score_names[j]);
    }
}

TEST(high_scores, a_missing_file_is_created_zero_filled_and_owner_only) {
    test::temp_folder folder;
    high_score_book book;
    load_high_scores(book, folder.path());
    const fs::path file = folder.path() / "qrun" / "highscores.bin";
    ASSERT_TRUE(fs::exists(file));
    const std::vector<std::uint8_t> bytes = file_bytes(file);
    // The file keeps its zeros although the table in memory already has default entries: creating
    // the file does not store the repaired table.
    EXPECT_EQ(bytes.size(), high_score_file_size);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(high_score_file_size));
    // Masking with all permission bits ignores any other mode bits, then demands exactly read and
    // write for the owner.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(is_default(book.table[6][42]));
    // A freshly loaded book marks no entry as the last placed one.
    EXPECT_EQ(book.last_position, -1);
    EXPECT_EQ(book.last_track, -1);
}

TEST(high_scores, a_file_one_byte_short_is_logged_read_as_defaults_and_left_alone) {
    test::temp_folder folder;
    fixtures::high_score_file_writer file;
    file.fill_rising(0, 60000, 1000);
    const fs::path path = folder.path() / "qrun" / "highscores.bin";
    write_bytes(path, file.bytes(), high_score_file_size - 1);
    high_score_book book;
    // A mark left from earlier, to show that loading clears the flags even when it fails.
    book.new_flags[0][0] = 1;
    test::log_capture log;
    load_high_scores(book, folder.path());
    EXPECT_TRUE(log.contains_prefix("Failed to load or create high score file: "));
    for (const auto& t : book.table)
        for (const high_score_entry& e : t) EXPECT_TRUE(is_default(e));
    EXPECT_EQ(book.new_flags[0][0], 0);
    // The short file is neither padded to full length nor replaced by the defaults.
    EXPECT_EQ(fs::file_size(path), high_score_file_size - 1);
}

TEST(high_scores, a_save_writes_the_whole_image_with_the_tables_repaired_at_load) {
    test::temp_folder folder;
    fixtures::high_score_file_writer file;
    // Table t starts at 61000 + 100 t, so the tables differ and a save that mixed them up would
    // show in the comparison.
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 61000 + 100 * t, 1000);
    file.set(2, 3, 59999, "BAD");          // table 2 loses an entry
    file.set(5, 0, 90000, "SLOW");         // table 5 loses its first
    // Entry 7 of table 4 would be at 68400; 68000 still lies between its neighbours at 67400 and
    // 69400, so the entry stays and its name alone changes.
    file.set(4, 7, 68000, "AB{}~");         // table 4's name is cleaned
    const fs::path path = folder.path() / "qrun" / "highscores.bin";
    write_bytes(path, file.bytes(), high_score_file_size);
    high_score_book book;
    load_high_scores(book, folder.path());
    ASSERT_NE(file_bytes(path), std::vector<std::uint8_t>(encode_high_scores(book.table).begin(),
                                                          encode_high_scores(book.table).end()));
    auto name = name_buffer("WIN");
    // The time belongs to table 0, between 61000 and 62000. The repairs in tables 2, 4 and 5 reach
    // the file just because this save writes the full image.
    insert_high_score(book, {folder.path(), nullptr}, name, 61050, 0, 0, 2);
    const auto image = encode_high_scores(book.table);
    EXPECT_EQ(file_bytes(path), std::vector<std::uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The next start reads the repaired tables as they were saved.
    high_score_book next;
    load_high_scores(next, folder.path());
    // Repairing an already repaired table must change nothing, or each start would alter it again.
    EXPECT_EQ(encode_high_scores(next.table), image);
}

TEST(high_scores, after_a_failed_load_the_file_is_left_as_it_is_all_session) {
    // A file cut short (a full disk, a copy stopped half way) may still hold
    // the players' times; the failed load left defaults in memory, which no
    // race of the session writes over it.
    for (const std::size_t kept : {std::size_t{1600}, std::size_t{5000}, high_score_file_size - 1}) {
        // Names the length in failure messages, since the assertions are shared by all three
        // sizes.
        SCOPED_TRACE(kept);
        test::temp_folder folder;
        fixtures::high_score_file_writer file;
        for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 61000 + 100 * t, 1000);
        const fs::path path = folder.path() / "qrun" / "highscores.bin";
        write_bytes(path, file.bytes(), kept);
        high_score_book book;
        load_high_scores(book, folder.path());
        test::log_capture log;
        // Two insertions into different tables show that the first refused save does not open the
        // way for a later one.
        for (const std::int16_t track : {6, 0}) {
            auto name = name_buffer("WIN");
            insert_high_score(book, {folder.path(), nullptr}, name, 75000, track, 0, 2);
        }
        EXPECT_TRUE(log.contains_prefix("Failed to save high score file: "));
        // Against defaults at 600000 ms, 75000 takes the first place, so the player still sees the
        // time during the session.
        EXPECT_EQ(name_of(book.table[6][0]), "WIN") << "kept in memory";
        EXPECT_EQ(file_bytes(path), std::vector<std::uint8_t>(file.bytes().begin(),
                                                              file.bytes().begin() + static_cast<std::ptrdiff_t>(kept)));
        // A session whose load works saves again.
        fs::remove(path);
        // With the short file gone, loading creates a new one and succeeds, so the following
        // insertion is allowed to write.
        high_score_book next;
        load_high_scores(next, folder.path());
        auto name = name_buffer("WIN");
        insert_high_score(next, {folder.path(), nullptr}, name, 75000, 6, 0, 2);
        EXPECT_EQ(fs::file_size(path), high_score_file_size);
    }
}

// Runs `body` (true = as expected) where permissions count: in a child
// process as nobody when this runs as the superuser. A child that hangs is
// ended after 30 s and counts as not as expected.
bool as_unprivileged_user(const std::function<bool()>& body) {
    // The superuser bypasses permission bits, so without the switch a file with no permissions
    // would still open and the test would prove nothing.
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child < 0) return false;
    // The child works on copies of the parent's memory: a failed expectation in it would not reach
    // the parent's test result, hence a body that returns a bool. It leaves through _exit so that
    // no exit handlers or static destructors inherited from the parent run twice.
    if (child == 0) {
        ::alarm(30);
        // The group is changed first, because after giving up the user id the process may no
        // longer change its group. Status 3 counts as a failure just like 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A child ended by the alarm has died from a signal, so WIFEXITED is false and the result is
    // false.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ways in which something exists at the path but cannot be used as the high-score file. A load
// must not take any of them for a missing file, which it would create.
enum class blocker { symlink_loop, folder, no_permission, named_pipe };

TEST(high_scores, a_file_that_cannot_be_opened_is_never_replaced) {
    for (const blocker kind : {blocker::symlink_loop, blocker::folder, blocker::no_permission, blocker::named_pipe}) {
        SCOPED_TRACE(static_cast<int>(kind));
        test::temp_folder folder;
        fixtures::high_score_file_writer file;
        file.fill_rising(2, 60000, 1000);
        const fs::path path = folder.path() / "qrun" / "highscores.bin";
        write_bytes(path, file.bytes(), high_score_file_size);
        // Both folders are opened to everyone, so the child could delete or replace what is at the
        // path. If it survives, the program held back and was not merely stopped by the folder.
        fs::permissions(folder.path(), fs::perms::all);
        fs::permissions(path.parent_path(), fs::perms::all);
        switch (kind) {
            case blocker::symlink_loop:
                fs::remove(path);
                // The link is relative and names itself, so following it never arrives at a file.
                fs::create_symlink("highscores.bin", path);
                break;
            case blocker::folder:
                fs::remove(path);
                fs::create_directory(path);
                break;
            case blocker::no_permission:
                fs::permissions(path, fs::perms::none);
                break;
            case blocker::named_pipe:
                // Opened for reading and writing, a pipe would make the read wait forever.
                fs::remove(path);
                ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
                // mkfifo applies the umask to its mode; setting the permissions again makes sure
                // the pipe is refused for what it is and not for lack of access.
                fs::permissions(path, fs::perms::all);
                break;
        }
        // Loading and inserting share one book, so the save is attempted with the state the failed
        // load left behind. Everything to be checked in memory is checked here, as a forked
        // child's book is lost when it exits.
        const bool as_expected = as_unprivileged_user([&] {
            high_score_book book;
            test::log_capture log;
            load_high_scores(book, folder.path());
            auto name = name_buffer("NEW");
            insert_high_score(book, {folder.path(), nullptr}, name, 61000, 2, 0, 0);
            return log.contains_prefix("Failed to load or create high score file: ") &&
                   log.contains_prefix("Failed to save high score file: ") &&
                   book.table[2][0].name_view() == "NEW";  // kept in memory
        });
        EXPECT_TRUE(as_expected);
        switch (kind) {
            // read_symlink reads the link itself, whereas a call that follows it would fail on the
            // loop.
            case blocker::symlink_loop: EXPECT_EQ(fs::read_symlink(path), "highscores.bin"); break;
            case blocker::folder: EXPECT_TRUE(fs::is_directory(path)); break;
            case blocker::no_permission:
                // The owner needs read access back before the bytes can be compared when the test
                // does not run as the superuser.
                fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
                EXPECT_EQ(file_bytes(path), file.bytes());
                break;
            case blocker::named_pipe: EXPECT_TRUE(fs::is_fifo(path)); break;
        }
        // Nothing else was left in the folder either.
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
    }
}

TEST(high_scores, a_status_that_cannot_be_told_creates_nothing) {
    test::temp_folder folder;
    fs::create_directories(folder.path() / "qrun");
    fs::permissions(folder.path(), fs::perms::all);
    // Without search permission on "qrun" the status query on the file inside fails, which is
    // different from the answer that no file exists.
    fs::permissions(folder.path() / "qrun", fs::perms::none);
    const bool as_expected = as_unprivileged_user([&] {
        high_score_book book;
        test::log_capture log;
        load_high_scores(book, folder.path());
        return log.contains_prefix("Failed to load or create high score file: ") && book.table[0][0].time_ms == 600000;
    });
    EXPECT_TRUE(as_expected);
    // Access is restored before the check, which would otherwise hit the same failed query when
    // run as an ordinary user.
    fs::permissions(folder.path() / "qrun", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder.path() / "qrun" / "highscores.bin"));
}

// Insertion over a table of rising times: entries 0..99 at 60000 + 1000 n.
class high_score_insertion : public ::testing::Test {
protected:
    // Fills the book from memory and creates an empty folder but no file, so the presence of a
    // file later tells whether an insertion saved. Calling it again resets the tables, but not the
    // new-entry flags or the last position.
    void SetUp() override {
        fixtures::high_score_file_writer file;
        for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000, 1000);
        std::array<std::uint8_t, high_score_file_size> bytes{};
        std::copy(file.bytes().begin(), file.bytes().end(), bytes.begin());
        book.table = decode_high_scores(bytes);
        fs::create_directories(folder.path() / "qrun");
    }
    // Passes no settings, so these insertions leave the default name out of play. The cleaned name
    // stays in the local buffer.
    void insert(std::string_view name, std::uint32_t time, std::int16_t track = 0, std::uint8_t mirrored = 0,
                std::int8_t car = 0) {
        auto buffer = name_buffer(name);
        insert_high_score(book, {folder.path(), nullptr}, buffer, time, track, mirrored, car);
    }
    bool saved() const { return fs::exists(folder.path() / "qrun" / "highscores.bin"); }

    test::temp_folder folder;
    high_score_book book;
};

TEST_F(high_score_insertion, an_equal_time_goes_before_its_equals_unless_it_repeats_one) {
    // Entry 5 stands at 65000 with the name P5; giving it car 4 makes the next insertion match it
    // in everything that is compared.
    book.table[0][5].car = 4;
    insert("P5", 65000, 0, 0, 4);  // the same name, car and flag
    EXPECT_FALSE(saved());
    EXPECT_EQ(book.table[0][5].name_view(), "P5");
    book.table[0][5].reserved = 1;  // a reserved entry never counts as a repeat
    insert("P5", 65000, 0, 0, 4);
    EXPECT_TRUE(saved());
    // The new entry takes place 5 and pushes the reserved one to 6. The shift runs to the end of
    // the table, where P99 drops out and P98 becomes the last.
    EXPECT_EQ(book.table[0][5].reserved, 0);
    EXPECT_EQ(book.table[0][6].reserved, 1);
    EXPECT_EQ(book.new_flags[0][5], 1);
    EXPECT_EQ(book.table[0][99].name_view(), "P98");
}

TEST_F(high_score_insertion, the_end_of_a_full_table) {
    // The last entry is at 159000, so a time one millisecond slower finds no place, and nothing is
    // saved.
    insert("SLOW", 159001);
    EXPECT_FALSE(saved());
    // This falls between P98 at 158000 and P99 at 159000, so it takes the last place and P99
    // leaves the table.
    insert("EDGE", 158500);
    EXPECT_EQ(book.table[0][99].name_view(), "EDGE");
    EXPECT_EQ(book.table[0][98].name_view(), "P98");
    EXPECT_EQ(book.new_flags[0][99], 1);
}

TEST_F(high_score_insertion, times_outside_the_table_and_other_tracks_are_ignored) {
    // The two non-zero times lie one millisecond outside each end of the allowed range.
    for (const std::uint32_t time : {0u, 59999u, 600001u}) insert("X", time);
    // Tracks run from 0 to 6, so 7 is the first beyond the end; -1 must not be used as an index
    // either.
    insert("X", 70000, 7);
    insert("X", 70000, -1);
    EXPECT_FALSE(saved());
}

TEST_F(high_score_insertion, the_last_placed_entry_stays_marked) {
    struct row {
        std::int16_t last_track;
        std::int16_t last_position;
        std::uint32_t time;
        std::int16_t expected;
    };
    const row rows[] = {
        {0, 10, 65500, 11},  // above it: it moves down
        {0, 10, 75000, 10},  // at its own place (as the game places it): the new entry is it
        {0, 10, 90000, 10},  // below it
        {1, 10, 65500, 10},  // another track
    };
    for (const row& r : rows) {
        // The earlier rows have inserted into the tables, which would shift the places the next
        // row counts on.
        SetUp();
        book.last_track = r.last_track;
        book.last_position = r.last_position;
        insert("N", r.time);
        EXPECT_EQ(book.last_position, r.expected) << r.time;
    }
}

TEST_F(high_score_insertion, a_top_ten_time_is_remembered_as_the_default_name) {
    test::temp_folder settings_folder;
    config settings(true, settings_folder.path() / "tarvolt.toml");
    settings.default_name = "OLD";
    settings.remember_name = true;
    auto name = name_buffer("AB{C");
    // 61500 takes index 2, inside the first ten. The setting receives the cleaned name, not the
    // one that was typed.
    insert_high_score(book, {folder.path(), &settings}, name, 61500, 0, 0, 0);
    EXPECT_EQ(std::string(name.data()), "AB C");  // cleaned in place
    EXPECT_EQ(settings.default_name, "AB C");
    auto eleventh = name_buffer("LOW");
    // With the entry above already in the table, twelve times are faster than 70500, so it lands
    // at index 12 and leaves the default name alone.
    insert_high_score(book, {folder.path(), &settings}, eleventh, 70500, 0, 0, 0);
    EXPECT_EQ(settings.default_name, "AB C");
    settings.remember_name = false;
    auto quiet = name_buffer("QUIET");
    // 60500 takes index 1 and would qualify; the switched-off setting is what keeps the old name.
    insert_high_score(book, {folder.path(), &settings}, quiet, 60500, 0, 0, 0);
    EXPECT_EQ(settings.default_name, "AB C");
}

TEST(high_scores, a_save_killed_at_any_moment_leaves_a_whole_file) {
    test::temp_folder folder;
    high_score_book loaded;
    load_high_scores(loaded, folder.path());
    // The load created a file of zeros; this save replaces it with the repaired defaults, so the
    // starting point is already a valid table.
    save_high_scores(loaded, folder.path());
    const fs::path path = folder.path() / "qrun" / "highscores.bin";
    const std::vector<std::uint8_t> first = file_bytes(path);
    int changed = 0;
    // The delay before the kill grows from 1 ms in the first round to 22 ms in the last, so the
    // kills fall at different points of a save. The file carries over from round to round, while
    // each child starts from the same loaded book.
    for (int round = 0; round < 8; ++round) {
        // The child tells through a pipe when its first save is done, so the
        // kill lands among saves however slowly a loaded machine starts it.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            high_score_book book = loaded;
            // The loop has no end: the child leaves it when it is killed. Times climb by one and
            // wrap from 599000 back to 60000, and t % 7 moves the insertions around the tables.
            for (std::uint32_t t = 60000;; t = t >= 599000 ? 60000 : t + 1) {
                auto name = name_buffer("KILL");
                insert_high_score(book, {folder.path(), nullptr}, name, t, static_cast<std::int16_t>(t % 7), 0, 0);
                if (t == 60000) {
                    const char byte = 1;
                    (void)!::write(ready[1], &byte, 1);
                }
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own write end, so a child that dies before its first save
        // makes this read return 0 instead of blocking.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "round " << round;
        ::close(ready[0]);
        ::usleep(1000 + 3000 * static_cast<unsigned>(round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has been reaped by now, so nothing writes to the file while it is read.
        const std::vector<std::uint8_t> bytes = file_bytes(path);
        // A save that wrote over the old file in place could leave a shorter one when cut off.
        ASSERT_EQ(bytes.size(), high_score_file_size) << "round " << round;
        // Whatever was written last is a repaired table: loading changes nothing.
        std::array<std::uint8_t, high_score_file_size> image{};
        std::copy(bytes.begin(), bytes.end(), image.begin());
        high_score_table table = decode_high_scores(image);
        repair_high_scores(table);
        EXPECT_EQ(encode_high_scores(table), image) << "round " << round;
        if (bytes != first) ++changed;
    }
    // Without this the test could pass on a file the children never managed to replace.
    EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace tvl
