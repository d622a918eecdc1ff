#include "korvid/Model/Files/NameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <array>
#include <memory>

namespace korvid::NameOrder {

namespace {

constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char lastPrintable = 0x7e;

// Collators are not shared between threads: each thread gets its own.
icu::Collator* collator() {
    thread_local std::unique_ptr<icu::Collator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Without a language setting (C or POSIX) ICU would sort ASCII by
        // code point, upper case first; the root order is the sensible one.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()).find("POSIX") != std::string_view::npos ||
            std::string_view(locale.getLanguage()) == "c")
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) made.reset();
        // Secondary strength: accents count, case does not.
        if (made) made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return instance.get();
}

// Rank of each printable ASCII character in the collator's order; equal
// ranks for characters the collator does not tell apart ('a' and 'A').
struct AsciiRanks {
    std::array<unsigned char, 256> rank{};
    bool usable = false;

    AsciiRanks() {
        auto* c = collator();
        if (!c) return;
        std::array<char, lastPrintable - firstPrintable + 1> chars{};
        for (int i = 0; i < int(chars.size()); ++i)
            chars[std::size_t(i)] = char(firstPrintable + i);
        auto order = [c](char x, char y) {
            UErrorCode status = U_ZERO_ERROR;
            return c->compareUTF8(icu::StringPiece(&x, 1), icu::StringPiece(&y, 1), status);
        };
        std::stable_sort(chars.begin(), chars.end(), [&](char x, char y) { return order(x, y) < 0; });
        unsigned char next = 1;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (i > 0 && order(chars[i - 1], chars[i]) != 0) ++next;
            rank[std::size_t(chars[i])] = next;
        }
        usable = true;
    }
};

const AsciiRanks& rankTable() {
    static const AsciiRanks ranks;
    return ranks;
}

bool printableAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c < firstPrintable || c > lastPrintable) return false;
    return true;
}

} // namespace

const unsigned char* asciiRanks() {
    const auto& ranks = rankTable();
    return ranks.usable ? ranks.rank.data() : nullptr;
}

int compare(std::string_view a, std::string_view b) {
    const auto& ranks = rankTable();
    if (ranks.usable && printableAscii(a) && printableAscii(b)) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            int d = int(ranks.rank[std::size_t(static_cast<unsigned char>(a[i]))]) -
                    int(ranks.rank[std::size_t(static_cast<unsigned char>(b[i]))]);
            if (d != 0) return d;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    if (auto* c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        auto result = c->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                     icu::StringPiece(b.data(), int32_t(b.size())), status);
        if (U_SUCCESS(status)) return int(result);
    }
    return a.compare(b);
}

} // namespace korvid::NameOrder
