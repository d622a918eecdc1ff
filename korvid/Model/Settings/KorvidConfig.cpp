/*
 * Reads and writes a plain key = value configuration file. parse starts from the defaults and
 * takes only recognised keys with valid values, the last line winning. render, renderingSetting
 * and removingGUIKeys rework existing text line by line, so unrelated lines, comments and sections
 * survive and only the guiKeys keys, or one given key, change. save, saveSetting and resetGUIKeys
 * wrap them in AtomicFile reads capped at readLimit and atomic writes.
 */
#include "korvid/Model/Settings/KorvidConfig.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/AtomicFile.h"
#include "korvid/Model/Support/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <system_error>

namespace korvid {

namespace {

// Configuration files are a few hundred bytes; anything this large is not
// one, and is neither parsed nor overwritten.
constexpr std::size_t readLimit = 1024 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isGuiKey(std::string_view key) {
    return std::find(KorvidConfig::guiKeys.begin(), KorvidConfig::guiKeys.end(), key) !=
           KorvidConfig::guiKeys.end();
}

// Strips only one pair of surrounding quotes; a lone '"' is kept and no escapes are handled.
std::string_view unquote(std::string_view value) {
    if (value.size() > 1 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

std::string joinLines(const std::vector<std::string>& lines) {
    // Every line gets its own '\n', so the text ends with a newline. No lines give an empty
    // string, which resetGUIKeys takes as a reason to delete the file.
    if (lines.empty()) return {};
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

void dropTrailingBlankLines(std::vector<std::string>& lines) {
    while (!lines.empty() && text::trimBlanks(lines.back()).empty())
        lines.pop_back();
}

} // namespace

// Accepts "12", "-1.5", ".5", "5." and "1e3". It rejects ".", "e3", "1e", "0x10" and " 1", since
// nothing is trimmed.
std::optional<double> KorvidConfig::parseDecimal(std::string_view text) {
    // sign? digits ("." digits?)? | "." digits, then an optional exponent.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so "." or "+" alone fails.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    // from_chars takes no "+"; the grammar above already excluded what it
    // would accept beyond decimals (inf, nan).
    std::string_view number = text;
    // Safe to read front(): text is non-empty once digits were found.
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value out of the double's range, such as "1e400", fails here.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

KorvidConfig KorvidConfig::parse(std::string_view text) {
    KorvidConfig config;
    for (std::string_view raw : text::splitLines(text)) {
        // '#' starts a comment anywhere, even inside quotes, so a value cannot contain '#'.
        if (auto hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
        std::string_view line = text::trimBlanks(raw);
        // "[...]" section lines are skipped; keys are read the same in any section.
        if (line.empty() || line.front() == '[') continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = text::trimBlanks(line.substr(0, equals));
        std::string_view value = unquote(text::trimBlanks(line.substr(equals + 1)));

        // font-family lines accumulate, and an empty value clears the list so far, so "a", "", "b"
        // gives ["b"].
        if (key == "font-family") {
            if (value.empty())
                config.fontFamilies.clear();
            else
                config.fontFamilies.emplace_back(value);
        } else if (key == "font-size") {
            // Zero, negative or unparsable sizes are ignored and keep the earlier value; larger
            // sizes are clamped to maxFontSize.
            if (auto number = parseDecimal(value); number && *number > 0)
                config.fontSize = std::min(*number, maxFontSize);
        } else if (key == "window-padding") {
            // Unlike the font size, a padding of 0 is allowed.
            if (auto number = parseDecimal(value); number && *number >= 0)
                config.windowPadding = std::min(*number, maxWindowPadding);
        } else if (key == "claude-auto-resume") {
            // Only the exact text "true" enables it, so "TRUE" or "yes" give false and override an
            // earlier true.
            config.claudeAutoResume = value == "true";
        } else if (key == "renderer") {
            // Any other renderer value is ignored and the earlier one kept.
            if (value == "cpu" || value == "metal") config.renderer = value;
        } else if (key == "clipboard-read") {
            config.clipboardRead = value == "true";
        } else if (key == "screen-checksums") {
            config.screenChecksums = value == "true";
        } else if (key == "image-file-transmission") {
            config.imageFileTransmission = value == "true";
        } else if (key == "working-directory") {
            if (!value.empty()) config.workingDirectory = value;
        }
    }
    return config;
}

KorvidConfig KorvidConfig::load(const std::filesystem::path& file) {
    auto read = AtomicFile::read(file, readLimit);
    if (read.ok()) return parse(read.data);
    // A missing file is normal and silent. Other failures, including a file over readLimit, are
    // logged, and both cases give the defaults.
    if (read.status != AtomicFile::ReadStatus::missing) appLog("config: 읽기 실패 " + read.error);
    return defaults();
}

KorvidConfig::KeyAndComment KorvidConfig::keyAndComment(std::string_view line) {
    KeyAndComment result;
    std::string_view body = line;
    if (auto hash = line.find('#'); hash != std::string_view::npos) {
        // The comment keeps its '#' and runs to the end of the line.
        result.comment = text::trimBlanks(line.substr(hash));
        body = line.substr(0, hash);
    }
    body = text::trimBlanks(body);
    auto equals = body.find('=');
    if (!body.empty() && body.front() != '[' && equals != std::string_view::npos)
        result.key = text::trimBlanks(body.substr(0, equals));
    return result;
}

std::string KorvidConfig::formatNumber(double value) {
    // Large enough for the fixed form of the largest double, about 309 digits.
    char buffer[400];
    // Whole numbers in plain digits (never an exponent); others in the
    // shortest form that reads back as the same double.
    auto format = std::isfinite(value) && std::trunc(value) == value ? std::chars_format::fixed
                                                                     : std::chars_format::general;
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string KorvidConfig::render(std::string_view current) const {
    auto guiLines = [this](std::string_view key) {
        std::vector<std::string> lines;
        if (key == "font-size") lines.push_back("font-size = " + formatNumber(fontSize));
        if (key == "window-padding") lines.push_back("window-padding = " + formatNumber(windowPadding));
        if (key == "font-family")
            for (const auto& family : fontFamilies)
                lines.push_back("font-family = \"" + family + "\"");
        return lines;
    };

    std::vector<std::string> out;
    std::vector<std::string_view> met;
    for (std::string_view line : text::splitLines(current)) {
        auto [key, comment] = keyAndComment(line);
        // Lines without a key, or with a key outside guiKeys, are copied verbatim.
        if (!key || !isGuiKey(*key)) {
            out.emplace_back(line);
            continue;
        }
        // The first line of a GUI key is replaced by all of its current lines, and later lines of
        // that key are dropped. Three font-family lines thus become the fontFamilies list at the
        // first one's place.
        if (std::find(met.begin(), met.end(), *key) != met.end()) continue;
        met.push_back(*key);
        auto replacement = guiLines(*key);
        // The old line's comment moves to the first new line. An empty fontFamilies list drops the
        // line and its comment.
        if (comment && !replacement.empty()) replacement.front() += "  " + std::string(*comment);
        out.insert(out.end(), replacement.begin(), replacement.end());
    }
    // Trailing blank lines go before the missing keys are appended, so the new keys follow the
    // content directly.
    dropTrailingBlankLines(out);
    // Keys the file lacks are appended in guiKeys order.
    for (auto key : guiKeys) {
        if (std::find(met.begin(), met.end(), key) != met.end()) continue;
        auto lines = guiLines(key);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return joinLines(out);
}

namespace {

// Reads the file, rewrites its text and writes it back atomically; a file
// that cannot be read is left alone, since writing would replace content
// we could not see.
bool rewrite(const std::filesystem::path& file, std::size_t limit,
             const std::function<std::string(std::string_view)>& render) {
    auto read = AtomicFile::read(file, limit);
    // A missing file goes ahead, so the first save creates it. Any other read failure writes
    // nothing.
    if (!read.ok() && read.status != AtomicFile::ReadStatus::missing) {
        appLog("config: 저장 실패 " + read.error);
        return false;
    }
    std::error_code ignored;
    // Creates the parent folders for a first save; an error here shows up in the write.
    std::filesystem::create_directories(file.parent_path(), ignored);
    auto written = AtomicFile::write(file, render(read.data));
    if (!written) appLog("config: 저장 실패 " + written.error);
    return bool(written);
}

} // namespace

bool KorvidConfig::save(const KorvidConfig& config, const std::filesystem::path& file) {
    return rewrite(file, readLimit, [&](std::string_view current) { return config.render(current); });
}

std::string KorvidConfig::renderingSetting(std::string_view current, std::string_view key,
                                           std::string_view value) {
    // The value is written as given, without quotes or escaping.
    const std::string line = std::string(key) + " = " + std::string(value);
    std::vector<std::string> out;
    bool met = false;
    for (std::string_view existing : text::splitLines(current)) {
        auto [lineKey, comment] = keyAndComment(existing);
        if (!lineKey || *lineKey != key) {
            out.emplace_back(existing);
            continue;
        }
        // Only the first line of the key is replaced; its duplicates are dropped.
        if (met) continue;
        met = true;
        out.push_back(comment ? line + "  " + std::string(*comment) : line);
    }
    dropTrailingBlankLines(out);
    if (!met) out.push_back(line);
    return joinLines(out);
}

bool KorvidConfig::saveSetting(const std::filesystem::path& file, std::string_view key,
                               std::string_view value) {
    return rewrite(file, readLimit,
                   [&](std::string_view current) { return renderingSetting(current, key, value); });
}

std::string KorvidConfig::removingGUIKeys(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : text::splitLines(text)) {
        auto key = keyAndComment(line).key;
        if (!key || !isGuiKey(*key)) out.emplace_back(line);
    }
    dropTrailingBlankLines(out);
    return joinLines(out);
}

bool KorvidConfig::resetGUIKeys(const std::filesystem::path& file) {
    auto read = AtomicFile::read(file, readLimit);
    // Unlike rewrite, a missing file also returns false here.
    if (!read.ok()) return false;
    std::string remaining = removingGUIKeys(read.data);
    // When nothing but GUI keys and blank lines remained, the file is removed rather than left
    // empty.
    if (remaining.empty()) {
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error) appLog("config: 초기화 실패 " + error.message());
        return !error;
    }
    auto written = AtomicFile::write(file, remaining);
    if (!written) appLog("config: 초기화 실패 " + written.error);
    return bool(written);
}

} // namespace korvid
