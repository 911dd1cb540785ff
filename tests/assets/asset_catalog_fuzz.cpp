// Feeds damaged catalogues through every reader of the asset library: the
// catalogue, the models, texture decoding on each device capability, the
// texture group plan and the lookups.
//
// Input: byte 0 chooses the mode. Even: the rest is a raw objects.rom (its
// length in the next two bytes) followed by textures.rom. Odd: a good
// fixture-built catalogue of a folder chosen by the mode byte, patched by
// the rest (three bytes a patch: 16-bit offset, new byte).
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "fixtures/catalog_writer.h"
#include "assets/object_loader.h"
#include "assets/texture_group_plan.h"

namespace {

using namespace tvl;
using namespace tvl::fixtures;

// Lets the scene calls run without a renderer: each request is accepted and ignored.
struct quiet_services : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

// Bits 2 to 4 of the mode byte choose one of these eight, so reordering them changes what an
// existing input means.
const char* const folders[] = {"F", "STATIC", "SELECT", "CARS/CAR4/COL7", "TRACKS/TRACK1", "HUD", "CARS/C", "LANG/LANG7"};

// Builds the sound catalogue that odd modes patch. Formats, heights, levels and colour keys vary
// with the index, so a few textures cover many decoding paths: texture 3 has format 12, is 8 by 4,
// and has last level 1 and colour key 0.
catalog_description base_catalog(int game, const std::string& folder)
{
    catalog_description d;
    d.game = game;
    const int texture_count = folder == "CARS/CAR4/COL7" ? 27 : 6;
    const std::uint8_t formats[] = {1, 4, 10, 12, 9, 13};
    for (int i = 0; i < texture_count; ++i) {
        fixture_texture t;
        t.name = i == 0 ? "FINISH" : i == 1 ? "BLIPS" : "T" + std::to_string(i);
        // The 6 is the length of the formats array and has to change with it. The smaller texture
        // count is also 6, so each format occurs at least once in any folder.
        t.format = formats[i % 6];
        t.width = 8;
        t.height = static_cast<std::uint16_t>(i % 3 == 0 ? 4 : 8);
        t.last_level = static_cast<std::uint8_t>(i % 2);
        t.colour_key = i % 2 ? 0 : 0xFFFFFFFF;
        t.ncc[1] = 200;
        t.extra_word = i * 0x41;
        // Comes after the other fields because the byte count is worked out from the texture
        // itself. The fill value wraps at 256: texture 5 gets 0x09.
        t.texels.assign(texel_bytes(t), static_cast<std::uint8_t>(0x35 * i));
        d.textures.push_back(t);
    }
    for (int i = 0; i < 3; ++i) {
        fixture_object o;
        o.name = i == 2 ? "AAANULLOBJ" : "OBJ" + std::to_string(i);
        o.attachment_count = 1;
        o.first_attachment = static_cast<std::int16_t>(i);
        fixture_part p = make_part({static_cast<std::uint16_t>(i), 1, 2}, 4);
        p.distance = 10;
        p.vertices[3].reference = -2;
        if (i == 1)
            p.vectors = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        o.parts.push_back(p);
        if (i == 0)
            o.parts.push_back(make_part({3}));
        d.objects.push_back(o);
    }
    // One attachment per object, in object order, since object i names entry i as its first.
    d.attachments = {make_attachment(21, 0), make_attachment(5, 1), make_attachment(21, 2)};
    return d;
}

// Takes one loader through all its stages. Each stage, and each model or texture, has its own try
// block, so a rejected part does not keep the later ones from running on whatever was read. A
// std::exception counts as a proper refusal of damaged data; a crash or any other exception still
// reaches the fuzzer.
void exercise(object_loader& loader, const texture_format_flags& support)
{
    loader.textures().use_format_support(support);
    try {
        loader.read_catalog();
    } catch (const std::exception&) {
    }
    try {
        loader.load_all_models();
    } catch (const std::exception&) {
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(loader.objects().size()); ++i) {
        try {
            loader.get_model(i);
            (void)loader.attachments_of(loader.objects()[static_cast<std::size_t>(i)]);
        } catch (const std::exception&) {
        }
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(loader.textures().records().size()); ++i) {
        try {
            loader.textures().get_texture(i);
        } catch (const std::exception&) {
        }
    }
    try {
        texture_group_plan plan;
        build_texture_group_plan(plan, 1, loader);
        id_pair_group found;
        find_id_pair_group(found, plan, 1, 0);
    } catch (const std::exception&) {
    }
}

// The readers take files: they go to a folder of this run in memory-backed
// storage where there is some, removed again when the fuzzer ends (libFuzzer
// leaves through exit, which runs static destructors).
struct scratch_folder {
    scratch_folder()
    {
        // Damaged input would otherwise fill the output with log lines and slow each run.
        spdlog::set_level(spdlog::level::off);
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                              : std::filesystem::temp_directory_path();
        // The process id keeps fuzzers running side by side out of each other's files.
        path = base / ("tvl_asset_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~scratch_folder()
    {
        // The overload with an error code is used so that a failed removal does not throw out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made on the first input and kept for the whole process; each input writes its catalogue
    // below it.
    static const scratch_folder scratch;
    const std::filesystem::path& root = scratch.path;
    // Even modes read bytes 1 and 2 as a length and subtract 3 from the size, which would wrap
    // around for anything shorter.
    if (size < 3)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string folder = folders[(mode >> 2) % std::size(folders)];
    const int game = mode & 2 ? 1 : 2;
    catalog_files files;
    if (mode & 1) {
        files = build_catalog(base_catalog(game, folder));
        // An incomplete patch at the end is ignored: 8 bytes of input hold patches at 1 and 4, and
        // byte 7 goes unused. The top bit of the offset selects the textures file and the rest is
        // taken modulo the file size, so bytes 05 80 FF set byte 5 of a larger textures file to
        // FF.
        for (std::size_t k = 1; k + 3 <= size; k += 3) {
            const std::size_t offset = data[k] | (data[k + 1] << 8);
            auto& target = offset & 0x8000 ? files.textures : files.objects;
            if (!target.empty())
                target[(offset & 0x7FFF) % target.size()] = data[k + 2];
        }
    } else {
        // The stated length is cut to what is there: with 10 input bytes and a length of 500, the
        // objects file gets 7 bytes and the textures file none.
        const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
        files.objects.assign(data + 3, data + 3 + length);
        files.textures.assign(data + 3 + length, data + size);
    }
    write_catalog(root, folder, files);

    texture_format_flags support;
    // Multiplying by an odd number modulo 256 gives each mode byte its own set of capabilities;
    // mode 3 gives 111, which is all but the fifth and eighth flags.
    const std::uint8_t caps = static_cast<std::uint8_t>(mode * 37);
    support = {bool(caps & 1), bool(caps & 2), bool(caps & 4), bool(caps & 8),
               bool(caps & 16), bool(caps & 32), bool(caps & 64), bool(caps & 128)};

    object_loader loader(0, folder, {root, static_cast<std::uint8_t>(mode & 0x80 ? 5 : 3)});
    exercise(loader, support);

    // The same folder through the registry and the lookups.
    quiet_services services;
    // The registry outlives a single input, so it is emptied before the origin and the current
    // game are set for this one.
    clear_asset_library(services);
    asset_registry().set_origin({root, 5});
    current_game = mode & 2 ? game_ostrel : game_vennix;
    try {
        auto registered = asset_library::acquire_loader(folder);
        registered->read_catalog();
        (void)find_object("");
        (void)find_object("OBJ1");
        (void)find_object_in_loaders("OBJ0", -1, -1, 1);
        (void)find_texture("T3", texture_miss_warn);
        (void)find_texture("FINISH", texture_miss_silent);
    } catch (const std::exception&) {
    }
    // Hands the library a loader whose catalogue has not been read, so that begin_scene also meets
    // one in that state. The final clear keeps loaders of this input from reaching the next.
    asset_library::register_loader(std::make_unique<object_loader>(-1, folder, loader_origin{root, 5}));
    begin_scene(services, nullptr, 0);
    clear_asset_library(services);
    return 0;
}
