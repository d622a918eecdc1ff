#pragma once
// The list of every pane that waits for the user or whose agent is done:
// waiting first, oldest first within each, with its project, its tab, the
// agent's last message and how long ago.  Driven from the keyboard: the
// arrows move, Enter goes to the pane (and clears its mark), Escape closes.

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTreeWidget;

namespace korvid {

class AttentionBoard;
class Uuid;

class AttentionList : public QDialog {
    Q_OBJECT
public:
    // Where a pane is, as the list shows it.
    struct Place {
        QString project;
        QString tab;
    };
    // Nothing for a pane that no longer exists (it is left out).
    using Locate = std::function<std::optional<Place>(const Uuid&)>;

    AttentionList(AttentionBoard& board, Locate locate, QWidget* parent = nullptr);
    ~AttentionList() override;

    // Reads the board again; the first row is selected.
    void refresh();
    // Refreshes and shows the list with the keyboard in it.
    void open();

    QTreeWidget* rows() const { return rows_; }
    // The pane of each row, in order.
    std::vector<Uuid> shownPanes() const;

    // The user chose a pane; its mark is already cleared.
    std::function<void(const Uuid&)> onActivate;

    // The window title carrying the number of waiting panes.
    static QString windowTitle(const QString& base, const AttentionBoard& board);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activateCurrent();

    AttentionBoard& board_;
    Locate locate_;
    QTreeWidget* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<Uuid> panes_;
};

} // namespace korvid
