/*
 * Builds the modal settings dialog, which has a heading, a form with the editable name and the
 * fixed folder, a hidden warning and the Save and Cancel buttons. Every name check goes through
 * enteredName, which turns control characters into spaces and hands the text to
 * RenameRules::normalize. validate runs once at the end of construction and again on each edit. It
 * enables Save and shows the warning according to whether that check yields a name. Save accepts
 * the dialog only after the same check passes once more.
 */
#include "korvid/UI/WorkspaceSettingsSheet.h"

#include "korvid/Model/Workspace/RenameRules.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvid {

namespace {

// Longer names are cut when typed or pasted; a name is a label, not a text.
constexpr int maxNameLength = 200;

// The "no folder" mark: a two-by-two grid of rounded squares.
QPixmap gridIcon(int size, const QColor& color) {
    QPixmap picture(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before the four
    // outlines are drawn over it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.2));
    // Two cells and three one-pixel gaps fill the side. For size 14 a cell is 5.5, squares start
    // at 1 and 7.5 and are 5.0 wide, so the second ends at 12.5.
    const double cell = (size - 3) / 2.0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawRoundedRect(
                QRectF(1 + column * (cell + 1), 1 + row * (cell + 1), cell - 0.5, cell - 0.5), 1.5, 1.5);
    return picture;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text shows names and folder paths exactly as written, even ones that look like markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

WorkspaceSettingsSheet::WorkspaceSettingsSheet(const Fields& fields, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("워크스페이스 설정"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* heading = plainLabel(QStringLiteral("워크스페이스 설정"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    heading->setFont(bold);
    column->addWidget(heading);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    name_ = new QLineEdit(this);
    name_->setMaxLength(maxNameLength);
    name_->setText(QString::fromStdString(fields.name));
    // The whole name starts selected, so typing replaces it rather than adding to it.
    name_->selectAll();
    form->addRow(plainLabel(QStringLiteral("워크스페이스 이름"), this), name_);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    auto* icon = new QLabel(this);
    const int iconSize = 14;
    // This faint colour draws both the grid icon and the "none" text, so the two match when there
    // is no folder.
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    icon->setPixmap(fields.folder ? style()->standardIcon(QStyle::SP_DirIcon).pixmap(iconSize, iconSize)
                                  : gridIcon(iconSize, secondary));
    folderRow->addWidget(icon);
    const QString folderText =
        fields.folder ? QString::fromStdString(*fields.folder) : QStringLiteral("없음 — 무소속 터미널");
    folder_ = plainLabel(folderText, this);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder_->setWordWrap(true);
    // Only the "none" text is dimmed; a real folder path keeps the normal text colour.
    if (!fields.folder) {
        QPalette pal = folder_->palette();
        pal.setColor(QPalette::WindowText, secondary);
        folder_->setPalette(pal);
    }
    folderRow->addWidget(folder_, 1);
    form->addRow(plainLabel(QStringLiteral("폴더"), this), folderRow);
    column->addLayout(form);

    problem_ = plainLabel(QStringLiteral("이름을 입력하세요."), this);
    QPalette warn = problem_->palette();
    warn.setColor(QPalette::WindowText, QColor(255, 149, 0));
    problem_->setPalette(warn);
    problem_->hide();
    column->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    save_ = buttons->addButton(QStringLiteral("저장"), QDialogButtonBox::AcceptRole);
    // Return saves, Escape cancels (QDialog's own key handling).
    save_->setDefault(true);
    save_->setAutoDefault(true);
    // With Cancel not auto-default, Return stays on Save even while Cancel has the focus.
    cancel_->setAutoDefault(false);
    cancel_->setToolTip(QStringLiteral("Esc"));
    save_->setToolTip(QStringLiteral("Enter"));
    column->addWidget(buttons);
    // The name is checked again here, so the dialog closes through Save only while a non-blank
    // name remains.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (enteredName()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(name_, &QLineEdit::textChanged, this, [this] { validate(); });
    // This first run disables Save and shows the warning at once when the sheet opens with a blank
    // name.
    validate();
}

std::optional<std::string> WorkspaceSettingsSheet::enteredName() const {
    QString text = name_->text();
    // Control characters (pasted tabs, say) become spaces.
    for (auto& c : text)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    // An empty optional from normalize is what marks the name as unusable, both for validate and
    // for Save.
    return RenameRules::normalize(text.toStdString());
}

void WorkspaceSettingsSheet::validate() {
    const bool valid = enteredName().has_value();
    save_->setEnabled(valid);
    problem_->setVisible(!valid);
}

} // namespace korvid
