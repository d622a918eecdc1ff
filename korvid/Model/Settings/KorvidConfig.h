#pragma once
// The hand-editable configuration file ("key = value" lines).  Reading never
// fails: bad lines and values are skipped.  Saving rewrites only the keys
// the settings window edits and keeps every other byte of the file as the
// user wrote it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

struct KorvidConfig {
    std::vector<std::string> fontFamilies;
    double fontSize = 13;
    double windowPadding = 8;
    bool claudeAutoResume = false;
    std::string renderer = "metal"; // "metal" (the GPU path) or "cpu"
    std::string workingDirectory = "~";
    // Programs may read the clipboard (OSC 52 queries) / the screen's
    // contents through rectangle checksums.  Both leak what the user sees
    // or copied to whatever runs in a pane, so both are off unless allowed.
    bool clipboardRead = false;
    bool screenChecksums = false;
    // Programs may have pictures read from local files, temporary files and
    // shared memory (the image protocol's t=f, t=t, t=s): a remote program
    // could read the user's files that way, so off unless allowed.
    bool imageFileTransmission = false;

    friend bool operator==(const KorvidConfig&, const KorvidConfig&) = default;

    static KorvidConfig defaults() { return {}; }

    static constexpr std::string_view fileName = "config.toml";
    // The keys the settings window writes, in the order they are appended.
    static constexpr std::array<std::string_view, 3> guiKeys = {"font-family", "font-size", "window-padding"};

    // Values above these are taken as these: a font or padding thousands of
    // points large would only exhaust memory when the panes are drawn.
    static constexpr double maxFontSize = 72;
    static constexpr double maxWindowPadding = 64;

    static KorvidConfig parse(std::string_view text);
    // The defaults when the file is missing or unreadable.
    static KorvidConfig load(const std::filesystem::path& file);

    // The file's new content, given its current content.
    std::string render(std::string_view current) const;
    // Rewrites the GUI keys of the file.  A file that exists but cannot be
    // read is left alone.  Failures are logged; returns whether it wrote.
    static bool save(const KorvidConfig& config, const std::filesystem::path& file);

    // The keys the settings window sets one at a time, written only when
    // changed there (the GUI keys above are rewritten on every save).
    static constexpr std::array<std::string_view, 5> switchKeys = {
        "renderer", "claude-auto-resume", "clipboard-read", "screen-checksums", "image-file-transmission"};
    // The file's content with `key` set to `value`: its first line replaced
    // in place (keeping its comment), later lines of the key dropped, or a
    // line appended when there was none.
    static std::string renderingSetting(std::string_view current, std::string_view key,
                                        std::string_view value);
    // Writes one such key into the file (creating it when missing); a file
    // that exists but cannot be read is left alone.  Failures are logged.
    static bool saveSetting(const std::filesystem::path& file, std::string_view key, std::string_view value);

    static std::string removingGUIKeys(std::string_view text);
    // Removes the GUI keys from the file, deleting it when nothing else
    // remains.  Failures are logged.
    static bool resetGUIKeys(const std::filesystem::path& file);

    struct KeyAndComment {
        std::optional<std::string_view> key;
        std::optional<std::string_view> comment; // from "#" on, trimmed
    };
    static KeyAndComment keyAndComment(std::string_view line);

    // 13 as "13", 13.5 as "13.5" (the shortest text that reads back the same).
    static std::string formatNumber(double value);
    // A finite decimal number ("14", "-1.5", "2e1"); nothing for anything
    // else, including "inf", "nan", hexadecimal and trailing units.
    static std::optional<double> parseDecimal(std::string_view text);
};

} // namespace korvid
