#pragma once
// The list screen of the sales workspace: one server page of records in a table sorted by a column
// (the first, descending, until the user picks one), a search box, a status filter and a date range,
// paging, a message line, and a toolbar chosen by the screen's title. Each row keeps the position of
// its record in the answer, so whatever the sort, the selected row acts on the record the user sees.
// Every request runs on the UI thread; imports leave their progress window with the screen.
#include "core/json.h"
#include "services/list_helpers.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/sales/sales_screens.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ImportJobServiceProxy;
class LovService;
class PopupLov;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SalesPosService;

class EntityPage : public QWidget, public ReloadablePage, public ImportProgressHost {
  Q_OBJECT
 public:
  // How a screen's load asks for its rows.
  enum class LoadRule {
    Paged,  // the service's list with search, page 20 and filters
    Whole,  // GET the path without a query; search, filters and paging play no part
    Ledger,  // paged like a list, for the customer chosen in the picker; no request before one is chosen
  };
  // Where a file goes: given the window title, the proposed name and the filter, the chosen path or
  // an empty text to cancel.
  using SavePathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                                const QString &filter)>;

  static const QStringList STATUS_FILTERS;

  EntityPage(const QString &title, const QString &path, const QString &icon, const QList<ScreenColumn> &columns,
             SalesPosService *service, LovService *lov, QWidget *parent = nullptr, bool simple_mode = false);
  ~EntityPage() override;

  // The toolbar buttons a title gets, in order (the four status buttons among them, shown by record).
  static QStringList toolbar_for(const QString &title);
  static LoadRule load_rule(const QString &path);
  // "sales_history.csv" for "Sales History".
  static QString export_file_name(const QString &title);
  // The import entity of the customer screens; empty elsewhere.
  static QString import_entity(const QString &title);

  void load() override;
  std::optional<QString> selected_ref() const;
  Json selected_item() const;
  void update_actions();
  Json current_filters() const;

  void status_action(const QString &action);
  void print_selected();
  void add();
  void edit();
  void view();
  void close_session();
  void post_return();
  void export_rows();
  void customer_template();
  void import_customers();
  void previous();
  void next();

  const QString &title() const { return title_; }
  const QString &path() const { return path_; }
  const QList<ScreenColumn> &columns() const { return columns_; }
  int page() const { return page_; }
  const Json &rows() const { return rows_; }
  bool simple_mode() const { return simple_mode_; }

  SavePathChooser choose_save_path;

  // Every toolbar button by caption (only the title's buttons exist).
  const QHash<QString, QPushButton *> &buttons() const { return buttons_; }
  QLineEdit *search() const { return search_; }
  QComboBox *status_filter() const { return status_filter_; }
  QDateEdit *date_from() const { return date_from_; }
  QDateEdit *date_to() const { return date_to_; }
  // The ledger screens' customer picker; null on the other screens.
  PopupLov *customer_picker() const { return customer_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }
  QPushButton *previous_button() const { return previous_; }
  QPushButton *next_button() const { return next_; }
  // True while the toolbar sits on a row of its own under the heading (a narrow window).
  bool toolbar_wrapped() const { return toolbar_wrapped_; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void place_toolbar();
  void show_rows();
  QString save_path(const QString &title, const QString &proposed, const QString &filter);

  QString title_;
  QString path_;
  QList<ScreenColumn> columns_;
  SalesPosService *service_;
  LovService *lov_;
  bool simple_mode_;
  int page_ = 1;
  Json rows_ = Json::array();
  // The customer import's job proxy lives as long as the progress window may poll through it.
  std::unique_ptr<ImportJobServiceProxy> import_proxy_;

  QHash<QString, QPushButton *> buttons_;
  QLineEdit *search_ = nullptr;
  QComboBox *status_filter_ = nullptr;
  QDateEdit *date_from_ = nullptr;
  QDateEdit *date_to_ = nullptr;
  PopupLov *customer_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *page_label_ = nullptr;
  QPushButton *previous_ = nullptr;
  QPushButton *next_ = nullptr;
  QLabel *title_label_ = nullptr;
  QWidget *toolbar_ = nullptr;
  QHBoxLayout *heading_ = nullptr;
  QHBoxLayout *toolbar_row_ = nullptr;
  bool toolbar_wrapped_ = false;
};
