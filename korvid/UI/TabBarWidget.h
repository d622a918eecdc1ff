#pragma once
// The tab bar of one tab group: a button per tab (attention dot, icon,
// title, close button), the new-tab button, dragging tabs to reorder them
// or to move them to another group, the context menu and renaming in place.
// It reads the group's tabs and the attention and presence marks, and calls
// the tabs controller; the owner calls refresh() after model changes.

// Qt first: the meta-object compiler reads the standard headers after it.
#include <QWidget>

#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Agent/ClaudePresence.h"
#include "korvid/Model/Workspace/TabsController.h"

#include <optional>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace korvid {

class TabButton;

class TabBarWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 28;
    static constexpr int buttonWidth = 168;
    static constexpr const char* mimeType = "application/x-dev.pelmor.korvid.tab";

    TabBarWidget(TabsController& tabs, const AttentionCenter& attention, const ClaudePresence& presence,
                 QWidget* parent = nullptr);

    void refresh();
    // Opens the rename field on the tab.
    void beginRename(const Uuid& tabID);
    void setActive(bool active);

    TabButton* buttonFor(const Uuid& tabID) const;
    QToolButton* newTabButton() const { return plus_; }
    // The insertion index for a drop at x (bar coordinates).
    std::size_t insertionIndex(int x) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TabButton;
    void showMenu(const std::shared_ptr<TabItem>& tab, QPoint globalPos);
    void commitRename(const Uuid& tabID, const QString& text);

    TabsController& tabs_;
    const AttentionCenter& attention_;
    const ClaudePresence& presence_;
    QHBoxLayout* row_ = nullptr;
    QToolButton* plus_ = nullptr;
    std::vector<TabButton*> buttons_;
    std::optional<std::size_t> dropIndex_;
};

// One tab of a bar.
class TabButton : public QWidget {
    Q_OBJECT

public:
    TabButton(TabBarWidget& bar, std::shared_ptr<TabItem> tab);

    const std::shared_ptr<TabItem>& tab() const { return tab_; }
    void setState(bool selected, std::optional<AttentionKind> attention, bool hasAgent);
    std::optional<AttentionKind> attention() const { return attention_; }
    bool isSelected() const { return selected_; }
    QString shownTitle() const;
    void beginRename();
    QLineEdit* renameField() const { return editor_; }
    QRect closeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishRename(bool commit);

    TabBarWidget& bar_;
    std::shared_ptr<TabItem> tab_;
    bool selected_ = false;
    std::optional<AttentionKind> attention_;
    bool hasAgent_ = false;
    bool hovering_ = false;
    QPoint pressPos_;
    bool pressed_ = false;
    QLineEdit* editor_ = nullptr;
    bool finished_ = false;
};

// Text set by programs and users shown as plain text in a tooltip.
QString plainToolTip(const QString& text);

} // namespace korvid
