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

// Length of the UTF-8 sequence starting at text[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and code points past U+10FFFF
// included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    }
    return length;
}

// Whether the comment text[start, end) holds only what TOML allows there:
// tab and printable characters in valid UTF-8 (a carriage return only as the
// first half of the line's end).
bool comment_allowed(std::string_view text, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 == end && end < text.size()) return true;
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// What the parser is spared: the deepest nesting of arrays and inline tables
// (it recurses once per level), and the first line whose comment holds a
// character TOML does not allow there (0 when none does; counted from 1).
struct text_survey {
    std::size_t deepest = 0;
    std::size_t bad_comment_line = 0;
};

text_survey survey_text(std::string_view text) {
    text_survey survey;
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    // Multi-line strings count the lines they span; every other line ends
    // at a newline the loop meets.
    auto count_lines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k) line += text[k] == '\n';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '#') {
            const std::size_t start = i;
            while (i < n && text[i] != '\n') ++i;
            if (survey.bad_comment_line == 0 && !comment_allowed(text, start + 1, i)) survey.bad_comment_line = line;
            continue;
        } else if (starts("\"\"\"") || starts("'''")) {
            const std::size_t start = i;
            const std::string_view close = text.substr(i, 3);
            const bool escapes = c == '"';
            i += 3;
            while (i < n && !starts(close)) i += (escapes && text[i] == '\\') ? 2 : 1;
            // A closing delimiter may be followed by up to two more quotes.
            i += 3;
            while (i < n && text[i] == c) ++i;
            count_lines(start, i);
            continue;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < n && text[i] != c && text[i] != '\n') i += (c == '"' && text[i] == '\\') ? 2 : 1;
            if (i < n && text[i] == '\n') continue;
        } else if (c == '[' || c == '{') {
            survey.deepest = std::max(survey.deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '\n') {
            ++line;
        }
        ++i;
    }
    return survey;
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

settings_value parse_settings_text(const std::string& text, const std::string& name) {
    if (text.size() > max_settings_file_size)
        throw std::runtime_error(fmt::format("Config: the file is larger than {} bytes", max_settings_file_size));
    const text_survey survey = survey_text(text);
    if (survey.deepest > max_settings_nesting)
        throw std::runtime_error(fmt::format("Config: values are nested more than {} levels deep", max_settings_nesting));
    // The parser's recovery from such a comment never ends: it is refused here.
    if (survey.bad_comment_line != 0)
        throw std::runtime_error(fmt::format("Config: the comment on line {} holds a character a settings file may not "
                                             "have (a control character, or bytes that are not UTF-8)",
                                             survey.bad_comment_line));
    return toml::parse<toml::ordered_type_config>(std::vector<unsigned char>(text.begin(), text.end()), name,
                                                  toml::spec::v(1, 0, 0));
}

settings_value parse_settings_file(const std::filesystem::path& path) {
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
