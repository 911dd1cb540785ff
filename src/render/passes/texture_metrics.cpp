/*
 * Gathers the sizes and coordinate scales of a texture, either from a decoded texture or from its
 * loader's catalogue record. Both keep the stored size and carry doubling as a flag, so it is
 * applied only when shown_width() or shown_height() is called.
 */
#include "render/passes/texture_metrics.h"

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"

namespace tvl {

texture_metrics metrics_of(const decoded_texture& texture) {
    return {static_cast<float>(texture.width), static_cast<float>(texture.height), texture.s_scale, texture.t_scale,
            (texture.extra_byte & texture_doubled_size_bit) != 0};
}

std::optional<texture_metrics> find_texture_metrics(const loader_registry& registry, texture_ref ref) {
    if (!ref.valid()) return std::nullopt;
    const std::shared_ptr<object_loader>& loader = registry.entry(ref.loader);
    if (!loader) return std::nullopt;
    const auto& records = loader->textures().records();
    // With 10 records, index 10 is already past the end and yields no metrics.
    if (static_cast<std::size_t>(ref.texture) >= records.size()) return std::nullopt;
    const texture_record& r = records[static_cast<std::size_t>(ref.texture)];
    return texture_metrics{static_cast<float>(r.width), static_cast<float>(r.height), r.s_scale, r.t_scale,
                           (r.extra_byte & texture_doubled_size_bit) != 0};
}

}  // namespace tvl
