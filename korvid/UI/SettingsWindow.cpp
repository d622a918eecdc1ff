/*
 * Builds the settings window's two tabs and keeps them in step with SettingsModel in both
 * directions. Control handlers write to the model, and refresh reads the whole model back into the
 * controls. While refresh runs, the refreshing_ flag stays set, so the signals that each setter
 * fires do not write values back to the model. Moving or removing a font family commits through
 * the model and then refreshes, and the preview is rebuilt from the model's families and size.
 */
#include "korvid/UI/SettingsWindow.h"

#include "korvid/Model/Support/LocalizedStrings.h"
#include "korvid/UI/FontCatalogView.h"
#include "korvid/UI/FontDownloadList.h"
#include "korvid/UI/Translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvid {
namespace {

constexpr const char* previewText = "The quick brown fox 0O1lI |{}[] -> != >=\n"
                                    "한글 글꼴 미리보기  漢字  ✓ ★ ─│┌┐\n"
                                    "$ git status && make -j2";

QString caption(const std::string& key) {
    // The text is converted using the view's explicit length, because it need not end in a
    // terminator.
    const std::string_view text = LocalizedStrings::text(key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QCheckBox* checkBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    return box;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), hooksAccess_(std::move(hooks)) {
    setWindowTitle(Translations::text("settings.title"));
    build();
    // A change reported while a refresh is running does not start a nested refresh.
    model_.onChange = [this] {
        if (!refreshing_) refresh();
    };
    // These two views are refreshed on their own when only the catalogue or the install states
    // change.
    model_.onCatalogChanged = [this] { picker_->refresh(); };
    model_.onInstallStatesChanged = [this] { downloads_->refresh(); };
    refresh();
}

SettingsWindow::~SettingsWindow() {
    // The callbacks capture this, and the model outlives the window, so they are cleared before
    // the window goes away.
    model_.onChange = nullptr;
    model_.onCatalogChanged = nullptr;
    model_.onInstallStatesChanged = nullptr;
}

void SettingsWindow::build() {
    auto* root = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    root->addWidget(tabs_, 1);
    auto* fontPage = new QWidget(tabs_);
    auto* fontPageLayout = new QVBoxLayout(fontPage);
    auto* generalPage = new QWidget(tabs_);
    auto* generalLayout = new QVBoxLayout(generalPage);
    tabs_->addTab(fontPage, "글꼴");
    tabs_->addTab(generalPage, "일반");

    // Font: the ordered list (first is the primary, the rest fall back,
    // then the defaults that always follow), the size and a live preview.
    auto* fontBox = new QGroupBox("터미널 글꼴", fontPage);
    auto* fontLayout = new QVBoxLayout(fontBox);
    auto* listRow = new QHBoxLayout;
    fonts_ = new QListWidget(fontBox);
    fonts_->setMaximumHeight(96);
    listRow->addWidget(fonts_, 1);
    auto* buttons = new QVBoxLayout;
    auto* up = new QPushButton("위로", fontBox);
    auto* down = new QPushButton("아래로", fontBox);
    auto* remove = new QPushButton("빼기", fontBox);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addWidget(remove);
    buttons->addStretch();
    listRow->addLayout(buttons);
    fontLayout->addLayout(listRow);
    orderNote_ = new QLabel(fontBox);
    orderNote_->setTextFormat(Qt::PlainText);
    fontLayout->addWidget(orderNote_);

    auto* sizes = new QFormLayout;
    size_ = new QDoubleSpinBox(fontBox);
    // The range comes from the model's own limits, so the box offers no size outside them.
    size_->setRange(SettingsModel::minFontSize, SettingsModel::maxFontSize);
    size_->setDecimals(1);
    // Each arrow step moves the size by half a point, for example from 12.0 to 12.5.
    size_->setSingleStep(0.5);
    size_->setSuffix(" pt");
    padding_ = new QDoubleSpinBox(fontBox);
    padding_->setRange(SettingsModel::minWindowPadding, SettingsModel::maxWindowPadding);
    padding_->setDecimals(0);
    padding_->setSuffix(" pt");
    sizes->addRow("크기", size_);
    sizes->addRow("창 여백", padding_);
    fontLayout->addLayout(sizes);

    preview_ = new QPlainTextEdit(fontBox);
    // The preview only shows the font, so it takes no input or focus, and its lines do not wrap,
    // so each sample line shows at full width.
    preview_->setReadOnly(true);
    preview_->setPlainText(QString::fromUtf8(previewText));
    preview_->setFocusPolicy(Qt::NoFocus);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setMinimumHeight(90);
    QPalette colors = preview_->palette();
    colors.setColor(QPalette::Base, QColor(40, 44, 52));
    colors.setColor(QPalette::Text, Qt::white);
    preview_->setPalette(colors);
    fontLayout->addWidget(preview_, 1);
    fontPageLayout->addWidget(fontBox, 1);

    // The installed families to add, and the ones that can be downloaded.
    auto* catalogBox = new QGroupBox("설치된 글꼴", fontPage);
    auto* catalogLayout = new QVBoxLayout(catalogBox);
    picker_ = new FontCatalogView(model_, catalogBox);
    catalogLayout->addWidget(picker_);
    fontPageLayout->addWidget(catalogBox, 1);
    auto* downloadBox = new QGroupBox("내려받을 수 있는 글꼴", fontPage);
    auto* downloadLayout = new QVBoxLayout(downloadBox);
    downloads_ = new FontDownloadList(model_, downloadBox);
    downloadLayout->addWidget(downloads_);
    fontPageLayout->addWidget(downloadBox);

    // Notifications and keep-awake.
    auto* agentBox = new QGroupBox("에이전트", generalPage);
    auto* agent = new QVBoxLayout(agentBox);
    notify_ = checkBox("알림 받기 (에이전트 훅 설치)", agentBox);
    notifyVisible_ = checkBox("보고 있는 pane도 알림", agentBox);
    notifySound_ = checkBox("알림 소리", agentBox);
    keepAwake_ = checkBox("에이전트가 일하는 동안 화면 켜두기", agentBox);
    autoResume_ = checkBox("복원할 때 에이전트 세션 바로 이어가기", agentBox);
    auto* hooksRow = new QHBoxLayout;
    hooks_ = checkBox("에이전트 훅 설치", agentBox);
    hooksNote_ = new QLabel(agentBox);
    hooksNote_->setTextFormat(Qt::PlainText);
    hooksRow->addWidget(hooks_);
    hooksRow->addWidget(hooksNote_, 1);
    for (QWidget* w : {static_cast<QWidget*>(notify_), static_cast<QWidget*>(notifyVisible_),
                       static_cast<QWidget*>(notifySound_), static_cast<QWidget*>(keepAwake_),
                       static_cast<QWidget*>(autoResume_)})
        agent->addWidget(w);
    agent->addLayout(hooksRow);
    generalLayout->addWidget(agentBox);

    // Drawing and what programs may read back.
    auto* terminalBox = new QGroupBox("터미널", generalPage);
    auto* terminal = new QFormLayout(terminalBox);
    renderer_ = new QComboBox(terminalBox);
    // The item data, not the label, is what goes to the model and what refresh looks up.
    renderer_->addItem("GPU (OpenGL)", "metal");
    renderer_->addItem("CPU", "cpu");
    terminal->addRow("그리기", renderer_);
    clipboardRead_ = checkBox("프로그램이 클립보드를 읽도록 허용", terminalBox);
    checksums_ = checkBox("프로그램이 화면 내용 체크섬을 읽도록 허용", terminalBox);
    terminal->addRow(clipboardRead_);
    terminal->addRow(checksums_);
    imageFiles_ = checkBox("프로그램이 로컬 파일에서 그림을 읽도록 허용 (새 패널부터)", terminalBox);
    terminal->addRow(imageFiles_);
    generalLayout->addWidget(terminalBox);
    generalLayout->addStretch();

    auto* bottom = new QHBoxLayout;
    auto* reset = new QPushButton("기본값으로", this);
    bottom->addWidget(reset);
    bottom->addStretch();
    root->addLayout(bottom);

    connect(remove, &QPushButton::clicked, this, &SettingsWindow::removeFamily);
    connect(up, &QPushButton::clicked, this, [this] { moveFamily(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveFamily(1); });
    // A size change writes to the model and rebuilds the preview at once. During a refresh the
    // model is left alone, and refresh updates the preview itself at the end.
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (refreshing_) return;
        model_.setFontSize(value);
        updatePreview();
    });
    connect(padding_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_) model_.setWindowPadding(value);
    });
    // Wraps each checkbox handler in the refreshing_ guard, so the setChecked calls in refresh do
    // not write back to the model.
    const auto toggle = [this](QCheckBox* box, auto apply) {
        connect(box, &QCheckBox::toggled, this, [this, apply](bool on) {
            if (!refreshing_) apply(on);
        });
    };
    toggle(notify_, [this](bool on) {
        model_.setNotifyEnabled(on);
        // The hooks box and its note are read again after this change, because they show what
        // hooksAccess_ reports rather than a model value.
        refreshHooks();
    });
    toggle(notifyVisible_, [this](bool on) { model_.setNotifyWhenVisible(on); });
    toggle(notifySound_, [this](bool on) { model_.setNotifySound(on); });
    toggle(keepAwake_, [this](bool on) { model_.setKeepAwakeAuto(on); });
    toggle(autoResume_, [this](bool on) { model_.setAutoResume(on); });
    toggle(clipboardRead_, [this](bool on) { model_.setClipboardRead(on); });
    toggle(imageFiles_, [this](bool on) { model_.setImageFileTransmission(on); });
    toggle(checksums_, [this](bool on) { model_.setScreenChecksums(on); });
    toggle(hooks_, [this](bool on) {
        // Without a setter, refreshHooks has disabled the box, and a toggle does nothing.
        if (!hooksAccess_.setInstalled) return;
        auto error = hooksAccess_.setInstalled(on);
        // refreshHooks sets the box back to what installed() reports, so after a failure the box
        // shows the real state. The error text then replaces the note that refreshHooks just
        // wrote.
        refreshHooks();
        if (error) hooksNote_->setText(*error);
    });
    connect(renderer_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_) model_.setRenderer(renderer_->itemData(index).toString().toStdString());
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        // Refreshing here reads every control again from the reset model.
        model_.resetToDefaults();
        refresh();
    });
}

void SettingsWindow::refresh() {
    // The guard stays set until every control has its value, so none of the signals fired below
    // writes to the model.
    refreshing_ = true;
    const int selected = fonts_->currentRow();
    fonts_->clear();
    // The user's names can be chosen (and moved or removed); the defaults
    // that follow them are shown greyed with their caption.
    for (const auto& row : model_.rows()) {
        QString text = QString::fromStdString(row.name); // item text is never rich text
        if (row.captionKey) text += QStringLiteral("  — ") + caption(*row.captionKey);
        auto* item = new QListWidgetItem(text, fonts_);
        // The item data holds the bare family name, without the caption that is appended to the
        // text.
        item->setData(Qt::UserRole, QString::fromStdString(row.name));
        // Default rows get no flags, so they cannot be selected, moved or removed.
        if (!row.isUser) item->setFlags(Qt::NoItemFlags);
    }
    // The old row is restored only while it still indexes one of the user's families; otherwise
    // nothing is selected after clear().
    if (selected >= 0 && selected < int(model_.fonts().size())) fonts_->setCurrentRow(selected);
    size_->setValue(model_.fontSize());
    padding_->setValue(model_.windowPadding());
    notify_->setChecked(model_.notifyEnabled());
    notifyVisible_->setChecked(model_.notifyWhenVisible());
    notifySound_->setChecked(model_.notifySound());
    keepAwake_->setChecked(model_.keepAwakeAuto());
    autoResume_->setChecked(model_.autoResume());
    clipboardRead_->setChecked(model_.clipboardRead());
    imageFiles_->setChecked(model_.imageFileTransmission());
    checksums_->setChecked(model_.screenChecksums());
    // An unknown renderer id makes findData return -1, which max turns into the first item.
    renderer_->setCurrentIndex(std::max(0, renderer_->findData(QString::fromStdString(model_.renderer()))));
    refreshing_ = false;
    picker_->refresh();
    downloads_->refresh();
    refreshHooks();
    updatePreview();
}

void SettingsWindow::refreshHooks() {
    bool known = bool(hooksAccess_.installed);
    bool installed = known && hooksAccess_.installed();
    // The previous flag is saved and restored, so this works both inside and outside a refresh.
    // Without the guard, setChecked would reach the hooks handler and call setInstalled.
    bool was = refreshing_;
    refreshing_ = true;
    hooks_->setEnabled(bool(hooksAccess_.setInstalled));
    hooks_->setChecked(installed);
    refreshing_ = was;
    // Without an installed function the state is unknown, so the box stays unchecked and the note
    // stays empty.
    hooksNote_->setText(!known ? "" : installed ? "— 설치되어 있음" : "— 설치되어 있지 않음");
}

QFont SettingsWindow::previewFont() const {
    QStringList families;
    for (const auto& family : model_.fonts())
        families << QString::fromStdString(family);
    QFont font;
    // With no families chosen, the font falls back to the generic monospace family with the
    // matching style hint.
    if (families.isEmpty()) font.setStyleHint(QFont::Monospace);
    font.setFamilies(families.isEmpty() ? QStringList{"monospace"} : families);
    font.setPointSizeF(model_.fontSize());
    font.setFixedPitch(true);
    return font;
}

QWidget* SettingsWindow::preview() const {
    return preview_;
}

void SettingsWindow::updatePreview() {
    preview_->setFont(previewFont());
}

void SettingsWindow::removeFamily() {
    int row = fonts_->currentRow();
    const auto& families = model_.fonts();
    // Nothing is removed when no row is selected or the row lies past the user's families.
    if (row < 0 || row >= static_cast<int>(families.size())) return;
    orderNote_->clear();
    model_.remove(families[static_cast<std::size_t>(row)]);
    refresh();
    // The selection stays on the same row, clamped to the new last row. Removing row 2 of 3
    // selects row 1, and removing the only family gives -1, which means no selection.
    fonts_->setCurrentRow(std::min(row, static_cast<int>(model_.fonts().size()) - 1));
}

void SettingsWindow::moveFamily(int delta) {
    int row = fonts_->currentRow();
    // A copy is reordered, so the model keeps its current order if it refuses the new one.
    auto families = model_.fonts();
    int target = row + delta;
    // Moving the first row up, or the last user row down, does nothing.
    if (row < 0 || target < 0 || target >= static_cast<int>(families.size())) return;
    std::swap(families[static_cast<std::size_t>(row)], families[static_cast<std::size_t>(target)]);
    // The model may refuse an order. In that case the note shows the reason, and the list stays as
    // it was.
    if (!model_.commitOrder(std::move(families))) {
        orderNote_->setText("고정폭이 아닌 글꼴은 주 글꼴이 될 수 없습니다");
        return;
    }
    orderNote_->clear();
    refresh();
    // The selection follows the moved family to its new row; for example, moving row 1 up selects
    // row 0.
    fonts_->setCurrentRow(target);
}

} // namespace korvid
