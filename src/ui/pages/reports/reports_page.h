#pragma once
// The report centre: the server's catalogue of reports the user may run, the filters the chosen report
// accepts, one server-sorted page of rows at a time with the whole result's totals, and the outputs of
// the last run (CSV, XLSX, PDF, print preview, print), each posted to the audit trail.
//
// Requests are made on the UI thread through the client. The grid keeps the server's row order: a
// heading click asks the server for the sort. Outputs always describe the last successful run (its
// report, title and columns), never a report that was only selected since.
#include "core/json.h"
#include "services/report_export_service.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class LovService;
class PdfPreviewDialog;
class PopupLov;
class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The report codes a SIMPLE-mode page keeps.
extern const QStringList SIMPLE_REPORTS;

class ReportsPage : public QWidget, public ReloadablePage, public ReportSelectingPage {
  Q_OBJECT
 public:
  ReportsPage(ApiClient *client, bool simple_mode, QWidget *parent = nullptr);
  ~ReportsPage() override;

  // The page contract: runs the chosen report again with the page's filters and current page.
  void load() override;
  // Selects the module and report and runs it; before the catalogue has arrived the pair is kept and
  // run once it has.
  void select_report(const QString &module_code, const QString &report_code) override;

  void load_catalogue();
  void populate_reports(const QString &module_code);
  void update_action_permissions();
  // The query of the controls as they stand, for the current report (or, for outputs, the last run).
  Json params() const;
  void apply();
  void clear();
  void sort_changed(int column);
  void previous();
  void next();
  void drill_down();

  // Outputs of the last run.
  void export_csv();
  void export_xlsx();
  void export_pdf();
  void preview();
  void print_report();
  // The filter summary that the files carry.
  Json _display_filter_context() const;

  // The folder of the working preview and print PDFs.
  static QString working_folder();

  // --- state, for the shell and tests ---
  const Json &data() const { return data_; }
  const QStringList &columns() const { return columns_; }
  int page() const { return page_; }
  std::optional<Json> current_report() const;

  QLabel *title_label() const { return title_; }
  QLabel *purpose_label() const { return purpose_; }
  QLabel *context_label() const { return context_; }
  QLabel *status_label() const { return status_; }
  QLabel *totals_label() const { return totals_; }
  QComboBox *module_list() const { return modules_; }
  QComboBox *report_list() const { return reports_; }
  QPushButton *filter_toggle() const { return toggle_; }
  QFrame *filter_panel() const { return filter_panel_; }
  QGridLayout *filter_grid() const { return filter_grid_; }
  QGridLayout *action_grid() const { return action_grid_; }
  QTableWidget *table() const { return table_; }
  QPushButton *action_button(const QString &text) const { return action_buttons_.value(text); }
  // Caption and control of a keyed filter (the ReportQuery key), or of "page_size".
  QLabel *filter_caption(const QString &key) const { return _pair(key).caption; }
  QWidget *filter_control(const QString &key) const { return _pair(key).control; }
  QDateEdit *date_edit(const QString &key) const { return dates_.value(key); }
  PopupLov *picker(const QString &key) const { return dimensions_.value(key); }
  QLineEdit *search_edit() const { return search_; }
  QSpinBox *page_size_box() const { return page_size_; }
  LovService *lov() const { return lov_.get(); }

 protected:
  void resizeEvent(QResizeEvent *event) override;

  // Seams for what needs a person: the save dialog, the preview window, the progress of the all-pages
  // download. Tests replace them.
  virtual QString _choose_export_path(const QString &suggested_name);
  virtual std::unique_ptr<PdfPreviewDialog> _make_preview(const QString &path, const QString &title);
  virtual void _show_preview(PdfPreviewDialog &dialog);
  virtual void _page_downloaded(int page, QProgressDialog &progress);

 private:
  struct FilterPair {
    QString key;
    QLabel *caption = nullptr;
    QWidget *control = nullptr;
  };
  struct Run {
    QString module;
    QString report;
    Json definition;  // the ReportDefinition of the run (null when the catalogue had none)
  };
  // Writes the file from the rows as they come, a page at a time.
  using Writer =
      std::function<int(const QString &path, const QString &title, const Json &filters, const Json &totals,
                        const QStringList &columns, const ReportExportService::RowSource &rows)>;

  void _build();
  FilterPair _pair(const QString &key) const;
  bool _run();
  void _reflow_compact_layout(bool force);
  void _toggle_filters(bool hidden);
  // The company picked (nothing once cleared) narrows the branch picker.
  void _company_changed(const std::optional<Json> &item);
  bool _select_now(const QString &module_code, const QString &report_code);
  void _show_result(const Json &answer);
  QString _totals_text(const Json &totals, const QString &currency_code) const;
  Json _query_for(const Json &definition) const;
  void _export(const QString &extension, const Writer &writer);
  // Downloads every page of the current report under the current filters in pages of 200 and hands
  // `write` the first answer's totals and the pages as they arrive; returns what `write` returns.
  int _each_matching_page(
      const std::function<int(const Json &totals, const ReportExportService::RowSource &rows)> &write);
  void _post_audit(const QString &format, const QString &action, std::optional<int> row_count);
  // The last run's title, or `fallback` when the server gave none.
  QString _last_title(const QString &fallback = QStringLiteral("Report")) const;
  bool _has_rows() const;
  // The last run written as a PDF in the working folder and handed to `use`; a run without rows is
  // refused under `title`, and a failure of either step is shown under `failed_title`.
  void _with_pdf(const QString &title, const QString &file_name, const QString &failed_title,
                 const std::function<void(const QString &path)> &use);

  ApiClient *client_;
  bool simple_mode_;
  std::unique_ptr<LovService> lov_;

  // Module -> its reports, in catalogue order (order kept in modules_); empty until a catalogue came.
  QHash<QString, Json> catalogue_;
  std::optional<std::pair<QString, QString>> pending_selection_;
  Json data_;
  QStringList columns_;
  int page_ = 1;
  std::optional<std::pair<QString, QString>> sort_;  // column key and "asc" / "desc", from a heading click
  std::optional<Run> last_run_;
  int last_pairs_per_row_ = 0;
  int last_buttons_per_row_ = 0;

  QLabel *title_ = nullptr;
  QLabel *purpose_ = nullptr;
  QLabel *context_ = nullptr;
  QComboBox *modules_ = nullptr;
  QComboBox *reports_ = nullptr;
  QPushButton *toggle_ = nullptr;
  QFrame *filter_panel_ = nullptr;
  QGridLayout *filter_grid_ = nullptr;
  QGridLayout *action_grid_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *status_ = nullptr;
  QLabel *totals_ = nullptr;
  QComboBox *status_box_ = nullptr;
  QLineEdit *search_ = nullptr;
  QSpinBox *page_size_ = nullptr;
  std::vector<FilterPair> filters_;  // the fifteen keyed filters and "page_size", in layout order
  QHash<QString, PopupLov *> dimensions_;
  QHash<QString, QDateEdit *> dates_;
  QList<QPushButton *> button_order_;
  QHash<QString, QPushButton *> action_buttons_;  // by caption, for a reader of the page
  QList<QPushButton *> export_buttons_;           // on with the report's export permission
  QList<QPushButton *> print_buttons_;            // on with its print permission
};
