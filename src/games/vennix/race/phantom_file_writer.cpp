#include "games/vennix/race/phantom_file_writer.h"

#include <exception>

#include "games/vennix/race/phantom_cars.h"

namespace tvl {

std::filesystem::path phantom_file_writer::ensure_folder(const std::filesystem::path& save_folder) {
    return ensure_phantom_folder(save_folder);
}

void phantom_file_writer::write_empty(const std::filesystem::path& file) {
    try {
        write_empty_phantom(file);
    } catch (const std::exception&) {
        // The atomic write has logged it; the old file stays.
    }
}

phantom_file_writer& vennix_phantom_files() {
    static phantom_file_writer writer;
    return writer;
}

}  // namespace tvl
