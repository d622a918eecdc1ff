/*
 * Connects the agent companion's attention messages to the board, and builds the list window over
 * that board at its first open, sending activations to the jump callback. The constructor installs
 * a callback on the companion and the destructor removes it, so the companion must outlive this
 * object.
 */
#include "korvid/App/AttentionWiring.h"

#include "korvid/Model/Workspace/PaneLocator.h"
#include "korvid/Platform/AgentCompanion.h"
#include "korvid/UI/AttentionList.h"

namespace korvid {

AttentionWiring::AttentionWiring(AgentCompanion& companion, ProjectsController& projects,
                                 std::function<void(const Uuid&)> jump)
    : companion_(companion), projects_(projects), board_(companion.attention), jump_(std::move(jump)) {
    // The agent's message goes with its mark; the mark itself is set by the
    // companion, and the board follows the center when marks are cleared.
    companion_.notifications.onAttentionMessage = [this](const Uuid& id, AttentionKind kind,
                                                         const std::string& message) {
        board_.mark(id, kind, message);
    };
}

AttentionWiring::~AttentionWiring() {
    // Cleared first, so no message reaches the board while it is being destroyed.
    companion_.notifications.onAttentionMessage = nullptr;
    // The QPointer is null if Qt has already deleted the list with its parent; deleting null does
    // nothing.
    delete list_.data();
}

void AttentionWiring::open(QWidget* parent) {
    if (!list_) {
        // Turns a pane id into its project name and tab title, or nullopt when PaneLocator finds
        // no pane for that id.
        auto locate = [this](const Uuid& id) -> std::optional<AttentionList::Place> {
            auto where = PaneLocator::locate(projects_, id);
            if (!where) return std::nullopt;
            return AttentionList::Place{QString::fromStdString(where->project->name()),
                                        QString::fromStdString(where->tab->title())};
        };
        list_ = new AttentionList(board_, locate, parent);
        list_->onActivate = [this](const Uuid& id) {
            // jump_ may be empty; an activation then does nothing.
            if (jump_) jump_(id);
        };
    }
    list_->open();
}

AttentionList* AttentionWiring::list() const {
    return list_.data();
}

QString AttentionWiring::windowTitle(const QString& base) const {
    return AttentionList::windowTitle(base, board_);
}

} // namespace korvid
