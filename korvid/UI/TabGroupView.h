#pragma once
// One tab group on screen: its tab bar above the selected tab's content.
// Tabs dropped on the content join the group (centre) or split it (edges);
// so do panes dropped where no pane takes them (a viewer, the padding).

// Qt first: the meta-object compiler reads the standard headers after it.
#include <QWidget>

#include "korvid/Model/Workspace/TabGroup.h"
#include "korvid/UI/TabBarWidget.h"

#include <functional>

class QVBoxLayout;

namespace korvid {

class DropZoneOverlay;

class TabGroupView : public QWidget {
    Q_OBJECT

public:
    TabGroupView(std::shared_ptr<TabGroup> group, const AttentionCenter& attention,
                 const ClaudePresence& presence, QWidget* parent = nullptr);

    const std::shared_ptr<TabGroup>& group() const { return group_; }
    TabBarWidget& bar() const { return *bar_; }
    // Replaces the content; the previous content widget is handed back to
    // `release` (the owner keeps panes and viewers alive).
    void setContent(QWidget* content, const std::function<void(QWidget*)>& release);
    QWidget* content() const { return content_; }
    void setPadding(int padding);
    void setActive(bool active);
    bool isActive() const { return active_; }

    const DropZoneOverlay& dropIndicator() const { return *dropIndicator_; }

    // Both are called on a later turn of the event loop, after the drag has
    // ended.
    std::function<void(const Uuid& tabID, TabDropZone zone)> onTabDropped;
    std::function<void(const Uuid& paneID, TabDropZone zone)> onPaneDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a drag at the point would drop here: a tab, or a pane that no
    // pane under the point takes.
    struct Payload {
        Uuid id;
        bool isPane = false;
    };
    std::optional<Payload> payloadAt(const QDropEvent& event) const;
    TabDropZone zoneAt(QPointF point) const;

    std::shared_ptr<TabGroup> group_;
    DropZoneOverlay* dropIndicator_ = nullptr;
    TabBarWidget* bar_ = nullptr;
    QWidget* holder_ = nullptr;
    QVBoxLayout* holderLayout_ = nullptr;
    QWidget* content_ = nullptr;
    bool active_ = true;
};

} // namespace korvid
