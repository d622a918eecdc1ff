/*
 * A mouse-transparent overlay that is laid over a given area and tinted white. `ring` shows it and
 * starts a single-shot timer that hides it after `flashMs`. It refuses to flash when the last
 * flash began less than `minimumIntervalMs` ago.
 */
#include "Grelmark/View/VisualBell.h"

#include <QPainter>

namespace grelmark {

VisualBell::VisualBell(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    off_.setSingleShot(true);
    off_.setInterval(flashMs);
    connect(&off_, &QTimer::timeout, this, [this] { hide(); });
    hide();
}

bool VisualBell::ring(const QRect& area) {
    // An invalid timer means no flash has happened yet.
    if (since_.isValid() && since_.elapsed() < minimumIntervalMs) return false;
    since_.start();
    flashes_++;
    setGeometry(area);
    raise();
    show();
    off_.start();
    return true;
}

void VisualBell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 56));
}

} // namespace grelmark
