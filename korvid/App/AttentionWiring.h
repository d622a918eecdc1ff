#pragma once
// The panes that want the user: the board fed by the agent's messages and
// the marks, the list window over it, and the window title's count.

#include "korvid/Model/Agent/AttentionBoard.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace korvid {

class AgentCompanion;
class AttentionList;
class ProjectsController;

class AttentionWiring {
public:
    // `jump` brings a pane forward (the path a notification click takes).
    AttentionWiring(AgentCompanion& companion, ProjectsController& projects,
                    std::function<void(const Uuid&)> jump);
    ~AttentionWiring();
    AttentionWiring(const AttentionWiring&) = delete;
    AttentionWiring& operator=(const AttentionWiring&) = delete;

    AttentionBoard& board() { return board_; }
    // Shows the list (built at the first call) with the keyboard in it.
    void open(QWidget* parent);
    // Null until the first open().
    AttentionList* list() const;
    // `base` with the number of waiting panes in front.
    QString windowTitle(const QString& base) const;

private:
    AgentCompanion& companion_;
    ProjectsController& projects_;
    AttentionBoard board_;
    std::function<void(const Uuid&)> jump_;
    QPointer<AttentionList> list_;
};

} // namespace korvid
