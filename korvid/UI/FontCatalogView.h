#pragma once
// The font picker of the settings window: the installed families of the
// catalogue that the list does not hold yet, grouped by where they come
// from (shipped or downloaded, the user's, the system's), narrowed by a
// search field.  Adding one goes through the settings model.

#include "korvid/Model/Settings/SettingsModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace korvid {

class FontCatalogView : public QWidget {
    Q_OBJECT
public:
    explicit FontCatalogView(SettingsModel& model, QWidget* parent = nullptr);

    // Reads the catalogue and the list again.
    void refresh();

    // Selects the family when the picker offers it.
    bool choose(const QString& family);
    // Adds the selected family to the list.
    void addChosen();
    // The families on offer, group by group.
    QStringList offered() const;

    QLineEdit* search() const { return search_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* addButton() const { return add_; }

private:
    SettingsModel& model_;
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace korvid
