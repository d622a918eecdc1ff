#pragma once
// One tab group of a project's area: a tab bar and the selected tab's content.

#include "korvid/Model/Support/Uuid.h"
#include "korvid/Model/Workspace/TabsController.h"

namespace korvid {

class TabGroup {
public:
    explicit TabGroup(Uuid id = Uuid::random()) : id(id) {}
    TabGroup(const TabGroup&) = delete;
    TabGroup& operator=(const TabGroup&) = delete;

    const Uuid id;
    TabsController tabs;
};

} // namespace korvid
