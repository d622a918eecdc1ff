#pragma once
// Markdown (with tables, task lists, strikethrough and autolinks) to HTML for
// the viewer's rich-text view.  The HTML is inert: raw HTML in the source is
// left out, unsafe link targets are emptied, and pictures are shown only from
// local files (a remote picture becomes a link to it).  Fenced code blocks
// are cut out so that they can be coloured later, off the main thread, and
// put back in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class MarkdownDocument {
public:
    struct CodeBlock {
        std::string language; // the fence's info string up to the first space; may be empty
        std::string code;
    };

    static MarkdownDocument render(std::string_view markdown);

    const std::vector<CodeBlock>& codeBlocks() const { return codeBlocks_; }

    // The HTML with each code block's markup put in: `blockHtml[i]` for
    // block i when given and not empty, else the block's escaped text.
    std::string html(const std::vector<std::string>& blockHtml = {}) const;

    static std::string escape(std::string_view text);

private:
    // pieces_[0], block 0, pieces_[1], block 1, ..., pieces_[n]
    std::vector<std::string> pieces_;
    std::vector<CodeBlock> codeBlocks_;
};

// Which link targets the viewer opens, and how.
namespace MarkdownLinks {
enum class Target { web, mail, localFile, anchor, refused };
Target classify(std::string_view url);
} // namespace MarkdownLinks

} // namespace korvid
