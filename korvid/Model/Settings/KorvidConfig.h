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
