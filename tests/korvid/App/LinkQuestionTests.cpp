// Control+click on an OSC 8 link whose text hides a target the desktop
// should not open unasked (another program's scheme, a web address without
// a host):
// the real question dialog shows the link's real target, and only the
// user's yes opens it, through the desktop opener.

#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"
#include "korvid/App/LinkOpener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

// How the dialog is answered: the Escape key, the Cancel button or the Open button.
enum class Answer { escape, cancel, open };

// What the poll saw: whether a dialog appeared, and its text.
struct Asked {
    bool seen = false;
    QString text;
};

// Answers the first question dialog that shows, the way a person would.
void answerWhenAsked(Answer answer, Asked& asked, QTimer& poll) {
    // Polls every 20 ms from the event loop, so it also runs while a modal dialog's own loop is
    // active.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&asked, &poll, answer] {
        // Only a QMessageBox that is the active modal widget counts; anything else waits for the
        // next tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stops first, so one dialog is answered only once.
        poll.stop();
        asked.seen = true;
        asked.text = box->text();
        switch (answer) {
        case Answer::escape: {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &down);
            break;
        }
        case Answer::cancel: box->button(QMessageBox::Cancel)->click(); break;
        case Answer::open: box->button(QMessageBox::Open)->click(); break;
        }
    });
    poll.start();
}

TEST(LinkQuestion, AskedLinksShowTheirRealTargetAndOpenOnlyWhenTheUserAgrees) {
    ASSERT_NE(qApp, nullptr) << "the test program's environment makes the application";
    grelmark::QtExecutor executor;
    grelmark::TerminalViewOptions options;
    options.cols = 40;
    options.rows = 6;
    options.renderer = grelmark::RendererChoice::cpu;
    grelmark::TerminalView view(executor, options);
    view.show();
    LinkOpener links(&view);
    std::vector<std::string> opened;
    links.setDesktopOpen([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    view.onOpenLink = [&](const grelmark::LinkMatch& link) { links.open(link, ""); };

    struct Case {
        const char* what;
        std::string target;
        QString shown;
        Answer answer;
    };
    const Case cases[] = {
        {"another program's scheme, Escape", "vscode://file/etc/hosts",
         QStringLiteral("vscode://file/etc/hosts"), Answer::escape},
        {"another program's scheme, Cancel", "vscode://file/etc/hosts",
         QStringLiteral("vscode://file/etc/hosts"), Answer::cancel},
        {"another program's scheme, Open", "vscode://file/etc/hosts",
         QStringLiteral("vscode://file/etc/hosts"), Answer::open},
        {"a web address without a host, Open", "http:///etc/passwd", QStringLiteral("http:///etc/passwd"),
         Answer::open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        // The visible text says nothing of where the link goes.
        const std::string bytes = "\x1b[H\x1b[2J\x1b]8;;" + c.target + "\x1b\\see the docs\x1b]8;;\x1b\\";
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        view.display();
        Asked asked;
        QTimer poll;
        answerWhenAsked(c.answer, asked, poll);
        // The middle of column 4 on row 0, inside the link text, which starts at column 0.
        const QPointF at((4 + 0.5) * view.font().cellWidth(), 0.5 * view.font().cellHeight());
        // A press then a release with Control held; the buttons state holds the left button only
        // on the press, as in a real click.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::ControlModifier);
            QApplication::sendEvent(&view, &event);
        }
        // Stops the poll even when no dialog came, so it cannot answer a later case.
        poll.stop();
        ASSERT_TRUE(asked.seen) << "the link was not asked about; opened " << opened.size();
        EXPECT_TRUE(asked.text.contains(c.shown)) << asked.text.toStdString();
        // Only Open leads to exactly one desktop open, with the raw target.
        if (c.answer == Answer::open) {
            EXPECT_EQ(opened, std::vector<std::string>{c.target});
        } else {
            EXPECT_TRUE(opened.empty()) << opened.front();
        }
    }
}

} // namespace
} // namespace korvid
