/*
 * Edits the audio settings on a private copy, pending_, and hands that copy on when the page is
 * applied. discard fills the copy from the settings, draw lets the widgets change it, and
 * recompute_dirty compares the two so the page knows whether anything is left to apply. apply
 * writes the copy back and, when there is an audio system, publishes it there too. The output
 * device is the exception: picking one opens it at once and never passes through pending_.
 */
#include "ui/settings/audio_settings_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_stdinc.h>

#include <imgui.h>

#include "base/config.h"
#include "audio/audio_system.h"
#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

constexpr int volume_steps = 1000;  // steps of 0.001

// The braces fill the block by position, so this order has to follow the block's field
// declarations. Swapping two volumes would still compile and would quietly cross their values.
audio_settings_page::block read_block(const config& c) {
    return {c.game_volume, c.attract_volume, c.background_volume, c.match_attract_to_game_volume, c.reverb,
            c.stereo_compressor_qrunvx};
}

}  // namespace

audio_settings_page::audio_settings_page(ui_shared& ui, config& settings, audio_system* audio)
    : settings_page(ui, "Audio"), settings_(settings), audio_(audio) {}

void audio_settings_page::discard() { pending_ = read_block(settings_); }

// The flag comes from a comparison rather than from the fact of an edit, so putting a control back
// to its stored value makes the page clean again.
void audio_settings_page::recompute_dirty() { dirty_ = !(pending_ == read_block(settings_)); }

// The match flag goes to the settings only. The audio system is given the volumes themselves, with
// no notion of one following the other.
void audio_settings_page::apply() {
    settings_.game_volume = pending_.game_volume;
    settings_.attract_volume = pending_.attract_volume;
    settings_.background_volume = pending_.background_volume;
    settings_.match_attract_to_game_volume = pending_.match_attract_to_game_volume;
    settings_.reverb = pending_.reverb;
    settings_.stereo_compressor_qrunvx = pending_.stereo_compressor;
    // The engines read these live; a game started later takes them too, so
    // they are published whichever game runs.
    if (audio_)
        audio_->apply_settings(
            {pending_.game_volume, pending_.attract_volume, pending_.background_volume, pending_.reverb,
             pending_.stereo_compressor});
}

// Needs a non-null audio_, which draw checks before calling.
void audio_settings_page::draw_device_choice() {
    const ui_shared& ui = shared_ui();
    audio_device& device = audio_->device();
    struct choice {
        SDL_AudioDeviceID id;
        std::string name;
    };
    // The default device heads the list without being asked for, so the combo still has an entry
    // when SDL returns no device list.
    std::vector<choice> choices{{SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "Default Device"}};
    int count = 0;
    if (SDL_AudioDeviceID* ids = SDL_GetAudioPlaybackDevices(&count)) {
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(ids[i]);
            choices.push_back({ids[i], name != nullptr ? name : "Unnamed Device"});
        }
        // SDL hands over the id array, so it is freed here. The names were copied into strings
        // above and outlive it.
        SDL_free(ids);
    }
    const bool open = device.is_open();
    const std::string current = open ? device.name() : "None";
    page_combo(
        ui, "Output Device", 300, current, choices.size(),
        [&](std::size_t i) { return std::pair{std::string_view(choices[i].name), open && choices[i].name == current}; },
        [&](std::size_t i) { audio_->open_device(choices[i].id); });
    // Asked again instead of reusing `open`, because a pick in the combo above may just have
    // changed whether a device is open.
    if (!device.is_open()) {
        next_settings_row();
        ImGui::PushStyleColor(ImGuiCol_Text, warning_colour);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 510 * ui.scale);
        const std::string text = device.failure().empty()
                                     ? std::string("No sound device is open: the games play without sound.")
                                     : "No sound device is open: the games play without sound.\n" + device.failure();
        ImGui::TextUnformatted(text.c_str());
        note_item(text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    next_settings_row();
}

void audio_settings_page::draw() {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    bool changed = false;

    section_heading(ui, "Output Settings");
    // The table is ended only on the path where it was begun, so nothing may be drawn after a
    // false return.
    if (!begin_settings_table(ui, "Output", 510)) return;
    if (audio_ != nullptr) draw_device_choice();
    ImGui::PushStyleColor(ImGuiCol_Text, warning_colour);
    ImGui::TextUnformatted(
        "There is a bug with audio mixing in Quorran: Ostrel.\nThe maximum volume is lower to reduce audio clipping.");
    ImGui::PopStyleColor();
    ImGui::Dummy(ImGui::GetStyle().ItemSpacing);

    // Read once, so the attract slider's state holds for the whole frame.
    const bool matched = pending_.match_attract_to_game_volume;

    next_settings_row();
    if (percent_slider(ui, "Game Volume", 200, pending_.game_volume, 0, 100, volume_steps)) {
        // While matched, the attract volume is carried along with each change: dragging the game
        // volume from 0.8 to 0.6 sets both to 0.6.
        if (matched) pending_.attract_volume = pending_.game_volume;
        changed = true;
    }
    next_settings_row();
    // The checkbox below can flip the pending flag within this frame. Both this call and its
    // EndDisabled test the earlier copy, which keeps the pair balanced.
    if (matched) ImGui::BeginDisabled();
    changed |= percent_slider(ui, "Attract Volume", 200, pending_.attract_volume, 0, 100, volume_steps);
    if (matched) ImGui::EndDisabled();
    next_settings_row();
    if (page_checkbox("Match Attract to Game Volume", pending_.match_attract_to_game_volume)) {
        // Either way the attract volume starts again from the game volume.
        pending_.attract_volume = std::clamp(pending_.game_volume, 0.0f, 1.0f);
        changed = true;
    }
    next_settings_row();
    changed |= percent_slider(ui, "Background Volume", 200, pending_.background_volume, 0, 100, volume_steps);
    help_marker(ui, help.c_str(), "Volume the game is set to when its window loses focus or is minimized.", -1);
    next_settings_row();
    changed |= page_checkbox("Reverb", pending_.reverb);
    next_settings_row();
    changed |= page_checkbox("Stereo Dynamic Range Compression", pending_.stereo_compressor);
    help_marker(ui, help.c_str(),
                "Only enables it for stereo (2.0) audio systems while playing Quorran Vennix. This will make quieter "
                "sounds louder and louder sounds quieter. Depending on your system, audio clipping may be more "
                "apparent if disabled.",
                440);
    ImGui::EndTable();
    // One comparison after all the widgets covers any number of edits in the frame.
    if (changed) recompute_dirty();
}

}  // namespace tvl
