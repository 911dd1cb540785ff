#pragma once

#include <compare>
#include <cstdint>

namespace tvl {

// Names one model: the loader's index in the asset library and the object's
// index in that loader. {-1, -1} names nothing.
struct model_ref {
    std::int32_t loader = -1;
    std::int32_t object = -1;

    bool valid() const { return loader >= 0 && object >= 0; }
    friend bool operator==(const model_ref&, const model_ref&) = default;
};

// Names one texture: loader index and texture index.
struct texture_ref {
    std::int32_t loader = -1;
    std::int32_t texture = -1;

    bool valid() const { return loader >= 0 && texture >= 0; }
    friend bool operator==(const texture_ref&, const texture_ref&) = default;
};

}  // namespace tvl
