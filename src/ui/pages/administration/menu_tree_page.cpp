/*
 * Builds a tree of menu records: MenuTreePage reads them all, turns each into a row with
 * menu_columns and hangs it under the record whose index menu_parents gives. The refresh button
 * calls the virtual load(), so it also serves RoleMenuPage, which lets the base class rebuild the
 * tree and then fills a seventh column from the role's own list. The reference stored on each node
 * links those two steps. Column widths are fitted again after a load, a resize or a show.
 */
#include "ui/pages/administration/menu_tree_page.h"

#include "core/guarded.h"
#include "services/admin_service.h"
#include "services/list_helpers.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/admin_message.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/popup_lov.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Set on column 0 of each node. RoleMenuPage::load compares it with the role's references, since
// the reference is not among the displayed texts.
constexpr int kMenuReferenceRole = Qt::UserRole + 1;
// The narrowest a code or route-key column is made to let the last column stay in view.
constexpr int kMenuCodeFloor = 110;

}  // namespace

// The order must match the header labels set by MenuTreePage; fit_columns and the tool tips also
// rely on code and route key being columns 1 and 2.
QStringList menu_columns(const Json &record) {
  const bool visible = admin::is_true(record, "visible");
  return {display_member(record, "label"),     display_member(record, "code"),
          display_member(record, "route_key"), display_member(record, "sequence"),
          visible ? u"Yes"_s : u"No"_s,        display_member(record, "status")};
}

std::vector<int> menu_parents(const Json &records) {
  std::vector<int> parents;
  if (!records.is_array()) return parents;
  QHash<QString, int> index;
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    const QString reference = display_member(records[static_cast<std::size_t>(i)], "reference");
    // With duplicate references the first record wins, so children hang under that one.
    if (!reference.isEmpty() && !index.contains(reference)) index.insert(reference, i);
  }
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    const QString parent = display_member(records[static_cast<std::size_t>(i)], "parent_reference");
    int at = parent.isEmpty() ? -1 : index.value(parent, -1);
    // A record naming itself, or a loop of parents, would hang nowhere: such records go to the top.
    QSet<int> path{i};
    // Follows the chain upwards. With record 0 under 1, 1 under 0 and 2 under 0, the walk from 2
    // visits 0 and 1 and meets 0 again, so 2 goes to the top just as 0 and 1 do. Each step adds a
    // new index or ends the loop, so the walk terminates.
    for (int p = at; p >= 0;) {
      if (path.contains(p)) {
        at = -1;
        break;
      }
      path.insert(p);
      const QString up = display_member(records[static_cast<std::size_t>(p)], "parent_reference");
      p = up.isEmpty() ? -1 : index.value(up, -1);
    }
    parents.push_back(at);
  }
  return parents;
}

MenuTreePage::MenuTreePage(AdminService *service, QWidget *parent) : QWidget(parent), service_(service) {
  layout_ = new QVBoxLayout(this);
  auto *toolbar = new QHBoxLayout;
  auto *refresh = icon_button(u"Refresh Tree"_s, u"refresh"_s, this);
  auto *expand = icon_button(u"Expand All"_s, u"view"_s, this);
  auto *collapse = icon_button(u"Collapse All"_s, u"remove"_s, this);
  toolbar->addWidget(refresh);
  toolbar->addWidget(expand);
  toolbar->addWidget(collapse);
  toolbar->addStretch(1);
  layout_->addLayout(toolbar);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabels(
      {u"Menu Label"_s, u"Menu Code"_s, u"Route Key"_s, u"Sequence"_s, u"Visible"_s, u"Status"_s});
  // Columns take their contents' width and the last one the spare width; a stretched label column was
  // squeezed to a few pixels once the codes and route keys were wide.
  tree_->header()->setStretchLastSection(true);
  layout_->addWidget(tree_, 1);
  connect(refresh, &QPushButton::clicked, this, guarded([this] { load(); }));
  connect(expand, &QPushButton::clicked, tree_, &QTreeWidget::expandAll);
  connect(collapse, &QPushButton::clicked, tree_, &QTreeWidget::collapseAll);
}

void MenuTreePage::fit_columns() {
  // Starting from the contents' width lets columns that were cut for a narrow view grow back; it
  // also replaces widths the user dragged.
  for (int c = 0; c < tree_->columnCount(); ++c) tree_->resizeColumnToContents(c);
  // Before the tree is shown its viewport has no settled width to fit to; showEvent runs this
  // again.
  if (!tree_->isVisible()) return;
  // Too wide for the view: the code and route-key columns give up width first (their texts elide and
  // read whole in their tool tips), so the labels and the last column stay in view.
  int excess = -tree_->viewport()->width();
  for (int c = 0; c < tree_->columnCount(); ++c) excess += tree_->columnWidth(c);
  // With a viewport of 600, columns totalling 700 and a route key of 190, the route key loses 80
  // and stops at 110, and the code column is asked for the other 20. A column already below the
  // floor is cut by 0.
  for (int c : {2, 1}) {
    if (excess <= 0) break;
    const int width = tree_->columnWidth(c);
    const int cut = std::min(excess, std::max(0, width - kMenuCodeFloor));
    tree_->setColumnWidth(c, width - cut);
    excess -= cut;
  }
}

void MenuTreePage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  fit_columns();
}

void MenuTreePage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  fit_columns();
}

void MenuTreePage::load() {
  Json records;
  try {
    // Every page: a tenant's menus run past one page of 20.
    records = fetch_all_pages(
        [this](int page, int size) { return service_->list(u"menus"_s, QString(), page, size); }, 20);
  } catch (...) {
    const QString message = admin::failure_text(std::current_exception());
    admin_message(this, QMessageBox::Warning, u"Menus unavailable"_s, message);
    return;
  }
  items_ = records;
  tree_->clear();
  // Node i belongs to record i, the numbering menu_parents uses. All nodes exist before any is
  // attached, so a child may come before its parent.
  std::vector<QTreeWidgetItem *> nodes;
  for (const Json &record : records) {
    auto *node = new QTreeWidgetItem(menu_columns(record));
    node->setData(0, kMenuReferenceRole, display_member(record, "reference"));
    for (int c : {1, 2}) node->setToolTip(c, node->text(c));
    nodes.push_back(node);
  }
  const std::vector<int> parents = menu_parents(records);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (parents[i] < 0)
      tree_->addTopLevelItem(nodes[i]);
    else
      nodes[static_cast<std::size_t>(parents[i])]->addChild(nodes[i]);
  }
  // Expanded before fitting, because rows under a collapsed node are not measured.
  tree_->expandAll();
  fit_columns();
}

RoleMenuPage::RoleMenuPage(LovService *lov, AdminService *service, QWidget *parent)
    : MenuTreePage(service, parent) {
  role_ = new PopupLov(u"Role"_s, u"roles"_s, lov, Json::object(), false, this);
  page_layout()->insertWidget(0, role_);
  page_layout()->insertWidget(
      1, admin::secondary_label(
             u"View-only menu visibility for the selected role. Change authority from Permissions."_s, this));
  tree()->setSelectionMode(QAbstractItemView::NoSelection);
  // Column 6 lies beyond the texts of menu_columns, so it stays blank until load() has the role's
  // answer.
  tree()->setColumnCount(7);
  tree()->headerItem()->setText(6, u"Available to Role"_s);
  connect(role_, &PopupLov::selection_changed, this, guarded([this](const Json &) { load(); }));
}

void RoleMenuPage::load() {
  const std::optional<QString> role = admin::chosen(role_);
  if (!role) {
    tree()->clear();
    return;
  }
  // A failed menu read keeps the earlier tree; the role's menus are still marked on it.
  MenuTreePage::load();
  QSet<QString> available;
  try {
    for (const QString &reference : admin::references_of(service()->role_menus(*role)))
      available.insert(reference);
  } catch (...) {
    const QString message = admin::failure_text(std::current_exception());
    // The rows have no Yes or No at this point, so the tree is emptied instead of being shown
    // without an answer.
    tree()->clear();
    admin_message(this, QMessageBox::Warning, u"Role menus unavailable"_s, message);
    return;
  }
  for (QTreeWidgetItem *node : _walk())
    node->setText(6, available.contains(node->data(0, kMenuReferenceRole).toString()) ? u"Yes"_s : u"No"_s);
  // The base class fitted the columns while the last one was still blank.
  fit_columns();
}

// The list is also the queue: children are appended while it is being read. It is read by index
// because push_back may move the storage and invalidate iterators.
std::vector<QTreeWidgetItem *> RoleMenuPage::_walk() const {
  std::vector<QTreeWidgetItem *> out;
  for (int i = 0; i < tree()->topLevelItemCount(); ++i) out.push_back(tree()->topLevelItem(i));
  for (std::size_t at = 0; at < out.size(); ++at)
    for (int c = 0; c < out[at]->childCount(); ++c) out.push_back(out[at]->child(c));
  return out;
}
