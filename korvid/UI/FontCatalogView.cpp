/*
 * Settings font picker: a tree whose top rows are source headings and whose children are font
 * families, refilled from the model's catalogue and font list whenever the search text changes. A
 * family row is recognised by the family name stored under familyRole; headings carry no such
 * data. The add button and a double click both go through addChosen(), which hands the family to
 * the model.
 */
#include "korvid/UI/FontCatalogView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvid {

namespace {

// Only family rows carry this data, so isValid() on it tells a family row from a heading.
constexpr int familyRole = Qt::UserRole;

QString groupTitle(FontCatalog::Source source) {
    switch (source) {
    case FontCatalog::Source::bundled: return QStringLiteral("함께 설치되거나 내려받은 글꼴");
    case FontCatalog::Source::user: return QStringLiteral("사용자 글꼴");
    case FontCatalog::Source::system: return QStringLiteral("시스템 글꼴");
    }
    // Reached only with a value outside the enumeration; gives an empty heading.
    return {};
}

// The width trait always comes first; the Hangul and icon marks follow only when present, joined
// by a middle dot.
QString traits(const FontCatalog::Entry& entry) {
    QStringList parts;
    parts << (entry.isMonospace ? QStringLiteral("고정폭") : QStringLiteral("비례"));
    if (entry.hasHangul) parts << QStringLiteral("한글");
    if (entry.hasIcons) parts << QStringLiteral("아이콘");
    return parts.join(QStringLiteral(" · "));
}

} // namespace

FontCatalogView::FontCatalogView(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("글꼴 찾기"));
    search_->setClearButtonEnabled(true);
    add_ = new QPushButton(QStringLiteral("추가"), this);
    // The search field takes the spare width; the button keeps its natural size.
    top->addWidget(search_, 1);
    top->addWidget(add_);
    layout->addLayout(top);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("글꼴"), QStringLiteral("특징")});
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setMinimumHeight(120);
    layout->addWidget(tree_, 1);
    empty_ = new QLabel(this);
    empty_->setTextFormat(Qt::PlainText);
    layout->addWidget(empty_);

    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(add_, &QPushButton::clicked, this, &FontCatalogView::addChosen);
    // Double clicks on headings do nothing; only family rows add.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, familyRole).isValid()) addChosen();
    });
    // The button is enabled only while a family row, not a heading, is current.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { add_->setEnabled(item && item->data(0, familyRole).isValid()); });
    refresh();
}

void FontCatalogView::refresh() {
    // Read before clear(), which deletes every item, so the same family can be selected again if
    // it is still offered.
    const QString chosen =
        tree_->currentItem() ? tree_->currentItem()->data(0, familyRole).toString() : QString();
    tree_->clear();
    const auto groups =
        FontCatalog::pickerGroups(model_.catalog(), model_.fonts(), search_->text().toStdString());
    for (const auto& group : groups) {
        auto* header = new QTreeWidgetItem(tree_, {groupTitle(group.source)});
        // Enabled but not selectable, so headings never become the chosen row through selection.
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        header->setFirstColumnSpanned(true);
        for (const auto* entry : group.entries) {
            const QString family = QString::fromStdString(entry->family);
            auto* item = new QTreeWidgetItem(header, {family, traits(*entry)});
            item->setData(0, familyRole, family);
            if (family == chosen) tree_->setCurrentItem(item);
        }
    }
    // Every group stays open; headings are not meant to fold away.
    tree_->expandAll();
    add_->setEnabled(tree_->currentItem() && tree_->currentItem()->data(0, familyRole).isValid());
    // An empty catalogue means it is still being read; a non-empty one with no groups means
    // nothing matched the search.
    empty_->setVisible(groups.empty());
    empty_->setText(model_.catalog().empty() ? QStringLiteral("글꼴 목록을 읽는 중…")
                                             : QStringLiteral("맞는 글꼴이 없습니다"));
}

// Searches only the rows currently shown, so a family hidden by the search text returns false.
bool FontCatalogView::choose(const QString& family) {
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        auto* header = tree_->topLevelItem(g);
        for (int i = 0; i < header->childCount(); ++i)
            if (header->child(i)->data(0, familyRole).toString() == family) {
                tree_->setCurrentItem(header->child(i));
                return true;
            }
    }
    return false;
}

void FontCatalogView::addChosen() {
    auto* item = tree_->currentItem();
    // Does nothing when no row is current or the current row is a heading.
    if (!item || !item->data(0, familyRole).isValid()) return;
    model_.add(item->data(0, familyRole).toString().toStdString());
}

// Headings add nothing; only their children, in on-screen order.
QStringList FontCatalogView::offered() const {
    QStringList out;
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        auto* header = tree_->topLevelItem(g);
        for (int i = 0; i < header->childCount(); ++i)
            out << header->child(i)->data(0, familyRole).toString();
    }
    return out;
}

} // namespace korvid
