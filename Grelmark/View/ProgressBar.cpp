/*
 * Shows the program's progress as a widget driven by report(). Each report updates the state, the
 * shown value and the remembered value. It starts or stops the 33 ms repaint timer that moves the
 * sliding segment, and re-arms the timeout on the executor, which later submits a
 * default-constructed report. paintEvent() draws either a filled share of the width or the sweep,
 * in the colour color() picks from the state.
 */
#include "Grelmark/View/ProgressBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grelmark {

ProgressBar::ProgressBar(Executor& executor, QWidget* parent) : QWidget(parent), executor_(executor) {
    // Letting mouse events through and taking no focus keeps the bar from getting in the way of
    // the terminal under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    animation_.setInterval(33);
    connect(&animation_, &QTimer::timeout, this, [this] { update(); });
    hide();
}

// The scheduled timeout calls back into this object, so it is cancelled before the widget goes.
ProgressBar::~ProgressBar() {
    timeout_.cancel();
}

void ProgressBar::report(const ProgressReport& report) {
    // Values are held to 0...100: 150 shows as 100 and -5 as 0.
    auto clampValue = [](std::optional<int> v) -> std::optional<int> {
        if (!v) return v;
        return std::clamp(*v, 0, 100);
    };
    const std::optional<int> given = clampValue(report.progress);
    state_ = report.state;
    switch (report.state) {
    case ProgressReport::State::remove:
        timeout_.cancel();
        animation_.stop();
        remembered_.reset();
        value_.reset();
        hide();
        return;
    case ProgressReport::State::set:
        value_ = given.value_or(0);
        remembered_ = value_;
        break;
    case ProgressReport::State::error:
        // An error without a value keeps the last known value; with none remembered, the bar
        // slides as indeterminate.
        value_ = given ? given : remembered_;
        if (given) remembered_ = given;
        break;
    case ProgressReport::State::indeterminate: value_.reset(); break;
    case ProgressReport::State::pause:
        // With no value given and none remembered, a pause shows a full bar.
        value_ = given ? given : remembered_ ? remembered_ : std::optional<int>(100);
        remembered_ = value_;
        break;
    }
    if (!value_) {
        if (!animation_.isActive()) {
            sweep_.start();
            animation_.start();
        }
    } else {
        animation_.stop();
    }
    // Taken back when no report follows in time.
    timeout_.cancel();
    timeout_ =
        executor_.schedule(std::chrono::milliseconds(timeoutMs), [this] { this->report(ProgressReport{}); });
    show();
    raise();
    update();
}

QColor ProgressBar::color() const {
    switch (state_) {
    case ProgressReport::State::pause: return QColor(0xff, 0x95, 0x00);
    case ProgressReport::State::error: return QColor(0xff, 0x3b, 0x30);
    default: return palette().color(QPalette::Highlight);
    }
}

void ProgressBar::place(const QRect& area) {
    setGeometry(area.left(), area.top(), area.width(), height);
    raise();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor c = color();
    const double w = width();
    if (value_) {
        painter.fillRect(QRectF(0, 0, w * *value_ / 100.0, height), c);
        return;
    }
    // Indeterminate: the track at 30 % and a quarter-width segment going to
    // and fro, easing in and out at the ends.
    QColor track = c;
    track.setAlphaF(0.3f);
    painter.fillRect(rect(), track);
    // For example, 1800 ms elapsed gives t 1.5, leg 0.5 and eased 0.5, so the segment sits midway.
    // The leg rises from 0 to 1 over one sweepMs and falls back over the next.
    const double t = double(sweep_.elapsed() % (2 * sweepMs)) / sweepMs; // 0..2
    const double leg = t < 1 ? t : 2 - t;
    const double eased = (1 - std::cos(leg * M_PI)) / 2;
    const double segment = w * 0.25;
    painter.fillRect(QRectF((w - segment) * eased, 0, segment, height), c);
}

} // namespace grelmark
