/*
 * Builds the masked credits at compile time and splits them into lines while they are briefly
 * unmasked. The shared block starts masked, and toggle flips both its bytes and its flag.
 */
#include "games/ostrel/screens/credits_page.h"

namespace tvl {

namespace {

constexpr credit_block::mask_bytes credit_mask = {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0x0D, 0xE4,
                                                  0x38, 0xA2, 0x7F, 0x14, 0xB9, 0x46, 0xD3, 0x8C};

// This program's own credits, NUL-separated; only the masked form below is
// kept in the program.
constexpr credit_block::bytes plain_credits() {
    constexpr char text[] =
        "TARVOLT\0"
        "A NATIVE PORT FOR LINUX\0"
        "VULKAN RENDERER\0"
        "SDL3 SOUND AND INPUT\0"
        "DEAR IMGUI LAUNCHER\0"
        "THANKS FOR PLAYING\0"
        "YOUR DRIVES YOUR GAMES";
    credit_block::bytes out{};
    // sizeof counts the literal's closing NUL, so the last line has its end mark too.
    static_assert(sizeof(text) <= credit_block::size);
    for (std::size_t i = 0; i < sizeof(text); ++i) out[i] = text[i];
    return out;
}

constexpr credit_block::bytes masked_credits = credit_block::apply_mask(plain_credits(), credit_mask);

}  // namespace

credit_block::credit_block() : block_(masked_credits) {}

void credit_block::toggle() {
    // Exclusive-or with the same mask undoes itself, so this one step both masks and unmasks.
    block_ = apply_mask(block_, credit_mask);
    masked_ = !masked_;
}

// The views point into the block, so they read as text only until it is masked again. The line
// limit stops the split before the zero padding would add empty lines.
std::vector<std::string_view> credit_block::split_lines() const {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size && lines.size() < credit_line_count; ++i) {
        if (i == size || block_[i] == '\0') {
            lines.emplace_back(block_.data() + start, i - start);
            start = i + 1;
            if (i == size) break;
        }
    }
    return lines;
}

credit_block& credits() {
    static credit_block block;
    return block;
}

}  // namespace tvl
