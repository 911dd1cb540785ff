/*
 * Turns pasted or typed text into a list of absolute-style, normalised paths without touching the
 * disk. The text is cut at newlines, and each line that holds something goes through quote
 * removal, then address or home expansion, then joining to the working folder. That order matters,
 * since a quoted address or "~/" is recognised only once its quotes are gone.
 */
#include "setup/wizard/typed_paths.h"

#include <cctype>
#include <string>

namespace tvl {

namespace {

std::string_view trimmed(std::string_view text) {
    // The cast matters because isspace is undefined for negative values, which UTF-8 bytes give
    // where char is signed.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// File managers copy "file:///path%20with%20spaces"; a malformed escape is
// kept as it stands.
std::string decoded_address(std::string_view address) {
    std::string out;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size()) {
            const int high = hex_digit(address[i + 1]);
            const int low = hex_digit(address[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += address[i];
    }
    return out;
}

std::filesystem::path one_path(std::string_view line, const std::filesystem::path& home,
                               const std::filesystem::path& working_folder) {
    // The size check keeps a lone quote from matching itself as both ends.
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
        line = trimmed(line.substr(1, line.size() - 2));
    }
    std::string text(line);
    constexpr std::string_view scheme = "file://";
    if (line.starts_with(scheme)) {
        // Only a local address names a file here ("file:///x" or "file://localhost/x").
        std::string_view rest = line.substr(scheme.size());
        // The slash after the host stays, so "localhost/x" becomes "/x".
        if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
        if (rest.starts_with('/')) text = decoded_address(rest);
    } else if (!home.empty() && (line == "~" || line.starts_with("~/"))) {
        // The slash after "~" is dropped, because joining an absolute "/x" would replace `home`.
        text = (line.size() > 2 ? home / std::string(line.substr(2)) : home).string();
    }
    std::filesystem::path path(text);
    if (path.is_relative()) path = working_folder / path;
    return path.lexically_normal();
}

}  // namespace

std::vector<std::filesystem::path> typed_paths(std::string_view text, const std::filesystem::path& home,
                                               const std::filesystem::path& working_folder) {
    std::vector<std::filesystem::path> paths;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // Without the npos case, end + 1 would wrap to 0 and the loop would never finish.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line == "\"\"" || line == "''") continue;
        paths.push_back(one_path(line, home, working_folder));
    }
    return paths;
}

}  // namespace tvl
