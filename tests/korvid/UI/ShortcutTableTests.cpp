/*
 * Checks the shortcut table's rules: no chord is shared, every chord uses Ctrl with Shift and
 * never Meta, keys the terminal view handles itself agree with the table, and each command appears
 * once. It also checks that every menu title resolves to a translated text without an unfilled
 * placeholder, and that key events match commands by physical key, so shifted symbols such as Less
 * find the comma binding while plain Ctrl, Alt or unmodified keys find nothing.
 */
#include "korvid/UI/ShortcutTable.h"

#include "korvid/Model/Support/Brand.h"
#include "korvid/UI/Translations.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <set>

namespace korvid {
namespace {

TEST(ShortcutTable, NoTwoCommandsShareAKeyAndTheViewKeepsItsOwn) {
    // Each chord is compared with every earlier one, so a clash names both commands' titles.
    std::vector<std::pair<Chord, Command>> seen;
    for (const auto& binding : ShortcutTable::bindings()) {
        // Bindings without a chord skip the key checks but still count in the command check below.
        if (!binding.chord) continue;
        for (const auto& [chord, other] : seen)
            EXPECT_FALSE(chord == *binding.chord)
                << binding.titleKey << " and " << ShortcutTable::binding(other).titleKey << " share a key";
        seen.emplace_back(*binding.chord, binding.command);
        // Ctrl with Shift, always: plain Ctrl and Alt keys belong to the
        // programs in the panes.
        EXPECT_TRUE(binding.chord->modifiers.testFlags(Qt::ControlModifier | Qt::ShiftModifier))
            << binding.titleKey;
        // Meta is ruled out as well.
        EXPECT_FALSE(binding.chord->modifiers.testFlag(Qt::MetaModifier)) << binding.titleKey;
    }
    // A key the terminal view handles itself is either free in the table or
    // bound to the command that does the same thing.
    for (const auto& own : ShortcutTable::viewChords()) {
        // An empty result means the view's chord is free in the table.
        auto command = ShortcutTable::match(own.chord);
        if (command) {
            EXPECT_EQ(command, own.sameAs) << own.chord.sequence().toString().toStdString();
        }
    }
    // Every command appears once.
    std::set<Command> commands;
    // insert() reports false for a command seen before.
    for (const auto& binding : ShortcutTable::bindings())
        EXPECT_TRUE(commands.insert(binding.command).second) << binding.titleKey;
}

TEST(ShortcutTable, MenuTitlesAreKeysWithKoreanTexts) {
    for (const auto& binding : ShortcutTable::bindings()) {
        EXPECT_TRUE(QByteArray(binding.titleKey).startsWith("menu.")) << binding.titleKey;
        const QString title = ShortcutTable::title(binding.command);
        // A title equal to its key means no text was found, as the unknown key shows below.
        EXPECT_NE(title, QLatin1String(binding.titleKey)) << "no text for " << binding.titleKey;
        // A leftover %1 would be an argument that was never filled.
        EXPECT_FALSE(title.contains(QLatin1String("%1"))) << binding.titleKey;
    }
    for (const char* menu : {"menu.file", "menu.edit", "menu.view", "menu.window", "menu.develop"})
        EXPECT_NE(Translations::text(menu), QLatin1String(menu));
    EXPECT_EQ(ShortcutTable::title(Command::newTab), QStringLiteral("새 탭"));
    EXPECT_EQ(ShortcutTable::title(Command::selectTab3), QStringLiteral("탭 3"));
    // The quit title is built from the brand's display name and a fixed suffix.
    EXPECT_EQ(ShortcutTable::title(Command::quit),
              QString::fromUtf8(Brand::displayName().data()) + QStringLiteral(" 종료"));
    EXPECT_EQ(Translations::text("settings.title"), QStringLiteral("설정"));
    // The second argument fills the placeholder in the text.
    EXPECT_EQ(Translations::text("settings.font.install.error.http", QStringLiteral("404")),
              QStringLiteral("다운로드 실패 (HTTP 404)"));
    // A key without a text shows as itself.
    EXPECT_EQ(Translations::text("no.such.key"), QStringLiteral("no.such.key"));
}

TEST(ShortcutTable, KeysMatchByPositionWhateverShiftMakesOfThem) {
    const auto cs = Qt::ControlModifier | Qt::ShiftModifier;
    const auto csa = cs | Qt::AltModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Command> expected;
    };
    // The Alt cases show that an added Alt picks a different command, as D shows: splitRight
    // without Alt, splitDown with it.
    const Case cases[] = {
        {Qt::Key_T, cs, Command::newTab},
        {Qt::Key_Less, cs, Command::previousProject}, // Shift+, on a US layout
        {Qt::Key_Greater, cs, Command::nextProject},
        {Qt::Key_BraceRight, cs, Command::nextPane},
        {Qt::Key_BraceLeft, csa, Command::previousTab},
        {Qt::Key_Bar, csa, Command::splitGroupDown},
        {Qt::Key_Exclam, cs, Command::selectTab1},
        {Qt::Key_ParenLeft, cs, Command::selectTab9},
        {Qt::Key_Plus, cs, Command::fontLarger},
        {Qt::Key_D, cs, Command::splitRight},
        {Qt::Key_D, csa, Command::splitDown},
        {Qt::Key_T, Qt::ControlModifier, std::nullopt},
        {Qt::Key_C, Qt::ControlModifier, std::nullopt},
        {Qt::Key_W, Qt::ControlModifier, std::nullopt},
        {Qt::Key_D, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Left, Qt::AltModifier, std::nullopt},
        {Qt::Key_T, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        // The event carries only the key Qt reports and the modifiers, so the match has to map a
        // shifted symbol back to its key.
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(ShortcutTable::match(event), c.expected)
            << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
    }
}

} // namespace
} // namespace korvid
