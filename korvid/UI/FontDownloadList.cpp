/*
 * One grid row per downloadable family, each with name, state text, progress bar and download and
 * cancel buttons. refresh() asks the model for the families and their install states; it rebuilds
 * the rows only when the list of families changes and otherwise just updates each row's widgets.
 * The buttons call the model's install and cancel with the family name.
 */
#include "korvid/UI/FontDownloadList.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvid {

FontDownloadList::FontDownloadList(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new QGridLayout;
    grid_->setColumnStretch(1, 1);
    layout->addLayout(grid_);
    none_ = new QLabel(QStringLiteral("내려받을 수 있는 글꼴이 없습니다"), this);
    layout->addWidget(none_);
    refresh();
}

QString FontDownloadList::describe(const FontInstallState& state) {
    switch (state.kind) {
    case FontInstallState::Kind::installed: return QStringLiteral("설치됨");
    case FontInstallState::Kind::notInstalled: return QStringLiteral("내려받을 수 있음");
    case FontInstallState::Kind::notAvailable: return QStringLiteral("내려받을 수 없음");
    case FontInstallState::Kind::downloading:
        // Rounded down, so 0.456 reads 45% and 0.999 reads 99%.
        return QStringLiteral("내려받는 중 %1%").arg(int(std::floor(state.progress * 100)));
    case FontInstallState::Kind::failed: return QString::fromStdString(state.message); // says what failed
    }
    return {};
}

const FontDownloadList::Line* FontDownloadList::line(const QString& family) const {
    auto it = lines_.find(family);
    return it == lines_.end() ? nullptr : &it->second;
}

// Every old row's widgets are deleted; a deleted widget leaves the grid by itself, so the new rows
// can take rows from 0 again.
void FontDownloadList::rebuild(const QStringList& families) {
    for (auto& [family, line] : lines_)
        for (QWidget* w : {static_cast<QWidget*>(line.name), static_cast<QWidget*>(line.state),
                           static_cast<QWidget*>(line.progress), static_cast<QWidget*>(line.download),
                           static_cast<QWidget*>(line.cancel)})
            delete w;
    lines_.clear();
    order_ = families;
    int row = 0;
    for (const QString& family : families) {
        Line line;
        line.name = new QLabel(family, this);
        line.name->setTextFormat(Qt::PlainText);
        // The licence tooltip is set only when there is an installer and its manifest lists the
        // family.
        if (model_.installer)
            if (const FontPackage* package = model_.installer->manifest().package(family.toStdString()))
                line.name->setToolTip(QStringLiteral("라이선스: ") +
                                      QString::fromStdString(package->license));
        line.state = new QLabel(this);
        line.state->setTextFormat(Qt::PlainText); // a server's or file's words are never markup
        line.state->setWordWrap(true);
        line.progress = new QProgressBar(this);
        // Kept in thousandths so refresh() can show finer steps than whole percents: a progress of
        // 0.4567 becomes 457.
        line.progress->setRange(0, 1000);
        line.progress->setTextVisible(false);
        line.progress->setMaximumWidth(140);
        line.download = new QPushButton(QStringLiteral("내려받기"), this);
        line.cancel = new QPushButton(QStringLiteral("취소"), this);
        // Copied as std::string so each button's lambda holds its own name independent of the loop
        // variable.
        const std::string name = family.toStdString();
        connect(line.download, &QPushButton::clicked, this, [this, name] { model_.install(name); });
        connect(line.cancel, &QPushButton::clicked, this, [this, name] { model_.cancelInstall(name); });
        grid_->addWidget(line.name, row, 0);
        grid_->addWidget(line.state, row, 1);
        grid_->addWidget(line.progress, row, 2);
        grid_->addWidget(line.download, row, 3);
        grid_->addWidget(line.cancel, row, 4);
        lines_.emplace(family, line);
        ++row;
    }
}

void FontDownloadList::refresh() {
    QStringList families;
    for (const auto& name : model_.downloadableFamilies())
        families << QString::fromStdString(name);
    // Rows are rebuilt only when the families or their order change, so a progress update keeps
    // the same buttons and their keyboard focus.
    if (families != order_) rebuild(families);
    none_->setVisible(families.isEmpty());
    for (auto& [family, line] : lines_) {
        auto found = model_.installStates().find(family.toStdString());
        // A family with no recorded state is shown with a default FontInstallState.
        const FontInstallState state =
            found == model_.installStates().end() ? FontInstallState{} : found->second;
        const bool downloading = state.kind == FontInstallState::Kind::downloading;
        line.state->setText(describe(state));
        line.progress->setVisible(downloading);
        line.progress->setValue(int(std::lround(state.progress * 1000)));
        line.cancel->setVisible(downloading);
        // Only a family not yet installed or one whose download failed offers a button; installed
        // and unavailable ones show just their state.
        const bool canStart = state.kind == FontInstallState::Kind::notInstalled ||
                              state.kind == FontInstallState::Kind::failed;
        line.download->setVisible(canStart);
        line.download->setText(state.kind == FontInstallState::Kind::failed ? QStringLiteral("다시 시도")
                                                                            : QStringLiteral("내려받기"));
    }
}

} // namespace korvid
