/*
 * Opens files of several kinds in FileViewerWidget and waits with spinUntil until settled()
 * reports that its background work is done. Plain files go to a text view and Markdown goes to a
 * MarkdownBrowser. The tests cover syntax colouring done off the main thread, following edits,
 * deletion and recreation while keeping the scroll position, showing a long Markdown file in two
 * steps, refusing remote or script content in Markdown, and notices for binary, large, long-line
 * and non-regular files. Colour checks are skipped when CodeHighlighter has no scripts installed.
 */
#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/Platform/CodeHighlighter.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MarkdownBrowser.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvid {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;
using test::TempDir;
using test::writeFile;

std::unique_ptr<FileViewerWidget> open(const std::filesystem::path& path) {
    // The font and both colours are the same for every test. Only the path varies.
    auto viewer = std::make_unique<FileViewerWidget>(path, QFont("monospace", 11), QColor(0x1e, 0x1f, 0x22),
                                                     QColor(0xdc, 0xdf, 0xe4));
    viewer->resize(700, 400);
    viewer->show();
    // If the viewer does not settle within 10 s, it is still returned and the failed expectation
    // is already recorded.
    EXPECT_TRUE(spinUntil([&] { return viewer->settled(); }, 10s));
    return viewer;
}

bool highlighterAvailable() {
    return CodeHighlighter::shared().available();
}

TEST(FileViewerWidget, SourceIsColouredOffTheMainThread) {
    TempDir dir;
    writeFile(dir / "a.py", "def answer():\n    return 42\n");
    auto viewer = open(dir / "a.py");
    ASSERT_NE(viewer->textView(), nullptr);
    EXPECT_EQ(viewer->textView()->toPlainText(), "def answer():\n    return 42\n");
    if (!highlighterAvailable()) GTEST_SKIP() << "highlighter scripts not installed";
    // The first block's first format covers columns 0 to 3, which is the keyword "def".
    auto formats = viewer->textView()->document()->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.front().start, 0);
    EXPECT_EQ(formats.front().length, 3); // "def"
}

TEST(FileViewerWidget, FollowsEditsKeepingTheScrollPositionAndDeletionAndReturn) {
    TempDir dir;
    auto path = dir / "log.txt";
    std::string text;
    // 2000 lines make the document tall enough for a scroll value of 500.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    writeFile(path, text);
    auto viewer = open(path);
    auto* bar = viewer->textView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 500);
    bar->setValue(500);

    writeFile(path, text + "appended\n");
    ASSERT_TRUE(spinUntil([&] { return viewer->textView()->toPlainText().endsWith("appended\n"); }, 5s));
    // Reloading after the append keeps the scroll value exactly where it was.
    EXPECT_EQ(bar->value(), 500);

    std::filesystem::remove(path);
    ASSERT_TRUE(spinUntil(
        [&] { return viewer->textView()->toPlainText().startsWith("[파일이 삭제되었습니다"); }, 5s));
    EXPECT_EQ(viewer->textView()->toPlainText(),
              "[파일이 삭제되었습니다: log.txt — 다시 생성되면 자동으로 표시됩니다]");
    // Once the file is recreated, the deletion notice is replaced by the new content.
    writeFile(path, "back again\n");
    EXPECT_TRUE(spinUntil([&] { return viewer->textView()->toPlainText() == "back again\n"; }, 5s));
}

TEST(FileViewerWidget, MarkdownWithTableTasksAndColouredCode) {
    TempDir dir;
    writeFile(dir / "README.md", "# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] todo\n\n"
                                 "```cpp\nint main() { return 0; }\n```\n");
    auto viewer = open(dir / "README.md");
    ASSERT_NE(viewer->markdownView(), nullptr);
    auto plain = viewer->markdownView()->toPlainText();
    EXPECT_TRUE(plain.contains("Title"));
    // A checked task item is shown with a ☑ in front of its text.
    EXPECT_TRUE(plain.contains(QStringLiteral("☑ done")));
    EXPECT_TRUE(plain.contains("int main()"));
    if (!highlighterAvailable()) GTEST_SKIP() << "highlighter scripts not installed";
    EXPECT_TRUE(viewer->markdownView()->toHtml().contains("color:#c678dd")) << "the keyword's colour";
}

TEST(FileViewerWidget, ALongMarkdownFileShowsItsStartFirstAndThenAllOfIt) {
    TempDir dir;
    std::string text;
    int parts = 0;
    // The text is made at least twice MarkdownDocument::headBytes long, so a first render of only
    // the start cannot contain the last part. Each part is "## Part N" followed by one short
    // paragraph.
    while (text.size() < 2 * MarkdownDocument::headBytes)
        text += "## Part " + std::to_string(parts++) + "\n\nSome text of the part.\n\n";
    writeFile(dir / "long.md", text);
    auto viewer = std::make_unique<FileViewerWidget>(dir / "long.md", QFont("monospace", 11),
                                                     QColor(0x1e, 0x1f, 0x22), QColor(0xdc, 0xdf, 0xe4));
    QStringList shown;
    // contentShown fires on every render, so shown records each stage: first the start, then the
    // whole file.
    QObject::connect(viewer.get(), &FileViewerWidget::contentShown,
                     [&] { shown << viewer->markdownView()->toPlainText(); });
    viewer->resize(700, 400);
    viewer->show();
    ASSERT_TRUE(spinUntil([&] { return viewer->settled(); }, 30s));
    const QString last = QString("Part %1").arg(parts - 1);
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(shown.front().contains("Part 0"));
    EXPECT_FALSE(shown.front().contains(last)) << "the first look is the start only";
    EXPECT_TRUE(viewer->markdownView()->toPlainText().contains(last));

    // A change is shown whole at once, keeping the place.
    auto* bar = viewer->markdownView()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    shown.clear();
    // A change after the full load is rendered whole in one step, so the first render recorded
    // afterwards already holds "The end".
    writeFile(dir / "long.md", text + "## The end\n");
    ASSERT_TRUE(spinUntil([&] { return viewer->markdownView()->toPlainText().contains("The end"); }, 30s));
    EXPECT_TRUE(shown.front().contains("The end"));
    // The scroll position may drift by up to 40 pixels as the layout changes.
    EXPECT_NEAR(bar->value(), place, 40);
}

TEST(FileViewerWidget, HostileMarkdownRendersInert) {
    TempDir dir;
    writeFile(dir / "pic.png", "");
    // writeFile only makes sure the file exists. QImage then overwrites it with a real 4×4 PNG, so
    // the local picture can be loaded.
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString((dir / "pic.png").string()), "PNG");
    writeFile(dir / "evil.md",
              "<script>alert(1)</script>\n\n<img src=http://127.0.0.1:9/x.png>\n\n"
              "[js](javascript:alert(1)) ![r](http://127.0.0.1:9/y.png) [doc](other.md#part)\n");
    auto viewer = open(dir / "evil.md");
    auto* browser = viewer->markdownView();
    ASSERT_NE(browser, nullptr);
    // The script element's text must not show up at all, not even as escaped text.
    EXPECT_FALSE(browser->toPlainText().contains("alert"));
    EXPECT_FALSE(browser->toHtml().contains("<img"));

    // Pictures only from local files; nothing remote is ever loaded.
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/y.png")).isValid());
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl("data:image/png;base64,AAAA")).isValid());
    // A relative picture path is resolved next to the Markdown file and loads.
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl("pic.png")).isValid());
    // The page on screen (built off the main thread) follows the same rule.
    auto* page = browser->document();
    EXPECT_FALSE(page->resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/y.png")).isValid());
    EXPECT_TRUE(page->resource(QTextDocument::ImageResource, QUrl("pic.png")).isValid());

    QStringList opened;
    QObject::connect(browser, &MarkdownBrowser::openLocalFile, [&](const QString& path) { opened << path; });
    browser->followLink(QUrl("javascript:alert(1)"));
    // The javascript link opens nothing. The relative link opens other.md in the document's
    // folder, with its "#part" fragment dropped.
    browser->followLink(QUrl("other.md#part"));
    EXPECT_EQ(opened, QStringList{QString::fromStdString((dir / "other.md").string())});
}

TEST(FileViewerWidget, NoticesForBinaryLargeAndSpecialFiles) {
    TempDir dir;
    // Seven header bytes containing NULs followed by 100 'x' give 107 bytes, which is the size the
    // binary notice shows.
    writeFile(dir / "a.bin", std::string("\x7f"
                                         "ELF\0\0\0",
                                         7) +
                                 std::string(100, 'x'));
    std::string log;
    // The log grows past 3 MiB, so the viewer shows only the first 2 MB and ends with a notice
    // that gives the size.
    while (log.size() < 3 * 1024 * 1024)
        log += "2026-12-13T04:00:00Z info: a line of the log that goes on\n";
    writeFile(dir / "big.log", log);
    // One 200 KiB line split every 4096 bytes gives 204800 / 4096 = 50 blocks.
    writeFile(dir / "min.js", std::string(200 * 1024, 'x')); // one long line
    ::mkfifo((dir / "pipe").c_str(), 0600);
    auto binary = open(dir / "a.bin");
    EXPECT_EQ(binary->textView()->toPlainText(), "[바이너리 파일 — a.bin, 107 bytes]");
    auto big = open(dir / "big.log");
    EXPECT_TRUE(big->textView()->toPlainText().endsWith("[… 파일이 큽니다 (3 MB) — 앞 2MB만 표시]"));
    auto minified = open(dir / "min.js");
    EXPECT_EQ(minified->textView()->document()->blockCount(), 50) << "shown broken every 4096 bytes";
    // Opening the FIFO must return, with a notice that it is not a regular file, even though
    // nothing writes to it.
    auto pipe = open(dir / "pipe");
    EXPECT_EQ(pipe->textView()->toPlainText(), "[일반 파일이 아닙니다 — pipe]");
}

} // namespace
} // namespace korvid
