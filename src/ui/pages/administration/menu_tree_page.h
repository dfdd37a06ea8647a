#pragma once
// The tenant's menu records as a read-only tree, and the same tree for one role with whether the role
// can see each menu. Requests run on the UI thread.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class AdminService;
class LovService;
class PopupLov;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The six column texts of a menu record: label, code, route key, sequence, "Yes"/"No", status.
QStringList menu_columns(const Json &record);
// Where each record goes: the index of its parent record (by `parent_reference`), or -1 for the top
// level when it names no record of the list (or nothing). A child listed before its parent is placed.
std::vector<int> menu_parents(const Json &records);

class MenuTreePage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit MenuTreePage(AdminService *service, QWidget *parent = nullptr);

  // Reads every page of menus and rebuilds the tree; a failure keeps the tree.
  void load() override;

  AdminService *service() const { return service_; }
  const Json &items() const { return items_; }
  QTreeWidget *tree() const { return tree_; }

 protected:
  // Every column as wide as its contents (the last one also takes the spare width).
  void fit_columns();
  QVBoxLayout *page_layout() const { return layout_; }
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  AdminService *service_;
  Json items_ = Json::array();
  QVBoxLayout *layout_ = nullptr;
  QTreeWidget *tree_ = nullptr;
};

class RoleMenuPage : public MenuTreePage {
  Q_OBJECT
 public:
  RoleMenuPage(LovService *lov, AdminService *service, QWidget *parent = nullptr);

  void load() override;
  // Every node: top-level nodes first, then level by level.
  std::vector<QTreeWidgetItem *> _walk() const;
  PopupLov *role() const { return role_; }

 private:
  PopupLov *role_ = nullptr;
};
