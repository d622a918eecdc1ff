/*
 * Shows Markdown as rich text, where every link click and every picture load goes through the
 * viewer's own rules instead of the browser's built-in navigation. Pictures are read relative to
 * the shown file's folder by localPicture, which MarkdownTextDocument also uses. showDocument
 * swaps in a document built elsewhere and keeps the reading position.
 */
#include "korvid/UI/MarkdownBrowser.h"

#include "korvid/Model/Files/FileRead.h"
#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/Platform/DesktopOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>

namespace korvid {

namespace {

constexpr std::size_t pictureCap = 32 * 1024 * 1024;

} // namespace

MarkdownBrowser::MarkdownBrowser(std::filesystem::path file, QWidget* parent)
    : QTextBrowser(parent), folder_(file.parent_path()) {
    // With both turned off, the browser never navigates by itself, and every click reaches
    // followLink through anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownBrowser::followLink);
}

MarkdownBrowser::~MarkdownBrowser() {
    // The view lets go of the page before the page goes.
    if (shown_) setDocument(nullptr);
}

QVariant MarkdownBrowser::loadResource(int type, const QUrl& name) {
    // Every other resource kind, such as a style sheet, gets an empty value, so this override
    // loads pictures only.
    if (type != QTextDocument::ImageResource) return {};
    return localPicture(folder_, name);
}

QVariant MarkdownBrowser::localPicture(const std::filesystem::path& folder, const QUrl& name) {
    auto text = name.toString().toStdString();
    if (MarkdownLinks::classify(text) != MarkdownLinks::Target::localFile) return {};
    std::filesystem::path path =
        name.isLocalFile() ? name.toLocalFile().toStdString() : name.path().toStdString();
    if (path.is_relative()) path = folder / path;
    auto read = FileRead::read(path, pictureCap);
    // A file cut short at the cap is dropped rather than decoded in part, and the cap keeps the
    // size within the int that loadFromData takes.
    if (read.status != FileRead::Status::ok || read.truncated()) return {};
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()), int(read.bytes.size())))
        return {};
    return image;
}

void MarkdownBrowser::showDocument(std::unique_ptr<QTextDocument> document) {
    // The top block on screen stays on top: laying the new document out
    // down to it is cheaper than laying out all of a long one.
    auto* bar = verticalScrollBar();
    const bool atTop = bar->value() == 0;
    // Example: if the view is scrolled to 500 and block 12 starts at 460, then topBlock is 12 and
    // intoBlock is 40. If block 12 starts at 480 in the new layout, the bar goes to 520.
    const int topBlock = atTop ? 0 : cursorForPosition(QPoint(0, 0)).blockNumber();
    const int intoBlock =
        atTop ? 0
              : bar->value() - int(this->document()
                                       ->documentLayout()
                                       ->blockBoundingRect(this->document()->findBlockByNumber(topBlock))
                                       .top());
    setDocument(document.get());
    // The old document lives until the function returns, after the view has switched, so the view
    // never points at a deleted document.
    auto old = std::move(shown_);
    shown_ = std::move(document);
    if (!atTop) {
        QTextBlock block = shown_->findBlockByNumber(topBlock);
        // A shorter new document may have no such block, and its last block is used instead.
        if (!block.isValid()) block = shown_->lastBlock();
        const auto top = shown_->documentLayout()->blockBoundingRect(block).top();
        bar->setValue(int(top) + intoBlock);
    }
}

void MarkdownBrowser::followLink(const QUrl& url) {
    auto text = url.toString().toStdString();
    using Target = MarkdownLinks::Target;
    switch (MarkdownLinks::classify(text)) {
    case Target::anchor: scrollToAnchor(url.fragment()); break;
    case Target::web:
    case Target::mail: DesktopOpener::open(url.toString(QUrl::FullyEncoded).toStdString()); break;
    case Target::localFile: {
        std::filesystem::path path =
            url.isLocalFile() ? url.toLocalFile().toStdString() : url.path().toStdString();
        if (path.empty()) break;
        if (path.is_relative()) path = folder_ / path;
        // Normalizing folds dot segments: with folder /docs, the link "../notes.md" becomes
        // /notes.md.
        emit openLocalFile(QString::fromStdString(path.lexically_normal().string()));
        break;
    }
    case Target::refused: break;
    }
}

} // namespace korvid
