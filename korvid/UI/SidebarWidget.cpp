/*
 * Builds the sidebar's project marks, its add button and a stack of per-project file trees, and
 * keeps them in step with ProjectsController. refresh() compares the marks with the controller's
 * projects. Any change in membership or order rebuilds every mark; otherwise each mark only gets
 * its selection and attention state. Each selected project's file tree is created on first display
 * and cached by project ID in trees_ until forgetProject drops it. setMode moves the add button
 * between the header row and the end of the compact tile list.
 */
#include "korvid/UI/SidebarWidget.h"

#include "korvid/UI/FileTreeWidget.h"
#include "korvid/UI/TabBarWidget.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace korvid {

namespace {

const QColor waitingColor(255, 149, 0);
const QColor doneColor(255, 255, 255, 217);
const QColor accent(61, 110, 170);

// Replaces a leading HOME with a tilde. With HOME set to /home/u, /home/u/src becomes ~/src, but
// /home/user2 stays whole because the match needs the slash. An unset or empty HOME leaves every
// path unchanged.
QString homeShortened(const std::string& path) {
    const char* home = std::getenv("HOME");
    const std::string h = home ? home : "";
    if (!h.empty() && path == h) return QStringLiteral("~");
    if (!h.empty() && path.starts_with(h + "/"))
        return QStringLiteral("~") + QString::fromStdString(path.substr(h.size()));
    return QString::fromStdString(path);
}

} // namespace

ProjectMark::ProjectMark(ProjectsController& projects, std::shared_ptr<Project> project, bool compact,
                         QWidget* parent)
    : QWidget(parent), projects_(projects), project_(std::move(project)), compact_(compact) {
    // Compact tiles are 32 by 32. Full rows are 40 high with a folder, to fit the path line under
    // the name, and 28 without one.
    if (compact_)
        setFixedSize(32, 32);
    else
        setFixedHeight(project_->directory ? 40 : 28);
    setAttribute(Qt::WA_Hover);
    setToolTip(plainToolTip(QString::fromStdString(project_->name())));
}

void ProjectMark::setState(bool selected, std::optional<AttentionKind> attention) {
    selected_ = selected;
    attention_ = attention;
    // The tooltip is rebuilt from the current name on each state change, not only at construction.
    setToolTip(plainToolTip(QString::fromStdString(project_->name())));
    update();
}

void ProjectMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by 0.75, half the 1.5 outline pen, so the attention outline is drawn wholly
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double radius = compact_ ? 7 : 5;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    QColor fill = Qt::transparent;
    // Selection wins over hover; idle compact tiles still get a faint fill so the tile stays
    // visible.
    if (selected_)
        fill = QColor(accent.red(), accent.green(), accent.blue(), compact_ ? 89 : 64);
    else if (hovering_)
        fill = QColor(255, 255, 255, compact_ ? 36 : 18);
    else if (compact_)
        fill = QColor(255, 255, 255, 18);
    painter.fillPath(shape, fill);
    // Waiting gets the orange outline and every other attention kind the white one; without
    // attention no outline is drawn.
    if (attention_) {
        painter.setPen(QPen(*attention_ == AttentionKind::waiting ? waitingColor : doneColor, 1.5));
        painter.drawPath(shape);
    }
    const QString name = QString::fromStdString(project_->name());
    // A tile shows only the first character of the name, upper-cased.
    if (compact_) {
        QFont f = font();
        f.setPointSizeF(11);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(rect(), Qt::AlignCenter, name.left(1).toUpper());
        return;
    }
    QFont symbol = font();
    symbol.setPointSizeF(9);
    painter.setFont(symbol);
    painter.setPen(QColor(160, 160, 160));
    painter.drawText(QRect(8, 5, 14, 18), Qt::AlignCenter,
                     project_->directory ? QStringLiteral("▭") : QStringLiteral("▦"));
    QFont title = font();
    title.setPointSizeF(10);
    painter.setFont(title);
    painter.setPen(QColor(230, 230, 230));
    const int x = 28;
    painter.drawText(QRect(x, 4, width() - x - 8, 18), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(name, Qt::ElideRight, width() - x - 8));
    // The second line shows the folder path, home-shortened and elided in the middle so both ends
    // stay readable.
    if (project_->directory) {
        QFont small = font();
        small.setPointSizeF(7.5);
        painter.setFont(small);
        painter.setPen(QColor(150, 150, 150));
        painter.drawText(QRect(x, 21, width() - x - 8, 14), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(homeShortened(*project_->directory),
                                                          Qt::ElideMiddle, width() - x - 8));
    }
}

void ProjectMark::mousePressEvent(QMouseEvent* event) {
    // Only tells the controller; the highlight changes once setState is called with the new
    // selection.
    if (event->button() == Qt::LeftButton) projects_.setSelectedID(project_->id);
}

void ProjectMark::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("워크스페이스 설정…"), this, [this] {
        if (projects_.onSettingsRequested) projects_.onSettingsRequested(*project_);
    });
    auto* remove = menu.addAction(QStringLiteral("워크스페이스 삭제…"), this, [this] {
        if (projects_.onDeleteRequested) projects_.onDeleteRequested(*project_);
    });
    // Deleting is offered only for projects with a folder.
    remove->setEnabled(project_->directory.has_value());
    menu.exec(event->globalPos());
}

void ProjectMark::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ProjectMark::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

SidebarWidget::SidebarWidget(ProjectsController& projects, const AttentionCenter& attention,
                             FileTreeSelection& selection, QWidget* parent)
    : QWidget(parent), projects_(projects), attention_(attention), selection_(selection) {
    // Setting both the window and base colours lets child views such as the file trees pick up the
    // dark scheme.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(30, 33, 39));
    pal.setColor(QPalette::Base, QColor(30, 33, 39));
    pal.setColor(QPalette::AlternateBase, QColor(36, 40, 47));
    pal.setColor(QPalette::WindowText, QColor(200, 200, 200));
    pal.setColor(QPalette::Text, QColor(220, 220, 220));
    pal.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    pal.setColor(QPalette::PlaceholderText, QColor(130, 130, 130));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(4, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("워크스페이스"), header_);
    title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(title, 1);
    // Parented to the sidebar rather than the header because setMode moves it between the header
    // row and the mark list.
    add_ = new QToolButton(this);
    add_->setText(QStringLiteral("+"));
    add_->setAutoRaise(true);
    add_->setFocusPolicy(Qt::NoFocus);
    connect(add_, &QToolButton::clicked, this, [this] {
        if (projects_.onAddRequested) projects_.onAddRequested();
    });
    headerRow->addWidget(add_);
    column->addWidget(header_);

    markList_ = new QVBoxLayout;
    markList_->setSpacing(2);
    column->addLayout(markList_);

    files_ = new QStackedWidget(this);
    noFolder_ = new QLabel(QStringLiteral("폴더 없음 — 무소속 터미널"), files_);
    noFolder_->setTextFormat(Qt::PlainText);
    noFolder_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    files_->addWidget(noFolder_);
    column->addWidget(files_, 1);
    setAcceptDrops(true);
    // Must run last: it needs header_, files_ and markList_ already built, and creates the first
    // marks through rebuildMarks.
    setMode(SidebarMode::full);
}

namespace {

// Only local URLs that are directories count; files and remote URLs in the same drop are ignored.
QStringList droppedFolders(const QMimeData* data) {
    QStringList folders;
    if (!data) return folders;
    for (const auto& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) folders << url.toLocalFile();
    return folders;
}

} // namespace

void SidebarWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Leaving the event unaccepted rejects the drag, so drops without a folder are refused before
    // dropEvent.
    if (!droppedFolders(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void SidebarWidget::dropEvent(QDropEvent* event) {
    const auto folders = droppedFolders(event->mimeData());
    if (folders.isEmpty()) return;
    event->acceptProposedAction();
    // Each folder is reported on its own, in drop order.
    for (const auto& folder : folders)
        if (projects_.onFolderDropped) projects_.onFolderDropped(folder.toStdString());
}

SidebarWidget::~SidebarWidget() = default;

void SidebarWidget::setMode(SidebarMode mode) {
    mode_ = mode;
    const bool full = mode == SidebarMode::full;
    header_->setVisible(full);
    files_->setVisible(full);
    if (full) {
        // Undoes the fixed width of compact mode so the owner can size the full sidebar freely.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        static_cast<QHBoxLayout*>(header_->layout())->addWidget(add_);
        add_->setToolTip(QStringLiteral("워크스페이스 추가 (폴더 선택 또는 파일 관리자에서 드래그)"));
    } else {
        setFixedWidth(compactWidth);
        add_->setToolTip(QStringLiteral("워크스페이스 추가"));
    }
    rebuildMarks();
}

void SidebarWidget::rebuildMarks() {
    for (auto* mark : marks_) {
        // deleteLater is deferred, so the marks are hidden first to vanish at once. The takeAt
        // loop below frees only the layout items, including the compact mode's stretch.
        mark->hide();
        mark->deleteLater();
    }
    marks_.clear();
    while (markList_->count() > 0)
        delete markList_->takeAt(0);
    const bool compact = mode_ == SidebarMode::compact;
    for (const auto& project : projects_.projects()) {
        auto* mark = new ProjectMark(projects_, project, compact, this);
        marks_.push_back(mark);
        markList_->addWidget(mark, 0, compact ? Qt::AlignHCenter : Qt::Alignment());
    }
    // In compact mode the add button follows the last tile, and the stretch keeps the column at
    // the top.
    if (compact) {
        markList_->addWidget(add_, 0, Qt::AlignHCenter);
        markList_->addStretch(1);
    }
    // Right after a rebuild the marks match the projects, so refresh does not rebuild again.
    refresh();
}

void SidebarWidget::refresh() {
    // Marks are compared by pointer and position, so any project added, removed or moved triggers
    // a full rebuild. For example, projects A,B becoming B,A keeps the sizes equal but differs at
    // index 0.
    bool same = marks_.size() == projects_.projects().size();
    for (std::size_t i = 0; same && i < marks_.size(); ++i)
        same = marks_[i]->project() == projects_.projects()[i];
    if (!same) return rebuildMarks();
    // Attention is looked up over all leaf IDs of the project, so any pane in it can give the
    // outline.
    for (auto* mark : marks_)
        mark->setState(projects_.isSelected(*mark->project()),
                       attention_.kind(mark->project()->allLeafIDs()));
    showFileTree();
}

FileTreeWidget* SidebarWidget::fileTree() const {
    auto project = projects_.selected();
    // Also null when the selected project's tree has not been shown yet, since trees are created
    // only in showFileTree.
    if (!project) return nullptr;
    auto it = trees_.find(project->id);
    return it == trees_.end() ? nullptr : it->second;
}

void SidebarWidget::showFileTree() {
    auto project = projects_.selected();
    if (!project || !project->directory) {
        files_->setCurrentWidget(noFolder_);
        return;
    }
    // operator[] inserts a null entry for a project seen for the first time, which the check below
    // fills.
    auto& tree = trees_[project->id];
    if (!tree) {
        tree = new FileTreeWidget(*project->directory, selection_, files_);
        files_->addWidget(tree);
        connect(tree, &FileTreeWidget::openFile, this, &SidebarWidget::fileOpened);
        connect(tree, &FileTreeWidget::leaveTree, this, &SidebarWidget::focusReturned);
    }
    files_->setCurrentWidget(tree);
}

void SidebarWidget::focusFileSearch() {
    if (auto* tree = fileTree()) tree->focusSearch();
}

void SidebarWidget::forgetProject(const Uuid& projectID) {
    auto it = trees_.find(projectID);
    // Unknown IDs, including projects whose tree was never built, are ignored.
    if (it == trees_.end()) return;
    // Taken out of the stack before the deferred deletion, so the stack stops offering it at once.
    files_->removeWidget(it->second);
    it->second->deleteLater();
    trees_.erase(it);
}

} // namespace korvid
