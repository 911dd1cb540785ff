#include "base/settings_document.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tvl {

namespace {

// Deepest nesting of arrays and inline tables, skipping strings and comments.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    while (i < n) {
        const char c = text[i];
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (starts("\"\"\"") || starts("'''")) {
            const std::string_view close = text.substr(i, 3);
            const bool escapes = c == '"';
            i += 3;
            while (i < n && !starts(close)) i += (escapes && text[i] == '\\') ? 2 : 1;
            // A closing delimiter may be followed by up to two more quotes.
            i += 3;
            while (i < n && text[i] == c) ++i;
            continue;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < n && text[i] != c && text[i] != '\n') i += (c == '"' && text[i] == '\\') ? 2 : 1;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        ++i;
    }
    return deepest;
}

bool is_source_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits) return false;
    while (i < line.size() && line[i] == ' ') ++i;
    return i < line.size() && line[i] == '|';
}

bool mentions_pin(std::string_view line) {
    for (std::size_t i = 0; i + 3 <= line.size(); ++i) {
        const char a = static_cast<char>(line[i] | 0x20), b = static_cast<char>(line[i + 1] | 0x20),
                   c = static_cast<char>(line[i + 2] | 0x20);
        if (a == 'p' && b == 'i' && c == 'n') return true;
    }
    return false;
}

}  // namespace

toml::value parse_settings_text(const std::string& text, const std::string& name) {
    if (text.size() > max_settings_file_size)
        throw std::runtime_error(fmt::format("Config: the file is larger than {} bytes", max_settings_file_size));
    if (nesting_depth(text) > max_settings_nesting)
        throw std::runtime_error(fmt::format("Config: values are nested more than {} levels deep", max_settings_nesting));
    return toml::parse(std::vector<unsigned char>(text.begin(), text.end()), name, toml::spec::v(1, 0, 0));
}

toml::value parse_settings_file(const std::filesystem::path& path) {
    auto fail = [&](const std::string& reason) -> std::runtime_error {
        return std::runtime_error(fmt::format("toml::parse: error opening file \"{}\": {}", path.string(), reason));
    };
    // Non-blocking, so that a FIFO standing in for the file cannot hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw fail(std::strerror(errno));
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } close_on_exit{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_settings_file_size)
        throw fail(fmt::format("larger than {} bytes", max_settings_file_size));

    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw fail(std::strerror(errno));
        }
        if (got == 0) break;
        if (text.size() + static_cast<std::size_t>(got) > max_settings_file_size)
            throw fail(fmt::format("larger than {} bytes", max_settings_file_size));
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return parse_settings_text(text, path.string());
}

std::string loggable_error_text(std::string text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (is_source_line(line) && mentions_pin(line)) {
            const std::size_t eq = line.find('=');
            const std::size_t bar = line.find('|');
            out.append(line.substr(0, (eq == std::string_view::npos ? bar : eq) + 1));
            out.append(" <hidden>");
        } else {
            out.append(line);
        }
        if (last) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace tvl
