#pragma once
// One list screen of the purchasing workspace: a server page of 20 records, a search field, a
// toolbar chosen by the screen title (suppliers, documents or inquiries), status badges, a pager and
// a message line. Every request runs on the UI thread through the workspace's PurchasingService.
#include "ui/pages/common/list_screen.h"

#include <functional>
#include <optional>

class LovService;
class PurchasingService;

class PurchasingEntityPage : public ListScreen {
  Q_OBJECT
 public:
  // Picks the supplier for a new related record; empty to stop. Defaults to the "Select Supplier" dialog.
  using SupplierChooser = std::function<std::optional<QString>(QWidget *parent)>;

  PurchasingEntityPage(const QString &title, const QString &path, const QString &icon,
                       const QList<ScreenColumn> &columns, PurchasingService *service, LovService *lov,
                       QWidget *parent = nullptr);

  void open_add();
  void edit_selected();
  void view_selected() override;
  void status_action(const QString &action);

  // The path of single records: the screen path without a trailing "/list".
  QString record_path() const;

  // The toolbar labels a title shows, in order (Activate/Deactivate as built, before a selection).
  static QStringList toolbar_for(const QString &title);

  SupplierChooser choose_supplier;

 private:
  std::optional<QString> pick_supplier();

  PurchasingService *service_;
  LovService *lov_;
  const ScreenSpec &row_;
};
