#pragma once
// The files installed with the application: "share/korvid" beside the
// installed executable's folder, or the executable's own folder in a build
// tree.  The shipped fonts are in its "fonts" folder and the manifest of
// downloadable font packages is its "fonts.json"; either may be absent.

#include <filesystem>

namespace korvid {

class ApplicationResources final {
public:
    static std::filesystem::path folder();
    static std::filesystem::path bundledFontsFolder() { return folder() / "fonts"; }
    static std::filesystem::path fontManifestFile() { return folder() / "fonts.json"; }
};

} // namespace korvid
