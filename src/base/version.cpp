/*
 * Joins the version number and the build id into two texts, one with brackets, one with a hyphen.
 */
#include "base/version.h"

namespace tvl {

std::string version_with_build() {
    std::string text{version_number};
    text += " (";
    text += build_id();
    text += ')';
    return text;
}

std::string long_version() {
    std::string text{version_number};
    text += '-';
    text += build_id();
    return text;
}

}  // namespace tvl
