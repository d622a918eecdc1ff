#pragma once
// The file viewer: one file, read-only, shown as rendered Markdown, as
// coloured source or as plain text, and kept in step with the file on disk.
// Reading, Markdown conversion and colouring run off the main thread; the
// main thread only puts results on screen, keeping the scroll position.

#include "korvid/Model/Files/FileViewerLoader.h"
#include "korvid/Model/Files/HighlightMarkup.h"
#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/UI/MarkdownTextDocument.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QStackedLayout;

namespace korvid {

class CodeHighlighter;
class FileWatcher;
class MarkdownBrowser;

class FileViewerWidget : public QWidget {
    Q_OBJECT
public:
    FileViewerWidget(std::filesystem::path path, QFont font, QColor background, QColor foreground,
                     QWidget* parent = nullptr);
    ~FileViewerWidget() override;

    const std::filesystem::path& path() const { return document_.path(); }
    const FileViewerDocument& document() const { return document_; }
    // Nothing read, converted or coloured is still on its way.
    bool settled() const;
    // The file's latest text is on screen (its colours may still follow).
    bool textShown() const { return readsInFlight_ == 0 && document_.loaded(); }

    // Rereads the file (the watcher calls this after a change).
    void reload();

    QPlainTextEdit* textView() const { return textView_; }
    MarkdownBrowser* markdownView() const { return markdownView_; }

signals:
    // The text or its colours changed on screen.
    void contentShown();
    // A link in a Markdown file points at a local file.
    void openLocalFile(const QString& path);

private:
    struct Loaded;
    void apply(std::shared_ptr<Loaded> loaded);
    void showPreview(std::uint64_t generation, std::unique_ptr<MarkdownTextDocument> page);
    void buildView();
    void buildMarkdownView();
    MarkdownTextDocument::Style markdownStyle() const;
    void showText();
    void showColouredMarkdown();
    void highlightText();
    void highlightMarkdownBlocks();
    void applyRuns(std::uint64_t generation,
                   std::shared_ptr<const std::vector<std::vector<HighlightRun>>> lines, int first);

    FileViewerDocument document_;
    QFont font_;
    QColor background_;
    QColor foreground_;
    CodeHighlighter& highlighter_;
    QStackedLayout* stack_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    MarkdownBrowser* markdownView_ = nullptr;
    std::unique_ptr<FileWatcher> watcher_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::uint64_t readGeneration_ = 0;
    std::uint64_t shownGeneration_ = 0;
    std::uint64_t textGeneration_ = 0;
    bool brokenLines_ = false;
    int readsInFlight_ = 0;
    int highlightsInFlight_ = 0;
    MarkdownDocument markdown_;
    std::vector<std::string> blockHtml_;
};

} // namespace korvid
