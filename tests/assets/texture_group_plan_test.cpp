/*
 * Builds catalogues of textures and objects, loads their models and checks how the textures are
 * divided into groups for drawing. The folder, game and texture count decide between no plan, one
 * list of sampler keys shared by all, and groups that each carry a texture list and a key list.
 * For groups, the tests check that objects with common textures are placed together, that the size
 * limits hold and that a texture and key pair can be found again.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "assets/asset_errors.h"
#include "assets/texture_group_plan.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using fixtures::catalog_description;
using test::plain_object;
using test::plain_texture;

// Every texture gets the same extra word, and so the same sampler key, until a test changes single
// ones. Objects are left for the caller to add.
catalog_description with_textures(int game, int count, std::int32_t extra_word = 0)
{
    catalog_description d;
    d.game = game;
    for (int i = 0; i < count; ++i) {
        d.textures.push_back(plain_texture("T" + std::to_string(i)));
        d.textures.back().extra_word = extra_word;
    }
    return d;
}

// The plan is built from the models, so they have to be loaded first. The loader is gone when this
// returns; only the plan comes back.
texture_group_plan plan_for(test::loader_fixture& fx, const std::string& folder, const catalog_description& d,
                            std::int32_t anisotropy = 0)
{
    auto loader = fx.load(folder, d);
    loader->load_all_models();
    texture_group_plan plan;
    build_texture_group_plan(plan, anisotropy, *loader);
    return plan;
}

TEST(texture_group_plan, sampler_keys_from_the_extra_word)
{
    EXPECT_EQ(sampler_key_of(0, 0), 0);
    EXPECT_EQ(sampler_key_of(0x2, 0), 1);
    EXPECT_EQ(sampler_key_of(0x40, 0), 2);
    EXPECT_EQ(sampler_key_of(0x80, 0), 4);
    // Bits 0x2, 0x40 and 0x80 of the extra word become key bits 1, 2 and 4, and anisotropy mode 1
    // adds 8: 7 + 8 = 15.
    EXPECT_EQ(sampler_key_of(0xC2, 1), 15);
    // All other bits of the word are set here and change nothing: 0x40 and 0x80 give 2 + 4 = 6.
    // Mode 2 adds nothing, unlike mode 1.
    EXPECT_EQ(sampler_key_of(~0x2, 2), 6);
}

TEST(texture_group_plan, folder_and_size_choose_the_mode)
{
    struct row {
        const char* folder;
        int game, textures;
        texture_plan_mode mode;
    };
    // The first two rows differ by a single texture: 45 still share one sampler list and 46 need
    // groups. The STATIC and HUD rows show that the same folder can have a plan in one game and
    // none in the other.
    const row rows[] = {
        {"CARS/CAR1", 1, 45, texture_plan_mode::shared_samplers}, {"CARS/CAR1", 1, 46, texture_plan_mode::groups},
        {"TRACKS/TRACK3", 2, 10, texture_plan_mode::shared_samplers}, {"TRACK", 2, 10, texture_plan_mode::none},
        {"MOVIES/MOVIE1", 1, 60, texture_plan_mode::none},        {"STATIC", 2, 50, texture_plan_mode::groups},
        {"STATIC", 1, 50, texture_plan_mode::none},               {"HUD", 1, 3, texture_plan_mode::shared_samplers},
        {"HUD", 2, 3, texture_plan_mode::none},                   {"LANG/LANG7", 1, 3, texture_plan_mode::shared_samplers},
    };
    for (const auto& r : rows) {
        // A fresh fixture for each row, because folder names repeat in the table.
        test::loader_fixture fx;
        auto d = with_textures(r.game, r.textures);
        d.objects = {plain_object("A")};
        EXPECT_EQ(plan_for(fx, r.folder, d).mode, r.mode) << r.folder << " " << r.textures;
    }
}

TEST(texture_group_plan, shared_mode_lists_the_keys_the_drawable_models_use)
{
    test::loader_fixture fx;
    auto d = with_textures(1, 4);
    d.textures[1].extra_word = 0x40;
    d.textures[2].extra_word = 0x80;
    d.textures[3].extra_word = 0x2;
    d.objects = {plain_object("A", {0, 1}), plain_object("B", {0}), plain_object("THIN", {3})};
    d.objects[2].parts.push_back(fixtures::make_part({}, 3));
    d.objects[2].parts[1].vertices.resize(2);  // a part of 2 vertices: not drawn
    auto plan = plan_for(fx, "CARS/CAR1", d, 1);
    ASSERT_EQ(plan.sampler_lists.size(), 1u);
    // With anisotropy mode 1 texture 0 gives key 8 and texture 1 gives 2 + 8 = 10. Key 12 is
    // absent because no object uses texture 2, and key 9 because texture 3 is used only by the
    // object that is not drawn.
    EXPECT_EQ(plan.sampler_lists[0], (std::vector<std::uint16_t>{8, 10}));
}

TEST(texture_group_plan, objects_sharing_textures_share_a_group)
{
    test::loader_fixture fx;
    // More than 45 textures, so that the folder gets groups at all. Those no object uses appear in
    // no list.
    auto d = with_textures(2, 50);
    d.objects = {plain_object("A", {1, 2}), plain_object("B", {2, 3})};
    auto plan = plan_for(fx, "TRACKS/T", d);
    ASSERT_EQ(plan.mode, texture_plan_mode::groups);
    ASSERT_EQ(plan.texture_lists.size(), 1u);
    // The objects meet in texture 2, so one group holds the union of their lists, with the shared
    // texture listed once.
    EXPECT_EQ(plan.texture_lists[0], (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(plan.sampler_lists[0], (std::vector<std::uint16_t>{0}));
    ASSERT_EQ(plan.object_groups.size(), 2u);
    EXPECT_EQ(plan.object_groups[0].valid, 1);
    EXPECT_EQ(plan.object_groups[1].group, 0);

    id_pair_group found;
    find_id_pair_group(found, plan, 3, 0);
    EXPECT_EQ(found.found, 1);
    EXPECT_EQ(found.texture_position, 2);
    // The same result object is passed again after a hit, so a miss has to overwrite the earlier
    // answer. Texture 4 is in no group; below, texture 3 is, but key 1 is not.
    find_id_pair_group(found, plan, 4, 0);
    EXPECT_EQ(found.found, 0);
    find_id_pair_group(found, plan, 3, 1);
    EXPECT_EQ(found.found, 0);
}

TEST(texture_group_plan, an_object_nobody_can_join_gets_a_group_of_its_own)
{
    test::loader_fixture fx;
    auto d = with_textures(2, 90);
    std::vector<std::uint16_t> wide, other;
    for (std::uint16_t t = 0; t < 40; ++t)
        wide.push_back(t);
    for (std::uint16_t t = 40; t < 80; ++t)
        other.push_back(t);
    // Two lists of 40 would make 80 textures, too many for one group, while a list of 40 has room
    // for one more.
    d.objects = {plain_object("WIDE", wide), plain_object("OTHER", other), plain_object("SMALL", {85})};
    auto plan = plan_for(fx, "CARS/C", d);
    ASSERT_EQ(plan.texture_lists.size(), 2u);
    // WIDE pairs with SMALL; OTHER fits with neither and stands alone.
    EXPECT_EQ(plan.object_groups[0].group, plan.object_groups[2].group);
    EXPECT_NE(plan.object_groups[1].group, plan.object_groups[0].group);
    EXPECT_EQ(plan.texture_lists[static_cast<std::size_t>(plan.object_groups[1].group)], other);
    for (const auto& list : plan.texture_lists)
        EXPECT_LE(list.size(), max_group_textures);
}

TEST(texture_group_plan, an_object_over_the_set_limit_is_refused)
{
    test::loader_fixture fx;
    auto d = with_textures(2, 60);
    std::vector<std::uint16_t> all;
    // One more texture than a group may hold. An object belongs to a single group, so its list
    // cannot be split and the build throws.
    for (std::uint16_t t = 0; t < 46; ++t)
        all.push_back(t);
    d.objects = {plain_object("HUGE", all)};
    EXPECT_THROW(plan_for(fx, "CARS/C", d), asset_format_error);
}

TEST(texture_group_plan, hud_groups_list_every_texture_within_the_limits)
{
    test::loader_fixture fx;
    auto d = with_textures(1, 200);
    for (int i = 0; i < 200; ++i)
        d.textures[static_cast<std::size_t>(i)].extra_word = (i % 8 & 1 ? 0x2 : 0) | (i % 8 & 2 ? 0x40 : 0) |
                                                             (i % 8 & 4 ? 0x80 : 0) | (i % 9 == 0 ? 0x2 : 0);
    // The models name only four of the 200 textures; for this folder the groups must list the rest
    // as well.
    d.objects = {plain_object("PANEL", {0, 1, 2}), plain_object("NEEDLE", {5})};
    auto plan = plan_for(fx, "HUD", d);
    ASSERT_EQ(plan.mode, texture_plan_mode::groups);
    std::set<std::uint16_t> listed;
    for (std::size_t g = 0; g < plan.texture_lists.size(); ++g) {
        EXPECT_LE(plan.texture_lists[g].size(), max_group_textures);
        EXPECT_LE(plan.sampler_lists[g].size(), max_group_sampler_keys);
        EXPECT_TRUE(std::is_sorted(plan.texture_lists[g].begin(), plan.texture_lists[g].end()));
        listed.insert(plan.texture_lists[g].begin(), plan.texture_lists[g].end());
        for (std::uint16_t t : plan.texture_lists[g]) {
            id_pair_group found;
            // Mode 0 here matches the default used by plan_for; another mode could give keys the
            // plan never saw.
            find_id_pair_group(found, plan, t, sampler_key_of(d.textures[t].extra_word, 0));
            EXPECT_EQ(found.found, 1) << t;
        }
    }
    EXPECT_EQ(listed.size(), 200u);
}

TEST(texture_group_plan, a_missing_finish_texture_takes_no_part)
{
    test::loader_fixture fx;
    auto d = with_textures(1, 50);
    d.objects = {plain_object("LINE", {0, 1})};
    d.objects[0].attachment_count = 1;
    d.attachments = {fixtures::make_attachment(21, 1)};
    auto plan = plan_for(fx, "TRACKS/TRACK1", d);  // the copy's face 1 names 0xFFFF
    for (const auto& list : plan.texture_lists)
        for (std::uint16_t t : list)
            EXPECT_LT(t, 50);
    // One object in the catalogue and two in the plan: the attachment adds a copy, which keeps its
    // entry although one of its textures is missing.
    EXPECT_EQ(plan.object_groups.size(), 2u);
}

}  // namespace
}  // namespace tvl
