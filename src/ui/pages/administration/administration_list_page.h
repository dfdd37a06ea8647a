#pragma once
// The one list page of the administration records (companies, branches, users, roles, document
// sequences), on the list screen: a status filter over the loaded rows, the record forms and, for
// users, a per-row action menu (status changes, password reset). Requests run on the UI thread, one at
// a time.
#include "core/json.h"
#include "services/list_helpers.h"
#include "ui/pages/common/list_screen.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AdminService;
class QToolButton;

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
// One entry of a user row's action menu: the step it runs ("view", "edit", "reset_password", or the
// status action "activate", "unlock", "lock", "deactivate") and its caption.
struct UserRowEntry {
  QString step;
  QString caption;
};
// The entries of a user row's action menu, in order, by the record's status and lock flags.
QList<UserRowEntry> user_action_entries(const Json &record);
// The records whose upper-cased status equals the filter; every record for "All statuses".
Json records_with_status(const Json &records, const QString &status_filter);
// The lines of the "Record details" box: "Heading: value" per column except keys "id" and "..._id";
// dates and times in the full layout; missing, null, empty, zero or false values as "—".
QString record_details_text(const Json &record, const ColumnPairs &columns);

class AdministrationListPage : public ListScreen {
  Q_OBJECT
 public:
  using FormFactory = std::function<QWidget *(const std::optional<Json> &record)>;

  AdministrationListPage(const QString &title, const QString &resource, ColumnPairs columns,
                         AdminService *service, QWidget *parent = nullptr);

  void apply_local_filter();

  void open_add();
  void view_selected() override;
  void edit_selected();
  void export_rows() override;

  void status_action(const QString &action);
  void reset_password();
  // Selects the row and runs the entry's `step` (see UserRowEntry).
  void _run_row_action(int row, const QString &step);

  const ColumnPairs &columns() const { return record_columns_; }
  AdminService *service() const { return service_; }

  FormFactory form_factory;

  // The "Actions" button of a user row (null on other pages).
  QToolButton *row_actions(int row) const;

 protected:
  void add_heading(QHBoxLayout *row) override;
  void add_filters(QHBoxLayout *row) override;
  Json fetch_page(const QString &search, int page, int page_size) override;
  Json read_answer(const Json &answer) override { return answer; }
  void show_answer(const Json &answer) override;
  QString load_failure_text(const std::exception &error) override;
  void fill_cell(QTableWidgetItem *item, const ScreenColumn &column, const Json &record) const override;

 private:
  // The current row's record; without one the user is told to select a record first.
  std::optional<Json> chosen_record();
  QWidget *_user_actions(int row, const Json &record);
  void open_form(const std::optional<Json> &record);
  bool users() const { return path() == QStringLiteral("users"); }

  ColumnPairs record_columns_;
  AdminService *service_;
};
