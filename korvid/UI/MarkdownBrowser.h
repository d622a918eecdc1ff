#pragma once
// The rich-text view of Markdown files.  It loads nothing by itself: only
// pictures in local files are read (a remote address is never fetched), and
// clicks on links go through the viewer's link rules.

#include <QTextBrowser>

#include <filesystem>
#include <memory>

namespace korvid {

class MarkdownBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownBrowser(std::filesystem::path file, QWidget* parent = nullptr);
    ~MarkdownBrowser() override;

    QVariant loadResource(int type, const QUrl& name) override;
    // A picture named in a document beside `folder`: local files only, at
    // most 32 MiB; nothing for anything else.
    static QVariant localPicture(const std::filesystem::path& folder, const QUrl& name);

    // Shows a document built elsewhere (and moved to this thread), keeping
    // the reading position; the browser owns it from now on.
    void showDocument(std::unique_ptr<QTextDocument> document);

    // Handles a click: in-page anchors scroll, web and mail addresses go to
    // the desktop's opener, local files are announced, the rest is ignored.
    void followLink(const QUrl& url);

signals:
    void openLocalFile(const QString& path);

private:
    std::filesystem::path folder_;
    std::unique_ptr<QTextDocument> shown_;
};

} // namespace korvid
