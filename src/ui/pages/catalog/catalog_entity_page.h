#pragma once
// The list screen of every catalog and inventory screen but the dashboard: one server page of 20
// records in a sortable grid, a search field, a toolbar chosen by the screen's title, a pager and a
// message line. Requests run on the UI thread; only the import dialog and its progress window use the pool.
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/pages/common/list_screen.h"

#include <functional>
#include <optional>

class CatalogService;
class LovService;
class QSpacerItem;

class CatalogEntityPage : public ListScreen {
  Q_OBJECT
 public:
  // A save-file chooser with several filters; `selected_filter` receives the one chosen.
  using SavePathFilterChooser =
      std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                            const QString &filters, QString *selected_filter)>;

  CatalogEntityPage(const QString &title, const QString &path, const QString &icon,
                    const QList<ScreenColumn> &columns, CatalogService *service, LovService *lov,
                    QWidget *parent = nullptr, bool simple_mode = false);

  void update_actions() override;

  void open_add();
  void edit_selected();
  void view_selected() override;
  // Activate or Deactivate the selected record, its button held.
  void status_action(ListActionId button);
  // A step of the opening-stock workflow on the selected document.
  void workflow_action(const QString &action);
  // Attributes and Values writes its attributes with every value, as a workbook or CSV.
  void export_rows() override;
  // The import entity code of the title; empty for screens without imports.
  static QString import_entity(const QString &title);

  // The screen kinds by title.
  static bool is_status_screen(const QString &title);
  static bool has_editor(const QString &title);
  static bool offers_edit(const QString &title);

  // Attributes and Values asks for the format too.
  SavePathFilterChooser choose_export_path;

  const QHash<QString, QPushButton *> &workflow_buttons() const { return workflow_buttons_; }

 protected:
  QString reference_of(const Json &record) const override;
  QString count_text(const Json &answer, long long records) const override;

 private:
  // The product editor's one door: a new product when `reference` is empty; `detail` is the record
  // read first in SIMPLE mode. True when the editor saved.
  bool open_product_editor(const QString &reference, const std::optional<Json> &detail);
  // The read's answer; none when it failed, after a warning under the title.
  std::optional<Json> read_or_warn(const QString &failure_title, const std::function<Json()> &read);
  // The selected record's detail from `path`, the same way.
  // `for_edit`: only an answer that is the selected record is taken.
  std::optional<Json> read_detail(const QString &path, const QString &failure_title, bool for_edit = false);

  CatalogService *service_;
  LovService *lov_;
  bool simple_mode_;
  const ScreenSpec &row_;
  // An opening-stock button by its step ("edit" is the toolbar's Edit).
  QPushButton *opening_button(const QString &step) const;
  QHash<QString, QPushButton *> workflow_buttons_;
  // Holds the room of the steps a status does not show, so the toolbar keeps one width and its place
  // whatever row is selected.
  QSpacerItem *workflow_room_ = nullptr;
  int workflow_width_ = 0;
};
