#include "korvid/UI/SettingsWindow.h"

#include "korvid/UI/Translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {
namespace {

constexpr const char* previewText = "The quick brown fox 0O1lI |{}[] -> != >=\n"
                                    "한글 글꼴 미리보기  漢字  ✓ ★ ─│┌┐\n"
                                    "$ git status && make -j2";

QCheckBox* checkBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    return box;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), hooksAccess_(std::move(hooks)) {
    setWindowTitle(Translations::text("settings.title"));
    build();
    model_.onChange = [this] {
        if (!refreshing_) refresh();
    };
    refresh();
}

SettingsWindow::~SettingsWindow() {
    model_.onChange = nullptr;
}

void SettingsWindow::build() {
    auto* root = new QVBoxLayout(this);

    // Font: the ordered list (first is the primary, the rest fall back),
    // a picker of installed families, the size and a live preview.
    auto* fontBox = new QGroupBox("글꼴", this);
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

    auto* addRow = new QHBoxLayout;
    picker_ = new QFontComboBox(fontBox);
    picker_->setFontFilters(QFontComboBox::MonospacedFonts);
    picker_->setEditable(false);
    auto* add = new QPushButton("추가", fontBox);
    addRow->addWidget(picker_, 1);
    addRow->addWidget(add);
    fontLayout->addLayout(addRow);

    auto* sizes = new QFormLayout;
    size_ = new QDoubleSpinBox(fontBox);
    size_->setRange(SettingsModel::minFontSize, SettingsModel::maxFontSize);
    size_->setDecimals(1);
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
    preview_->setReadOnly(true);
    preview_->setPlainText(QString::fromUtf8(previewText));
    preview_->setFocusPolicy(Qt::NoFocus);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setMinimumHeight(140);
    QPalette colors = preview_->palette();
    colors.setColor(QPalette::Base, QColor(40, 44, 52));
    colors.setColor(QPalette::Text, Qt::white);
    preview_->setPalette(colors);
    fontLayout->addWidget(preview_, 1);
    root->addWidget(fontBox);

    // Notifications and keep-awake.
    auto* agentBox = new QGroupBox("에이전트", this);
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
    root->addWidget(agentBox);

    // Drawing and what programs may read back.
    auto* terminalBox = new QGroupBox("터미널", this);
    auto* terminal = new QFormLayout(terminalBox);
    renderer_ = new QComboBox(terminalBox);
    renderer_->addItem("GPU (OpenGL)", "metal");
    renderer_->addItem("CPU", "cpu");
    terminal->addRow("그리기", renderer_);
    clipboardRead_ = checkBox("프로그램이 클립보드를 읽도록 허용", terminalBox);
    checksums_ = checkBox("프로그램이 화면 내용 체크섬을 읽도록 허용", terminalBox);
    terminal->addRow(clipboardRead_);
    terminal->addRow(checksums_);
    imageFiles_ = checkBox("프로그램이 로컬 파일에서 그림을 읽도록 허용 (새 패널부터)", terminalBox);
    terminal->addRow(imageFiles_);
    root->addWidget(terminalBox);

    auto* bottom = new QHBoxLayout;
    auto* reset = new QPushButton("기본값으로", this);
    bottom->addWidget(reset);
    bottom->addStretch();
    root->addLayout(bottom);

    connect(add, &QPushButton::clicked, this, &SettingsWindow::addFamily);
    connect(remove, &QPushButton::clicked, this, &SettingsWindow::removeFamily);
    connect(up, &QPushButton::clicked, this, [this] { moveFamily(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveFamily(1); });
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (refreshing_) return;
        model_.setFontSize(value);
        updatePreview();
    });
    connect(padding_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_) model_.setWindowPadding(value);
    });
    const auto toggle = [this](QCheckBox* box, auto apply) {
        connect(box, &QCheckBox::toggled, this, [this, apply](bool on) {
            if (!refreshing_) apply(on);
        });
    };
    toggle(notify_, [this](bool on) {
        model_.setNotifyEnabled(on);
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
        if (!hooksAccess_.setInstalled) return;
        auto error = hooksAccess_.setInstalled(on);
        refreshHooks();
        if (error) hooksNote_->setText(*error);
    });
    connect(renderer_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_) model_.setRenderer(renderer_->itemData(index).toString().toStdString());
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        model_.resetToDefaults();
        refresh();
    });
}

void SettingsWindow::refresh() {
    refreshing_ = true;
    fonts_->clear();
    for (const auto& family : model_.fonts())
        fonts_->addItem(QString::fromStdString(family)); // item text is never rich text
    if (fonts_->count() == 0) {
        auto* fallback = new QListWidgetItem("(기본 글꼴)", fonts_);
        fallback->setFlags(Qt::NoItemFlags);
    }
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
    renderer_->setCurrentIndex(std::max(0, renderer_->findData(QString::fromStdString(model_.renderer()))));
    refreshing_ = false;
    refreshHooks();
    updatePreview();
}

void SettingsWindow::refreshHooks() {
    bool known = bool(hooksAccess_.installed);
    bool installed = known && hooksAccess_.installed();
    bool was = refreshing_;
    refreshing_ = true;
    hooks_->setEnabled(bool(hooksAccess_.setInstalled));
    hooks_->setChecked(installed);
    refreshing_ = was;
    hooksNote_->setText(!known ? "" : installed ? "— 설치되어 있음" : "— 설치되어 있지 않음");
}

QFont SettingsWindow::previewFont() const {
    QStringList families;
    for (const auto& family : model_.fonts())
        families << QString::fromStdString(family);
    QFont font;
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

void SettingsWindow::addFamily() {
    const std::string family = picker_->currentFont().family().toStdString();
    if (family.empty()) return;
    auto families = model_.fonts();
    if (std::find(families.begin(), families.end(), family) != families.end()) return;
    families.push_back(family);
    model_.setFonts(std::move(families));
    refresh();
}

void SettingsWindow::removeFamily() {
    int row = fonts_->currentRow();
    auto families = model_.fonts();
    if (row < 0 || row >= static_cast<int>(families.size())) return;
    families.erase(families.begin() + row);
    model_.setFonts(std::move(families));
    refresh();
    fonts_->setCurrentRow(std::min(row, fonts_->count() - 1));
}

void SettingsWindow::moveFamily(int delta) {
    int row = fonts_->currentRow();
    auto families = model_.fonts();
    int target = row + delta;
    if (row < 0 || target < 0 || target >= static_cast<int>(families.size())) return;
    std::swap(families[static_cast<std::size_t>(row)], families[static_cast<std::size_t>(target)]);
    model_.setFonts(std::move(families));
    refresh();
    fonts_->setCurrentRow(target);
}

} // namespace korvid
