#pragma once
// Finding text in a terminal view: the find bar, stepping from the current
// selection (the match found becomes the selection and is brought into
// view), the count of matches with the current one's place among them, and
// the matches' highlights for drawing.  The find string is shared by every
// view of the application and kept in memory only.

#include "Grelmark/Core/Search/SearchService.h"
#include "Grelmark/Render/RowDrawData.h"

#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

namespace grelmark {

class FindBar;
class TerminalView;

class TerminalFind {
public:
    // Matches counted and highlighted at most.
    static constexpr int matchLimit = 1000;
    static constexpr render::Rgba matchColor{0x6a, 0x55, 0x10, 255};
    static constexpr render::Rgba currentMatchColor{0xc0, 0x62, 0x00, 255};

    explicit TerminalFind(TerminalView& view);
    ~TerminalFind();
    TerminalFind(const TerminalFind&) = delete;
    TerminalFind& operator=(const TerminalFind&) = delete;

    // Shows the bar and gives its field the keyboard focus.  With
    // `prefill` the selected text, else the shared find string, is the term.
    void show(bool prefill = true);
    // Hides the bar and gives the keyboard back to the terminal.
    void close();
    bool visible() const;

    // The term of the bar when it shows, else the shared find string.
    bool findNext();
    bool findPrevious();

    // The terminal's rows changed (output, a resize, a scroll of the buffer).
    void contentChanged();
    // Lays the bar out in the view's text area.
    void place(const QRect& area);

    // Highlights of the matches on ring row `ringRow`, over the row's own backgrounds.
    void addMatches(int ringRow, int cols, render::RowDrawData& out) const;

    FindBar& bar();
    SearchMatchSummary summary() const { return summary_; }
    SearchService& service() { return service_; }

private:
    void termChanged(const QString& term);
    void optionsChanged(const SearchOptions& options);
    bool step(const std::string& term, const SearchOptions& options, bool backward);
    // Counts and collects the matches, and says where the search stands.
    void recount();
    void setMatches(std::vector<SearchResult> matches);
    void reveal(int row);

    TerminalView& view_;
    SearchService service_;
    FindBar* bar_ = nullptr;
    // Where the bar goes, kept for a bar made later.
    std::optional<QRect> area_;
    std::string term_;
    SearchOptions options_;
    std::vector<SearchResult> matches_;
    SearchMatchSummary summary_;
    // The start of the current match (ring row), when it is among the matches.
    std::optional<Position> current_;
    // Output while the bar shows counts again, at most this often.
    QTimer recountTimer_;
};

} // namespace grelmark
