// The bank file reader and the registry of banks, against files built by the
// independent fixture writer.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <functional>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "audio/vennix/sound_bank.h"
#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_bank_loader.h"
#include "fixtures/vennix_sound_writer.h"
#include "support/temp_folder.h"

namespace {

using tvl::fixtures::bank_file;
using tvl::fixtures::bank_sample;

// The bytes go through a string because that is what the stream takes. The iterator pair keeps
// zero bytes, which a C string would cut at.
std::istringstream as_stream(const std::vector<std::uint8_t>& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

// The bank id is fixed at 3 and the name is arbitrary; only the kind and the first code vary
// between the tests.
tvl::sound_bank parse(const std::vector<std::uint8_t>& bytes, std::uint32_t kind = tvl::bank_kind_common,
                      std::uint16_t first_code = 1) {
    auto in = as_stream(bytes);
    tvl::sound_bank bank;
    tvl::parse_sound_bank(bank, kind, 3, first_code, "name", in);
    return bank;
}

// Only runtime_error is turned into text. Any other exception escapes and fails the test, so a
// bad_alloc from an oversized count can't pass as a refusal.
std::string parse_error(const std::vector<std::uint8_t>& bytes, std::uint32_t kind = tvl::bank_kind_common) {
    try {
        parse(bytes, kind);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Writes little endian, low byte first: 0x7FFFFFF0 becomes F0 FF FF 7F. Nothing checks the range,
// so at + 4 must not exceed the size.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The second sample keeps the writer's defaults, so it shows that rate and loop are read per entry
// and don't carry over from the first.
TEST(sound_bank, reads_samples_pans_rates_and_loops) {
    bank_file f;
    bank_sample a;
    a.samples = {1, -2, 3, -4, 5, -6};
    a.rate = 22050;
    a.left_right = 10;
    a.front_back = 200;
    a.centre_only = 1;
    a.loop_start = 2;
    a.loop_end = 5;
    bank_sample b;
    b.samples = {100, 200};
    f.samples = {a, b};
    const tvl::sound_bank bank = parse(f.bytes(), tvl::bank_kind_common, 81);

    EXPECT_EQ(bank.first_code, 81);
    // The end code is one past the last: two samples from 81 use 81 and 82.
    EXPECT_EQ(bank.end_code, 83);
    EXPECT_EQ(bank.id, 3);
    ASSERT_EQ(bank.samples.size(), 2u);
    const tvl::sound_sample& s = *bank.samples[0];
    EXPECT_EQ(s.length, 6u);
    EXPECT_EQ(s.at(1), -2);
    EXPECT_EQ(s.at(5), -6);
    // Reading past the end gives silence instead of touching memory beyond the six samples.
    EXPECT_EQ(s.at(6), 0);
    EXPECT_TRUE(s.half_rate());
    EXPECT_EQ(s.entry.left_right_pan, 10);
    EXPECT_EQ(s.entry.front_back_pan, 200);
    EXPECT_EQ(s.entry.centre_only, 1);
    EXPECT_TRUE(s.looping);
    EXPECT_EQ(s.loop_start, 2u);
    EXPECT_EQ(s.loop_end, 5u);
    EXPECT_EQ(bank.samples[1]->index, 1);
    EXPECT_FALSE(bank.samples[1]->looping);
    EXPECT_FALSE(bank.samples[1]->half_rate());
    EXPECT_EQ(bank.samples[1]->at(1), 200);
}

// A missing start counts as 0 and a missing end as the length, here 8. The end is clamped before
// use, and a start at or after it turns the loop off and leaves both limits 0.
TEST(sound_bank, loop_cases) {
    struct row {
        const char* name;
        std::int64_t start, end;  // in samples, -1 none
        bool looping;
        std::uint32_t loop_start, loop_end;
    };
    const row rows[] = {
        {"none", -1, -1, false, 0, 0},
        {"start only loops to the end", 3, -1, true, 3, 8},
        {"end only loops from the start", -1, 4, true, 0, 4},
        {"end past the data is clamped", 2, 100, true, 2, 8},
        {"start after end plays once", 6, 4, false, 0, 0},
        {"start at end plays once", 4, 4, false, 0, 0},
    };
    for (const row& r : rows) {
        bank_file f;
        bank_sample s;
        // Eight equal samples: only the length matters, since it supplies the default end and the
        // clamp.
        s.samples.assign(8, 7);
        s.loop_start = r.start;
        s.loop_end = r.end;
        f.samples = {s};
        const tvl::sound_bank bank = parse(f.bytes());
        const tvl::sound_sample& got = *bank.samples[0];
        EXPECT_EQ(got.looping, r.looping) << r.name;
        EXPECT_EQ(got.loop_start, r.loop_start) << r.name;
        EXPECT_EQ(got.loop_end, r.loop_end) << r.name;
    }
}

// An empty bank is valid. Its first and end codes are equal, so it uses up no codes and the next
// bank can begin at the same one.
TEST(sound_bank, count_zero_registers_an_empty_range) {
    const tvl::sound_bank bank = parse(bank_file{}.bytes(), tvl::bank_kind_common, 116);
    EXPECT_EQ(bank.first_code, 116);
    EXPECT_EQ(bank.end_code, 116);
    EXPECT_TRUE(bank.samples.empty());
}

// The size field counts the bytes after the 16-byte header. An exact match passes, and one byte
// less makes the field claim more than the file holds.
TEST(sound_bank, size_boundary) {
    bank_file f;
    bank_sample s;
    s.samples = {1, 2, 3};
    f.samples = {s};
    std::vector<std::uint8_t> bytes = f.bytes();  // header size = file size - 16
    EXPECT_EQ(parse_error(bytes), "no error");
    bytes.pop_back();
    EXPECT_EQ(parse_error(bytes), "Invalid sound bank size");
}

// Two samples and the tail make five bytes. Half of that, rounded down, is 2, so the lone byte
// never becomes half a sample.
TEST(sound_bank, an_odd_data_length_drops_the_last_byte) {
    bank_file f;
    bank_sample s;
    s.samples = {11, 22};
    s.tail = {0x55};
    f.samples = {s};
    const tvl::sound_bank bank = parse(f.bytes());
    EXPECT_EQ(bank.samples[0]->length, 2u);
}

// The size field is at byte 4, the count at 12 and the table of entry offsets from 16. Any damage
// to these refuses the whole bank, unlike a bad data range inside an entry, which is only bounded.
TEST(sound_bank, damaged_files) {
    bank_file good;
    bank_sample s;
    s.samples = {1, 2, 3, 4};
    good.samples = {s, s};
    const std::vector<std::uint8_t> base = good.bytes();

    struct row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint32_t kind;
        const char* error;
    };
    // Several values are chosen to wrap in 32 bits: size 0xFFFFFFF0 + 16 and count 0x40000000 x 4
    // both come to 0, so a check done in that width would let them through. The cut entry has 8 of
    // its 24 bytes left.
    const row rows[] = {
        {"wrong magic", [](auto& b) { b[3] = 'X'; }, tvl::bank_kind_common, "Invalid sound bank header"},
        {"magic of another kind", [](auto&) {}, tvl::bank_kind_engine, "Invalid sound bank header"},
        {"shorter than its header", [](auto& b) { b.resize(10); }, tvl::bank_kind_common, "Invalid sound bank header"},
        {"empty", [](auto& b) { b.clear(); }, tvl::bank_kind_common, "Invalid sound bank header"},
        {"size beyond the file", [](auto& b) { put_u32(b, 4, 0xFFFFFFF0u); }, tvl::bank_kind_common,
         "Invalid sound bank size"},
        {"count beyond the file", [](auto& b) { put_u32(b, 12, 0x40000000u); }, tvl::bank_kind_common,
         "Invalid sound bank header"},
        {"count beyond the codes", [](auto& b) { put_u32(b, 12, 0xFFFFFFFFu); }, tvl::bank_kind_common,
         "Invalid sound bank header"},
        {"entry offset past the end", [](auto& b) { put_u32(b, 16, 0x7FFFFFF0u); }, tvl::bank_kind_common,
         "Invalid sound bank header"},
        {"entry cut by the end", [](auto& b) { put_u32(b, 20, static_cast<std::uint32_t>(b.size() - 8)); },
         tvl::bank_kind_common, "Invalid sound bank header"},
    };
    for (const row& r : rows) {
        // A fresh copy for each row, so the damage of one row can't be what makes the next one
        // fail.
        std::vector<std::uint8_t> bytes = base;
        r.damage(bytes);
        EXPECT_EQ(parse_error(bytes, r.kind), r.error) << r.name;
    }
}

// Bad data limits do not refuse the bank. An end past the file is pulled back to the file's end,
// and a range that is empty or reversed gives a sample of length 0.
TEST(sound_bank, data_outside_the_file_is_bounded) {
    bank_file f;
    bank_sample s;
    s.samples = {5, 6, 7, 8};
    f.samples = {s, s, s};
    std::vector<std::uint8_t> bytes = f.bytes();
    // The entries follow the table of three offsets directly, so the first is at 16 + 12 = 28,
    // then 52 and 76. Within an entry the data start is at byte 8 and the data end at 12.
    const std::size_t entry0 = 16 + 3 * 4;
    const std::size_t entry1 = entry0 + 24;
    const std::size_t entry2 = entry1 + 24;
    put_u32(bytes, entry0 + 12, 0xFFFFFFF0u);                          // data end far past the file
    put_u32(bytes, entry1 + 8, static_cast<std::uint32_t>(bytes.size()));  // data start at the end
    put_u32(bytes, entry2 + 12, 4);                                    // data end before the start
    const tvl::sound_bank bank = parse(bytes);
    ASSERT_EQ(bank.samples.size(), 3u);
    // The start is taken from the parsed entry, so the expected length does not depend on where
    // the writer places the data.
    const std::uint32_t start0 = bank.samples[0]->entry.data_start;
    EXPECT_EQ(bank.samples[0]->length, (bytes.size() - start0) / 2);
    EXPECT_EQ(bank.samples[1]->length, 0u);
    // An empty sample has no buffer at all, so code that uses bytes directly has to check the
    // length or the pointer first.
    EXPECT_EQ(bank.samples[1]->bytes, nullptr);
    EXPECT_EQ(bank.samples[1]->entry.data_start, 0u);
    EXPECT_EQ(bank.samples[2]->length, 0u);
}

// The data is 2000 bytes, so a copy for each of the thousand entries would take two million bytes
// from a file of about six thousand. Sharing one buffer keeps memory bounded by the file size.
TEST(sound_bank, many_entries_over_the_same_data_share_it) {
    bank_file f;
    bank_sample s;
    s.samples.assign(1000, 3);
    f.samples = {s};
    std::vector<std::uint8_t> bytes = f.bytes();
    // Point a thousand table slots at the one entry: the header allows it.
    const std::size_t entry = 16 + 4;
    // Only the header is kept from the small file; the table, the entry and the data are laid out
    // again behind it.
    std::vector<std::uint8_t> many(bytes.begin(), bytes.begin() + 16);
    put_u32(many, 12, 1000);
    for (int i = 0; i < 1000; ++i) {
        many.resize(many.size() + 4);
        put_u32(many, many.size() - 4, static_cast<std::uint32_t>(16 + 4000));
    }
    // The one entry and its data go in unchanged, but they now sit 3996 bytes further on, so the
    // data limits inside the entry must be rewritten below.
    many.insert(many.end(), bytes.begin() + static_cast<std::ptrdiff_t>(entry), bytes.end());
    const std::uint32_t data_start = 16 + 4000 + 24;
    put_u32(many, 16 + 4000 + 8, data_start);
    put_u32(many, 16 + 4000 + 12, data_start + 2000);
    // The size field is written last because it depends on the final length.
    put_u32(many, 4, static_cast<std::uint32_t>(many.size() - 16));
    const tvl::sound_bank bank = parse(many);
    ASSERT_EQ(bank.samples.size(), 1000u);
    EXPECT_EQ(bank.samples[999]->length, 1000u);
    // Compares the buffer addresses, since equal contents would not show that the data is shared.
    EXPECT_EQ(bank.samples[0]->bytes.get(), bank.samples[999]->bytes.get());
    EXPECT_LE(bank.samples[0]->bytes->size(), many.size());
}

// A data folder with the twelve banks of a session.
class bank_folder {
public:
    // Six speech files are written but a session loads one, so the twelve banks are common, one
    // speech, seven engines and three drones. The sample counts fix the codes that the tests
    // expect: 80, 35, then 4 and 2 each.
    bank_folder() {
        put("common", "ASND", 80);
        for (const char* speech : {"english", "french", "german", "italian", "japanese", "spanish"}) put(speech, "ASND", 35);
        for (int n = 1; n <= 7; ++n) put("engine" + std::to_string(n), "AENG", 4, engine_trailer(n));
        for (int n = 1; n <= 3; ++n) put("drone" + std::to_string(n), "AMAN", 2, drone_trailer(n));
        // The lambda keeps a pointer to this object, so a bank_folder must stay where it was built
        // and not be copied or moved.
        loader.set_data_path([this](std::string_view relative) { return folder.path() / relative; });
    }

    // Writing a name again replaces the file, which is how tests swap in their own bank. It has to
    // happen before the load that reads it.
    void put(const std::string& name, const char* magic, int count, std::vector<std::uint8_t> trailer = {}) {
        bank_file f;
        f.magic = magic;
        for (int i = 0; i < count; ++i) {
            bank_sample s;
            // The first value of each sample is its index, so at(0) tells which sample of a bank a
            // lookup found.
            s.samples = {static_cast<std::int16_t>(i), 1};
            f.samples.push_back(s);
        }
        f.trailer = std::move(trailer);
        tvl::fixtures::write_bytes(folder / ("AUDIO/" + name + ".bnk"), f.bytes());
    }

    // The trailer is 100 floats. The first four mix values that give a layer with values that
    // don't, the third carries the engine number, and the last float, at byte 396, shows that the
    // trailer is read to its end.
    static std::vector<std::uint8_t> engine_trailer(int n) {
        std::vector<std::uint8_t> t(400);
        const float values[4] = {1.0f, 0.5f, static_cast<float>(n), -3.0f};
        std::memcpy(t.data(), values, sizeof values);
        const float last = 99.5f;
        std::memcpy(t.data() + 396, &last, 4);
        return t;
    }
    // 27 floats: n + i / 4 for float i.
    static std::vector<std::uint8_t> drone_trailer(int n) {
        std::vector<std::uint8_t> t(108);
        // Quarters are exact in binary floating point, so the tests can compare these values for
        // equality.
        for (std::size_t i = 0; i < 27; ++i) {
            const float v = static_cast<float>(n) + static_cast<float>(i) / 4.0f;
            std::memcpy(t.data() + 4 * i, &v, 4);
        }
        return t;
    }

    // Declared before the loader, so the folder is still there when the loader is destroyed.
    tvl::test::temp_folder folder;
    tvl::sound_bank_loader loader;
};

// Codes begin at 1 and each bank starts where the last one ended: 1 + 80 = 81, 81 + 35 = 116, then
// seven steps of 4 to 144 and three of 2 to 150.
TEST(sound_bank_loader, the_bank_set_takes_consecutive_codes) {
    bank_folder data;
    data.loader.load_sound_bank_set(0);
    ASSERT_EQ(data.loader.bank_count(), 12u);
    // The cue layer's table bases are these first codes.
    const std::uint16_t bases[] = {1, 81, 116, 120, 124, 128, 132, 136, 140, 144, 146, 148};
    for (std::size_t id = 0; id < 12; ++id) EXPECT_EQ(data.loader.bank_codes(id).first, bases[id]) << id;
    EXPECT_EQ(data.loader.bank_codes(11).second, 150);
    EXPECT_EQ(data.loader.find_sample(1)->bank_id, 0);
    EXPECT_EQ(data.loader.find_sample(81)->bank_id, 1);
    // Code 119 is the last of the first engine bank: 119 - 116 = 3. The two lookups after it lie
    // just outside the range at either end and give null.
    EXPECT_EQ(data.loader.find_sample(119)->index, 3);
    EXPECT_EQ(data.loader.find_sample(150), nullptr);
    EXPECT_EQ(data.loader.find_sample(0), nullptr);
    // Index 34 is the last of the 35 speech samples; the next one gives null and does not spill
    // into the first engine bank.
    EXPECT_EQ(data.loader.sample_in_bank(1, 34)->at(0), 34);
    EXPECT_EQ(data.loader.sample_in_bank(1, 35), nullptr);
}

// The params are in load order, so index 2 is engine3 and index 1 of the drones is drone2. That is
// why 3.0 and 2.0 are expected.
TEST(sound_bank_loader, engine_and_drone_trailers) {
    bank_folder data;
    data.loader.load_sound_bank_set(0);
    const auto engines = data.loader.engine_params();
    ASSERT_EQ(engines.size(), 7u);
    EXPECT_EQ(engines[0].first_code, 116);
    EXPECT_EQ(engines[6].first_code, 140);
    EXPECT_FLOAT_EQ(engines[2].values[2], 3.0f);
    EXPECT_FLOAT_EQ(engines[2].values[99], 99.5f);
    // The flags follow the first four floats: 1.0 and 3.0 give a layer, 0.5 and -3.0 do not.
    const std::array<std::uint16_t, 4> flags = {1, 0, 1, 0};
    EXPECT_EQ(engines[2].layer_flags, flags);
    const auto drones = data.loader.drone_params();
    ASSERT_EQ(drones.size(), 3u);
    EXPECT_EQ(drones[1].first_code, 146);
    float first = 0.0f, last = 0.0f;
    std::memcpy(&first, drones[1].bytes.data(), 4);
    // Byte 104 is float 26, the last of 27: 2 + 26 / 4 = 8.5.
    std::memcpy(&last, drones[1].bytes.data() + 104, 4);
    EXPECT_EQ(first, 2.0f);
    EXPECT_EQ(last, 2.0f + 26.0f / 4.0f);
}

// NaN and the infinities become 0, magnitudes above a million are held there with their sign, and
// tiny ones such as 1e-30 become 0. Doing this at load means later arithmetic never meets them.
TEST(sound_bank_loader, trailer_values_that_are_not_usable_numbers_are_held_at_load) {
    struct row {
        float stored;
        float read;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const row rows[] = {{nan, 0.0f},     {inf, 0.0f},      {-inf, 0.0f},      {1e30f, 1e6f}, {-1e30f, -1e6f},
                        {1e-30f, 0.0f},  {-1e-30f, 0.0f},  {2.5f, 2.5f},      {-3.0f, -3.0f}, {1e6f, 1e6f}};
    constexpr std::size_t count = std::size(rows);
    // Ten rows take 40 bytes, which fits in both trailers; the rest stays zero.
    std::vector<std::uint8_t> engine(400), drone(108);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(engine.data() + 4 * i, &rows[i].stored, 4);
        std::memcpy(drone.data() + 4 * i, &rows[i].stored, 4);
    }
    bank_folder data;
    // Both files replace the valid ones the folder wrote, and each trailer gets the same values,
    // since the two kinds must be held alike.
    data.put("engine1", "AENG", 4, engine);
    data.put("drone1", "AMAN", 2, drone);
    data.loader.load_sound_bank_set(0);
    const auto e = data.loader.engine_params()[0];
    const auto d = data.loader.drone_params()[0];
    for (std::size_t i = 0; i < count; ++i) {
        float from_drone = 0.0f;
        std::memcpy(&from_drone, d.bytes.data() + 4 * i, 4);
        EXPECT_EQ(e.values[i], rows[i].read) << i;
        EXPECT_EQ(from_drone, rows[i].read) << i;
    }
    // The layer flags follow the held values: a NaN divisor is no layer.
    EXPECT_EQ(e.layer_flags, (std::array<std::uint16_t, 4>{0, 0, 0, 1}));
}

// An engine bank too small for its trailer still loads and still takes its place in the list, so
// the other engines keep their indexes.
TEST(sound_bank_loader, a_short_trailer_leaves_zeros) {
    bank_folder data;
    data.put("engine3", "AENG", 0);  // 16 bytes: no room for a trailer
    data.loader.load_sound_bank_set(0);
    const auto engines = data.loader.engine_params();
    ASSERT_EQ(engines.size(), 7u);
    for (float v : engines[2].values) EXPECT_EQ(v, 0.0f);
}

// The sample count shows which file was read: 20 is german, 30 is spanish and 35 any other.
// Languages 6 and 255 are stored as 5, so the getter never returns a value without a bank.
TEST(sound_bank_loader, languages_pick_the_speech_bank_and_clamp_above_five) {
    struct row {
        std::uint8_t language;
        std::uint8_t stored;
        int count;
    };
    const row rows[] = {{0, 0, 35}, {2, 2, 20}, {5, 5, 30}, {6, 5, 30}, {255, 5, 30}};
    for (const row& r : rows) {
        bank_folder data;
        data.put("german", "ASND", 20);
        data.put("spanish", "ASND", 30);
        data.loader.load_sound_bank_set(r.language);
        EXPECT_EQ(data.loader.audio_language(), r.stored);
        EXPECT_EQ(data.loader.bank_codes(1).second - data.loader.bank_codes(1).first, r.count);
    }
}

TEST(sound_bank_loader, replacing_the_speech_bank_keeps_the_other_codes) {
    bank_folder data;
    // Fifty samples are 15 more than the 35 codes between 81 and the engines at 116. The new range
    // runs on to 131, and the engine codes must still not move.
    data.put("french", "ASND", 50);
    data.loader.load_sound_bank_set(0);
    const auto engine_codes = data.loader.bank_codes(2);
    // Holding this pointer also makes the last check sound: while the old sample lives, a new one
    // can't be given the same address.
    const auto old_sample = data.loader.find_sample(81);
    data.loader.change_audio_language(1);
    EXPECT_EQ(data.loader.audio_language(), 1);
    EXPECT_EQ(data.loader.bank_codes(1).first, 81);
    EXPECT_EQ(data.loader.bank_codes(1).second, 131);
    EXPECT_EQ(data.loader.bank_codes(2), engine_codes);
    // A voice holding the old sample keeps it alive.
    EXPECT_EQ(old_sample->at(0), 0);
    EXPECT_NE(data.loader.find_sample(81).get(), old_sample.get());
}

// A language whose speech bank is missing or damaged is refused: the
// loaded speech and its language stay.
TEST(sound_bank_loader, a_language_whose_speech_bank_cannot_be_read_leaves_the_speech_in_effect) {
    struct row {
        const char* what;
        bool missing;
    };
    for (const row& r : {row{"missing", true}, row{"damaged", false}}) {
        SCOPED_TRACE(r.what);
        bank_folder data;
        data.loader.load_sound_bank_set(0);
        if (r.missing)
            std::filesystem::remove(data.folder / "AUDIO/french.bnk");
        else
            tvl::fixtures::write_bytes(data.folder / "AUDIO/french.bnk", std::vector<std::uint8_t>(40, 0x5A));
        const auto speech = data.loader.bank_codes(1);
        const auto sample = data.loader.find_sample(speech.first);
        // The new bank has to be read in full before the old one is let go; otherwise the throw
        // would leave the session without speech.
        EXPECT_THROW(data.loader.change_audio_language(1), std::runtime_error);
        EXPECT_EQ(data.loader.audio_language(), 0);
        EXPECT_EQ(data.loader.bank_codes(1), speech);
        // The very same object is expected, which shows that the old bank was left in place and
        // not loaded again.
        EXPECT_EQ(data.loader.find_sample(speech.first), sample);
    }
}

// The set is loaded in order and not rolled back: common, speech and engine1 are in when engine2
// fails, hence 3. A caller that catches the error is left with a partial registry.
TEST(sound_bank_loader, a_missing_bank_fails_and_keeps_the_banks_before_it) {
    bank_folder data;
    std::filesystem::remove(data.folder / "AUDIO/engine2.bnk");
    try {
        data.loader.load_sound_bank_set(0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // A missing file gives the same text as a damaged header, so the message alone can't tell
        // the two apart.
        EXPECT_STREQ(e.what(), "Invalid sound bank header");
    }
    EXPECT_EQ(data.loader.bank_count(), 3u);
}

// The registry is cleared before loading. If it were not, the count would be 24 and the new codes
// would go on from 150.
TEST(sound_bank_loader, a_second_set_starts_from_empty) {
    bank_folder data;
    data.loader.load_sound_bank_set(0);
    data.loader.load_sound_bank_set(0);
    EXPECT_EQ(data.loader.bank_count(), 12u);
    EXPECT_EQ(data.loader.engine_params().size(), 7u);
    EXPECT_EQ(data.loader.drone_params().size(), 3u);
}

// The active pointer names this loader, so it has to be cleared along with the banks, or other
// code would go on looking up codes in an empty registry.
TEST(sound_bank_loader, destroy_empties_the_registry_and_the_global_pointer) {
    bank_folder data;
    tvl::set_active_bank_loader(&data.loader);
    data.loader.load_sound_bank_set(0);
    data.loader.destroy();
    EXPECT_EQ(tvl::active_bank_loader(), nullptr);
    EXPECT_EQ(data.loader.bank_count(), 0u);
    EXPECT_EQ(data.loader.find_sample(1), nullptr);
}

// Opening a pipe for reading normally blocks until something opens it for writing. Nothing does
// here, so a plain open would hang the test instead of failing it.
TEST(sound_bank, a_named_pipe_in_place_of_a_bank_or_a_music_stream_is_refused_without_waiting_for_a_writer) {
    tvl::test::temp_folder folder;
    ASSERT_EQ(::mkfifo((folder / "common.bnk").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "music.str").c_str(), 0600), 0);
    tvl::sound_bank_loader loader;
    // Each name leads to the pipe, whatever the loader asks for.
    loader.set_data_path([&](std::string_view) { return folder / "common.bnk"; });
    try {
        loader.load_sound_bank("common", false);
        ADD_FAILURE() << "a named pipe was read as a bank";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid sound bank header");
    }
    // The stream has to refuse the pipe in its constructor, so no half-opened object is left for a
    // caller to use.
    EXPECT_THROW(tvl::music_stream(folder / "music.str", "music", false), std::runtime_error);
}

}  // namespace
