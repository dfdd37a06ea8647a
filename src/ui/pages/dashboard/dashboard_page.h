#pragma once
// The first page of the workspace: key-figure cards and charts, all computed by the server in one
// analytics request for a date range and the client's working company and branch. Each card is a
// shortcut to its report (`report_requested`, which the shell passes to its `open_report`).
//
// Loads run on a worker; every load is numbered and only the latest one's report is shown, so an
// older answer (or failure) never replaces a newer one and a load asked for while one runs is never lost.
#include "core/json.h"
#include "core/worker.h"
#include "ui/pages/dashboard/dashboard_tables.h"

#include <QHash>
#include <QWidget>

class ApiClient;
class QChartView;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;

class DashboardPage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // The first load runs right after construction, on a zero-delay timer.
    bool auto_load = true;
    // Seven cards and no charts; fixed for the page's life.
    bool simple_mode = false;
  };

  // `client` may be absent; a load then shows the failure "API client is not available.".
  explicit DashboardPage(ApiClient *client, QWidget *parent = nullptr);
  DashboardPage(ApiClient *client, Options options, QWidget *parent = nullptr);

  // Starts a new analytics request (Refresh, the shell's context changes, the starting context). Asked
  // while one is out, it is made once that one has reported: one further request for any number of
  // asks, with the dates and context of the moment it starts.
  void load();

  bool simple_mode() const { return simple_mode_; }
  // Whether a request of this page is still out.
  bool has_running_request() const { return running_ > 0; }

  // The page's parts, by KPI key and chart key (nothing for a key the layout does not show).
  QLabel *value_label(const QString &kpi_key) const { return value_labels_.value(kpi_key); }
  QPushButton *card_button(const QString &kpi_key) const { return card_buttons_.value(kpi_key); }
  QChartView *chart_view(const QString &chart_key) const { return chart_views_.value(chart_key); }
  QLabel *message_label() const { return message_; }
  QDateEdit *date_from_edit() const { return date_from_; }
  QDateEdit *date_to_edit() const { return date_to_; }
  QPushButton *refresh_button() const { return refresh_; }
  QTabWidget *chart_tabs() const { return tabs_; }

 Q_SIGNALS:
  // A card was clicked: open this report of the report centre.
  void report_requested(const QString &module_code, const QString &report_code);

 private:
  void build_header();
  QWidget *build_card(const DashboardCard &card);
  void show_chart(const DashboardChart &chart, const Json &points);
  void apply_answer(quint64 sequence, const Json &answer);
  void apply_failure(quint64 sequence, const QString &message);
  void start_request(quint64 sequence);

  ApiClient *client_;
  bool simple_mode_;
  WorkerSet workers_;
  quint64 latest_ = 0;
  int running_ = 0;
  // A load was asked for while the request was out.
  bool load_again_ = false;

  QDateEdit *date_from_ = nullptr;
  QDateEdit *date_to_ = nullptr;
  QPushButton *refresh_ = nullptr;
  QLabel *message_ = nullptr;
  QTabWidget *tabs_ = nullptr;
  QHash<QString, QLabel *> value_labels_;
  QHash<QString, QPushButton *> card_buttons_;
  QHash<QString, QChartView *> chart_views_;
  std::vector<DashboardChart> charts_;
};
