#pragma once
// The list screen of the business workspaces: one server page of records in a sortable table, a
// search field, a toolbar built from the screen's action table, a pager and a message line; print,
// CSV export of every matching record, and the import and template road. Each row keeps the position
// of its record in the answer, so whatever the sort, the selected row acts on the record the user
// sees. A workspace gives its look, its actions and its request; what no other workspace does stays
// in its subclass. Every request runs on the UI thread.
#include "core/json.h"
#include "services/list_helpers.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/pages/page_contract.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/screen_spec.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AreaService;
class ImportJobServiceProxy;
class ImportService;
class FlowLayout;
class QComboBox;
class QHBoxLayout;
class QSpacerItem;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

// What a toolbar button does. Behaviour is chosen by this, never by the caption, which is display
// text only and differs between workspaces ("Add / New", "New", "Add").
enum class ListActionId {
  Filters,
  Refresh,
  Add,
  Edit,
  View,
  Print,
  Export,
  Import,
  SampleTemplate,
  Activate,
  Deactivate,
  Block,
  Unblock,
  Submit,
  Inspect,
  Approve,
  Reject,
  Post,
  Reverse,
  Cancel,
  CloseSession,
  PostReturn,
  ProcessRefund,
};

inline size_t qHash(ListActionId id, size_t seed = 0) noexcept { return qHash(static_cast<int>(id), seed); }

// One toolbar button: what it is, caption, icon, what it does, and when it is there.
struct ListAction {
  ListAction(ListActionId id_, QString label_, QString icon_, std::function<void()> run_ = {},
             bool primary_ = false, bool offered_ = true)
      : id(id_),
        label(std::move(label_)),
        icon(std::move(icon_)),
        run(std::move(run_)),
        primary(primary_),
        offered(offered_) {}

  ListActionId id;
  QString label;
  QString icon;
  std::function<void()> run;
  bool primary = false;
  bool offered = true;  // shown on this screen (hidden buttons exist all the same)
  QString permission;   // the code a user needs for it; empty: none
  // Shown for the selected record (an empty object without one), after every load and selection
  // change; empty: as built.
  std::function<bool(const Json &record)> shown_for;
  bool beside_search = false;  // in the search row rather than the toolbar row
};

// A workspace's own button: caption, icon and handler.
struct OwnListAction {
  QString label;
  QString icon;
  std::function<void()> run;
};

// How the workspace's screens look and word their states.
struct ListLook {
  QString object_name{};
  QString trail{};  // "Purchasing / ": a flat icon badge and the line "{trail}{title}" under the title
  QString trail_colour{};
  bool logo = false;  // the compact tenant logo at the end of the heading
  QString search_placeholder{};
  QString ready_text = QStringLiteral("Ready.");
  bool loading_text = true;  // "Loading…" while a page is read
  QString load_failure = QStringLiteral("Unable to load records: ");
  QString count_text = QStringLiteral("%1 matching record(s)");
  QString invalid_answer = QStringLiteral("The server's answer is not a list page.");
  bool bare_lists = false;  // a bare list answer is a page of its own
  bool alternating_rows = true;
  bool icon_pager = true;  // Previous and Next with icons and tooltips
  bool trim_export_search = false;
  QString csv_filter = QStringLiteral("CSV Files (*.csv)");
  QString print_failure = QStringLiteral("Print failed");
  QString filters_note{};  // what Filters says on the message line
  // The colours of the status column's texts by status; with `status_badges` a coloured status reads
  // "● Posted".
  QHash<QString, QString> status_colours{};
  bool status_badges = false;
  // Title, search field and toolbar in one heading row (the toolbar takes a row of its own when the
  // window is too narrow), the filters in a row beneath; the table sorted by its first column,
  // descending, until the user picks one.
  bool inline_heading = false;
  bool first_load = true;               // the first load queued on the event loop, so the screen shows first
  bool sortable = true;                 // the user may sort by a column
  bool search_from_first_page = false;  // Enter in the search field goes back to page 1
  std::optional<QString>
      stretch_column{};  // the column that takes the spare width (see configure_data_table)
};

// The import and template road of a screen that has one.
struct ListImports {
  QString entity{};    // empty: the screen imports nothing
  QString job_area{};  // commits run as server jobs of this area; empty: through the service itself
  QString template_title = QStringLiteral("Download Sample Template");
  bool contract_first = false;  // read the contract before asking for the file
  bool sheet_named_by_entity = false;
  QString template_failure = QStringLiteral("Template failed");
  QString template_saved = QStringLiteral("Saved %1-column sample template to %2");
  QString job_text =
      QStringLiteral("Import is running safely on the server. View the progress window for live status.");
  QString done_text = QStringLiteral("Import completed. The list has been refreshed.");
  bool done_after_load = false;
  bool remember_path = false;
};

class ListScreen : public QWidget, public ReloadablePage, public ImportProgressHost {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 20;

  using Action = ListAction;
  using Look = ListLook;
  using Imports = ListImports;
  using SavePathChooser = ::SavePathChooser;
  // A workspace's own buttons by what they do.
  using OwnActions = QHash<ListActionId, OwnListAction>;
  // Their captions and icons, for a toolbar known before its screen is built.
  using OwnLooks = QHash<ListActionId, std::pair<QString, QString>>;

  ListScreen(const QString &title, const QString &path, const QString &icon,
             const QList<ScreenColumn> &columns, AreaService *service, const ImportService *imports,
             const Look &look, QWidget *parent = nullptr);
  ~ListScreen() override;

  void load() override;
  std::optional<QString> selected_reference() const;
  // The record of the current row; none without one.
  std::optional<Json> selected_item() const;
  virtual void update_actions();

  virtual void view_selected();
  void print_selected();
  virtual void export_rows();
  void import_rows(const std::optional<QString> &path = std::nullopt);
  void download_template();
  void previous_page();
  void next_page();

  // The button `id`: the workspace's own when `own` has it, else one every workspace has (Refresh,
  // View, Print, Export, Import, Sample Template, Filters).
  Action toolbar_action(ListActionId id, const OwnActions &own = {});
  // One every workspace has, with its caption and icon but no handler.
  static Action common_action(ListActionId id);
  // The own buttons `looks` names, each with its handler.
  static OwnActions own_actions(const OwnLooks &looks, const QHash<ListActionId, std::function<void()>> &run);
  // The caption of `id`: the workspace's own in `looks`, else every workspace's.
  static QString caption_of(ListActionId id, const OwnLooks &looks);

  // "batch___expiry_inquiry.csv" for "Batch / Expiry Inquiry".
  static QString export_file_name(const QString &title);

  const QString &title() const { return title_; }
  const QString &path() const { return path_; }
  const QList<ScreenColumn> &columns() const { return columns_; }
  int page() const { return page_; }
  int total_pages() const { return total_pages_; }
  const Json &items() const { return items_; }
  const QString &import_path() const { return import_path_; }
  const Imports &imports() const { return imports_; }

  SavePathChooser choose_save_path;

  // Every toolbar button by what it does (only the screen's buttons exist).
  const QHash<ListActionId, QPushButton *> &toolbar_buttons() const { return toolbar_buttons_; }
  QLineEdit *search() const { return search_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }
  QPushButton *previous_button() const { return previous_; }
  QPushButton *next_button() const { return next_; }
  // The status filter of a screen that has one, else null.
  QComboBox *status_filter() const { return status_filter_; }
  // True while the toolbar sits on a row of its own under the heading (a narrow window).
  bool toolbar_wrapped() const { return toolbar_wrapped_; }

  // A record's member (null when absent or not a record) and a number read from a value.
  static const Json &member(const Json &record, const char *key);
  static long long whole(const Json &value, long long fallback);
  // A member as its value_text (core/text_repair.h).
  static QString text_of(const Json &record, const char *key);

  // One button of the screens' kind: caption and tooltip, icon, filled when primary.
  static QPushButton *action_button(const QString &text, const QString &icon, std::function<void()> handler,
                                    bool primary, QWidget *parent);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  // Builds the screen; subclasses call it once their own members are set.
  void build(const QList<Action> &actions, const QSet<QString> &permissions = {},
             const Imports &imports = Imports());
  // Widgets a workspace puts after the search field (filters), before the search row's buttons.
  virtual void add_filters(QHBoxLayout *row) { Q_UNUSED(row) }
  // The heading row of a screen whose heading is not inline: icon badge, title and trail.
  virtual void add_heading(QHBoxLayout *row);
  // The message line after a failed page request.
  virtual QString load_failure_text(const std::exception &error);
  // Moves by `step` pages, no further than the first and the last, and reads the page.
  virtual void turn_page(int step);
  // The list request for one page with the search text as given.
  virtual Json fetch_page(const QString &search, int page, int page_size);
  // The answer to show, or a failure when it is not one.
  virtual Json read_answer(const Json &answer);
  // The message line for a page with rows.
  virtual QString count_text(const Json &answer, long long records) const;
  // The records an export writes, a page at a time.
  virtual RecordSource export_pages();
  // Every one of them at once.
  Json export_records();
  virtual QString reference_of(const Json &record) const;
  // What a cell shows; the default is `format_table_item` of the column's field.
  virtual void fill_cell(QTableWidgetItem *item, const ScreenColumn &column, const Json &record) const;

  // The status filter, its first entry standing for every status.
  QComboBox *status_combo(const QStringList &statuses);
  // Whether a row is current; without one the user is told to select a record first, under `title`.
  bool row_or_tell(const QString &title);
  // The selected record's reference; without one the user is told `text` under `title`.
  std::optional<QString> reference_or_tell(const QString &title,
                                           const QString &text = QStringLiteral("Select a record first."));
  // Runs `send` with the toolbar button `button` held (BusyButtons; `later`: Ready::Later); a failure is
  // shown under `failure_title`, keeps the rows as they are and answers false. Else `before_reload`
  // runs, the screen reloads and the answer is true.
  bool post_then_reload(std::optional<ListActionId> button, const QString &failure_title,
                        const std::function<void()> &send, bool later = true,
                        const std::function<void()> &before_reload = {});
  // A workflow step of the selected record (see run_workflow), with the toolbar button `button` busy.
  void workflow_step(std::optional<ListActionId> button, const QString &action, bool reason_required);
  // Runs a form; the screen reloads when it answers true, and when a write ended with an unknown outcome.
  void reload_after(const std::function<bool()> &form);
  // Asks where a file goes (through `choose_save_path` when set).
  QString save_path(const QString &title, const QString &proposed, const QString &filter);
  virtual void show_answer(const Json &answer);
  void show_rows();

  AreaService *area() const { return area_; }
  const Look &look() const { return look_; }
  QVBoxLayout *page_layout() const { return layout_; }
  // The layout the toolbar's buttons sit in: beside the search when they go there, else their own row.
  FlowLayout *buttons_layout() const;
  // Puts the buttons beside the search, or in a row of their own when the search row is short of room.
  void place_toolbar();
  // The room between two buttons of a row (the buttons' own row when none is named).
  int button_spacing(const FlowLayout *row = nullptr) const;

  QString title_;
  QString path_;
  QString icon_;
  QList<ScreenColumn> columns_;
  int page_ = 1;
  int total_pages_ = 1;  // as the last page answer named them
  Json items_ = Json::array();
  QHash<ListActionId, QPushButton *> toolbar_buttons_;
  QLabel *message_ = nullptr;

 private:
  AreaService *area_;
  const ImportService *import_service_;
  Look look_;
  Imports imports_;
  QList<Action> actions_;
  QString import_path_;

  QVBoxLayout *layout_ = nullptr;
  QHBoxLayout *search_row_ = nullptr;
  FlowLayout *toolbar_row_ = nullptr;
  QLineEdit *search_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *page_label_ = nullptr;
  QPushButton *previous_ = nullptr;
  QPushButton *next_ = nullptr;
  QComboBox *status_filter_ = nullptr;
  QLabel *title_label_ = nullptr;
  QWidget *toolbar_ = nullptr;
  QHBoxLayout *heading_ = nullptr;
  QHBoxLayout *wrap_row_ = nullptr;
  bool toolbar_wrapped_ = false;
  // The buttons a selection shows keep the room the widest row of the page would show, so that no
  // other button moves under the pointer when the selection changes; a row short of room gives that
  // reserve up first, so no button is cut for it.
  QSpacerItem *selection_room_ = nullptr;
  FlowLayout *selection_row_ = nullptr;
  int selection_width_ = 0;
  int selection_buttons_width(const Json &record) const;
  void reserve_selection_room();

  // The first cell of the current row, which keeps the row's record position and reference.
  const QTableWidgetItem *current_first_cell() const;
};
