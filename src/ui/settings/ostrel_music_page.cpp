/*
 * Plays the first game's songs, or commands typed in hexadecimal, through that game's sound
 * engine. set_ostrel_player() is the gate: it starts the engine if it is not running, holds
 * game_sound_enabled at 0 while the player is on, and sets it back to 1 when the player goes off.
 * draw() hands the shared player table callbacks into play(), stop() and the advanced rows. Those
 * rows keep each typed text beside its parsed number; the text is what is shown and the number is
 * what send_advanced() queues.
 */
#include "ui/settings/ostrel_music_page.h"

#include <charconv>
#include <string>

#include <imgui.h>

#include "audio/audio_system.h"
#include "audio/ostrel/sound_command_table.h"
#include "audio/ostrel/sound_senders.h"
#include "base/config.h"
#include "base/current_game.h"
#include "runtime/race_globals.h"
#include "ui/settings/music_player_rows.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

int hex_filter(ImGuiInputTextCallbackData* data) {
    const char c = filter_hex_char(data->EventChar);
    if (c == 0) return 1;
    data->EventChar = static_cast<ImWchar>(c);
    return 0;
}

// Empty text leaves the value at 0. The fields hold at most four digits, so the result fits in 16
// bits: "80D8" gives 0x80D8.
std::uint16_t parse_hex_word(const char* text) {
    unsigned value = 0;
    const std::string_view t(text);
    std::from_chars(t.data(), t.data() + t.size(), value, 16);
    return static_cast<std::uint16_t>(value);
}

}  // namespace

char filter_hex_char(unsigned int c) {
    if (c >= 'a' && c <= 'f') c -= 'a' - 'A';
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return static_cast<char>(c);
    return 0;
}

// The range is checked first because the low byte alone indexes the table: 0x8046 looks up entry
// 0x46, and 0x0046 would otherwise find the same one.
std::uint8_t advanced_argument_count(std::uint16_t word) {
    if (word < 0x8000 || word > 0x80FF) return 0;
    return sound_command_table()[word & 0xFF].argument_count;
}

ostrel_music_page::ostrel_music_page(ui_shared& ui, config& settings, const game_settings_services& services)
    : settings_page(ui, "Music Player"), settings_(settings), services_(services) {}

// Without this, game_sound_enabled would stay 0 after the page is gone. A page whose player is off
// sends nothing.
ostrel_music_page::~ostrel_music_page() {
    if (enabled_) set_ostrel_player(false);
}

void ostrel_music_page::set_ostrel_player(bool on) {
    enabled_ = on;
    start_failure_.clear();
    audio_system* audio = services_.audio;
    if (on) {
        // Another game or the launcher runs: the first game's engine is
        // started for the player alone, its split levels off. An engine that
        // does not start (its audio ROMs missing, say) leaves the player off,
        // saying why, instead of on and silent.
        if (audio != nullptr && !audio->engine_running(game_ostrel)) {
            // Failure returns before game_sound_enabled is changed or a command is sent, so the
            // current game keeps its sound.
            if (!audio->start_audio_engine(game_ostrel)) {
                enabled_ = false;
                start_failure_ = player_start_failure(audio->last_start_failure());
                return;
            }
            send_control_command(control_split_levels_off);
        }
    } else if (current_game != game_ostrel && audio != nullptr && audio->engine_running(game_ostrel)) {
        // Stopping the engine takes the place of the reset below, and the early return is why the
        // sound flag and advanced mode are put back here too.
        audio->stop_audio_engine(game_ostrel);
        game_sound_enabled = 1;
        advanced_ = false;
        return;
    }
    // The reverb is cleared by the engine itself, never under its mixer.
    if (settings_.reverb) send_control_command(control_clear_reverb);
    game_sound_enabled = on ? 0 : 1;
    stop();
    if (on) return;
    advanced_ = false;
    // Turning the player off in attract mode resets the engine once more and then has the
    // callback, if set, resume the attract music. In other modes nothing is restarted here.
    if (current_game == game_ostrel && race_globals.game_mode == game_mode_attract) {
        send_sound_command(full_sound_reset, 0);
        if (services_.resume_ostrel_attract_music) services_.resume_ostrel_attract_music();
    }
}

void ostrel_music_page::stop() {
    // 0x801A queued, then the control handler's full reset straight to it.
    send_sound_command(full_sound_reset, 1);
}

// The reset is sent ahead of the song's word, so the last song ends first. Index 4 sends 0x80D8;
// an index past the list does nothing, not even the stop.
void ostrel_music_page::play(std::size_t song) {
    if (song >= ostrel_songs.size()) return;
    stop();
    send_sound_command(ostrel_songs[song].word, 1);
}

void ostrel_music_page::set_command(std::uint16_t word) { command_ = word; }

void ostrel_music_page::set_argument(std::size_t i, std::uint16_t value) {
    if (i < arguments_.size()) arguments_[i] = value;
}

// The command goes first and its arguments follow, so a command with two arguments queues three
// words. Nine places hold the command and all eight argument slots.
void ostrel_music_page::send_advanced() {
    if (command_ < 0x8000 || command_ > 0x80FF) return;
    const std::uint8_t n = advanced_argument_count(command_);
    std::array<std::uint16_t, 9> words{};
    words[0] = command_;
    for (std::size_t i = 0; i < n && i < arguments_.size(); ++i) words[i + 1] = arguments_[i];
    queue_sound_command(words.data(), std::size_t{n} + 1, 1);
}

void ostrel_music_page::draw() {
    const ui_shared& ui = shared_ui();
    const ImVec2 button(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]);
    music_player_rows rows;
    rows.enabled = enabled_;
    rows.set_player = [this](bool on) { set_ostrel_player(on); };
    rows.failure = start_failure_;
    rows.song_count = ostrel_songs.size();
    rows.song_label = [](std::size_t i) { return ostrel_songs[i].label; };
    rows.song = &song_;
    rows.play = [this] { play(song_); };
    rows.stop = [this] { stop(); };
    rows.more_rows = [&] { draw_advanced_rows(button); };
    draw_music_player(ui, rows);
}

void ostrel_music_page::draw_advanced_rows(const ImVec2& button) {
    const ui_shared& ui = shared_ui();
    ImGui::Spacing();
    centred_row("advanced", [&] {
        bool on = advanced_;
        if (page_checkbox("Advanced", on)) {
            advanced_ = on;
            if (on) {
                // Texts and numbers are reset together; clearing one alone would show a command
                // other than the one sent.
                command_ = 0x8000;
                command_text_ = {'8', '0', '0', '0', 0};
                arguments_ = {};
                argument_texts_ = {};
            }
        }
    });
    if (advanced_) {
        warning_text("Enter a command code to send a specific command. Not all commands are implemented if the game "
                     "itself doesn't use it.\n\nNOTE: Invalid commands or arguments may cause the game to crash!");
        centred_row("command", [&] {
            ImGui::SetNextItemWidth(100 * ui.scale);
            if (ImGui::InputText("Command (Hex)", command_text_.data(), command_text_.size(),
                                 ImGuiInputTextFlags_CallbackCharFilter, hex_filter))
                command_ = parse_hex_word(command_text_.data());
            note_item("Command (Hex)");
        });
        // Counted after the command field, so an edit there changes which arguments are enabled in
        // the same frame.
        const std::uint8_t n = advanced_argument_count(command_);
        centred_row("arguments label", [] { ImGui::TextUnformatted("Arguments (Hex)"); });
        centred_row("arguments", [&] {
            for (std::size_t i = 0; i < arguments_.size(); ++i) {
                if (i % 4 != 0) ImGui::SameLine();
                // All eight fields share the label "##Arg", so the index is pushed to tell them
                // apart.
                ImGui::PushID(static_cast<int>(i));
                ImGui::BeginDisabled(i >= n);
                ImGui::SetNextItemWidth(80 * ui.scale);
                if (ImGui::InputText("##Arg", argument_texts_[i].data(), argument_texts_[i].size(),
                                     ImGuiInputTextFlags_CallbackCharFilter, hex_filter))
                    arguments_[i] = parse_hex_word(argument_texts_[i].data());
                ImGui::EndDisabled();
                ImGui::PopID();
                note_item(("##Arg" + std::to_string(i)).c_str());
            }
        });
        centred_row("send", [&] {
            // The same range as in send_advanced(), so the button is grey whenever a click would
            // do nothing.
            ImGui::BeginDisabled(command_ < 0x8000 || command_ > 0x80FF);
            if (ImGui::Button("Send", button)) send_advanced();
            note_item("Send");
            ImGui::EndDisabled();
        });
    }
}

}  // namespace tvl
