#pragma once
// The one list page of the administration records (companies, branches, users, roles, document
// sequences): a server-paged table with a search box, a status filter over the loaded rows, a toolbar,
// a pager and a message line; CSV export of every matching record; for users a per-row action menu
// (status changes, password reset). Requests run on the UI thread, one at a time.
#include "core/json.h"
#include "services/list_helpers.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AdminService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

// A list answer read as records, pages and record count: a bare list is one page of its length; an
// envelope gives its items (none unless a list), total_pages (1 when missing, null or 0) and
// total_records (null counts as 0, missing is the number of records); anything else is nothing.
struct ItemsPayload {
  Json records = Json::array();
  int total_pages = 1;
  qint64 total_records = 0;
};
ItemsPayload _items_payload(const Json &answer);

// "Companies" -> "Company", "Branches" -> "Branch", "Users" -> "User".
QString singular_title(const QString &plural);
// Whether the user counts as locked: `locked` or `is_locked` true, or the status "LOCKED".
bool _user_locked(const Json &record);
// The entries of a user row's action menu, in order, by the record's status and lock flags.
QStringList user_action_entries(const Json &record);
// The records whose upper-cased status equals the filter; every record for "All statuses".
Json records_with_status(const Json &records, const QString &status_filter);
// The lines of the "Record details" box: "Heading: value" per column except keys "id" and "..._id";
// dates and times in the full layout; missing, null, empty, zero or false values as "—".
QString record_details_text(const Json &record, const ColumnPairs &columns);

class EntityListPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  using FormFactory = std::function<QWidget *(const std::optional<Json> &record)>;
  // Where an export goes: given the proposed file name, the chosen path or an empty text to cancel.
  using ExportPathChooser = std::function<QString(QWidget *parent, const QString &proposed)>;

  EntityListPage(const QString &title, const QString &resource, ColumnPairs columns, AdminService *service,
                 QWidget *parent = nullptr);

  // The current page again with the search box's text as it stands (confirmed or not).
  void load() override;
  void reload_first();
  void change_page(int step);
  void apply_local_filter();

  void add_requested();
  void view_selected();
  void edit_selected();
  void export_rows();
  // The current row's record; without one the user is told to select a record first.
  std::optional<Json> selected_item();

  void change_status(const QString &action);
  void reset_password();
  void _run_row_action(int row, const QString &action);

  const QString &title() const { return title_; }
  const QString &resource() const { return resource_; }
  const ColumnPairs &columns() const { return columns_; }
  const ColumnPairs &display_columns() const { return display_columns_; }
  AdminService *service() const { return service_; }
  const Json &items() const { return items_; }
  int page() const { return page_; }
  int total_pages() const { return total_pages_; }

  FormFactory form_factory;
  ExportPathChooser choose_export_path;

  const QHash<QString, QPushButton *> &buttons() const { return buttons_; }
  QLineEdit *search() const { return search_; }
  QComboBox *status_filter() const { return status_filter_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QPushButton *previous() const { return previous_; }
  QPushButton *next() const { return next_; }
  QLabel *page_label() const { return page_label_; }
  // The "Actions" button of a user row (null on other pages).
  QToolButton *row_actions(int row) const;

 protected:
  // Heading row, toolbar row, table, footer row: subclasses insert between them by position.
  QVBoxLayout *page_layout() const { return layout_; }

 private:
  QWidget *_user_actions(int row, const Json &record);
  void show_items(const ItemsPayload &payload);
  void open_form(const std::optional<Json> &record);

  QString title_;
  QString resource_;
  ColumnPairs columns_;
  ColumnPairs display_columns_;
  AdminService *service_;
  Json items_ = Json::array();
  int page_ = 1;
  int total_pages_ = 1;

  QVBoxLayout *layout_ = nullptr;
  QHash<QString, QPushButton *> buttons_;
  QLineEdit *search_ = nullptr;
  QComboBox *status_filter_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QPushButton *previous_ = nullptr;
  QPushButton *next_ = nullptr;
  QLabel *page_label_ = nullptr;
};
