/*
 * Turns HTML rendered from Markdown into a styled document with margins and hands it to the thread
 * that will show it. Its picture loads reuse MarkdownBrowser::localPicture, relative to the file's
 * folder.
 */
#include "korvid/UI/MarkdownTextDocument.h"

#include "korvid/Model/Support/Text.h"
#include "korvid/UI/MarkdownBrowser.h"

#include <QTextFrame>
#include <QThread>

namespace korvid {

namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // Searching first skips the copy that text::replaceAll would make when the tag is absent.
    if (s.find(from) != std::string::npos) s = text::replaceAll(s, from, to);
}

} // namespace

std::unique_ptr<MarkdownTextDocument> MarkdownTextDocument::build(std::string html,
                                                                  std::filesystem::path folder,
                                                                  const Style& style, QThread* home) {
    std::unique_ptr<MarkdownTextDocument> document(new MarkdownTextDocument(std::move(folder)));
    // Edits are never undone: no history to keep while building.
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(style.body);
    document->setDefaultStyleSheet(style.styleSheet);
    // The rich-text view knows <s>, not <del>.
    replaceAll(html, "<del>", "<s>");
    replaceAll(html, "</del>", "</s>");
    // Only bare table tags gain the border, and a table tag that already carries attributes is
    // left as it is.
    replaceAll(html, "<table>",
               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-color:#4b5263;\">");
    // The default style sheet applies only to HTML inserted after it is set, so it has to be set
    // before setHtml.
    document->setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(style.sideMargin);
    frame.setRightMargin(style.sideMargin);
    frame.setTopMargin(style.endMargin);
    frame.setBottomMargin(style.endMargin);
    document->rootFrame()->setFrameFormat(frame);
    // The move is made from the thread that created the document. With no home, or when home is
    // the current thread, the document stays where it is.
    if (home && home != QThread::currentThread()) document->moveToThread(home);
    return document;
}

QVariant MarkdownTextDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return {};
    return MarkdownBrowser::localPicture(folder_, name);
}

} // namespace korvid
