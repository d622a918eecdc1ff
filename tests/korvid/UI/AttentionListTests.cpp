/*
 * Drives the AttentionList window from an AttentionBoard built over an AttentionCenter with a
 * clock the test controls. A lookup map stands in for open panes, and the test checks the list's
 * order, its plain-text rows, the relative age and the window title's count. Then it presses keys
 * to activate, close and reopen the list. Each open() rereads the board, so marks cleared by
 * activation or by center.clear disappear from the next listing.
 */
#include "korvid/UI/AttentionList.h"

#include "korvid/Model/Agent/AttentionBoard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

using namespace korvid;
using namespace std::chrono_literals;

namespace {

// Both events are sent synchronously, so the widget has handled the key before the next line runs.
void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

TEST(AttentionList, KeyboardListOfWaitingAndDonePanes) {
    AttentionCenter center;
    auto now = std::chrono::system_clock::now();
    // The clock lambda captures now by reference, so moving now below moves the board's clock too.
    AttentionBoard board(center, [&] { return now; });
    Uuid build = Uuid::random(), agent = Uuid::random(), gone = Uuid::random(), other = Uuid::random();
    std::map<Uuid, AttentionList::Place> places = {
        {build, {"web", "build"}}, {agent, {"<b>api</b>", "claude"}}, {other, {"docs", "edit"}}};

    // The timeline, with T as the final time: build is marked done at T-10min, agent and gone
    // start waiting at T-5min, and other starts waiting at T-1min.
    now -= 10min;
    board.mark(build, AttentionKind::done, "all tests pass");
    now += 5min;
    board.mark(agent, AttentionKind::waiting, "May I run\n<i>rm</i>?");
    board.mark(gone, AttentionKind::waiting, "closed pane");
    now += 4min;
    board.mark(other, AttentionKind::waiting, "");
    now += 1min;

    // The lookup returns nullopt for gone, so that pane's mark is not listed.
    AttentionList list(board, [&](const Uuid& id) -> std::optional<AttentionList::Place> {
        auto it = places.find(id);
        if (it == places.end()) return std::nullopt;
        return it->second;
    });
    std::vector<Uuid> activated;
    list.onActivate = [&](const Uuid& id) { activated.push_back(id); };
    list.open();

    // Waiting first, oldest first; a pane that no longer exists is left out.
    EXPECT_EQ(list.shownPanes(), (std::vector<Uuid>{agent, other, build}));
    QTreeWidget* rows = list.rows();
    auto* first = rows->topLevelItem(0);
    EXPECT_EQ(first->text(1), "<b>api</b> · claude"); // plain text, never markup
    // The newline in the message becomes a space. The markup stays as literal text.
    EXPECT_EQ(first->text(2), "May I run <i>rm</i>?");
    EXPECT_EQ(rows->topLevelItem(2)->text(1), "web · build");
    // build was marked at T-10min and is viewed at T, so it shows as 10 minutes ago.
    EXPECT_EQ(rows->topLevelItem(2)->text(3), "10분 전");
    EXPECT_EQ(AttentionList::windowTitle("Korvid", board), "(3) Korvid");
    // A screenshot is saved only when KORVID_SCREENSHOT_DIR is set.
    if (auto folder = qEnvironmentVariable("KORVID_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QApplication::processEvents();
        list.grab().save(folder + "/attention-list.png");
    }

    // Down, then Enter: that pane is activated once and its mark cleared.
    press(rows, Qt::Key_Down);
    press(rows, Qt::Key_Return);
    EXPECT_EQ(activated, std::vector<Uuid>{other});
    // Activation clears the pane's mark in the center and also closes the list.
    EXPECT_FALSE(center.kind({other}));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(AttentionList::windowTitle("Korvid", board), "(2) Korvid");

    // Reopened: the list follows the board; Escape closes without acting.
    list.open();
    EXPECT_EQ(list.shownPanes(), (std::vector<Uuid>{agent, build}));
    press(rows, Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(activated.size(), 1u);

    // gone is cleared as well, so no hidden mark is left on the board.
    center.clear({agent, build, gone});
    list.open();
    EXPECT_TRUE(list.shownPanes().empty());
    // Return on an empty list must do nothing and must not crash.
    press(rows, Qt::Key_Return); // nothing to activate
    EXPECT_EQ(activated.size(), 1u);
    EXPECT_EQ(AttentionList::windowTitle("Korvid", board), "Korvid");
}

} // namespace
