/*
 * Shows one status row built from a StatusBarModel: a stretching location label followed by
 * agent-count, keep-awake and usage labels. The model is read only in refresh(), so the labels
 * keep their old values until the owner calls it again. The text getters read back what the labels
 * show, and hidden agent and keep-awake labels read as empty.
 */
#include "korvid/UI/StatusBarWidget.h"

#include "korvid/UI/TabBarWidget.h"

#include <QHBoxLayout>
#include <QLabel>

#include <chrono>
#include <cmath>

namespace korvid {

namespace {

// Labels use plain text so workspace names and paths are never interpreted as markup.
QLabel* label(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

StatusBarWidget::StatusBarWidget(StatusBarModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(24, 26, 31));
    pal.setColor(QPalette::WindowText, QColor(170, 170, 170));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(14);
    location_ = label(this);
    location_->setTextInteractionFlags(Qt::NoTextInteraction);
    agents_ = label(this);
    awake_ = label(this);
    usage_ = label(this);
    // Stretch 1 gives the location label all the spare width and pushes the other three labels to
    // the right edge.
    row->addWidget(location_, 1);
    row->addWidget(agents_);
    row->addWidget(awake_);
    row->addWidget(usage_);
    refresh();
}

void StatusBarWidget::refresh() {
    QStringList parts;
    for (const auto& segment :
         WorkspaceChrome::statusSegments(model_.workspaceName(), model_.workspacePath(), model_.cwd()))
        parts << QString::fromStdString(segment);
    location_->setText(parts.join(QStringLiteral("  ·  ")));
    const auto count = model_.claudeCountText();
    agents_->setText(count ? QString::fromStdString(*count) : QString());
    agents_->setVisible(count.has_value());
    const auto awake = model_.keepAwakeText();
    awake_->setText(awake ? QString::fromStdString(*awake) : QString());
    awake_->setVisible(awake.has_value());
    QStringList chips;
    QStringList tips;
    // Each chip shows its label and its percent rounded to a whole number, so 42.6 shows as 43%.
    // Each chip's tooltip becomes one line of the combined tooltip.
    for (const auto& chip : model_.chips(std::chrono::system_clock::now())) {
        chips << QStringLiteral("%1 %2%")
                     .arg(QString::fromStdString(chip.label))
                     .arg(std::lround(chip.percent));
        tips << QString::fromStdString(chip.tooltip);
    }
    usage_->setText(chips.join(QStringLiteral("  ")));
    usage_->setToolTip(plainToolTip(tips.join(QLatin1Char('\n'))));
    // With no chips, the usage label is hidden rather than left blank.
    usage_->setVisible(!chips.isEmpty());
}

QString StatusBarWidget::locationText() const {
    return location_->text();
}
QString StatusBarWidget::agentText() const {
    return agents_->isHidden() ? QString() : agents_->text();
}
QString StatusBarWidget::awakeText() const {
    return awake_->isHidden() ? QString() : awake_->text();
}
QString StatusBarWidget::usageText() const {
    return usage_->text();
}

} // namespace korvid
