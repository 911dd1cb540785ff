# Shared by the scripts: where the build environment lives and how to reach it.
# Sourced, not run.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
package_list="$repo_root/scripts/packages.txt"

# The Debian 13 build root used on older hosts; kept outside the checkout so
# clones share it.
build_root=${TARVOLT_BUILD_ROOT:-/var/cache/tarvolt/trixie-root}
# The LLVM symbolizer of the clang the presets use (package llvm-19), so
# sanitizer and fuzzer reports show functions, files and lines.
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
sanitizer_symbolizer_env=(ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
                          TSAN_SYMBOLIZER_PATH="$symbolizer")
# Compiler cache, outside the checkout so rebuilds on this machine are fast.
ccache_dir=${TARVOLT_CCACHE_DIR:-/var/cache/tarvolt/ccache}

# True when the host itself has the packages (Debian 13 or newer, or any
# distribution that is not Debian 12 or older and has apt with trixie-era
# packages). Debian 12 and older need the build root.
host_is_native() {
    if [ -r /etc/os-release ]; then
        # shellcheck disable=SC1091
        . /etc/os-release
        case "${ID:-}" in
            debian)
                case "${VERSION_ID:-}" in
                    ""|13*|1[4-9]*|[2-9][0-9]*) return 0 ;;  # testing/sid have no VERSION_ID
                    *) return 1 ;;
                esac ;;
        esac
    fi
    return 0
}

# Package names without comments and blank lines.
list_packages() {
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$package_list"
}

package_stamp() {
    list_packages | sha256sum | cut -d' ' -f1
}
