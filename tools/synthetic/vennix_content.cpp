#include "synthetic/vennix_content.h"

#include "assets/bitmap_font_table.h"
#include "runtime/overlay_quads.h"

#include <fmt/format.h>

#include <array>
#include <bit>

namespace tvl::synthetic {

namespace {

constexpr int vennix_game = 2;

// A sheet of one of the second game's fonts, its glyphs where the program's
// font table (which the text writer lays out by) expects them: in cells, or
// between measured edges along rows; a font whose edges the program does not
// know gets as many cells a row as fit in 256 texels, as the program then
// assumes.
rgba_image vennix_font_sheet(const font_descriptor& d) {
    const int cell_w = d.cell_width, cell_h = d.cell_height;
    const int offset_x = static_cast<int>(d.offset_x), offset_y = static_cast<int>(d.offset_y);
    if (d.proportional() && d.edges_known()) {
        std::vector<std::array<int, 3>> boxes;  // x, y, width per glyph
        int row = 0, right = 0;
        for (std::size_t i = 0; i + 1 < d.edges.size() && i < d.glyphs.size(); ++i) {
            const auto u = static_cast<int>(d.edges[i]), v = static_cast<int>(d.edges[i + 1]);
            if (v > u) {
                boxes.push_back({u, offset_y + row * cell_h, v - u});
                right = std::max(right, v);
            } else {
                ++row;
                boxes.push_back({0, offset_y + row * cell_h, std::max(v, 1)});
            }
        }
        const auto width = static_cast<std::uint16_t>(std::bit_ceil(static_cast<unsigned>(right)));
        const auto rows_bottom = static_cast<unsigned>(offset_y + (row + 1) * cell_h);
        const auto height = static_cast<std::uint16_t>(std::bit_ceil(rows_bottom));
        rgba_image sheet(std::min<std::uint16_t>(256, width), height, {0, 0, 0, 0});
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            draw_glyph(sheet, boxes[i][0] + 1, boxes[i][1] + 1, boxes[i][2] - 2, cell_h - 2, d.glyphs[i],
                       {255, 255, 255, 255});
        }
        return sheet;
    }
    const int columns = d.proportional() ? 256 / std::max(cell_w, 1) : d.columns;
    // A text font's tall cell holds its letters in the middle with room
    // above and below, as lines set closer than a cell rely on; glyphs
    // filling such a cell would run into the next line.
    const int glyph_height = cell_h > 2 * cell_w ? (cell_w - 2) * 7 / 5 : 0;
    return glyph_sheet(d.glyphs, cell_w, cell_h, columns, offset_x, offset_y, {255, 255, 255, 255}, glyph_height);
}

catalogue_builder labelled(const std::vector<std::string>& names, std::uint16_t width, std::uint16_t height,
                           std::uint8_t format = 10) {
    catalogue_builder folder(vennix_game);
    add_labelled_textures(folder, names, width, height, format);
    return folder;
}

std::vector<std::string> join_lists(std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

constexpr std::array<rgba, 8> vennix_paints = {{
    {220, 40, 40, 255},  {40, 90, 220, 255},  {250, 210, 40, 255}, {40, 170, 70, 255},
    {245, 245, 245, 255}, {40, 40, 40, 255}, {250, 130, 30, 255}, {150, 50, 190, 255},
}};

}  // namespace

catalogue_builder vennix_static_folder() {
    catalogue_builder folder(vennix_game);
    // This folder is the first the game loads, and its third texture is the
    // one the 2-D layer draws plain shapes (fades, bars, radar blips, the
    // keypad cursor) from: whichever texel they sample must be opaque white.
    const auto plain_index = static_cast<std::size_t>(plain_texture.texture);
    for (const font_descriptor& font : font_descriptors()) {
        // The radar blips belong to the selection screens' folder.
        if (font.texture == "BLIPS") continue;
        if (folder.texture_count() == plain_index) folder.texture("PLAIN_WHITE", rgba_image(8, 8, {255, 255, 255, 255}), 10);
        folder.texture(std::string(font.texture), vennix_font_sheet(font), 12, 1, sampler_clamp);
    }
    add_format_gallery(folder);
    for (const auto& name : numbered("JSPARK0", 1, 5)) {
        folder.texture(name, spot_picture(32, 32, {255, 200, 80, 255}), 12, 2);
    }
    folder.texture("SHADBLUR", spot_picture(64, 64, {0, 0, 0, 255}), 2, 3);
    // The wheels' skid marks.
    folder.texture("SKID04", checker_picture(32, 32, {20, 20, 20, 255}, {40, 40, 40, 255}, 8), 4, 2);
    folder.texture("REF_BCLOUD", checker_picture(64, 64, {40, 60, 120, 255}, {60, 80, 150, 255}, 16), 10, 4);
    add_labelled_textures(folder,
                          {"JOIN", "JOIN_GLOW", "NOW", "NOW_GLOW", "XLNTDRIVER1", "XLNTDRIVER2", "KESTINE_DRIVER1",
                           "KESTINE_DRIVER2", "GOLDCOIN64_O", "GOLDCOIN64_R"},
                          128, 64);
    // Models every set may fall back to, and the cars' effect parts.
    mesh null_model = box_mesh({0, 0, 0}, {0.1f, 0.1f, 0.1f}, folder.texture_index("SHADBLUR"));
    folder.object("AAANULLOBJ", {null_model}, 10);
    add_billboards(folder, {"SPARK03"}, "SPARKS", {255, 220, 120, 255}, 1.5f);
    add_billboards(folder, {"BSPARK"}, "BLUESPARKS", {120, 180, 255, 255}, 1.5f);
    add_billboards(folder, {"CARBLAST1"}, "BLAST", {255, 150, 40, 255}, 6);
    return folder;
}

catalogue_builder vennix_attract_folder() {
    return labelled({"ATTRACT1", "ATTRACT2", "ATTRACT3", "ATTRACT4"}, 256, 128, 1);
}

catalogue_builder vennix_select_folder() {
    std::vector<std::string> names = join_lists(
        {{"FRAME", "FRAME_GLOW", "WCARICON", "WCARICONGLOW", "TRANS_AUTO_TINY", "TRANS_MAN_TINY", "LED_01", "LED_02",
          "ABORT", "ABORT_LIT", "KEYPAD_SM", "MUSIC", "MUSIC_LIT", "FB_LIGHT", "FB_NORMAL", "FB_HEAVY", "CATCHUP",
          "NO_CATCHUP", "DRONES", "NO_DRONES", "REVERSE", "REVERSE_DN", "VIEW_01", "VIEW_01_LIT", "VIEW_02",
          "VIEW_02_LIT", "VIEW_03", "VIEW_03_LIT", "AUTOWORDS", "MANWORDS", "AUTOWORDS_G", "MANWORDS_G",
          "TEAM_QUORRAN", "TEAM_QUORRAN_02", "POINTER", "POINTER_LIT", "KEYPAD", "JPLAY_ON", "MEMBER", "CONT_ON",
          "PLAY", "TQUORRAN_ON", "QUORRAN_SEL_ICON", "TROPHY", "TROPHY256", "NOVICE", "EXTREME", "ADVANCED",
          "NORMAL"},
         numbered("T_", 0, 9), numbered("T_", 0, 9, 1, "_LIT"), numbered("TS_", 0, 9),
         numbered("TS_", 0, 9, 1, "_GLOW"),
         numbered("TRK_SEL_", 1, 12, 2), numbered("TRKHV_SEL_", 1, 12, 2), numbered("WHEEL_ANI", 1, 10, 4),
         numbered("PEDAL", 1, 10, 4),
         {"CAR_01_ICON", "CAR_12_ICON", "CAR_15_ICON", "CAR_17_ICON", "CAR_18_ICON", "CAR_19_ICON", "CAR_20_ICON",
          "CAR_21_ICON", "CAR_06A_ICON", "CAR_07A_ICON", "CUDA_ICON_01", "CUDA_ICON_04", "CAR_22_ICON", "CAR_25_ICON",
          "CUDA_ICON_05", "CUDA_ICON_06", "COPBLUE_ICON", "CUDACOP_ICON", "GRNRACE_ICON", "PRPLCON_ICON",
          "REDCON_ICON", "RIKBLU_ICON", "PRPLF1_ICON", "RIKGRN_ICON", "TAXI_ICON", "TESTER1_ICON", "TESTER2_ICON",
          "YELOSTREL_ICON", "BRIRACE_ICON", "BUGABLU_ICON", "BUGACOINICON", "BUGAORG_ICON", "CUDA_GRN", "RASTA_ICON",
          "BRNFNL_ICON", "MCBLUE_ICON", "MCGREEN_ICON", "MCORANGE_ICON", "MCYELLOW_ICON", "USA_CAR_ICON",
          "HROD_BLUE_ICON", "HROD_RED_ICON", "TRK_BLUE_ICON", "TRK_GREN_ICON", "TRK_ORNG_ICON", "TRK_YELL_ICON",
          "CAD_BLAK_ICON", "CAD_PURP_ICON", "HROD_FLAM_ICON", "HROD_GREN_ICON"}});
    catalogue_builder folder = labelled(names, 64, 32, 11);
    // The radar blips, which the Kestine edition replaces with built-in texels.
    folder.texture("BLIPS", glyph_sheet(" -", 8, 16, 2), 4, 1, sampler_clamp);
    return folder;
}

catalogue_builder vennix_hud_folder() {
    return labelled(
        join_lists({{"TACH_OFF", "TACH_ON", "WRONGWAY", "MPH", "KPH", "SPEEDO_FRAME", "CRV", "CRV_BW", "KEYPAD_SM",
                     "MUSIC_FULL", "MUSIC_OFF", "MUSIC_THIRD", "TMAPDOT", "TRAFFIC", "RESULTS", "OPTIONS", "LANDING",
                     "CLUTCH", "CAR_01_ICON",
                     // Track index 3's map goes by the name of its town.
                     "SKYHAVEN"},
                    numbered("PLACE_0", 1, 8), numbered("MAPFRAME", 1, 3), numbered("TRACK", 1, 8),
                    numbered("COUNTDOWN", 1, 3)}),
        64, 64);
}

catalogue_builder vennix_hiscore_folder() {
    return labelled(join_lists({{"RESULTS", "TROPHY"}, numbered("PLACE_0", 1, 8)}), 128, 64);
}

catalogue_builder vennix_language_folder(std::string_view group, int language) {
    if (group == "SELECT") {
        // The number pad's keys, in the language's pictures.
        return labelled({"ABC2", "DEF3", "GHI4", "JKL5", "MNO6", "PRS7", "TUV8", "WXY9", "DEL", "END", "SPC",
                         fmt::format("LANG{}", language)},
                        32, 32, 4);
    }
    return labelled({fmt::format("HSLANG{}", language), "HSTITLE"}, 128, 32, 4);
}

catalogue_builder vennix_movie_folder(int movie) {
    catalogue_builder folder(vennix_game);
    // Frame 0 is the movie's still; the player streams from texture 1 on.
    for (int frame = 0; frame <= 8; ++frame) {
        folder.texture(fmt::format("M{}F{:02d}", movie, frame),
                       labelled_picture(64, 64, fmt::format("MOVIE{}", movie), fmt::format("{}", frame)), 10);
    }
    return folder;
}

catalogue_builder vennix_reflect_folder(int set) {
    catalogue_builder folder(vennix_game);
    const rgba sky{static_cast<std::uint8_t>(30 + 25 * set), 80, 200, 255};
    folder.texture("REF_BCLOUD", checker_picture(64, 64, sky, darker(sky, 80), 16), 10, 4);
    folder.texture("REF_WCLOUD", checker_picture(64, 64, {220, 230, 250, 255}, darker(sky, 90), 16), 10, 4);
    return folder;
}

catalogue_builder vennix_track_folder(int track, std::vector<fixtures::synthetic::placed_object>& scenery) {
    catalogue_builder folder(vennix_game);
    // Scenery whose names the dob sounds know, then the models of the
    // track's placed objects (a door, its trigger zone, coins, a sign, a
    // barrier, a static piece).
    scenery = add_ring_track(folder, fixtures::synthetic::vennix_ring_track(track),
                             {"CONES", "FENCE", "TREE", "BUSH", "GLASS", "PMETER"});
    const std::uint16_t texture = folder.labelled_texture("DOBS", 64, 64, 12, 3, "DOB");
    folder.object("DOOR", {box_mesh({0, 0, 10}, {2, 30, 20}, texture)});
    folder.object("TRIGGER", {box_mesh({0, 0, 5}, {30, 30, 10}, texture)});
    folder.object("COIN", {wheel_mesh({0, 0, 0}, 2, 0.4f, folder.labelled_texture("COINFACE", 32, 32, 11, 2, "$"))});
    folder.object("SIGN", {panel_mesh({0, 0, 6}, 12, 6, texture)});
    folder.object("BARRIER", {box_mesh({0, 0, 2}, {1, 40, 4}, texture)});
    folder.object("SCENERY", {box_mesh({0, 0, 8}, {16, 16, 16}, texture)});
    return folder;
}

catalogue_builder vennix_car_folder(int car, int colour) {
    catalogue_builder folder(vennix_game);
    const rgba paint = vennix_paints[static_cast<std::size_t>(colour - 1) % vennix_paints.size()];
    rgba_image body_picture = checker_picture(64, 64, paint, darker(paint, 80), 16);
    draw_text(body_picture, 4, 24, 14, fmt::format("C{}K{}", car, colour), {255, 255, 255, 255});
    const std::uint16_t body = folder.texture("CARPAINT", body_picture, 10, 4);
    const std::uint16_t tyre =
        folder.texture("TYRE", checker_picture(32, 32, {30, 30, 30, 255}, {70, 70, 70, 255}, 8), 10, 3);
    const std::uint16_t lights =
        folder.texture("LIGHTS", checker_picture(16, 16, {250, 20, 20, 255}, {200, 0, 0, 255}, 8), 11, 2);
    const std::uint16_t glass =
        folder.texture("GLASS", checker_picture(32, 32, {60, 90, 120, 255}, {90, 120, 150, 255}, 8), 12, 2);
    // x forward, y left, z up; the body's origin between the wheels.
    mesh body_near = box_mesh({0, 0, 1.6f}, {14, 6, 2.4f}, body);
    body_near.append(box_mesh({-0.5f, 0, 3.3f}, {6, 5, 1.0f}, glass));
    body_near.distance = 400 * 400;
    mesh body_far = box_mesh({0, 0, 1.8f}, {14, 6, 3.0f}, body);
    body_far.distance = 3000 * 3000;
    folder.object("CARBODY", {body_near, body_far});
    folder.object("WHEEL", {wheel_mesh({0, 0, 0}, 1.2f, 0.9f, tyre)});
    folder.object("WBLUR", {wheel_mesh({0, 0, 0}, 1.25f, 0.9f, glass)});
    folder.object("BRAKE", {panel_mesh({-7.05f, 0, 1.8f}, 4.0f, 0.6f, lights)});
    folder.object("HOOD", {box_mesh({2.0f, 0, 3.0f}, {3, 4, 0.3f}, body)});
    // The parts the car folder's placed-object file names.
    folder.object("SPOILER", {box_mesh({-6.5f, 0, 3.4f}, {1, 6, 0.3f}, body)});
    folder.object("DASH", {box_mesh({2.5f, 0, 2.6f}, {1, 5, 0.8f}, glass)});
    return folder;
}

}  // namespace tvl::synthetic
