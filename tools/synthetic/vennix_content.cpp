#include "synthetic/vennix_content.h"

#include <fmt/format.h>

#include <array>

namespace tvl::synthetic {

namespace {

constexpr int vennix_game = 2;

// The fonts of the second game: texture, glyphs in reading order, cell size,
// cells per row and where the first cell starts. Fonts whose glyphs the game
// finds by measured edges get their glyphs in cells along rows too.
struct font_sheet_row {
    const char* texture;
    std::string_view glyphs;
    int cell_width, cell_height, columns, offset_x, offset_y;
};

using namespace std::string_view_literals;

const std::array<font_sheet_row, 25> vennix_fonts = {{
    {"FN_ZEROHOUR1", "abcdefghijklmnopqrstuvwxyz1234567890"sv, 16, 10, 16, 0, 0},
    {"DIGIT1", "0123456789"sv, 12, 17, 10, 1, 7},
    {"DIGIT2", "0123456789"sv, 8, 16, 10, 0, 0},
    {"DIGIT3", "0123456789"sv, 12, 17, 10, 1, 7},
    {"DIGIT5", "0123456789"sv, 12, 17, 10, 1, 7},
    {"DIGIT8", "0123456789/"sv, 24, 32, 11, 0, 0},
    {"FN_SEVENSEG", " 0123456789-)?:'\"`^"sv, 16, 32, 16, 0, 0},
    {"FN_SEVENSGA", " 0123456789-)?:'\"`^"sv, 16, 32, 16, 0, 0},
    {"FONT_8X8",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456879\x01\x02\x03\x04\x05\x06\x07#.:;/\\@!?*+%\"$~'&<>_=()\x07\x08\x09^"
     "\x0B\x0C\x0D\x0E\x0F-"sv,
     8, 8, 32, 0, 0},
    {"FONT_12X12",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\x01\x03\x04\x06#.:;/\\@!?*+%\"$~'&<>_=()\xC0\xC1\xC4\xC8\xC9\xCA\xCD\xD1"
     "\xD3\xD6\xDC\xA1-"sv,
     12, 12, 21, 0, 0},
    {"GRAYLED",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#.:;\"'$<>&@()!?/\\-=_*+%0\x01^123456789 "sv, 20, 28, 12,
     3, 2},
    {"FONT_LG", "ABCDEFGHQRSTUVWX6789#.:;%\"$\xD1'&\xCA\xC9IJKLMNOPYZ012345/\\@!?*+-_=()\x01\x02\x03\xA1"sv, 32, 32, 8, 0,
     1},
    {"FONT_MED",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890#.:;\"'$~<>&@()/\\-=_^*+%\xC0\xC1\xC4!\xA1\xC8\xC9\xCA\xD6\xD3\xD1\xCD"
     "\xDC?\xBF"sv,
     16, 16, 16, 0, 1},
    {"FONT_4X6", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#.:;/\\@!?*+-%\"$~'&<>_=()"sv, 4, 6, 16, 0, 0},
    {"SPEEDO_FONT", "0123456789"sv, 16, 16, 8, 0, 0},
    {"ODOMETER", "0g1h2i3j4k5l6m7n8o9paAbBcCdDeEfF"sv, 12, 12, 2, 0, 0},
    {"BIG_NUMS", "12345678"sv, 16, 16, 8, 0, 0},
    {"TINY_NUMS", "12345678"sv, 8, 8, 8, 0, 0},
    {"FLAG", "01234"sv, 15, 16, 5, 1, 1},
    {"AUTOSHIFT", "012"sv, 40, 64, 3, 1, 1},
    {"SHIFTER", "01234"sv, 51, 64, 5, 1, 0},
    {"SMALLNUMS", "0123456789"sv, 8, 8, 10, 0, 0},
    {"VERDANA", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()_+|-=\\{}[]:;\"'<>?,./~"sv, 10, 26,
     25, 0, 0},
    {"VERDANA2", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`~!@#$%^&*()-_+=|\\/?<>,.'\":;{}[]"sv, 8, 20,
     32, 0, 0},
    {"KEYPADFONT", "123456789*0#"sv, 20, 20, 3, 0, 0},
}};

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
    for (const auto& font : vennix_fonts) {
        folder.texture(font.texture,
                       glyph_sheet(font.glyphs, font.cell_width, font.cell_height, font.columns, font.offset_x,
                                   font.offset_y),
                       12, 1, sampler_clamp);
    }
    add_format_gallery(folder);
    for (const auto& name : numbered("JSPARK0", 1, 5)) {
        folder.texture(name, spot_picture(32, 32, {255, 200, 80, 255}), 12, 2);
    }
    folder.texture("SHADBLUR", spot_picture(64, 64, {0, 0, 0, 255}), 2, 3);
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

catalogue_builder vennix_attract_folder() { return labelled({"ATTRACT1", "ATTRACT2", "ATTRACT3", "ATTRACT4"}, 256, 128, 1); }

catalogue_builder vennix_select_folder() {
    std::vector<std::string> names = join_lists(
        {{"FRAME", "FRAME_GLOW", "WCARICON", "WCARICONGLOW", "TRANS_AUTO_TINY", "TRANS_MAN_TINY", "LED_01", "LED_02",
          "ABORT", "ABORT_LIT", "KEYPAD_SM", "MUSIC", "MUSIC_LIT", "FB_LIGHT", "FB_NORMAL", "FB_HEAVY", "CATCHUP",
          "NO_CATCHUP", "DRONES", "NO_DRONES", "REVERSE", "REVERSE_DN", "VIEW_01", "VIEW_01_LIT", "VIEW_02",
          "VIEW_02_LIT", "VIEW_03", "VIEW_03_LIT", "AUTOWORDS", "MANWORDS", "AUTOWORDS_G", "MANWORDS_G",
          "TEAM_QUORRAN", "TEAM_QUORRAN_02", "POINTER", "POINTER_LIT", "KEYPAD", "JPLAY_ON", "MEMBER", "CONT_ON",
          "PLAY", "TQUORRAN_ON", "QUORRAN_SEL_ICON", "TROPHY", "TROPHY256", "NOVICE", "EXTREME", "ADVANCED",
          "NORMAL"},
         numbered("T_", 0, 9), numbered("T_", 0, 9, 1, "_LIT"), numbered("TS_", 0, 9), numbered("TS_", 0, 9, 1, "_GLOW"),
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
                     "CLUTCH", "CAR_01_ICON"},
                    numbered("PLACE_0", 1, 8), numbered("MAPFRAME", 1, 3), numbered("TRACK", 1, 8),
                    numbered("COUNTDOWN", 1, 3)}),
        64, 64);
}

catalogue_builder vennix_hiscore_folder() {
    return labelled(join_lists({{"RESULTS", "TROPHY"}, numbered("PLACE_0", 1, 8)}), 128, 64);
}

catalogue_builder vennix_language_folder(std::string_view group, int language) {
    if (group == "SELECT") {
        return labelled(join_lists({{"ABC2", "DEF3", "GHI4", "JKL5", "MNO6", "PRS7", "TUV8", "WXY9", "DEL", "END", "SPC"},
                                    {fmt::format("LANG{}", language)}}),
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
    const std::uint16_t tyre = folder.texture("TYRE", checker_picture(32, 32, {30, 30, 30, 255}, {70, 70, 70, 255}, 8), 10, 3);
    const std::uint16_t lights =
        folder.texture("LIGHTS", checker_picture(16, 16, {250, 20, 20, 255}, {200, 0, 0, 255}, 8), 11, 2);
    const std::uint16_t glass = folder.texture("GLASS", checker_picture(32, 32, {60, 90, 120, 255}, {90, 120, 150, 255}, 8), 12, 2);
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
