#include "Grelmark/Render/FontResolver.h"
#include "IsolatedFonts.h"

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace grelmark::render;

namespace {

std::vector<std::string> families(const std::vector<FontFaceSpec>& faces) {
    std::vector<std::string> out;
    for (const auto& f : faces)
        out.push_back(f.family);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

class FontResolverTest : public ::testing::Test {
protected:
    FontResolver resolver{test::IsolatedFonts::shared().config};
};

} // namespace

TEST_F(FontResolverTest, PrimaryIsTheFirstInstalledMonospacedFamily) {
    struct Case {
        std::vector<std::string> families;
        std::string primary;
        std::vector<std::string> inFallbacks, notInFallbacks;
    };
    const Case cases[] = {
        {{"JetBrains Mono"}, "JetBrains Mono", {}, {"JetBrains Mono"}},
        // A missing family is skipped, and is no fallback either.
        {{"No Such Family", "JetBrains Mono"}, "JetBrains Mono", {}, {"No Such Family"}},
        // A proportional family is refused as primary but kept as a fallback.
        {{"DejaVu Sans", "JetBrains Mono"}, "JetBrains Mono", {"DejaVu Sans"}, {}},
        // A colour emoji face is no primary.
        {{"Noto Color Emoji", "DejaVu Sans Mono"}, "DejaVu Sans Mono", {"Noto Color Emoji"}, {}},
        // Nothing usable: the system's monospace.
        {{"No Such Family", "DejaVu Sans"}, "DejaVu Sans Mono", {"DejaVu Sans"}, {}},
        {{}, "DejaVu Sans Mono", {}, {}},
    };
    for (const Case& c : cases) {
        ResolvedFonts fonts = resolver.resolve(FontRequest{c.families, 13, {}});
        const std::string label = c.families.empty() ? "(none)" : c.families.front();
        EXPECT_EQ(fonts.primary.family, c.primary) << label;
        EXPECT_FALSE(fonts.primary.file.empty()) << label;
        const auto fb = families(fonts.fallbacks);
        EXPECT_FALSE(contains(fb, fonts.primary.family)) << label;
        for (const auto& name : c.inFallbacks)
            EXPECT_TRUE(contains(fb, name)) << label << ": " << name;
        for (const auto& name : c.notInFallbacks)
            EXPECT_FALSE(contains(fb, name)) << label << ": " << name;
    }
}

TEST_F(FontResolverTest, BoldAndItalicAreRealFacesWhenTheFamilyHasThem) {
    ResolvedFonts fonts = resolver.resolve(FontRequest{{"JetBrains Mono"}, 13, {}});
    EXPECT_NE(fonts.bold.file, fonts.primary.file);
    EXPECT_FALSE(fonts.bold.syntheticBold);
    EXPECT_NE(fonts.italic.file, fonts.primary.file);
    EXPECT_FALSE(fonts.italic.syntheticItalic);
    EXPECT_FALSE(fonts.boldItalic.syntheticBold || fonts.boldItalic.syntheticItalic);

    // The isolated DejaVu Sans Mono has a bold face; Noto Sans Mono CJK has no italic.
    fonts = resolver.resolve(FontRequest{{"Noto Sans Mono CJK KR"}, 13, {}});
    ASSERT_EQ(fonts.primary.family, "Noto Sans Mono CJK KR");
    EXPECT_TRUE(fonts.italic.syntheticItalic);
    EXPECT_EQ(fonts.italic.file, fonts.primary.file);
}

TEST_F(FontResolverTest, CjkFaceFollowsTheLanguage) {
    struct Case {
        std::vector<std::string> languages;
        std::optional<std::string> family;
    };
    const Case cases[] = {
        {{"ko-KR", "en-US"}, "Noto Sans CJK KR"},
        {{"en-US", "ja-JP", "ko-KR"}, "Noto Sans CJK JP"}, // the first language that names one
        {{"zh-Hant-TW"}, "Noto Sans CJK TC"},
        {{"zh-TW"}, "Noto Sans CJK TC"},
        {{"zh-HK"}, "Noto Sans CJK TC"},
        {{"zh_TW.UTF-8"}, "Noto Sans CJK TC"},
        {{"zh-Hans-CN"}, "Noto Sans CJK SC"},
        {{"zh"}, "Noto Sans CJK SC"},
        {{"kok-IN"}, std::nullopt}, // Konkani is not Korean
        {{"en-US"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontResolver::cjkFamilyFor(c.languages), c.family)
            << (c.languages.empty() ? "(none)" : c.languages.front());

    ResolvedFonts fonts = resolver.resolve(FontRequest{{"JetBrains Mono"}, 13, {"zh-TW"}});
    const auto fb = families(fonts.fallbacks);
    ASSERT_FALSE(fb.empty());
    EXPECT_EQ(fb.front(), "Noto Sans CJK TC");
    // A symbols face follows (DejaVu Sans among the test fonts).
    EXPECT_TRUE(contains(fb, "DejaVu Sans"));
}

TEST_F(FontResolverTest, CharactersOutsideTheChainFindTheirFaces) {
    auto hangul = resolver.faceForCharacter(U'\uD55C', false);
    ASSERT_TRUE(hangul);
    EXPECT_NE(hangul->family.find("CJK"), std::string::npos) << hangul->family;
    auto han = resolver.faceForCharacter(U'\u6F22', false);
    ASSERT_TRUE(han);
    EXPECT_NE(han->family.find("CJK"), std::string::npos) << han->family;
    auto emoji = resolver.faceForCharacter(U'\U0001F600', true);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->family, "Noto Color Emoji");
    EXPECT_TRUE(emoji->color);
    // Nothing has a private-use character outside the Powerline range.
    EXPECT_FALSE(resolver.faceForCharacter(U'\U000F0000', false));
}

TEST_F(FontResolverTest, AnswersAreSharedButNotAcrossConfigurationsOrAddedFonts) {
    const ResolvedFonts shared = resolver.resolve(FontRequest{{"JetBrains Mono"}, 13, {}});
    ASSERT_EQ(shared.primary.family, "JetBrains Mono");
    // Another resolver of the same configuration gets the same answer.
    FontResolver again{test::IsolatedFonts::shared().config};
    EXPECT_EQ(again.resolve(FontRequest{{"JetBrains Mono"}, 13, {}}).primary, shared.primary);

    // A configuration of its own with no fonts: nothing, and no answer of
    // the other configuration leaks into it.
    FcConfig* empty = FcConfigCreate();
    ASSERT_NE(empty, nullptr);
    {
        FontResolver bare{empty};
        EXPECT_TRUE(bare.resolve(FontRequest{{"JetBrains Mono"}, 13, {}}).primary.file.empty());
        EXPECT_FALSE(bare.faceForCharacter(U'A', false));
        // A font file added to it (as the application adds its own) is
        // found by the next question.
        ASSERT_TRUE(
            FcConfigAppFontAddFile(empty, reinterpret_cast<const FcChar8*>(shared.primary.file.c_str())));
        EXPECT_EQ(bare.resolve(FontRequest{{"JetBrains Mono"}, 13, {}}).primary.file, shared.primary.file);
        EXPECT_TRUE(bare.faceForCharacter(U'A', false));
    }
    FcConfigDestroy(empty);
    EXPECT_EQ(resolver.resolve(FontRequest{{"JetBrains Mono"}, 13, {}}).primary, shared.primary);
}
