/*
 * Answers font questions through fontconfig and keeps the answers in one table that the whole
 * process shares. resolve picks the primary face: the first requested family that findFamily finds
 * installed, not colour and isMonospace. It then finds the three styled faces and a fallback list
 * made of the requested families, a CJK family taken from the languages, and the first installed
 * symbols family. faceForCharacter asks fontconfig's sorted list for a face that has one code
 * point. Both public queries check SharedAnswers under its lock, compute any miss without the
 * lock, and then store the answer. The stored answers are dropped whenever the configuration
 * pointer or its font counts change.
 */
#include "Grelmark/Render/FontResolver.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace grelmark::render {

namespace {

// Families tried, in order, for symbols and icons; the first installed one serves.
const char* const symbolFamilies[] = {"Symbols Nerd Font Mono", "Symbols Nerd Font", "Noto Sans Symbols 2",
                                      "Noto Sans Symbols", "DejaVu Sans"};

std::string patternString(FcPattern* p, const char* object) {
    FcChar8* value = nullptr;
    // Returns an empty string when the object is absent, so callers test emptiness rather than
    // presence.
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

int patternInt(FcPattern* p, const char* object, int fallback) {
    int value = 0;
    return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool patternBool(FcPattern* p, const char* object) {
    FcBool value = FcFalse;
    return FcPatternGetBool(p, object, 0, &value) == FcResultMatch && value;
}

// True when one of the pattern's family names is `family` (case-insensitive,
// as fontconfig compares them).
bool hasFamily(FcPattern* p, const std::string& family) {
    FcChar8* value = nullptr;
    // Walks every family value of the pattern, because a match can list several names, for example
    // localised ones, and any of them counts.
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (value && strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0) return true;
    return false;
}

FontFaceSpec specOf(FcPattern* p) {
    FontFaceSpec spec;
    spec.family = patternString(p, FC_FAMILY);
    spec.file = patternString(p, FC_FILE);
    spec.index = patternInt(p, FC_INDEX, 0);
    spec.color = patternBool(p, FC_COLOR);
    return spec;
}

// One library per thread: FreeType does not let two threads open faces
// through one library at once, and the monospace test also runs off the
// main thread (the settings window's font catalogue).
FT_Library freetype() {
    // Each thread gets its own library, which is created on first use in that thread and freed
    // when that thread exits.
    struct Library {
        FT_Library handle = nullptr;
        Library() {
            if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
        }
        ~Library() {
            if (handle) FT_Done_FreeType(handle);
        }
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
    };
    thread_local Library library;
    return library.handle;
}

// The answers for one configuration, shared by every resolver of the
// process.  It keeps a reference to that configuration, so that its address
// cannot come back as another configuration's while answers are kept.
class SharedAnswers {
public:
    ~SharedAnswers() {
        if (config_) FcConfigDestroy(config_);
    }

    // Locks the answers of `config`, dropping them first when they belong to
    // another configuration or when fonts were added or removed since.
    std::unique_lock<std::mutex> use(FcConfig* config) {
        // Every caller of use() first checks whether the stored answers are still valid, so a
        // stale entry is never returned.
        std::unique_lock guard(lock_);
        // The "generation" is the pair of font counts in the system and application sets, so
        // adding a font file changes it and drops every cached answer.
        const auto generation = generationOf(config);
        if (config != config_ || generation != generation_) {
            if (config != config_) {
                // The new configuration is referenced before the old one is released, so the
                // stored pointer always holds a live reference.
                FcConfigReference(config);
                if (config_) FcConfigDestroy(config_);
                config_ = config;
            }
            generation_ = generation;
            requests.clear();
            characters.clear();
        }
        return guard;
    }

    // The key is the families list plus the languages list; pointSize is not part of it, because
    // resolving does not read it.
    std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, ResolvedFonts> requests;
    // The key is the code point shifted left one bit, with the colour flag in bit 0, so colour and
    // plain lookups of one character are stored apart.
    std::unordered_map<uint64_t, std::optional<FontFaceSpec>> characters;

private:
    static std::pair<int, int> generationOf(FcConfig* config) {
        FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
        FcFontSet* application = FcConfigGetFonts(config, FcSetApplication);
        return {system ? system->nfont : 0, application ? application->nfont : 0};
    }

    std::mutex lock_;
    FcConfig* config_ = nullptr;
    // Starts at {-1, -1}, which no real font count matches, and config_ starts null, so the first
    // use always resets.
    std::pair<int, int> generation_{-1, -1};
};

SharedAnswers& sharedAnswers() {
    static SharedAnswers answers;
    return answers;
}

} // namespace

// With no configuration given, fontconfig is initialised and its current configuration is used;
// either way the resolver takes its own reference, which the destructor releases.
FontResolver::FontResolver(FcConfig* config) : config_(config) {
    if (!config_) {
        FcInit();
        config_ = FcConfigGetCurrent();
    }
    FcConfigReference(config_);
}

FontResolver::~FontResolver() {
    FcConfigDestroy(config_);
}

std::optional<FontFaceSpec> FontResolver::findFamily(const std::string& family, bool bold, bool italic) {
    if (family.empty()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitution steps must run before FcFontMatch, otherwise defaults such as size and the
    // configured aliases are not applied.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<FontFaceSpec> out;
    // "monospace" and the other generic names are aliases: whatever they
    // lead to is the answer.  A real family must be the one matched.
    const bool generic = family == "monospace" || family == "sans-serif" || family == "serif";
    if (match && (generic || hasFamily(match, family))) {
        FontFaceSpec spec = specOf(match);
        // A real family keeps the name it was asked for, not the first name fontconfig lists for
        // the match.
        if (!generic) spec.family = family;
        const int weight = patternInt(match, FC_WEIGHT, FC_WEIGHT_REGULAR);
        const int slant = patternInt(match, FC_SLANT, FC_SLANT_ROMAN);
        // If a bold request can only match a face lighter than demibold, the regular face is
        // returned with syntheticBold set; italic works the same way when only a roman slant
        // matched.
        spec.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
        spec.syntheticItalic = italic && slant == FC_SLANT_ROMAN;
        // A match with no file path cannot be opened, so it counts as not found.
        if (!spec.file.empty()) out = spec;
    }
    if (match) FcPatternDestroy(match);
    return out;
}

bool FontResolver::isMonospace(const FontFaceSpec& spec) {
    FT_Library lib = freetype();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, spec.file.c_str(), spec.index, &face) != 0) return false;
    bool mono = true;
    FT_Fixed first = 0;
    // The eight test characters include a space; the cast through uint8_t keeps any byte from
    // turning into a negative code.
    for (char c : std::string("iMW.0|l ")) {
        const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(uint8_t(c)));
        FT_Fixed advance = 0;
        // A missing glyph or a failed advance marks the face as not monospace; FT_LOAD_NO_SCALE
        // gives the advances in font units.
        if (!glyph || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
            mono = false;
            break;
        }
        if (c == 'i') {
            first = advance;
            if (first <= 0) mono = false;
        } else if (std::abs(double(advance - first)) * 1000 > double(face->units_per_EM)) {
            // Equal to a thousandth of the em: a hundredth of a point at ten points.
            mono = false;
        }
        if (!mono) break;
    }
    FT_Done_Face(face);
    return mono;
}

std::optional<std::string> FontResolver::cjkFamilyFor(const std::vector<std::string>& languages) {
    // zh-TW, zh-HK, zh-MO and zh-Hant are written in Traditional characters.
    static const std::pair<const char*, const char*> prefixes[] = {
        {"ko", "Noto Sans CJK KR"},    {"ja", "Noto Sans CJK JP"},    {"zh-Hant", "Noto Sans CJK TC"},
        {"zh-HK", "Noto Sans CJK TC"}, {"zh-TW", "Noto Sans CJK TC"}, {"zh-MO", "Noto Sans CJK TC"},
        {"zh", "Noto Sans CJK SC"},
    };
    // Each tag is copied so that underscores can be turned into hyphens; for example "zh_TW.UTF-8"
    // becomes "zh-TW.UTF-8", which matches the "zh-TW" prefix because the next character is '.'.
    for (std::string lang : languages) {
        std::replace(lang.begin(), lang.end(), '_', '-');
        // The order matters: the traditional-Chinese prefixes come before plain "zh", so that
        // "zh-Hant-TW" does not fall to the simplified family. The boundary test stops "kok" from
        // matching "ko".
        for (const auto& [prefix, family] : prefixes) {
            const size_t n = std::char_traits<char>::length(prefix);
            if (lang.size() >= n && strncasecmp(lang.c_str(), prefix, n) == 0 &&
                (lang.size() == n || lang[n] == '-' || lang[n] == '.'))
                return std::string(family);
        }
    }
    return std::nullopt;
}

ResolvedFonts FontResolver::resolve(const FontRequest& request) {
    auto& shared = sharedAnswers();
    const std::pair key{request.families, request.languages};
    {
        // The lock is held only for the lookup and is released before the slow fontconfig work.
        auto guard = shared.use(config_);
        if (auto it = shared.requests.find(key); it != shared.requests.end()) return it->second;
    }
    // Asked without the lock: two resolvers may both ask, and agree.
    ResolvedFonts out = resolveUncached(request);
    auto guard = shared.use(config_);
    // emplace leaves in place an answer that another thread stored first; both answers come from
    // the same configuration, so they agree.
    shared.requests.emplace(key, out);
    return out;
}

ResolvedFonts FontResolver::resolveUncached(const FontRequest& request) {
    ResolvedFonts out;
    std::string primaryFamily;
    // The primary is the first requested family that is installed, has no colour flag and passes
    // the monospace test; colour faces are left to the fallbacks.
    for (const std::string& family : request.families) {
        auto spec = findFamily(family);
        if (spec && !spec->color && isMonospace(*spec)) {
            out.primary = *spec;
            primaryFamily = family;
            break;
        }
    }
    if (primaryFamily.empty()) {
        auto spec = findFamily(defaultFamily);
        // If even "monospace" finds nothing, the primary is an empty spec, and FontFace::open
        // later refuses it because its file is empty.
        out.primary = spec ? *spec : FontFaceSpec{};
        primaryFamily = out.primary.family;
    }
    const std::string styledFamily = primaryFamily.empty() ? std::string(defaultFamily) : primaryFamily;
    // If a styled face is missing, a copy of the primary is used with the synthetic flags for the
    // wanted style.
    auto styled = [&](bool bold, bool italic) {
        auto spec = findFamily(styledFamily, bold, italic);
        if (!spec) {
            spec = out.primary;
            spec->syntheticBold = bold;
            spec->syntheticItalic = italic;
        }
        return *spec;
    };
    out.bold = styled(true, false);
    out.italic = styled(false, true);
    out.boldItalic = styled(true, true);

    // A requested family that became the primary is skipped by the file test below, so only the
    // other requested families end up as fallbacks.
    std::vector<std::string> candidates = request.families;
    if (auto cjk = cjkFamilyFor(request.languages)) candidates.push_back(*cjk);
    for (const char* family : symbolFamilies)
        candidates.push_back(family);
    bool haveSymbols = false;
    for (const std::string& family : candidates) {
        const bool isSymbols = std::find(std::begin(symbolFamilies), std::end(symbolFamilies), family) !=
                               std::end(symbolFamilies);
        // Only the first installed symbols family is kept; the later ones are skipped without
        // asking fontconfig.
        if (isSymbols && haveSymbols) continue;
        auto spec = findFamily(family);
        // A fallback in the primary's file is dropped even if its spec differs, for example by
        // family name.
        if (!spec || *spec == out.primary || spec->file == out.primary.file) continue;
        if (std::find(out.fallbacks.begin(), out.fallbacks.end(), *spec) != out.fallbacks.end()) continue;
        out.fallbacks.push_back(*spec);
        if (isSymbols) haveSymbols = true;
    }
    return out;
}

std::optional<FontFaceSpec> FontResolver::faceForCharacter(char32_t codePoint, bool color) {
    auto& shared = sharedAnswers();
    // A nullopt answer is stored too, so a character no font has is not looked up again until the
    // stored answers are dropped.
    const uint64_t key = (uint64_t(codePoint) << 1) | (color ? 1 : 0);
    {
        auto guard = shared.use(config_);
        if (auto it = shared.characters.find(key); it != shared.characters.end()) return it->second;
    }
    auto found = faceForCharacterUncached(codePoint, color);
    auto guard = shared.use(config_);
    shared.characters.emplace(key, found);
    return found;
}

std::optional<FontFaceSpec> FontResolver::faceForCharacterUncached(char32_t codePoint, bool color) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, FcChar32(codePoint));
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    if (color) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    // Naming "monospace" makes fontconfig rank faces close to the default terminal font first
    // among those that have the character.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(defaultFamily));
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontSort with trim off returns every font, ranked; fonts without the character stay in the
    // list, so each one is checked below.
    FcFontSet* set = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    std::optional<FontFaceSpec> found;
    // Colour first when asked for, then any face that has the character.
    for (int pass = color ? 0 : 1; pass < 2 && !found && set; ++pass) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcCharSet* fontChars = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &fontChars) != FcResultMatch ||
                !FcCharSetHasChar(fontChars, FcChar32(codePoint)))
                continue;
            if (pass == 0 && !patternBool(font, FC_COLOR)) continue;
            found = specOf(font);
            break;
        }
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace grelmark::render
