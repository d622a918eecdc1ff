#pragma once
// The status bar: the workspace and the focused pane's folder, the number
// of running agents, the keep-awake state and the plan's usage.

// Qt first: the meta-object compiler reads the standard headers after it.
#include <QWidget>

#include "korvid/Model/Workspace/StatusBarModel.h"

class QLabel;

namespace korvid {

class StatusBarWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 24;

    explicit StatusBarWidget(StatusBarModel& model, QWidget* parent = nullptr);
    void refresh();

    QString locationText() const;
    QString agentText() const;
    QString awakeText() const;
    QString usageText() const;

private:
    StatusBarModel& model_;
    QLabel* location_ = nullptr;
    QLabel* agents_ = nullptr;
    QLabel* awake_ = nullptr;
    QLabel* usage_ = nullptr;
};

} // namespace korvid
