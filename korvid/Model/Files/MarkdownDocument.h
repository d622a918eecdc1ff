#pragma once
// Markdown (with tables, task lists, strikethrough and autolinks) to HTML for
// the viewer's rich-text view.  The HTML is inert: raw HTML in the source is
// left out, unsafe link targets are emptied, and pictures are shown only from
// local files (a remote picture becomes a link to it).  Fenced code blocks
// are cut out so that they can be coloured later, off the main thread, and
// put back in.

#include <cstddef>
#include <optional>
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

    // Where a long document may be cut for a first look: after the
    // top-level block that reaches past this many bytes of the source.
    static constexpr std::size_t headBytes = 48 * 1024;

    static MarkdownDocument render(std::string_view markdown);

    const std::vector<CodeBlock>& codeBlocks() const { return codeBlocks_; }

    // The HTML with each code block's markup put in: `blockHtml[i]` for
    // block i when given and not empty, else the block's escaped text.
    std::string html(const std::vector<std::string>& blockHtml = {}) const;
    // The same for the top-level blocks within the first `headBytes` of a
    // longer source; nothing when the source is not longer.
    std::optional<std::string> headHtml() const;

    static std::string escape(std::string_view text);

private:
    std::string html(const std::vector<std::string>& blockHtml, bool headOnly) const;

    // pieces_[0], block 0, pieces_[1], block 1, ..., pieces_[n]
    std::vector<std::string> pieces_;
    // Where the head ends: in which piece, at which byte.
    std::optional<std::pair<std::size_t, std::size_t>> headEnd_;
    std::vector<CodeBlock> codeBlocks_;
};

// Which link targets the viewer opens, and how.
namespace MarkdownLinks {
enum class Target { web, mail, localFile, anchor, refused };
Target classify(std::string_view url);
} // namespace MarkdownLinks

} // namespace korvid
