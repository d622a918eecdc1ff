/*
 * A requested picture size as a kind and a number, built through the named constructors and
 * compared member by member; automatic carries the value 0.
 */
#pragma once
// How large a program asked a picture to be shown.

#include <cstdint>

namespace grelmark {

struct ImageSizeRequest {
    enum class Kind : uint8_t { automatic, cells, pixels, percent };

    Kind kind = Kind::automatic;
    // The count in the kind's unit; parseDimension accepts cells 1-199, pixels 1-4095 and percent
    // 1-100.
    int value = 0;

    static constexpr ImageSizeRequest cells(int n) { return {Kind::cells, n}; }
    static constexpr ImageSizeRequest pixels(int n) { return {Kind::pixels, n}; }
    static constexpr ImageSizeRequest percent(int n) { return {Kind::percent, n}; }
    static constexpr ImageSizeRequest automatic() { return {}; }

    friend constexpr bool operator==(const ImageSizeRequest&, const ImageSizeRequest&) = default;
};

} // namespace grelmark
