#pragma once
// The divider between the sidebar and the work area: dragging it resizes
// the full sidebar, a click switches between the full sidebar and the
// compact rail.  The rail cannot be resized; a click brings the full
// sidebar back.

#include <QWidget>

#include <functional>
#include <optional>

namespace korvid {

class SidebarDivider : public QWidget {
public:
    static constexpr int thickness = 6;

    explicit SidebarDivider(QWidget* parent = nullptr);

    // Whether drags resize (the full sidebar) or only clicks count (the rail).
    void setResizable(bool resizable);
    bool isResizable() const { return resizable_; }

    // The pointer moved this far (in pixels) since the press.
    std::function<void(int offset)> onDragged;
    std::function<void()> onPressed;
    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool resizable_ = true;
    bool hovering_ = false;
    bool dragging_ = false;
    std::optional<double> pressedX_;
};

} // namespace korvid
