/*
 * Parses the payloads of OSC string commands: progress reports, hyperlink targets, key=value
 * option lists with image size values, and file URLs. Each parser splits on ";" with
 * splitKeepingEmpty, so empty fields keep their positions, and reads numbers with parseDecimal.
 * Malformed input yields nothing, the automatic size, or a truncated map, depending on the parser.
 */
#include "Grelmark/Core/Strings/OscPayloads.h"

#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>
#include <vector>

namespace grelmark {

namespace {

// "a;;b" gives "a", "" and "b"; empty text gives a single empty piece.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// An optionally signed decimal number; huge values saturate.
std::optional<int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The cap is applied after each digit, so the value never exceeds 2^40 and value * 10
        // cannot overflow int64_t. A lone sign has no digits and gives nothing.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(1) << 40);
    }
    return negative ? -value : value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are folded.
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

std::optional<ProgressReport> parseProgressReport(ByteSpan data) {
    if (!isAscii(data)) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const auto pieces = splitKeepingEmpty(text, ';');
    // Example: "4;1;50" gives state 1 and progress 50. The first field must be exactly "4", and
    // the state must be a single digit from 0 to 4.
    if (pieces.size() < 2 || pieces[0] != "4" || pieces[1].size() != 1) return std::nullopt;
    const char digit = pieces[1][0];
    if (digit < '0' || digit > '4') return std::nullopt;
    ProgressReport report;
    report.state = ProgressReport::State(digit - '0');
    if (pieces.size() >= 3 && !pieces[2].empty()) {
        const auto progress = parseDecimal(pieces[2]);
        if (!progress) return std::nullopt;
        // Out-of-range numbers are clamped instead of rejected: "4;1;150" gives progress 100.
        report.progress = int(std::clamp<int64_t>(*progress, 0, 100));
    } else if (report.state == ProgressReport::State::set) {
        report.progress = 0;
    }
    if (report.state == ProgressReport::State::remove) report.progress.reset();
    return report;
}

std::optional<std::string> parseHyperlinkPayload(std::string_view payload) {
    const size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    // Only the first ";" splits, so the target keeps any later semicolons: "id=x;a;b" gives "a;b".
    return std::string(payload.substr(semicolon + 1));
}

std::map<std::string, std::string> parseKeyValues(ByteSpan text) {
    std::map<std::string, std::string> pairs;
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    for (std::string_view pair : splitKeepingEmpty(all, ';')) {
        const size_t equals = pair.find('=');
        // Parsing stops at the first field without "=" or with invalid UTF-8, and the pairs before
        // it are kept. Empty text therefore gives an empty map.
        if (equals == std::string_view::npos) break;
        if (!isValidUtf8(reinterpret_cast<const uint8_t*>(pair.data()), pair.size())) break;
        // A value may itself contain "=", and a repeated key keeps its last value.
        pairs[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    }
    return pairs;
}

ImageSizeRequest parseDimension(const std::map<std::string, std::string>& pairs, const std::string& key) {
    const auto found = pairs.find(key);
    if (found == pairs.end()) return ImageSizeRequest::automatic();
    std::string_view value = found->second;
    auto inRange = [](std::optional<int64_t> n, int64_t high) { return n && *n >= 1 && *n <= high; };
    // "50%" asks for percent 50, "200px" for 200 pixels, and a bare "10" for 10 cells. Zero,
    // negative, unparsable or too-large values fall back to automatic.
    if (value.ends_with('%')) {
        const auto n = parseDecimal(value.substr(0, value.size() - 1));
        return inRange(n, 100) ? ImageSizeRequest::percent(int(*n)) : ImageSizeRequest::automatic();
    }
    if (value.ends_with("px")) {
        const auto n = parseDecimal(value.substr(0, value.size() - 2));
        return inRange(n, 4095) ? ImageSizeRequest::pixels(int(*n)) : ImageSizeRequest::automatic();
    }
    const auto n = parseDecimal(value);
    return inRange(n, 199) ? ImageSizeRequest::cells(int(*n)) : ImageSizeRequest::automatic();
}

bool isLocalFileUrl(std::string_view url, std::string_view hostName) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || !equalsIgnoringCase(url.substr(0, scheme.size()), scheme)) return false;
    url.remove_prefix(scheme.size());
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = url.substr(0, slash);
    return host.empty() || equalsIgnoringCase(host, "localhost") ||
           (!hostName.empty() && equalsIgnoringCase(host, hostName));
}

} // namespace grelmark
