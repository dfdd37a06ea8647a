#pragma once
// The list screen of every catalog and inventory screen but the dashboard: one server page of 20
// records in a sortable grid, a search field, a toolbar chosen by the screen's title, a pager and a
// message line. Each grid row carries its own record, so sorting never separates a row from it.
// Requests run on the UI thread; only the import dialog and its progress window use the pool.
#include "core/json.h"
#include "services/list_helpers.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CatalogService;
class LovService;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CatalogEntityPage : public QWidget, public ReloadablePage, public ImportProgressHost {
  Q_OBJECT
 public:
  // Where a file goes: given the window title, the proposed name and the filter, the chosen path or
  // an empty text to cancel.
  using SavePathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                                const QString &filter)>;

  // The same with several filters; `selected_filter` receives the one chosen.
  using SavePathFilterChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                                      const QString &filters, QString *selected_filter)>;

  CatalogEntityPage(const QString &title, const QString &path, const QString &icon,
                    const QList<catalog::ScreenColumn> &columns, CatalogService *service, LovService *lov,
                    QWidget *parent = nullptr, bool simple_mode = false);

  void load() override;
  std::optional<Json> selected_item() const;
  std::optional<QString> selected_reference() const;
  void update_actions();

  void open_add();
  void edit_selected();
  void view_selected();
  void activate_selected();
  void deactivate_selected();
  void opening_action(const QString &action);
  void show_filters();
  void export_rows();
  void import_rows(const std::optional<QString> &path = std::nullopt);
  void download_template();
  // The import entity code of the title; empty for screens without imports.
  QString template_entity() const;
  static QString template_entity(const QString &title);
  void previous_page();
  void next_page();

  // The screen kinds by title.
  static bool is_status_screen(const QString &title);
  static bool has_editor(const QString &title);
  static bool offers_edit(const QString &title);
  // Whether the editor behind "Add / New" (and "Edit" where offered) is installed for the title.
  static bool editor_installed(const QString &title);
  // "batch___expiry_inquiry.csv" for "Batch / Expiry Inquiry".
  static QString export_file_name(const QString &title);

  const QString &title() const { return title_; }
  const QString &path() const { return path_; }
  int page() const { return page_; }
  const Json &items() const { return items_; }
  const QString &import_path() const { return import_path_; }
  SavePathChooser choose_save_path;
  SavePathFilterChooser choose_export_path;

  // The attributes-and-values export: the attributes matching the search, every value, the rows.
  struct AttributeExport {
    Json attributes;
    Json values;
    Json rows;
  };
  AttributeExport attribute_export_rows() const;
  int write_attribute_export(const QString &path, const Json &rows) const;
  void export_attributes_and_values();

  const QHash<QString, QPushButton *> &toolbar_buttons() const { return toolbar_buttons_; }
  const QHash<QString, QPushButton *> &workflow_buttons() const { return workflow_buttons_; }
  QLineEdit *search() const { return search_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }
  QPushButton *previous_button() const { return previous_; }
  QPushButton *next_button() const { return next_; }

 private:
  // The product editor's one door: a new product when `reference` is empty; `detail` is the record
  // read first in SIMPLE mode. True when the editor saved.
  static bool product_editor_installed();
  bool open_product_editor(const QString &reference, const std::optional<Json> &detail);
  void show_rows();
  void status_action(const QString &action);

  QString title_;
  QString path_;
  QList<catalog::ScreenColumn> columns_;
  CatalogService *service_;
  LovService *lov_;
  bool simple_mode_;
  int page_ = 1;
  Json items_ = Json::array();
  QString import_path_;

  QHash<QString, QPushButton *> toolbar_buttons_;
  QHash<QString, QPushButton *> workflow_buttons_;
  QLineEdit *search_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *page_label_ = nullptr;
  QPushButton *previous_ = nullptr;
  QPushButton *next_ = nullptr;
};
