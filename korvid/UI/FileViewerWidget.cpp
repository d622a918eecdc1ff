/*
 * Shows one file read-only, as a rendered Markdown page or as plain or coloured text in a stacked
 * layout that only ever holds one view. reload() reads and converts off the main thread and posts
 * a Loaded result back; apply() drops stale generations, builds the view on the first good read
 * and shows the text. Colouring then runs as its own asynchronous step, guarded by textGeneration_
 * so that a newer text cancels older colours. The readsInFlight_ and highlightsInFlight_ counters
 * feed settled(), and every posted callback checks the alive_ weak pointer before touching the
 * widget.
 */
#include "korvid/UI/FileViewerWidget.h"

#include "korvid/Platform/CodeHighlighter.h"
#include "korvid/Platform/FileWatcher.h"
#include "korvid/Platform/QtFileTasks.h"
#include "korvid/UI/MarkdownBrowser.h"
#include "korvid/UI/MarkdownTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QThread>
#include <QTimer>

namespace korvid {

namespace {

// Blocks whose colours are set per turn of the event loop: small enough
// that a long file never holds the main thread for a frame.
constexpr int blocksPerTurn = 300;

// Document margin of the plain text view; the two below are the side and top/bottom margins handed
// to the Markdown page style.
constexpr int textInset = 12;
constexpr int markdownSide = 24;
constexpr int markdownEnds = 18;

// Splits a 0xRRGGBB value into channels, e.g. 0x123456 gives (18, 52, 86); bits above the low 24
// are ignored.
QColor rgb(std::uint32_t value) {
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

// Only the attributes the style sets are applied, so an unset colour keeps the view's own
// foreground.
QTextCharFormat charFormat(const HighlightStyle& style) {
    QTextCharFormat format;
    if (style.color) format.setForeground(rgb(*style.color));
    if (style.bold) format.setFontWeight(QFont::Bold);
    if (style.italic) format.setFontItalic(true);
    return format;
}

// Body text white at 0.92 over the background.
QColor bodyColor(const QColor& background) {
    // Rounded per channel: a background of 0 gives int(234.6 + 0 + 0.5) = 235, and one of 255
    // gives int(234.6 + 20.4 + 0.5) = 255.
    auto mix = [](int under) { return int(0.92 * 255 + 0.08 * under + 0.5); };
    return QColor(mix(background.red()), mix(background.green()), mix(background.blue()));
}

} // namespace

// Filled by one background read and handed to apply() through a shared_ptr, so the worker and the
// posted main-thread callback share it without copying the page.
struct FileViewerWidget::Loaded {
    std::uint64_t generation = 0;
    FileRead read;
    std::optional<MarkdownDocument> markdown;
    // The rendered page, built beside the Markdown.
    std::unique_ptr<MarkdownTextDocument> page;
};

// reload() runs before the watcher exists, so the first read is never doubled by a change
// callback; later changes on disk call reload() again.
FileViewerWidget::FileViewerWidget(std::filesystem::path path, QFont font, QColor background,
                                   QColor foreground, QWidget* parent)
    : QWidget(parent), document_(std::move(path)), font_(std::move(font)), background_(background),
      foreground_(foreground), highlighter_(CodeHighlighter::shared()) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background_);
    setPalette(palette);
    setAutoFillBackground(true);
    reload();
    watcher_ = std::make_unique<FileWatcher>(document_.path(), QtFileTasks::shared(), [this] { reload(); });
}

FileViewerWidget::~FileViewerWidget() = default;

// The document must also be loaded, so a widget whose first read has not landed yet is never
// settled.
bool FileViewerWidget::settled() const {
    return readsInFlight_ == 0 && highlightsInFlight_ == 0 && document_.loaded();
}

void FileViewerWidget::reload() {
    auto loaded = std::make_shared<Loaded>();
    // Each read takes a new generation; apply() compares it with shownGeneration_ so that only the
    // newest read reaches the screen.
    loaded->generation = ++readGeneration_;
    ++readsInFlight_;
    // Only a weak pointer crosses threads; once the widget is destroyed alive_ dies with it and
    // the posted callbacks do nothing.
    std::weak_ptr<int> alive = alive_;
    auto path = document_.path();
    // The kind is chosen from the path alone (size passed as 0), before any bytes are read.
    bool markdown = FileViewerRouting::kind(path, 0).kind == ViewerKind::Case::markdown;
    // A long Markdown file opening shows its first part while the rest is built.
    bool preview = markdown && !document_.loaded();
    // The style reads the font and highlighter theme, so it is built here on the widget's thread
    // and captured by value for the worker.
    auto style = markdown ? markdownStyle() : MarkdownTextDocument::Style{};
    // Captured on the widget's thread and passed to every page build done in the background.
    QThread* home = thread();
    QtFileTasks::shared().background([this, alive, loaded, path, markdown, preview, style, home] {
        loaded->read = FileRead::read(path, FileViewerLimits::displayCap);
        if (markdown) {
            loaded->markdown =
                MarkdownDocument::render(FileViewerLoader::render(loaded->read, path.filename().string()));
            if (auto head = preview ? loaded->markdown->headHtml() : std::nullopt) {
                // A lambda holding a unique_ptr cannot be copied, so the page is wrapped in a
                // shared_ptr to keep the posted lambda copyable.
                auto first = std::make_shared<std::unique_ptr<MarkdownTextDocument>>(
                    MarkdownTextDocument::build(std::move(*head), path.parent_path(), style, home));
                QtFileTasks::shared().post([this, alive, first, generation = loaded->generation] {
                    // The preview is posted before the full page is built, so it can reach the
                    // screen while the worker still builds the rest.
                    if (!alive.expired()) showPreview(generation, std::move(*first));
                });
            }
            loaded->page =
                MarkdownTextDocument::build(loaded->markdown->html(), path.parent_path(), style, home);
        }
        // The widget lives on the main thread: `this` is sound there while `alive` is.
        QtFileTasks::shared().post([this, alive, loaded] {
            if (!alive.expired()) apply(loaded);
        });
    });
}

// Skips when a full read already landed, when a newer read is already shown, or when the build
// gave no page.
void FileViewerWidget::showPreview(std::uint64_t generation, std::unique_ptr<MarkdownTextDocument> page) {
    // Only while nothing of the file is shown yet.
    if (document_.loaded() || generation < shownGeneration_ || !page) return;
    // The preview can arrive before apply(), so it may have to create the Markdown view itself;
    // buildView() later finds it and builds nothing.
    if (!markdownView_) buildMarkdownView();
    markdownView_->showDocument(std::move(page));
    emit contentShown();
}

void FileViewerWidget::apply(std::shared_ptr<Loaded> loaded) {
    // Counted down before the stale check so that dropped reads still leave settled() able to turn
    // true.
    --readsInFlight_;
    // A slow read that finishes after a newer one is stale.
    if (loaded->generation < shownGeneration_) return;
    shownGeneration_ = loaded->generation;
    bool first = !document_.loaded();
    // When update() reports false nothing on screen changes and no colouring starts.
    if (!document_.update(loaded->read)) return;
    if (first) buildView();
    if (markdownView_) {
        // Uses the worker's Markdown when there is one, otherwise converts the document text here
        // on the main thread.
        markdown_ =
            loaded->markdown ? std::move(*loaded->markdown) : MarkdownDocument::render(document_.text());
        // One empty slot per code block, filled as colourings come back; bumping textGeneration_
        // makes callbacks of an earlier text drop out.
        blockHtml_.assign(markdown_.codeBlocks().size(), std::string());
        ++textGeneration_;
        // Falls back to building the page on the main thread when the worker produced none.
        auto page = loaded->page
                        ? std::move(loaded->page)
                        : MarkdownTextDocument::build(markdown_.html(), document_.path().parent_path(),
                                                      markdownStyle(), thread());
        markdownView_->showDocument(std::move(page));
        emit contentShown();
        // The uncoloured page is shown first; coloured blocks replace it later in one rebuilt
        // page.
        highlightMarkdownBlocks();
    } else {
        showText();
        // Broken lines no longer match the colours' positions; such files
        // (minified, generated) gain little from colour anyway.
        if (document_.currentKind().kind == ViewerKind::Case::code && !brokenLines_) highlightText();
    }
}

// The body font is the widget's own at 14 pt, while code uses font_; the code background falls
// back to a fixed colour when the theme has none.
MarkdownTextDocument::Style FileViewerWidget::markdownStyle() const {
    MarkdownTextDocument::Style style;
    style.body = font();
    style.body.setPointSizeF(14);
    auto code = highlighter_.theme().background().value_or(0x282c34);
    auto link = QColor(0x61, 0xaf, 0xef);
    // QString::arg fills every occurrence of a marker, so %3 and %4 each serve both pre.code and
    // code; the second arg() fills %5 with the code size, 13 pt when font_ has no point size.
    style.styleSheet = QString("body { color: %1; }"
                               "a { color: %2; }"
                               "pre.code { background-color: %3; font-family: '%4'; font-size: %5pt; }"
                               "code { font-family: '%4'; background-color: %3; }"
                               "th { font-weight: bold; }"
                               "blockquote { color: #9da5b4; }")
                           .arg(bodyColor(background_).name(), link.name(), rgb(code).name(), font_.family())
                           .arg(font_.pointSizeF() > 0 ? font_.pointSizeF() : 13);
    style.sideMargin = markdownSide;
    style.endMargin = markdownEnds;
    return style;
}

// Links to local files are forwarded as this widget's own openLocalFile signal.
void FileViewerWidget::buildMarkdownView() {
    markdownView_ = new MarkdownBrowser(document_.path(), this);
    markdownView_->setFrameShape(QFrame::NoFrame);
    markdownView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    markdownView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = markdownView_->palette();
    palette.setColor(QPalette::Base, background_);
    palette.setColor(QPalette::Text, bodyColor(background_));
    markdownView_->setPalette(palette);
    connect(markdownView_, &MarkdownBrowser::openLocalFile, this, &FileViewerWidget::openLocalFile);
    // It is the only widget ever added to the stack, so it is the one shown.
    stack_->addWidget(markdownView_);
}

// Does nothing once either view exists; the view's kind comes from the document's opened kind, not
// from the path check done in reload().
void FileViewerWidget::buildView() {
    if (markdownView_ || textView_) return;
    if (document_.openedKind().kind == ViewerKind::Case::markdown) {
        buildMarkdownView();
    } else {
        textView_ = new QPlainTextEdit(this);
        textView_->setReadOnly(true);
        textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        textView_->setFrameShape(QFrame::NoFrame);
        textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textView_->setFont(font_);
        textView_->document()->setDocumentMargin(textInset);
        QPalette palette = textView_->palette();
        palette.setColor(QPalette::Base, background_);
        palette.setColor(QPalette::Text, foreground_);
        textView_->setPalette(palette);
        stack_->addWidget(textView_);
    }
}

// The new generation stops any colouring still being applied to the previous text.
void FileViewerWidget::showText() {
    ++textGeneration_;
    auto* bar = textView_->verticalScrollBar();
    // setPlainText resets the scroll bar, so its value is read first and restored afterwards,
    // keeping the place across reloads.
    int scroll = bar->value();
    const auto& text = document_.text();
    auto broken = FileViewerLoader::breakLongLines(text);
    // Remembered so apply() skips colouring, whose positions would not match the broken lines.
    brokenLines_ = broken.has_value();
    if (broken)
        textView_->setPlainText(QString::fromUtf8(broken->data(), qsizetype(broken->size())));
    else
        textView_->setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    bar->setValue(scroll);
    emit contentShown();
}

void FileViewerWidget::highlightText() {
    // The in-flight count is released either in the callback, when the result is dropped, or by
    // applyRuns() after its last batch.
    auto generation = textGeneration_;
    ++highlightsInFlight_;
    highlighter_.highlight(
        document_.text(), document_.currentKind().language, alive_,
        [this, generation](CodeHighlighter::Result result) {
            // The file changed meanwhile: a newer colouring is on its way, or the text stays plain.
            if (generation != textGeneration_ || !result || result->text != document_.text()) {
                --highlightsInFlight_;
                return;
            }
            // Runs grouped per line and shared read-only by every batch that applyRuns()
            // schedules.
            auto lines = std::make_shared<const std::vector<std::vector<HighlightRun>>>(result->runsByLine());
            applyRuns(generation, lines, 0);
        });
}

void FileViewerWidget::applyRuns(std::uint64_t generation,
                                 std::shared_ptr<const std::vector<std::vector<HighlightRun>>> lines,
                                 int first) {
    // A newer text was shown between batches: this colouring stops and releases its count.
    if (generation != textGeneration_) {
        --highlightsInFlight_;
        return;
    }
    auto* document = textView_->document();
    QTextBlock block = document->findBlockByNumber(first);
    int from = block.position();
    int to = from;
    // At most blocksPerTurn blocks per call, e.g. 700 lines take three turns starting at blocks 0,
    // 300 and 600, the last one colouring 100.
    for (int n = 0; block.isValid() && n < blocksPerTurn; ++n, block = block.next()) {
        auto number = std::size_t(block.blockNumber());
        QList<QTextLayout::FormatRange> ranges;
        // Blocks past the end of the runs get an empty list, which clears any formats left from
        // before.
        if (number < lines->size())
            for (const auto& run : (*lines)[number])
                ranges.append({int(run.start), int(run.length), charFormat(run.style)});
        block.layout()->setFormats(ranges);
        to = block.position() + block.length();
    }
    // Asks for a relayout of just the range whose formats changed in this turn.
    if (to > from) document->markContentsDirty(from, to - from);
    if (block.isValid()) {
        int next = block.blockNumber();
        // A zero timeout yields to the event loop before the next batch, so painting and input go
        // on between batches.
        QTimer::singleShot(0, this, [this, generation, lines, next] { applyRuns(generation, lines, next); });
        return;
    }
    // Reached only once every block has been coloured; contentShown tells that the colours are on
    // screen.
    --highlightsInFlight_;
    emit contentShown();
}

// The page again with the coloured code blocks, built off the main thread.
void FileViewerWidget::showColouredMarkdown() {
    // The generation is read now; if a newer text is shown by the time the page is built, that
    // page is thrown away.
    auto generation = textGeneration_;
    auto html = markdown_.html(blockHtml_);
    auto style = markdownStyle();
    auto folder = document_.path().parent_path();
    QThread* home = thread();
    std::weak_ptr<int> alive = alive_;
    ++highlightsInFlight_;
    QtFileTasks::shared().background([this, alive, generation, html = std::move(html), style, folder, home] {
        auto page = std::make_shared<std::unique_ptr<MarkdownTextDocument>>(
            MarkdownTextDocument::build(html, folder, style, home));
        QtFileTasks::shared().post([this, alive, generation, page] {
            if (alive.expired()) return;
            // Counted down before the generation check, so a discarded page still releases its
            // count; only a destroyed widget skips it.
            --highlightsInFlight_;
            if (generation != textGeneration_) return;
            markdownView_->showDocument(std::move(*page));
            emit contentShown();
        });
    });
}

void FileViewerWidget::highlightMarkdownBlocks() {
    auto generation = textGeneration_;
    // One budget for the whole page; blocks that do not fit are skipped and use none of it. E.g. a
    // budget of 1000 and blocks of 600, 500 and 300: the first fits (400 left), the second is
    // skipped, the third fits (100 left).
    std::size_t budget = FileViewerLimits::highlightCap;
    // Shared by all callbacks of this pass so that exactly the last one back triggers the rebuilt
    // page.
    auto pending = std::make_shared<int>(0);
    const auto& blocks = markdown_.codeBlocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        // Blocks with no language are skipped as well; their slots in blockHtml_ stay empty.
        if (block.language.empty() || block.code.size() > budget) continue;
        budget -= block.code.size();
        ++*pending;
        ++highlightsInFlight_;
        highlighter_.highlight(block.code, block.language, alive_,
                               [this, generation, pending, i](CodeHighlighter::Result result) {
                                   // Each block's count is released in its callback; a stale
                                   // generation returns before pending drops, so no page is
                                   // rebuilt for an old text.
                                   --highlightsInFlight_;
                                   if (generation != textGeneration_) return;
                                   if (result && i < blockHtml_.size()) blockHtml_[i] = result->toHtml();
                                   // One new page when the last block is back.
                                   if (--*pending == 0) showColouredMarkdown();
                               });
    }
}

} // namespace korvid
