/*
 * Picks the Vulkan device to render with and reports the reasons in the log. Every candidate is
 * evaluated in turn through a query object: queues, extensions, surface, features and formats are
 * recorded in the candidate, and a verdict marks it suitable or logs what it lacks. The
 * best-ranked suitable candidate is then copied into the returned selection. The query object
 * stands between this logic and the driver, so the factory overload can run with any
 * implementation of it.
 */
#include "render/device_selection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/user_folders.h"

namespace tvl {

namespace {

std::string version_text(std::uint32_t version) {
    return fmt::format("{}.{}.{}", VK_API_VERSION_MAJOR(version), VK_API_VERSION_MINOR(version),
                       VK_API_VERSION_PATCH(version));
}

std::string_view device_name(const device_candidate& candidate) {
    return fixed_name(candidate.properties.deviceName);
}

void log_device_list(const device_candidate_list& list) {
    spdlog::info("Vulkan: Supported devices detected: {:d}", list.candidates.size());
    // The log counts devices from 1, while selected_index and choose_device() count from 0, so
    // device #1 is index 0.
    int number = 1;
    for (const auto& candidate : list.candidates) {
        const auto& p = candidate.properties;
        spdlog::info("  Device #{:d}: {} ({}, Vulkan API Version: {}, Vendor Driver Version: 0x{:08X})", number++,
                     device_name(candidate), device_type_name(p.deviceType), version_text(p.apiVersion),
                     p.driverVersion);
    }
}

// Steps over the offered extension list: required ones are crossed off,
// optional ones set their flag.
offered_device_extensions check_extensions(device_candidate& candidate, physical_device_query& query) {
    // Starts with all required names and ends with those the device did not offer. The set keeps
    // them sorted, so missing extensions are logged in alphabetical order.
    std::set<std::string> missing(required_device_extensions.begin(), required_device_extensions.end());
    std::array<bool, optional_device_extensions.size()> optional_offered{};
    offered_device_extensions offered;

    for (const auto& extension : query.extensions()) {
        std::string name(fixed_name(extension.extensionName));
        // erase() returns zero for names that are not required, which then go on to the optional
        // table.
        if (missing.erase(name) != 0) {
            log_extension_support(true, name, true);
            if (name == "VK_EXT_extended_dynamic_state") offered.extended_dynamic_state = true;
            if (name == "VK_KHR_synchronization2") offered.synchronization2 = true;
            continue;
        }
        for (std::size_t i = 0; i < optional_device_extensions.size(); ++i) {
            const auto& optional = optional_device_extensions[i];
            // The second test ignores a repeated entry, which would otherwise put the name on the
            // enable list twice.
            if (name != optional.name || optional_offered[i]) continue;
            optional_offered[i] = true;
            candidate.optional_features.*optional.flag = 1;
            // Only optional names go on the enable list; required ones are never added to it here.
            if (optional.enable_when_offered) candidate.extensions_to_enable.push_back(optional.name);
        }
    }

    // Logged after the scan and in a fixed order, so the lines do not depend on the order in which
    // the driver lists its extensions.
    for (std::size_t i : optional_extension_log_order) {
        log_extension_support(false, optional_device_extensions[i].name, optional_offered[i]);
    }

    auto& flags = candidate.optional_features;
    // These two are used together or not at all. A device that offers only dynamic rendering gets
    // both flags cleared and neither extension enabled.
    if (flags.dynamic_rendering && flags.maintenance5) {
        candidate.extensions_to_enable.push_back("VK_KHR_dynamic_rendering");
        candidate.extensions_to_enable.push_back("VK_KHR_maintenance5");
    } else {
        flags.dynamic_rendering = 0;
        flags.maintenance5 = 0;
    }

    for (const auto& name : missing) log_extension_support(true, name, false);
    candidate.missing_extensions.assign(missing.begin(), missing.end());

    // The numbers are positions in optional_device_extensions, so reordering that table means
    // changing them too. They record what was offered: maintenance5 can be true here even though
    // its flag was just cleared for want of its partner.
    offered.memory_priority = optional_offered[1];
    offered.pageable_device_local_memory = optional_offered[2];
    offered.maintenance4 = optional_offered[3];
    offered.formats_4444 = optional_offered[4];
    offered.maintenance5 = optional_offered[6];
    return offered;
}

void apply_features(device_candidate& candidate, const reported_device_features& reported) {
    auto& flags = candidate.optional_features;
    // These three take the reported feature as it is, while the next three also need the flag left
    // by check_extensions(). An offered maintenance4 whose feature is reported as absent therefore
    // ends at 0, although its extension stays on the enable list.
    flags.memory_priority = reported.memory_priority;
    flags.pageable_device_local_memory = reported.pageable_device_local_memory;
    flags.buffer_device_address = reported.buffer_device_address;
    flags.formats_4444 = flags.formats_4444 && reported.format_a4r4g4b4;
    flags.maintenance4 = flags.maintenance4 && reported.maintenance4;
    flags.maintenance5 = flags.maintenance5 && reported.maintenance5;

    auto& checks = candidate.checks;
    checks.sampler_anisotropy = reported.sampler_anisotropy;
    checks.scalar_block_layout = reported.scalar_block_layout;
    checks.shader_sampled_image_array_non_uniform_indexing = reported.shader_sampled_image_array_non_uniform_indexing;
    checks.descriptor_binding_partially_bound = reported.descriptor_binding_partially_bound;
    checks.extended_dynamic_state = reported.extended_dynamic_state;
    checks.synchronization2 = reported.synchronization2;
}

// The order must match required_feature_names, because give_verdict() uses the same index for the
// check and for the name it logs.
std::array<std::uint8_t, 6> feature_checks(const device_checks& checks) {
    return {checks.sampler_anisotropy,
            checks.scalar_block_layout,
            checks.shader_sampled_image_array_non_uniform_indexing,
            checks.descriptor_binding_partially_bound,
            checks.extended_dynamic_state,
            checks.synchronization2};
}

// Marks the candidate only when every check passes. Otherwise it goes through all the checks
// rather than stopping at the first, so the log shows everything the device lacks.
void give_verdict(device_candidate& candidate) {
    const auto& checks = candidate.checks;
    auto features = feature_checks(checks);
    bool all_features = std::all_of(features.begin(), features.end(), [](std::uint8_t b) { return b != 0; });
    if (checks.queues && checks.surface && all_features && candidate.missing_extensions.empty()) {
        candidate.suitable = 1;
        return;
    }
    spdlog::info("Device \"{}\" does not meet the necessary requirements:", device_name(candidate));
    if (!checks.queues) spdlog::info("-- Missing support for a minimum of one graphics queue and one transfer queue.");
    if (!checks.surface) spdlog::info("-- Inadequate support for requested surface formats or present modes.");
    if (!candidate.missing_extensions.empty()) {
        spdlog::info("-- Missing support for the following extensions:");
        for (const auto& name : candidate.missing_extensions) spdlog::info("  -- {}", name);
    }
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (!features[i]) log_missing_feature(required_feature_names[i]);
    }
}

// The steps build on each other: the extension scan tells the feature query what was offered, the
// features then narrow the optional flags, and those flags decide which formats are probed. The
// verdict reads all the results and so comes last.
void evaluate_candidate(device_candidate& candidate, physical_device_query& query) {
    // A second selection over the same list starts from a clean evaluation.
    device_candidate fresh;
    fresh.device = candidate.device;
    fresh.properties = candidate.properties;
    // Only the handle and the properties survive. Without this, names from an earlier run would
    // stay on the enable list and be added again.
    candidate = std::move(fresh);

    candidate.checks.queues = find_queue_families(query).all_found();

    offered_device_extensions offered = check_extensions(candidate, query);

    swap_chain_support surface = query.surface_details();
    candidate.checks.surface = !surface.formats.empty() && !surface.present_modes.empty();

    apply_features(candidate, query.features(offered));

    for (std::size_t i = 0; i < probed_texture_formats.size(); ++i) {
        const auto& probe = probed_texture_formats[i];
        // A format tied to an optional feature is skipped when that flag is 0: its support byte
        // becomes 0 and the driver is not asked. A8_UNORM, for example, needs the maintenance5
        // flag to have survived apply_features().
        bool probed = probe.needs == nullptr || candidate.optional_features.*probe.needs;
        candidate.format_support[i] = probed && check_image_format(query, probe.format).has_value();
    }

    vk::ImageFormatProperties rgba8;
    if (query.image_format(vk::Format::eR8G8B8A8Unorm, rgba8) != vk::Result::eSuccess) {
        // This exception leaves select_vulkan_device() altogether; it does not merely rule out the
        // one candidate.
        throw std::runtime_error("Failed to determine image properties for image format R8G8B8A8_UNORM.");
    }
    candidate.max_rgba8_extent = rgba8.maxExtent;

    give_verdict(candidate);
}

}  // namespace

// Returns a position in the given list, or nothing when the list is empty or holds no suitable
// device.
std::optional<std::size_t> choose_device(const std::vector<device_candidate>& candidates) {
    std::vector<std::size_t> suitable;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].suitable) suitable.push_back(i);
    }
    if (suitable.empty()) return std::nullopt;
    // A stable sort keeps list order among equal ranks. With an integrated GPU at index 0 and
    // discrete ones at 1 and 2, the order becomes 1, 2, 0 and the result is 1.
    std::stable_sort(suitable.begin(), suitable.end(), [&](std::size_t a, std::size_t b) {
        return device_type_rank(candidates[a].properties.deviceType) <
               device_type_rank(candidates[b].properties.deviceType);
    });
    return suitable.front();
}

// Catches a failure to get the log folder, because that exception would otherwise replace the
// error about the missing GPU.
std::string no_suitable_gpu_message() {
    std::filesystem::path folder;
    try {
        folder = log_folder();
    } catch (const std::exception&) {
        // The message only names the folder; failing to create it changes nothing here.
        folder = resolve_user_folder("XDG_STATE_HOME", state_folder_fallback) / "logs/";
    }
    return fmt::format(
        "Failed to find a suitable GPU. Please review the log files for details. They may be found in:\n\n{}",
        folder.string());
}

device_selection select_vulkan_device(device_candidate_list& list, const device_query_factory& make_query) {
    log_device_list(list);

    // Holds one query per candidate at the same index, and keeps them all alive because the chosen
    // one is asked for its present modes at the end.
    std::vector<std::unique_ptr<physical_device_query>> queries;
    for (auto& candidate : list.candidates) {
        queries.push_back(make_query(candidate));
        evaluate_candidate(candidate, *queries.back());
    }

    std::optional<std::size_t> chosen = choose_device(list.candidates);
    if (!chosen) throw std::runtime_error(no_suitable_gpu_message());

    const device_candidate& candidate = list.candidates[*chosen];
    device_selection selection;
    selection.device = candidate.device;
    selection.extensions = candidate.extensions_to_enable;
    selection.optional_features = candidate.optional_features;
    selection.format_support = candidate.format_support;
    selection.properties = candidate.properties;
    selection.max_rgba8_extent = candidate.max_rgba8_extent;
    spdlog::info("Vulkan: Suitable device found that meets the requirements: {}", device_name(candidate));

    // A negative index means nothing has been selected on this list yet. Later calls keep the
    // first index and its present modes, even though the returned selection describes the device
    // chosen this time.
    if (list.selected_index < 0) {
        list.selected_index = static_cast<std::int32_t>(*chosen);
        list.present_modes = queries[*chosen]->present_modes();
    }
    return selection;
}

device_selection select_vulkan_device(device_candidate_list& list, vk::SurfaceKHR surface) {
    // The surface handle is captured by value, so the factory does not depend on the parameter's
    // lifetime.
    return select_vulkan_device(list, [surface](const device_candidate& candidate) {
        return std::make_unique<vulkan_physical_device_query>(candidate.device, surface);
    });
}

std::optional<vk::ImageFormatProperties> check_image_format(physical_device_query& query, vk::Format format) {
    vk::ImageFormatProperties properties;
    // Every result other than success counts as unsupported, so a driver error here rules out the
    // format without throwing.
    bool supported = query.image_format(format, properties) == vk::Result::eSuccess;
    spdlog::info("    Image format {} supported: {}", probed_format_name(format), supported);
    if (!supported) return std::nullopt;
    return properties;
}

void log_extension_support(bool required, std::string_view name, bool supported) {
    spdlog::info("    {} extension {} supported: {}", required ? "Required" : "Optional", name, supported);
}

void log_missing_feature(std::string_view name) {
    spdlog::info("-- Missing support for feature \"{}\".", name);
}

}  // namespace tvl
