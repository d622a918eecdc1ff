#pragma once
// The downloadable fonts of the settings window: one line per family with
// its state (installed, can be downloaded, cannot be, downloading with a
// progress bar, failed with the reason) and the button that downloads,
// retries or cancels.  Everything goes through the settings model.

#include "korvid/Model/Settings/SettingsModel.h"

#include <QWidget>

#include <map>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvid {

class FontDownloadList : public QWidget {
    Q_OBJECT
public:
    explicit FontDownloadList(SettingsModel& model, QWidget* parent = nullptr);

    // Reads the install states again.
    void refresh();

    // One family's line (tests and keyboard focus); null when not listed.
    struct Line {
        QLabel* name = nullptr;
        QLabel* state = nullptr;
        QProgressBar* progress = nullptr;
        QPushButton* download = nullptr;
        QPushButton* cancel = nullptr;
    };
    const Line* line(const QString& family) const;
    QStringList families() const { return order_; }

    // The state as the line says it.
    static QString describe(const FontInstallState& state);

private:
    void rebuild(const QStringList& families);

    SettingsModel& model_;
    QGridLayout* grid_ = nullptr;
    QLabel* none_ = nullptr;
    QStringList order_;
    std::map<QString, Line> lines_;
};

} // namespace korvid
