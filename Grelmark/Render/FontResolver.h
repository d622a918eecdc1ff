#pragma once
// Chooses the terminal's fonts through fontconfig: the primary face (the
// first configured family that is installed and monospaced, else the
// system's "monospace"), its bold and italic faces, and the chain of
// fallbacks behind it (the configured list, a CJK face by language, a
// symbols face).  Anything the chain still lacks is looked up per character
// in fontconfig's sorted list.
//
// The application fills `FontRequest` from its configuration file.
//
// What fontconfig answers is remembered for the whole process (every pane
// asks the same questions) until the configuration or its set of fonts
// changes, for example when the application adds font files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace grelmark::render {

struct FontRequest {
    std::vector<std::string> families; // most wanted first; may be empty
    double pointSize = 13;
    std::vector<std::string> languages; // preferred languages ("ko-KR", "zh-Hant-TW"), most preferred first
};

// One face of a font file, as fontconfig found it.
struct FontFaceSpec {
    std::string family;
    std::string file;
    int index = 0; // face index in the file, with the named instance in the upper 16 bits
    bool color = false;
    // The face has no real bold (italic) style and must be emboldened (slanted).
    bool syntheticBold = false;
    bool syntheticItalic = false;
    friend bool operator==(const FontFaceSpec&, const FontFaceSpec&) = default;
};

struct ResolvedFonts {
    FontFaceSpec primary;
    FontFaceSpec bold, italic, boldItalic;
    std::vector<FontFaceSpec> fallbacks; // in order of preference, the primary not among them
};

class FontResolver {
public:
    // Uses `config`, or fontconfig's current configuration when null.  The
    // resolver does not own the configuration.
    explicit FontResolver(FcConfig* config = nullptr);
    ~FontResolver();
    FontResolver(const FontResolver&) = delete;
    FontResolver& operator=(const FontResolver&) = delete;

    ResolvedFonts resolve(const FontRequest& request);

    // The installed face of exactly this family (fontconfig always offers a
    // substitute; a substitute of another family gives nothing).
    std::optional<FontFaceSpec> findFamily(const std::string& family, bool bold = false, bool italic = false);
    // The face for a character nothing in the chain covers, from fontconfig's
    // sorted list; `color` prefers a colour face (emoji).  Remembered per
    // character.
    std::optional<FontFaceSpec> faceForCharacter(char32_t codePoint, bool color);

    // True when the face has glyphs of equal, positive advance for "iMW.0|l ".
    static bool isMonospace(const FontFaceSpec& face);
    // The CJK family for the first of the languages that names one.
    static std::optional<std::string> cjkFamilyFor(const std::vector<std::string>& languages);

    static constexpr const char* defaultFamily = "monospace";

private:
    ResolvedFonts resolveUncached(const FontRequest& request);
    std::optional<FontFaceSpec> faceForCharacterUncached(char32_t codePoint, bool color);

    FcConfig* config_;
};

} // namespace grelmark::render
