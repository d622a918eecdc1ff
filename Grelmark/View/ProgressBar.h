#pragma once
// The program's progress (OSC 9;4) as a thin bar along the top of the
// terminal: a share of the width for a value, a sliding segment while the
// program cannot tell, orange when paused, red on error.  A report that is
// not followed by another within the timeout is taken back.

#include "Grelmark/Core/Terminal/Executor.h"
#include "Grelmark/Core/Terminal/TerminalDelegate.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace grelmark {

class ProgressBar final : public QWidget {
public:
    static constexpr int height = 3;
    static constexpr int timeoutMs = 15000;
    static constexpr int sweepMs = 1200;

    // The timeout runs on `executor`'s clock.
    ProgressBar(Executor& executor, QWidget* parent);
    ~ProgressBar() override;

    void report(const ProgressReport& report);
    ProgressReport::State state() const { return state_; }
    // The value shown, 0...100; none while indeterminate or hidden.
    std::optional<int> value() const { return value_; }
    QColor color() const;
    // Lays the bar along the top edge of `area`.
    void place(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProgressReport::State state_ = ProgressReport::State::remove;
    std::optional<int> value_;
    std::optional<int> remembered_;
    Executor& executor_;
    Executor::Cancellable timeout_;
    QTimer animation_;
    QElapsedTimer sweep_;
};

} // namespace grelmark
