#pragma once
// One list screen of the purchasing workspace: a server page of 20 records, a search field, a
// toolbar chosen by the screen title (suppliers, documents or inquiries), status badges, a pager and
// a message line. Each row keeps its own record, so a sorted table never acts on another row.
// Every request runs on the UI thread through the workspace's PurchasingService.
#include "core/json.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/purchasing/purchasing_page.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ImportJobServiceProxy;
class LovService;
class PurchasingService;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class PurchasingEntityPage : public QWidget, public ReloadablePage, public ImportProgressHost {
  Q_OBJECT
 public:
  using SavePathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                                const QString &filter)>;
  // Picks the supplier for a new related record; empty to stop. Defaults to the "Select Supplier" dialog.
  using SupplierChooser = std::function<std::optional<QString>(QWidget *parent)>;

  PurchasingEntityPage(const QString &title, const QString &path, const QString &icon,
                       const QList<purchasing::ScreenColumn> &columns, PurchasingService *service, LovService *lov,
                       QWidget *parent = nullptr);
  ~PurchasingEntityPage() override;

  void load() override;
  std::optional<Json> selected_item() const;
  std::optional<QString> selected_reference() const;
  void update_actions();

  void open_add();
  void edit();
  void view();
  void change_status(const QString &button_text);
  void workflow(const QString &button_text);
  void filters();
  void export_();
  void import_file();
  void template_();
  void print_document();
  void previous();
  void next();

  QString _import_entity() const;
  // The path of single records: the screen path without a trailing "/list".
  QString record_path() const;

  // The toolbar labels a title shows, in order (Activate/Deactivate as built, before a selection).
  static QStringList toolbar_for(const QString &title);
  static QString export_file_name(const QString &title);
  // The badge text and colour of a status; no colour for a plain one.
  static std::pair<QString, QString> badge(const QString &status);

  const QString &title() const { return title_; }
  const QString &path() const { return path_; }
  int page() const { return page_; }
  const Json &items() const { return items_; }
  const QHash<QString, QPushButton *> &toolbar_buttons() const { return toolbar_buttons_; }
  QLineEdit *search() const { return search_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }

  SavePathChooser choose_save_path;
  SupplierChooser choose_supplier;

 private:
  void show_rows();
  std::optional<QString> pick_supplier();
  // Runs a modal form; true when accepted.
  bool run_modal(class QDialog &dialog);

  QString title_;
  QString path_;
  QList<purchasing::ScreenColumn> columns_;
  PurchasingService *service_;
  LovService *lov_;
  int page_ = 1;
  Json items_ = Json::array();

  QHash<QString, QPushButton *> toolbar_buttons_;
  QLineEdit *search_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *page_label_ = nullptr;
  std::unique_ptr<ImportJobServiceProxy> import_proxy_;
};
