/*
 * Paints and assembles the first game's catalogue folders and its high-score file. Each folder
 * function fills a new catalogue_builder and returns it by value, so the folders share nothing but
 * constant tables and none relies on another having been built. Within a folder the order counts:
 * textures go in first, because meshes refer to them by index, and a repeated texture name makes
 * the builder throw. Font and digit sheets are laid out from the game's own tables, so that the
 * pictures lie where the screens look for them.
 */
#include "synthetic/ostrel_content.h"

#include "fixtures/high_score_writer.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/glyph_fonts.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

namespace tvl::synthetic {

namespace {

constexpr int ostrel_game = 1;

// A font sheet with every glyph of the font drawn where the font's table
// (the program's, which the text layout reads) says it lies.
rgba_image font_sheet(const glyph_font& font, rgba colour) {
    // Starts fully transparent, so whatever the glyphs leave uncovered stays clear.
    rgba_image sheet(static_cast<std::uint16_t>(font.texture_width), static_cast<std::uint16_t>(font.texture_height),
                     {0, 0, 0, 0});
    for (const glyph_entry& g : font.glyphs) {
        // Each glyph is drawn one texel inside its cell on all sides, to keep it from touching its
        // neighbours: a cell 12 wide at x = 20 is drawn 10 wide from x = 21.
        draw_glyph(sheet, g.x + 1, g.row + 1, g.width - 2, font.cell_height - 2, static_cast<char>(g.character),
                   colour);
    }
    return sheet;
}

// A digit sprite sheet of the program's table: its frames, each numbered,
// fill the rows of the sheet left to right as the screens cut them out.
rgba_image digit_picture(const digit_group& group) {
    // Kind 1 needs a frame for each digit from 0 to 9; other kinds have eight frames.
    const int frames = group.kind == 1 ? 10 : 8;
    const auto fw = static_cast<int>(group.frame_width), fh = static_cast<int>(group.frame_height);
    // The sheet is as wide as one row of frames needs, rounded up to a power of two but at most
    // 256; the rest wraps into further rows. Ten frames of 40 by 50 want 400, so the width is 256
    // with 6 columns and 2 rows, and the 100 texels of height become 128.
    const auto width = std::min(256u, std::bit_ceil(static_cast<unsigned>(frames * fw)));
    // At least one column, as a frame wider than the sheet would otherwise cause a division by
    // zero in the next line.
    const int columns = std::max(1, static_cast<int>(width) / fw);
    const int rows = (frames + columns - 1) / columns;
    // Raised to an eighth of the width, because texture() refuses anything beyond 8:1. A single
    // row 10 high on a 256 wide sheet would round to 16 and is raised to 32.
    const auto height = std::max(std::bit_ceil(static_cast<unsigned>(rows * fh)), width / 8);
    rgba_image image(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), {0, 0, 0, 0});
    for (int f = 0; f < frames; ++f) {
        // Frame f sits at column f % columns and row f / columns. With 6 columns of 40 by 50
        // frames, frame 7 is in column 1 of row 1 and is drawn from (41, 51).
        draw_glyph(image, (f % columns) * fw + 1, (f / columns) * fh + 1, fw - 2, fh - 2, static_cast<char>('0' + f),
                   {255, 230, 60, 255});
    }
    return image;
}

// The 29 part models of a car folder, in the order the game resolves them.
constexpr std::array<std::string_view, 29> car_part_suffixes = {
    "FRAME1", "WHEEL0", "WBLUR0", "BRAKES1", "D0_WD1", "D0_WF1", "D0_WP1", "D0_WB1", "H0_L",    "H0_R",
    "H1_L",   "H1_R",   "H2_L",   "H2_R",    "D0_FR1", "D1_FR1", "D2_FR1", "D0_FL1", "D1_FL1",  "D2_FL1",
    "D0_RR1", "D1_RR1", "D2_RR1", "D0_RL1",  "D1_RL1", "D2_RL1", "D0_TOP1", "D1_TOP1", "D2_TOP1",
};

constexpr std::array<rgba, 8> paint_colours = {{
    {200, 30, 30, 255},  {30, 80, 200, 255},  {240, 200, 30, 255}, {30, 160, 60, 255},
    {240, 240, 240, 255}, {30, 30, 30, 255}, {240, 120, 20, 255}, {140, 40, 180, 255},
}};

// Car textures: the file's texture 14 repeats texture 8, as the game's
// "CARS/CAR4/COL7" folder expects of its layout (it drops texture 14 and
// points its faces at texture 8's slot).
catalogue_builder car_catalogue(const std::string& label, rgba paint) {
    catalogue_builder folder(ostrel_game);
    // The textures are added in number order to an empty folder, so t is also the index each one
    // receives. The model code below depends on that, and inserting a texture in between would
    // shift the later ones.
    for (int t = 0; t < 27; ++t) {
        const std::string name = fmt::format("CARTEX{:02d}", t);
        rgba_image picture;
        // These three get the same painted and labelled picture, so 14 really is a repeat of 8.
        if (t == 0 || t == 8 || t == 14) {
            picture = checker_picture(64, 64, paint, darker(paint, 80), 16);
            draw_text(picture, 4, 24, 14, label, {255, 255, 255, 255});
        } else if (t == 1) {
            picture = checker_picture(32, 32, {30, 30, 30, 255}, {80, 80, 80, 255}, 8);
        } else if (t == 3) {
            picture = checker_picture(32, 32, {250, 20, 20, 255}, {200, 0, 0, 255}, 16);
        } else {
            picture = labelled_picture(32, 32, name, fmt::format("{}", t));
        }
        // Alternates two formats, so every car folder exercises both. Three levels fit the 32
        // texel pictures as well as the 64 texel ones.
        folder.texture(name, picture, t % 2 == 0 ? 10 : 11, 3);
    }
    // Indices from the loop above, used directly as the meshes' texture numbers.
    const std::uint16_t body = 0, wheel = 1, lights = 3, panel = 8, glass = 2;
    // Every car model is a single part whose detail distance equals the object's draw distance.
    // The calls below make 4 + 4 + 6 + 12 + 3 = 29 models.
    auto add = [&](std::string_view suffix, mesh m) {
        m.distance = 2500;
        folder.object(fmt::format("TEMP{}", suffix), {m}, 2500);
    };
    // x forward, y left, z up; the body's origin between the wheels.
    add("FRAME1", box_mesh({0, 0, 1.6f}, {14, 6, 2.4f}, body));
    add("WHEEL0", wheel_mesh({0, 0, 0}, 1.2f, 0.9f, wheel));
    add("WBLUR0", wheel_mesh({0, 0, 0}, 1.25f, 0.9f, glass));
    add("BRAKES1", panel_mesh({-7.05f, 0, 1.8f}, 4.0f, 0.6f, lights));
    for (std::string_view detail : {"D0_WD1", "D0_WF1", "D0_WP1", "D0_WB1"}) {
        add(detail, box_mesh({0, 0, 0}, {1.4f, 0.3f, 1.4f}, panel));
    }
    // Three damage levels of the two halves, left at positive y and right at negative y. Each
    // level lowers them by 0.35, so the centre goes from 3.0 to 2.3 at level 2.
    for (int level = 0; level < 3; ++level) {
        const float dent = 0.35f * static_cast<float>(level);
        add(fmt::format("H{}_L", level), box_mesh({2.0f, 1.0f, 3.0f - dent}, {3, 2, 0.3f}, glass));
        add(fmt::format("H{}_R", level), box_mesh({2.0f, -1.0f, 3.0f - dent}, {3, 2, 0.3f}, glass));
    }
    // Corner panels: front right, front left, rear right, rear left; worse
    // damage levels sit lower and lose some length.
    constexpr std::array<std::pair<std::string_view, std::array<float, 2>>, 4> corners = {
        {{"FR1", {5.0f, -2.6f}}, {"FL1", {5.0f, 2.6f}}, {"RR1", {-5.0f, -2.6f}}, {"RL1", {-5.0f, 2.6f}}}};
    for (int level = 0; level < 3; ++level) {
        const float dent = 0.4f * static_cast<float>(level);
        for (const auto& [suffix, at] : corners) {
            // Taking half the dent from the centre and all of it from the height keeps the lower
            // edge at 0.6, while the upper edge drops from 2.6 to 1.8 at level 2. The length
            // shrinks from 4.0 to 3.2.
            add(fmt::format("D{}_{}", level, suffix),
                box_mesh({at[0], at[1], 1.6f - dent / 2}, {4.0f - dent, 1.0f, 2.0f - dent}, panel));
        }
        // Undamaged, the roof spans 2.8 to 3.8 and rests on top of the body box. At level 2 it has
        // sunk by 0.8 into the body and is 5.2 long instead of 6.
        add(fmt::format("D{}_TOP1", level), box_mesh({-0.5f, 0, 3.3f - dent}, {6.0f - dent, 5.0f, 1.0f}, body));
    }
    return folder;
}

catalogue_builder labelled_folder(const std::vector<std::string>& names, std::uint16_t width, std::uint16_t height) {
    catalogue_builder folder(ostrel_game);
    add_labelled_textures(folder, names, width, height);
    return folder;
}

// Keeps the order of the lists and of the names in them, which decides the order of the textures;
// repeats are not filtered out.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

}  // namespace

std::vector<std::uint8_t> ostrel_high_scores() {
    constexpr std::array<const char*, 10> names = {"ARIN", "BEX", "CAL", "DORA", "EMRYS", "FENN", "GALE", "HOLT",
                                                   "IVES", "JUNO"};
    fixtures::high_score_file_writer file;
    for (std::size_t table = 0; table < fixtures::high_score_file_writer::tables; ++table) {
        for (std::size_t entry = 0; entry < fixtures::high_score_file_writer::entries; ++entry) {
            // Times rise by 1.5 seconds per entry, so each table is already sorted with the
            // fastest first. Table 2, entry 3 gets 75000 + 10000 + 4500 = 89500 ms.
            const auto time_ms = static_cast<std::uint32_t>(75000 + 5000 * table + 1500 * entry);
            // Shifting by the table number gives each table a different leader; table 2, entry 3
            // takes names[5], "FENN".
            file.set(table, entry, time_ms, names[(entry + table) % names.size()]);
        }
    }
    return file.bytes();
}

const std::array<std::string_view, 4> ostrel_title_letters = {"LOGO1", "LOGO2", "LOGO3", "LOGO4"};

catalogue_builder ostrel_static_folder() {
    catalogue_builder folder(ostrel_game);
    const std::pair<const glyph_font&, rgba> fonts[] = {{ostrel::font1(), {255, 255, 255, 255}},
                                                        {ostrel::font1_yellow(), {255, 230, 40, 255}},
                                                        {ostrel::font1_red(), {240, 40, 40, 255}},
                                                        {ostrel::font3(), {255, 255, 255, 255}}};
    // The texture takes the name the font table gives, which ties the sheet to that font's glyph
    // positions.
    for (const auto& [font, colour] : fonts) folder.texture(std::string(font.texture), font_sheet(font, colour), 12);
    for (const digit_group& group : digit_groups()) folder.texture(group.name, digit_picture(group), 12);
    add_format_gallery(folder);
    // Effects: exhaust flames, shadow, skid marks, dark smoke.
    for (const auto& name : numbered("SPARK0", 1, 6, 1, "A")) {
        folder.texture(name, spot_picture(32, 32, {255, 180, 60, 255}), 12, 2);
    }
    folder.texture("SHADBLUR", spot_picture(64, 64, {0, 0, 0, 255}), 2, 3);
    folder.texture("SKID04", checker_picture(32, 32, {20, 20, 20, 255}, {40, 40, 40, 255}, 8), 4, 2);
    for (const int n : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 15, 16, 18, 20, 21, 22, 24, 25, 26, 27, 28, 30}) {
        // Red climbs with the frame number, from 60 to 240 at frame 30, which still fits in a
        // byte. The frame list has gaps, so the names are written from the list and not from a
        // plain count.
        folder.texture(fmt::format("FBALL{:02d}", n),
                       spot_picture(32, 32, {static_cast<std::uint8_t>(60 + 6 * n), 40, 30, 255}), 9, 2);
    }
    // Models the race resolves by name wherever they are.
    mesh null_model = box_mesh({0, 0, 0}, {0.1f, 0.1f, 0.1f}, folder.texture_index("SHADBLUR"));
    folder.object("AAANULLOBJ", {null_model}, 10);
    const std::uint16_t hulk =
        folder.texture("HULK", checker_picture(64, 64, {40, 36, 32, 255}, {70, 60, 50, 255}, 8), 10, 3);
    folder.object("HULKL1", {box_mesh({0, 0, 1.4f}, {14, 6, 2.2f}, hulk)});
    add_billboards(folder, numbered("CARBLAST", 1, 15), "BLAST", {255, 150, 40, 255}, 6);
    add_billboards(folder, {"SPARKO3"}, "SPARKS", {255, 220, 120, 255}, 1.5f);
    add_billboards(folder, numbered("SMOKE", 1, 16), "SMOKE", {200, 200, 200, 255}, 3);
    add_billboards(folder, numbered("SMOKE_FAST", 1, 16), "SMOKEFAST", {220, 220, 220, 255}, 4);
    add_billboards(folder, numbered("SMOKE_DARK", 1, 16), "SMOKEDARK", {50, 50, 50, 255}, 5);
    add_billboards(folder, numbered("DUST", 1, 16), "DUSTPUFF", {170, 140, 90, 255}, 3);
    add_billboards(folder, numbered("SPLASH", 1, 16), "SPLASHPUFF", {120, 160, 255, 255}, 3);
    add_billboards(folder, {"MGUVARROWS"}, "ARROWS", {255, 255, 0, 255}, 4);
    // The logo screen's title letters: a letter on each face of a block.
    for (const auto name : ostrel_title_letters) {
        // The fifth character of the name, so "LOGO1" shows a 1.
        const std::string letter(name.substr(4, 1));
        const std::uint16_t t = folder.texture(std::string(name), labelled_picture(64, 64, name, letter), 10, 3);
        folder.object(std::string(name), {box_mesh({0, 0, 0}, {8, 8, 8}, t)});
    }
    return folder;
}

catalogue_builder ostrel_attract_folder() {
    catalogue_builder folder =
        labelled_folder({"BLACK2", "3DFX", "START", "JOINNOW", "JPRESSSELECT", "JJOINNOW"}, 128, 64);
    // Picture screens: 256 x 256 tiles of a 2 x 2 mosaic; the attract's
    // team, still and credit pictures are drawn smaller and shown stretched.
    add_labelled_textures(folder, numbered("ATTRACT", 1, 4), 256, 256, 1);
    std::vector<std::string> tiles;
    // Six names per round, 24 in all. The STATIC pictures count from 1 and the others from 0: the
    // last round adds STATIC0_4 and STATIC1_4 beside TEAMPIC3 and CRED03.
    for (int k = 0; k < 4; ++k) {
        tiles.push_back("TEAMPIC" + std::to_string(k));
        tiles.push_back("TEAMPIC" + std::to_string(k) + "A");
        tiles.push_back("STATIC0_" + std::to_string(k + 1));
        tiles.push_back("STATIC1_" + std::to_string(k + 1));
        tiles.push_back("CRED0" + std::to_string(k));
        tiles.push_back("CRED0" + std::to_string(k) + "A");
    }
    add_labelled_textures(folder, tiles, 128, 128, 1);
    return folder;
}

// The table screens chain the start prompt behind the table, so the folder
// they load carries the prompt's pictures too, and the credits page's black
// backdrop. The car icons are drawn at their own size beside each table row,
// rows 29 units apart: a small icon keeps them from covering each other and
// the ranks beside them.
catalogue_builder ostrel_hiscore_folder() {
    catalogue_builder folder = labelled_folder({"WINRACE", "XLNTDRIVER1", "XLNTDRIVER2", "TRACKNAME4", "TRACKNAME4A",
                                                "PANEL02", "PANEL03", "HUDARROW", "WHEEL", "TURNCHOOSE", "PEDAL",
                                                "PRESSSELECT", "START", "JOINNOW", "JPRESSSELECT", "JJOINNOW",
                                                "BLACK2"},
                                               128, 64);
    // At 16 texels high, an icon fits within the row spacing given above.
    add_labelled_textures(folder, numbered("HSICON", 1, 12), 64, 16);
    return folder;
}

catalogue_builder ostrel_select_folder() {
    catalogue_builder folder = labelled_folder(
        joined({{"SOLO", "PANEL00", "PANEL01", "PANEL02", "PANEL03", "CARICON", "CARICONGLOW", "LINKLIGHT", "BLACK2",
                 "WHEEL", "TURNCHOOSE", "PEDAL", "PRESSSELECT", "JWAITJOIN", "AUTOTRANS", "MANUAL", "SPEEDCON00",
                 "SPEEDCON01", "DRONES", "NODRONES", "FEEDREG", "FEEDMORE", "FEEDFULL", "DANGER"},
                numbered("TRKPIC", 1, 8, 2), numbered("TRKNUMBER", 1, 8), numbered("COLORBAR", 1, 16, 2)}),
        128, 64);
    // The car showroom.
    const std::uint16_t floor = folder.labelled_texture("CSELFLOOR", 64, 64, 10, 3);
    const std::uint16_t wall = folder.labelled_texture("CSELWALL", 64, 64, 12, 3);
    // The box stands on z = 0 and is 40 high. Its faces have both windings, so the walls also show
    // to a viewer inside the room.
    folder.object("CSELROOM", {box_mesh({0, 0, 20}, {120, 120, 40}, wall)});
    folder.object("CSELSCREEN", {panel_mesh({0, 50, 20}, 40, 24, wall)});
    // One unit behind the screen and 4 larger each way, which leaves a border 2 wide around it.
    folder.object("CSELSCR_BAK", {panel_mesh({0, 51, 20}, 44, 28, floor)});
    // Raised by 0.1 so that it doesn't coincide with the bottom of the room box at z = 0, where
    // the two surfaces would flicker.
    folder.object("CSELROTOR", {floor_mesh(0, 0, 0.1f, 60, 60, floor)});
    folder.object("CSELDOOR", {panel_mesh({0, -50, 15}, 30, 30, wall)});
    folder.object("CSELPOSTS", {box_mesh({0, 0, 5}, {1, 1, 10}, wall)});
    folder.object("CSELCARLEVE", {box_mesh({0, 0, 0.5f}, {20, 10, 1}, floor)});
    folder.object("CSELPAD", {box_mesh({0, 0, 0.25f}, {18, 10, 0.5f}, floor)});
    folder.object("CSELPAD1", {box_mesh({0, 0, 0.25f}, {18, 10, 0.5f}, wall)});
    folder.object("CSELCAGE", {box_mesh({0, 0, 6}, {20, 12, 12}, wall)});
    return folder;
}

namespace {

std::vector<std::string> track_map_pictures() {
    std::vector<std::string> names;
    // Gives 16 names, from TRACK1_1 and TRACK1_2 up to TRACK8_2.
    for (int track = 1; track <= 8; ++track)
        for (int picture = 1; picture <= 2; ++picture) names.push_back(fmt::format("TRACK{}_{}", track, picture));
    return names;
}

}  // namespace

catalogue_builder ostrel_hud_folder() {
    return labelled_folder(
        joined({{"MARKERS", "NEWTACH15L", "NEWTACH15R", "MPH", "KPH", "DOT", "TMAPDOT", "MAPFRAME1", "MAPFRAME2",
                 "MAPFRAME3", "TRAFFIC", "SHIFTER", "OUTOF8", "TIMETOP", "TIMEBOT", "HUDARROW", "BONUS", "FLAG",
                 "TRACK", "AUTOSHIFT", "WRONGWAYTEXT", "CDPLAYER", "GAMEOVER", "M8F", "RED",
                 "GREEN", "BLUE", "PURPLE", "YELLOW", "TEAL", "BLACK", "ORANGE", "WHITE"},
                numbered("COUNTDOWN", 1, 3),
                // Each track's two map pictures: a demo race picks any track.
                track_map_pictures(),
                // The game-over screen's finishing places, first to eighth.
                numbered("M8F", 5, 12, 2)}),
        64, 64);
}

catalogue_builder ostrel_reflect_folder() {
    catalogue_builder folder(ostrel_game);
    for (const char* name : {"REF_BCLOUD", "REF_WCLOUD", "REF_BTUNNEL", "REF_WTUNNEL", "REF_BTUNNEL2", "REF_WTUNNEL2",
                             "REF_WCLOUDA"}) {
        // The letter after "REF_" picks the shade: B gives the dark blue sky, any other letter the
        // pale one. REF_WCLOUDA is therefore pale.
        const rgba sky = name[4] == 'B' ? rgba{40, 60, 120, 255} : rgba{200, 220, 250, 255};
        folder.texture(name, checker_picture(64, 64, sky, darker(sky, 85), 16), 10, 4);
    }
    return folder;
}

// The logo screens between the attract and the selection and before a race
// load this folder alone over the persistent ones: their black backdrop
// comes from it.
catalogue_builder ostrel_language_folder() {
    return labelled_folder({"TURNCHOOSE", "PRESSSELECT", "JWAITJOIN", "SOLO", "GAMEOVER", "BLACK2"}, 128, 32);
}

catalogue_builder ostrel_movie_folder(int movie) {
    // The first frame's name, the rest numbered on from it.
    struct movie_frames {
        int movie;
        const char* prefix;
        int digits;
    };
    constexpr std::array<movie_frames, 7> movies = {{{1, "KELBO", 2}, {2, "BUG", 4}, {3, "CON", 4}, {4, "WOMAN", 2},
                                                     {5, "ostrel", 4}, {7, "LOGOA", 2}, {8, "LOGOB", 2}}};
    // A movie number that the table lacks, such as 6, matches no entry and yields an empty folder.
    catalogue_builder folder(ostrel_game);
    for (const auto& m : movies) {
        if (m.movie != movie) continue;
        for (int frame = 1; frame <= 8; ++frame) {
            // The inner braces take the digit count from the table, so frame 3 is KELBO03 for
            // movie 1 but BUG0003 for movie 2.
            const std::string name = fmt::format("{}{:0{}d}", m.prefix, frame, m.digits);
            const rgba_image picture =
                labelled_picture(128, 128, fmt::format("MOVIE{}", movie), fmt::format("{}", frame));
            // Format 1 makes texture() store the colour table in the record too. The frames of one
            // movie differ in nothing but the number painted on them.
            folder.texture(name, picture, 1);
        }
    }
    return folder;
}

catalogue_builder ostrel_track_folder(int track, bool mirrored,
                                      std::vector<fixtures::synthetic::placed_object>& scenery) {
    // The builder mirrors the models itself when they are stored, so the code below is the same
    // for both directions.
    catalogue_builder folder(ostrel_game, mirrored);
    std::vector<std::string> props = joined(
        {{"FINISH2O1", "CHECKPOINTL1", "POST2REDO1", "POST2GREENO1", "POST2BLUEO1", "CONE1L1", "CONE2L1"},
         numbered("METERL", 1, 5), numbered("TMUNCHL", 1, 6), numbered("FENCEL", 1, 12), numbered("WINDOWAL", 1, 7),
         numbered("WINDOWBL", 1, 7),
         {"PMUNCH_01L1", "PMUNCH_01L2", "PMUNCH_02L1", "PMUNCH_02L2", "PMUNCH_03L1", "PMUNCH_03L2"}});
    // Trees run from TREEHIT1L1 to TREEHIT4L3, 12 names; the crowds below add another 12 and the
    // flags 30.
    for (int tree = 1; tree <= 4; ++tree) {
        for (int step = 1; step <= 3; ++step) props.push_back(fmt::format("TREEHIT{}L{}", tree, step));
    }
    for (int crowd = 0; crowd <= 2; ++crowd) {
        for (int step = 1; step <= 4; ++step) props.push_back(fmt::format("CROWD{}L{}", crowd, step));
    }
    for (int f = 0; f <= 9; ++f) {
        props.push_back(fmt::format("FLAG1AL{}", f));
        props.push_back(fmt::format("FLAG2L{}", f));
        props.push_back(fmt::format("FLAG3L{}", f));
    }
    // The scenery parameter is an output: the list is replaced as a whole, and the models it
    // refers to go into the returned folder, so the caller should keep the two together.
    scenery = add_ring_track(folder, fixtures::synthetic::ostrel_ring_track(track), props);
    return folder;
}

catalogue_builder ostrel_car_folder(int car, int colour) {
    // Colours count from 1 and the eight paints repeat: colour 7 takes entry 6, the orange, and
    // colour 9 starts again at the first. The label painted on the body names both numbers, as in
    // "C4K7".
    return car_catalogue(fmt::format("C{}K{}", car, colour), paint_colours[static_cast<std::size_t>(colour - 1) % 8]);
}

catalogue_builder ostrel_drone_folder(int drone) {
    // Uses the same paints in the same order, darkened, so that a drone can be told from a
    // player's car of the same colour.
    const rgba paint = darker(paint_colours[static_cast<std::size_t>(drone - 1) % 8], 60);
    return car_catalogue(fmt::format("DRONE{}", drone), paint);
}

}  // namespace tvl::synthetic
