#pragma once
// A fontconfig configuration that knows only the test fonts (JetBrains Mono,
// DejaVu, Noto CJK, Noto Color Emoji), written to a temporary folder and
// loaded through FONTCONFIG_FILE, so that font choices do not depend on what
// else the machine has installed.  Built once per test program.

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <unistd.h>

namespace grelmark::render::test {

// The folder holding the system's installed face of `family`, or empty.
inline std::string systemFontDir(const char* family) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::string dir;
    if (set && set->nfont > 0) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[0], FC_FILE, 0, &file) == FcResultMatch)
            dir = std::filesystem::path(reinterpret_cast<const char*>(file)).parent_path().string();
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return dir;
}

struct IsolatedFonts {
    std::filesystem::path folder;
    std::filesystem::path configFile;
    FcConfig* config = nullptr;

    // The folders of these families' installed faces, and no others.
    explicit IsolatedFonts(std::initializer_list<const char*> families = {
                               "JetBrains Mono", "DejaVu Sans Mono", "Noto Sans CJK KR",
                               "Noto Color Emoji"}) {
        folder = std::filesystem::temp_directory_path() / ("grelmark-fonts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "cache");
        std::set<std::string> dirs;
        for (const char* family : families)
            if (auto dir = systemFontDir(family); !dir.empty()) dirs.insert(dir);
        configFile = folder / "fonts.conf";
        std::ofstream out(configFile);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
               "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
        for (const auto& dir : dirs)
            out << "  <dir>" << dir << "</dir>\n";
        out << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n"
            << "  <alias><family>monospace</family><prefer><family>DejaVu Sans "
               "Mono</family></prefer></alias>\n"
            << "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
            << "</fontconfig>\n";
        out.close();
        ::setenv("FONTCONFIG_FILE", configFile.c_str(), 1);
        config = FcInitLoadConfigAndFonts();
        FcConfigSetCurrent(config);
    }
    ~IsolatedFonts() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static IsolatedFonts& shared() {
        static IsolatedFonts fonts;
        return fonts;
    }
};

} // namespace grelmark::render::test
