#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// The credits page's lines, kept masked in one 160-byte block: each 16-byte
// part is combined with one 16-byte mask by exclusive-or, so the block is
// plain only while its lines are being queued. Lines end with a NUL.
class credit_block {
public:
    static constexpr std::size_t size = 160;
    static constexpr std::size_t part = 16;
    using bytes = std::array<char, size>;
    using mask_bytes = std::array<std::uint8_t, part>;

    credit_block();

    // The block as it is stored now.
    const bytes& stored() const { return block_; }
    bool masked() const { return masked_; }

    // Unmasks the block, hands its lines (at most `size` bytes, each up to its
    // NUL) to `use`, then masks the block again, whatever `use` did.
    template <typename Use>
    void with_lines(Use&& use) {
        toggle();
        struct remask {
            credit_block* block;
            ~remask() { block->toggle(); }
        } guard{this};
        use(split_lines());
    }

    // The same combination of a block with the mask, as the build uses.
    static constexpr bytes apply_mask(const bytes& in, const mask_bytes& mask) {
        bytes out{};
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<char>(static_cast<std::uint8_t>(in[i]) ^ mask[i % part]);
        return out;
    }

private:
    void toggle();
    std::vector<std::string_view> split_lines() const;

    bytes block_;
    bool masked_ = true;
};

// The one block the program shows.
credit_block& credits();

// The credits page's texts in order: five lines, a sixth, a seventh.
inline constexpr std::size_t credit_line_count = 7;

}  // namespace tvl
