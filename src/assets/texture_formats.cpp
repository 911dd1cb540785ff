#include "assets/texture_formats.h"

namespace tvl {

texture_format_support& device_texture_formats()
{
    static texture_format_support flags;
    return flags;
}

}  // namespace tvl
