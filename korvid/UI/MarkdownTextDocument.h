#pragma once
// Rendered Markdown as a rich-text document.  Building one from a large file
// is the costly part of showing it, so it is built on a worker thread and
// handed to the main thread whole: `build` makes the document on the calling
// thread and moves it to `home`.  Pictures come only from local files
// (through the same rule as the browser's); nothing remote is ever loaded.

#include <QFont>
#include <QString>
#include <QTextDocument>

#include <filesystem>
#include <memory>
#include <string>

class QThread;

namespace korvid {

class MarkdownTextDocument : public QTextDocument {
public:
    struct Style {
        QFont body;
        QString styleSheet;
        int sideMargin = 0;
        int endMargin = 0;
    };

    // `html` as rendered from Markdown; `folder` is where relative picture
    // paths start.  Any thread.
    static std::unique_ptr<MarkdownTextDocument> build(std::string html, std::filesystem::path folder,
                                                       const Style& style, QThread* home);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    explicit MarkdownTextDocument(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
};

} // namespace korvid
