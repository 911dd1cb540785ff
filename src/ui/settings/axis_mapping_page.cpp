/*
 * Draws one table row per game axis, with its binding, tuning and response curve, and runs the
 * dialogs that capture a new binding. Tuning edits go straight into the profile's records. A press
 * on a binding button only notes the row and raises a flag; the dialogs act on it after the table
 * has been drawn, joysticks by way of a preparation dialog, gamepads at once. draw_capture then
 * watches the shared capture code and stores it through the callback for the device kind. Every
 * change to the profile ends in recompute_dirty.
 */
#include "ui/settings/axis_mapping_page.h"

#include <algorithm>
#include <cmath>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>
#include <fmt/format.h>
#include <imgui.h>

#include "input/input_manager.h"
#include "ui/settings/axis_bindings.h"
#include "ui/settings/gamepad_names.h"
#include "ui/settings/input_device_entries.h"
#include "ui/settings/mapping_capture.h"
#include "ui/settings/page_widgets.h"
#include "ui/settings/response_graph.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// Indexed by the numeric value of response_kind, and the chosen index is cast back to it, so the
// order must match the enum. The half range comes last so that steering can leave it out by
// offering only the first two.
constexpr const char* range_type_names[] = {"Negative to Positive", "Positive to Negative", "Zero to Positive"};

// The live reading of an axis, through SDL; 0 when the device cannot be read.
int read_axis(std::uint32_t instance_id, std::size_t axis, bool gamepad) {
    if (gamepad) {
        // SDL returns a handle here only for a device that is already open, so nothing is opened
        // or closed by reading.
        SDL_Gamepad* pad = SDL_GetGamepadFromID(instance_id);
        return pad ? SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(axis)) : 0;
    }
    SDL_Joystick* stick = SDL_GetJoystickFromID(instance_id);
    return stick ? SDL_GetJoystickAxis(stick, static_cast<int>(axis)) : 0;
}

// The room the settings cell's labels take beside their controls: the label
// spacing, the widest label and a help marker.
float settings_label_room(const ui_shared& ui, bool gamepad) {
    float label = 0;
    for (const char* text : {"Rest Deadzone", "End Deadzone", "Linearity"}) label = std::max(label, ImGui::CalcTextSize(text).x);
    // The range type combo is drawn for joysticks only, so its label counts only there.
    if (!gamepad) label = std::max(label, ImGui::CalcTextSize("Range Type").x);
    return ImGui::GetStyle().ItemInnerSpacing.x + label + help_marker_width(ui);
}

// Controls are 200 units wide where the row has room, never narrower than this.
constexpr float least_control_width = 60;

}  // namespace

// Uses the same 1000 steps as the deadzone sliders in draw_rows.
float axis_mapping_page::stored_deadzone(float percent) { return stored_fraction(percent, 1000); }

// The order of the three calls matters. The rows raise the flags, the preparation dialog opens its
// popup, and draw_capture then sees that popup and keeps the chosen row; run earlier, it would
// find no popup and drop the row. Clearing a joystick axis resets its whole record.
void axis_mapping_page::draw_for_joystick(mapping_target& target, joystick_profile& profile) {
    draw_rows(target, profile.axis_bindings, false, [&](std::size_t axis) { profile.axis_bindings[axis] = unbound_axis_record(); });
    draw_prep_dialog(target);
    draw_capture(target, [&](std::uint32_t code, axis_target t) { return store_joystick_axis(profile, code, t); });
}

// Clearing a gamepad axis drops only its target; the range and tuning stay in the record until the
// axis is captured again.
void axis_mapping_page::draw_for_gamepad(mapping_target& target, gamepad_profile& profile) {
    draw_rows(target, profile.axis_bindings, true, [&](std::size_t axis) { profile.axis_bindings[axis].target = axis_target::none; });
    draw_capture(target, [&](std::uint32_t code, axis_target t) { return store_gamepad_axis(profile, code, t); });
}

// `records` is a view into the profile's own storage, so `unbind` may overwrite a record but must
// not resize the list while the rows are drawn. A captured binding, which can grow a joystick's
// list, is stored only after this returns.
void axis_mapping_page::draw_rows(mapping_target& target, std::span<axis_binding> records, bool gamepad,
                                  const std::function<void(std::size_t)>& unbind) {
    const ui_shared& ui = shared_ui();
    // The settings column is as wide as its labels and controls need, but
    // leaves the plot at least half of what the fixed columns leave, down
    // to the narrowest controls: labels and help markers always show whole.
    const float label_room = settings_label_room(ui, gamepad);
    // The 12 paddings are the two sides of the six columns.
    const float rest = ImGui::GetContentRegionAvail().x - 100 * ui.scale - state_.binding_column_width -
                       12 * ImGui::GetStyle().CellPadding.x;
    // With a scale of 1 and a label room of 150, a rest of 800 gives min(350, max(400, 210)) =
    // 350, the full controls. A rest of 400 gives min(350, max(200, 210)) = 210, the narrowest
    // ones.
    const float settings_width = std::min(label_room + 200 * ui.scale,
                                          std::max(rest * 0.5f, label_room + least_control_width * ui.scale));
    if (!ImGui::BeginTable("AxisMappings", 6)) return;
    ImGui::TableSetupColumn("##margin_l", ImGuiTableColumnFlags_WidthStretch, 0.01f);
    ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100 * ui.scale);
    ImGui::TableSetupColumn("##binding", ImGuiTableColumnFlags_WidthFixed, state_.binding_column_width);
    ImGui::TableSetupColumn("##settings", ImGuiTableColumnFlags_WidthFixed, settings_width);
    ImGui::TableSetupColumn("##graph", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("##margin_r", ImGuiTableColumnFlags_WidthStretch, 0.01f);

    bool edited = false;
    for (std::size_t row = 0; row < axis_rows.size(); ++row) {
        const axis_target t = axis_rows[row];
        const auto target_byte = static_cast<std::uint8_t>(t);
        const std::string name(analog_target_label(target_byte));
        const std::optional<std::size_t> axis = bound_axis(records, t);
        // `shown` is a copy and `bound` points into the profile. A row without an axis draws from
        // the copy, so nothing reaches the profile from it.
        axis_binding shown = axis ? records[*axis] : default_row_record(t);
        axis_binding* bound = axis ? &records[*axis] : nullptr;

        // Rows repeat labels such as "Clear" and "Linearity"; the row number in the id stack keeps
        // their widgets apart.
        ImGui::PushID(static_cast<int>(row));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(1);
        draw_row_label(state_, name);

        // Binding cell.
        ImGui::TableSetColumnIndex(2);
        if (!target.connected) ImGui::BeginDisabled();
        bool pressed;
        std::string tooltip;
        if (bound) {
            const auto number = static_cast<std::uint8_t>(*axis);
            const std::string mark =
                gamepad ? std::string(gamepad_axis_mark(target.type, number)) : fmt::format("A{}", number);
            tooltip = gamepad ? std::string(gamepad_axis_name(target.type, number)) : fmt::format("Axis {}", number);
            ImGui::PushFont(ui.fonts.title);
            pressed = ImGui::Button((mark + "##axis").c_str(), state_.binding_button_size);
            ImGui::PopFont();
            note_item(tooltip.c_str());
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) show_tooltip(tooltip);
        } else {
            pressed = ImGui::Button("Unset", state_.binding_button_size);
            note_item((name + " Unset").c_str());
        }
        // Without an input manager there is nothing to capture with, so the press is ignored. The
        // popups are not opened here because popup ids depend on the id stack, and this row's id
        // is still pushed; the flags carry the request out of the table.
        if (pressed && state_.input) {
            capturing_row_ = static_cast<std::int32_t>(row);
            if (gamepad) {
                arm_capture(*state_.input, target.instance_id, kind_gamepad, binding_capture::want_axis);
                open_capture_ = true;
            } else {
                open_prep_ = true;
            }
        }
        // Clearing sets `bound` to null halfway through the row, so the state is saved first.
        // Testing `bound` again at the end would call EndDisabled without its BeginDisabled.
        const bool was_bound = bound != nullptr;
        if (!was_bound) ImGui::BeginDisabled();
        if (ImGui::Button("Clear", state_.clear_button_size) && was_bound) {
            unbind(*axis);
            // From here on the row falls back to `shown`, the copy taken before clearing, so it
            // keeps its old values, greyed out, for the rest of this frame.
            bound = nullptr;
            edited = true;
        }
        note_item((name + " Clear").c_str());
        if (was_bound && ImGui::IsItemHovered()) show_tooltip("Clear Mapping");
        if (!was_bound) ImGui::EndDisabled();
        if (!target.connected) ImGui::EndDisabled();

        // Settings cell: the controls share one width, what the cell leaves
        // beside the widest label and its help marker (in unscaled units).
        ImGui::TableSetColumnIndex(3);
        // Measured in pixels, then divided by the scale because the widgets below take unscaled
        // widths. At a scale of 2 with 300 pixels left, the clamp to 120..400 keeps 300 and the
        // result is 150.
        const float control_width =
            std::clamp(ImGui::GetContentRegionAvail().x - label_room, least_control_width * ui.scale, 200 * ui.scale) /
            ui.scale;
        const bool editable = bound && target.connected;
        if (!editable) ImGui::BeginDisabled();
        axis_binding& record = bound ? *bound : shown;
        if (!gamepad) {
            // Kept as a number so that a kind past the three names shows "Unknown" instead of
            // reading beyond the array.
            const auto kind = static_cast<std::uint8_t>(record.kind);
            const std::size_t offered = t == axis_target::steering ? 2 : 3;
            if (page_combo(
                    ui, "Range Type", control_width, kind <= 2 ? range_type_names[kind] : "Unknown", offered,
                    [&](std::size_t i) { return std::pair{std::string_view(range_type_names[i]), i == kind}; },
                    [&](std::size_t i) { set_range_kind(record, t, static_cast<response_kind>(i)); }))
                edited = true;
            help_marker(ui, utf8_of(0xE900).c_str(),
                        "The range input type determines how input is mapped and normalized to something usable by "
                        "the game. This is customizable for when the mapping feature doesn't guess this correctly.",
                        440);
        }
        edited |= percent_slider(ui, "Rest Deadzone", control_width, record.rest_deadzone, 0, 100, 1000);
        if (gamepad)
            help_marker_triple(ui,
                               "The \"rest\" deadzone value indicates the amount of input range to ignore at the "
                               "start of input.",
                               "For a trigger, this deadzone starts from fully released and ends when the input is "
                               "slightly pressed.",
                               "For an analog stick, this would start when untouched until moved slightly in a "
                               "given direction.");
        else
            help_marker_triple(ui,
                               "The \"rest\" deadzone value indicates the amount of input range to ignore at the "
                               "start of input.",
                               "For a pedal, this deadzone starts from fully released and ends when the input is "
                               "slightly pressed.",
                               "For a steering wheel, this deadzone starts when the steering is centered until "
                               "turned slightly left or right.");
        edited |= percent_slider(ui, "End Deadzone", control_width, record.end_deadzone, 0, 100, 1000);
        if (gamepad)
            help_marker_triple(ui,
                               "The \"end\" deadzone value indicates the amount of the input range to ignore "
                               "towards the end of input.",
                               "For a trigger, this deadzone would start when the input is almost fully depressed.",
                               "For an analog stick, this deadzone would start when almost fully turning left or "
                               "fully turning right.");
        else
            help_marker_triple(ui,
                               "The \"end\" deadzone value indicates the amount of the input range to ignore "
                               "towards the end of input.",
                               "For a pedal, this deadzone would start when the input is almost fully depressed.",
                               "For a steering wheel, this deadzone would start when almost fully turning left or "
                               "fully turning right.");
        // The slider works on a copy, and the record changes only when the value really differs.
        // AlwaysClamp also holds typed-in values to the limits, which the slider alone would not
        // do.
        float linearity = record.linearity;
        ImGui::SetNextItemWidth(control_width * ui.scale);
        if (ImGui::SliderFloat("Linearity", &linearity, min_linearity, max_linearity, "%.2f",
                               ImGuiSliderFlags_AlwaysClamp) &&
            linearity != record.linearity) {
            record.linearity = linearity;
            edited = true;
        }
        note_item("Linearity");
        if (!editable) ImGui::EndDisabled();

        // Graph cell.
        ImGui::TableSetColumnIndex(4);
        // Previews are stored by target value, not by row number. Sampling the curve anew is
        // skipped as long as the record equals the one it was computed for.
        axis_preview& preview = target.entry.previews[target_byte];
        if (!same_curve_record(preview.record, record)) compute_response_curve(preview, record, gamepad);
        std::optional<ImVec2> point;
        int raw = 0;
        axis_point live;
        // The axis is read after the controls have run, so an edit made in this frame already
        // counts. A cleared or disconnected row has no point and prints zeros.
        if (bound && target.connected) {
            raw = read_axis(target.instance_id, *axis, gamepad);
            live = live_axis_point(record, raw, gamepad);
            // The curve holds magnitudes, so the sign of a steering output is dropped for the plot
            // and kept for the text below.
            point = ImVec2(live.input, std::fabs(live.output));
        }
        // The plot narrows with its cell; the line under it wraps rather than
        // run past the cell's edge.
        const float cell_width = ImGui::GetContentRegionAvail().x;
        // At least one pixel wide, even when the cell has no room left.
        const ImVec2 graph_size(std::max(1.0f, std::min(state_.graph_size.x, cell_width)), state_.graph_size.y);
        draw_response_graph("##Graph", graph_size, preview.inputs, preview.outputs, point);
        const std::string reading =
            gamepad ? fmt::format("Input: {:.4f} - Output: {:.4f} - Difference: {:.4f}", live.input, live.output,
                                  std::fabs(std::fabs(live.input) - std::fabs(live.output)))
                    : fmt::format("Raw Input: {:d} - Normalized Input: {:.4f} - Output: {:.4f}", raw, live.input,
                                  live.output);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + cell_width);
        ImGui::TextUnformatted(reading.c_str());
        ImGui::PopTextWrapPos();
        note_item(reading.c_str());
        ImGui::PopID();
    }
    ImGui::EndTable();
    // Done once after the table, however many rows were edited.
    if (edited) recompute_dirty();
}

// Stands between a joystick's binding button and its capture, so that the controls can be brought
// to rest first. The row chosen in draw_rows stays in capturing_row_ meanwhile.
void axis_mapping_page::draw_prep_dialog(mapping_target& target) {
    const ui_shared& ui = shared_ui();
    if (open_prep_) {
        ImGui::OpenPopup("Input Mapping Prep");
        open_prep_ = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Set on every frame with a pivot of one half, so the dialog stays centred when the main
    // window moves or changes size.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!begin_modal_dialog("Input Mapping Prep", ui)) return;
    const float width = std::min(330 * ui.scale, dialog_room());
    ImGui::PushItemWidth(width);
    // Half the text's width each, or, when that cannot hold the labels, on
    // rows of their own.
    const float half = (width - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    const float label = std::max(ImGui::CalcTextSize("Cancel").x, ImGui::CalcTextSize("Continue").x) +
                        2 * ImGui::GetStyle().FramePadding.x;
    dialog_buttons buttons(ImVec2(std::max(half, label), ui.metrics.dialog_button_size[1]), 2);
    const char* const text =
        target.type == 4 ? "Ensure your steering wheel is centered and all pedals are released before continuing."
                         : "Ensure all analog sticks and triggers are released before continuing.";
    dialog_text(std::max(width, buttons.width()), dialog_separator_height() + buttons.height(), [&] {
        wrapped_dialog_text(text, width);
        note_item(text);
        centred_dialog_text("Press \"Continue\" to start.");
    });
    ImGui::Separator();
    if (ui_button("Cancel", buttons.next())) {
        // Without a row, draw_capture returns at its first test, so cancelling here ends the whole
        // request.
        capturing_row_ = -1;
        ImGui::CloseCurrentPopup();
    }
    if (ui_button("Continue", buttons.next())) {
        ImGui::CloseCurrentPopup();
        // The capture is armed only now, after the user has confirmed, so movement made while the
        // dialog was open does not count as the answer. The flag lets draw_capture open its popup
        // later in the same frame.
        if (state_.input && capturing_row_ >= 0) {
            arm_capture(*state_.input, target.instance_id, device_kind_of(target.type), binding_capture::want_axis);
            open_capture_ = true;
        }
    }
    ImGui::PopItemWidth();
    end_modal_dialog();
}

// `store` writes the code into the profile and returns false when it turns the code down, in which
// case the profile is as before and the dirty state is not recomputed.
void axis_mapping_page::draw_capture(mapping_target& target,
                                     const std::function<bool(std::uint32_t, axis_target)>& store) {
    if (!state_.input || capturing_row_ < 0) return;
    if (open_capture_) {
        ImGui::OpenPopup("Input Mapping");
        open_capture_ = false;
    }
    // The index is valid because capturing_row_ is only set from the row loop over axis_rows, and
    // negative values have returned above.
    const axis_target t = axis_rows[static_cast<std::size_t>(capturing_row_)];
    input_manager& input = *state_.input;
    if (!mapping_capture_dialog(shared_ui(), input, target.type, analog_target_label(static_cast<std::uint8_t>(t)),
                                static_cast<std::uint8_t>(t))) {
        // No capture dialog is showing. If the preparation dialog is still up, the row is needed
        // for its Continue button; otherwise the capture is over and the row is forgotten. This is
        // also how the row is reset after a binding has been stored.
        if (!ImGui::IsPopupOpen("Input Mapping Prep")) capturing_row_ = -1;
        return;
    }
    const std::uint32_t code = input.capture.code;
    // code_none means that no answer has come yet, so the dialog stays open for another frame. Any
    // other code closes it, whether or not it could be stored.
    if (code_kind(code) != code_none) {
        if (store(code, t)) recompute_dirty();
        // The used code is overwritten so that it does not stay behind in the shared capture state
        // as if it were a fresh answer.
        input.capture.code = binding_capture::cancelled;
        ImGui::CloseCurrentPopup();
    }
    end_modal_dialog();
}

}  // namespace tvl
