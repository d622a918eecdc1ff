#pragma once
// One bit for each 16-bit code: which table entries cells still refer to,
// gathered by a walk over the cells when a table is full.

#include <cstdint>
#include <vector>

namespace grelmark {

class CodeMarks {
public:
    void mark(uint16_t code) { bits_[code >> 6] |= uint64_t(1) << (code & 63); }
    bool marked(uint16_t code) const { return (bits_[code >> 6] >> (code & 63)) & 1; }

private:
    std::vector<uint64_t> bits_ = std::vector<uint64_t>(65536 / 64);
};

} // namespace grelmark
