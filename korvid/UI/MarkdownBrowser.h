#pragma once
// The rich-text view of Markdown files.  It loads nothing by itself: only
// pictures in local files are read (a remote address is never fetched), and
// clicks on links go through the viewer's link rules.

#include <QTextBrowser>

#include <filesystem>

namespace korvid {

class MarkdownBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownBrowser(std::filesystem::path file, QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // Handles a click: in-page anchors scroll, web and mail addresses go to
    // the desktop's opener, local files are announced, the rest is ignored.
    void followLink(const QUrl& url);

signals:
    void openLocalFile(const QString& path);

private:
    std::filesystem::path folder_;
};

} // namespace korvid
