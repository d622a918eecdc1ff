/*
 * Tests Base64 encoding and its two decoders: the strict decode, which gives nullopt for every
 * irregular input in the table, and decodeLenient, which skips or stops at stray characters and
 * recovers what bytes it can. Results are turned into optional strings, so a failed decode
 * compares as nullopt against the expected column.
 */
#include "Grelmark/Core/Strings/Base64.h"

#include <gtest/gtest.h>

using namespace grelmark;

namespace {

std::optional<std::string> text(const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Views a string's bytes as unsigned without copying; the string must outlive the span.
std::span<const uint8_t> span(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

} // namespace

TEST(Base64, RoundTripsEveryTailLength) {
    const std::string data = "\x00\xff\x10hello";
    for (size_t n = 0; n <= data.size(); ++n) {
        const std::string part = data.substr(0, n);
        const std::string encoded = Base64::encode(span(part));
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(text(Base64::decode(encoded)), part) << encoded;
    }
    // Three bytes make exactly one four-character group, so no padding appears.
    EXPECT_EQ(Base64::encode(span("hi!")), "aGkh");
}

TEST(Base64, StrictAndLenientDecoding) {
    struct Case {
        const char* input;
        std::optional<std::string> strict, lenient;
    };
    const Case cases[] = {
        {"aGk=", "hi", "hi"},
        {"aGk", std::nullopt, "hi"},
        {"aG k=", std::nullopt, "hi"},
        {"aGk=\n", std::nullopt, "hi"},
        {"a=Gk", std::nullopt, std::nullopt}, // one character before the padding is no byte
        {"aGk=aGk=", std::nullopt, "hi"},     // data after padding is ignored leniently
        {"aGk*", std::nullopt, "hi"},
        {"====", std::nullopt, ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(Base64::decode(std::string_view(c.input))), c.strict) << c.input;
        EXPECT_EQ(text(Base64::decodeLenient(span(c.input))), c.lenient) << c.input;
    }
}
