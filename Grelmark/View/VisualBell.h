#pragma once
// The bell seen rather than heard: the terminal flashes briefly.  A program
// that rings in a loop gets one flash per interval, not a strobe.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace grelmark {

class VisualBell final : public QWidget {
public:
    static constexpr int flashMs = 120;
    static constexpr int minimumIntervalMs = 400;

    explicit VisualBell(QWidget* parent);

    // Flashes unless a flash began less than the interval ago; true when it flashed.
    bool ring(const QRect& area);
    int flashes() const { return flashes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer off_;
    QElapsedTimer since_;
    int flashes_ = 0;
};

} // namespace grelmark
