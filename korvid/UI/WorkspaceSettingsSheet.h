#pragma once
// The settings sheet of one workspace (project): its name, which the user
// edits, and its folder, which is fixed.  The name is plain text, trimmed,
// and a blank one cannot be saved; Escape or "취소" closes the sheet and
// changes nothing.  The sheet only reports the accepted name; the owner
// writes it to the model.

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvid {

class WorkspaceSettingsSheet : public QDialog {
public:
    struct Fields {
        std::string name;
        // The folder as shown (the home folder written "~"); none for a
        // workspace without a folder.
        std::optional<std::string> folder;
    };

    WorkspaceSettingsSheet(const Fields& fields, QWidget* parent = nullptr);

    // The entered name, trimmed; nothing while it is blank.
    std::optional<std::string> enteredName() const;

    QLineEdit* nameField() const { return name_; }
    QLabel* folderLabel() const { return folder_; }
    QLabel* problem() const { return problem_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void validate();

    QLineEdit* name_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace korvid
