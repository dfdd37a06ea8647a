/*
 * Builds the card grid and chart tabs once, then refills them from one server request at a time. A
 * load takes a new sequence number, resets the cards and either starts a worker or leaves a flag
 * for the running one to pick up when it reports. Answers and failures pass through the same
 * number check, so only the newest load changes what is shown. Cards and charts are found again by
 * key, which must therefore be unique within a layout. A chart that cannot be built is replaced by
 * an empty one with a reference, and the others are still drawn.
 */
#include "ui/pages/dashboard/dashboard_page.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/common/sized_font.h"
#include "ui/pages/dashboard/dashboard_charts.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/plain_text.h"

#include <QChart>
#include <QChartView>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Used for both placement and column stretch, so the columns stay equally wide.
constexpr int kCardsPerRow = 4;

// The logger is looked up on the first call and kept for later ones.
spdlog::logger &dashboard_log() {
  static const auto log = logging::logger("brisklane.dashboard");
  return *log;
}

}  // namespace

DashboardPage::DashboardPage(ApiClient *client, QWidget *parent) : DashboardPage(client, Options{}, parent) {}

DashboardPage::DashboardPage(ApiClient *client, Options options, QWidget *parent)
    : QWidget(parent), client_(client), simple_mode_(options.simple_mode), workers_(this) {
  // The layout must be installed before build_header runs, because that method fetches it through
  // layout() and adds its row there.
  auto *root = new QVBoxLayout(this);
  build_header();

  message_ = plain_label(u"Loading authorized live metrics..."_s, this);
  message_->setObjectName(u"secondary"_s);
  message_->setWordWrap(true);
  root->addWidget(message_);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  auto *content_layout = new QVBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);

  auto *grid = new QGridLayout;
  grid->setSpacing(12);
  const std::vector<DashboardCard> cards = dashboard_cards(simple_mode_);
  // Cards fill the grid row by row: index 5 goes to row 5 / 4 = 1, column 5 % 4 = 1.
  for (std::size_t n = 0; n < cards.size(); ++n)
    grid->addWidget(build_card(cards[n]), int(n) / kCardsPerRow, int(n) % kCardsPerRow);
  for (int column = 0; column < kCardsPerRow; ++column) grid->setColumnStretch(column, 1);
  content_layout->addLayout(grid);

  tabs_ = new QTabWidget(content);
  // In simple mode charts_ stays empty, so the loops over it here and in the answer and failure
  // handlers do nothing.
  if (!simple_mode_) charts_ = CHARTS;
  for (const DashboardChart &chart : charts_) {
    auto *view = new QChartView(tabs_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(320);
    chart_views_.insert(chart.chart_key, view);
    tabs_->addTab(view, literal_ampersands(chart.title));
    // The view starts with an empty chart of its own. It carries the title until show_chart
    // replaces it.
    view->chart()->setTitle(chart.title);
  }
  tabs_->setVisible(!simple_mode_);
  content_layout->addWidget(tabs_);
  content_layout->addStretch(1);
  scroll->setWidget(content);
  root->addWidget(scroll, 1);

  // The page is the timer's context object, so the pending load is dropped if the page is
  // destroyed first.
  if (options.auto_load) QTimer::singleShot(0, this, guarded([this] { load(); }));
}

void DashboardPage::build_header() {
  auto *row = new QHBoxLayout;
  auto *title = new QLabel(u"Live Business Dashboard"_s, this);
  sized_font(title, 22, 700, u"background: transparent;"_s);
  row->addWidget(title);
  row->addStretch(1);
  // Pointers to the members let one loop create both fields. Each starts at today's date, so the
  // first load covers a single day.
  const std::pair<QString, QDateEdit **> dates[] = {{u"From"_s, &date_from_}, {u"To"_s, &date_to_}};
  for (const auto &[caption, field] : dates) {
    row->addWidget(new QLabel(caption, this));
    *field = new QDateEdit(QDate::currentDate(), this);
    (*field)->setCalendarPopup(true);
    (*field)->setDisplayFormat(u"yyyy-MM-dd"_s);
    row->addWidget(*field);
  }
  refresh_ = new QPushButton(IconManager::get(u"refresh"_s), u"Refresh"_s, this);
  connect(refresh_, &QPushButton::clicked, this, guarded([this] { load(); }));
  row->addWidget(refresh_);
  static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

QWidget *DashboardPage::build_card(const DashboardCard &card) {
  auto *frame = new QFrame(this);
  frame->setObjectName(u"card"_s);
  auto *layout = new QVBoxLayout(frame);

  // A caption short of room goes onto two lines, so that four cards fit beside the menu at 1024 px.
  auto *button =
      new ElidingPushButton(IconManager::get(card.icon_key), literal_ampersands(card.label), frame);
  button->set_wrapping(true);
  button->setFlat(true);
  button->setToolTip(u"Open %1 report"_s.arg(card.label));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(u"text-align: left; background: transparent; border: none;"_s);
  // Module and code are copied into the handler, because `card` refers to a list that lives only
  // as long as the constructor runs.
  connect(button, &QPushButton::clicked, this,
          guarded([this, module = card.report_module, code = card.report_code] {
            Q_EMIT report_requested(module, code);
          }));
  layout->addWidget(button);

  auto *value = plain_label(kLoading, frame);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sized_font(value, 15, 650, u"background: transparent;"_s);
  layout->addWidget(value);

  // These maps are how answers reach the card later. A second card with the same key would replace
  // the first here and leave its label without updates.
  value_labels_.insert(card.kpi_key, value);
  card_buttons_.insert(card.kpi_key, button);
  return frame;
}

// Taking the number first makes a request already running outdated at once, even though it is left
// to finish. With no client, the failure carries the number just taken and so passes the check in
// apply_failure.
void DashboardPage::load() {
  const quint64 sequence = ++latest_;
  for (QLabel *label : std::as_const(value_labels_)) label->setText(kLoading);
  message_->setText(u"Loading live server-calculated dashboard data..."_s);
  if (!client_) {
    apply_failure(sequence, u"API client is not available."_s);
    return;
  }
  // On a large history one request keeps the server busy for long: a load asked for meanwhile waits
  // for it, and the older answer is dropped by its sequence number.
  if (running_ > 0) {
    load_again_ = true;
    return;
  }
  start_request(sequence);
}

// At most one request runs at a time: load starts one only when running_ is 0, and the follow-up
// starts after the count is back at 0. If request 1 is out and load is called twice, latest_
// becomes 3. Answer 1 is then dropped, and a single request numbered 3 follows.
void DashboardPage::start_request(quint64 sequence) {
  // Built here, before the worker starts: a context change afterwards does not alter this request.
  const Json query = dashboard_query(date_from_->date(), date_to_->date(), client_->current_company_ref(),
                                     client_->current_branch_ref());
  ApiClient *client = client_;
  ++running_;
  // Both outcomes must end here. Otherwise running_ would stay above 0 and later loads would only
  // set the flag. The flag is cleared before the restart, so a load asked for during the new
  // request can set it again.
  const auto reported = [this] {
    --running_;
    if (load_again_ && running_ == 0) {
      load_again_ = false;
      start_request(latest_);
    }
  };
  // The job works on copies of the client pointer and the query and touches no widget.
  run_worker(
      this, workers_, [client, query] { return QVariant::fromValue(client->get(kDashboardPath, query)); },
      [this, sequence, reported](const QVariant &result) {
        apply_answer(sequence, result.value<Json>());
        reported();
      },
      [this, sequence, reported](const QString &message) {
        apply_failure(sequence, message);
        reported();
      });
}

void DashboardPage::apply_answer(quint64 sequence, const Json &answer) {
  if (sequence != latest_ || !answer.is_object()) return;
  // A missing "kpis" member becomes an empty object, so each card then reads "Not authorized" and
  // does not keep its loading text.
  const Json kpis = answer_object(answer, "kpis");
  for (auto it = value_labels_.cbegin(); it != value_labels_.cend(); ++it)
    it.value()->setText(kpi_text(kpis, it.key()));

  const Json charts = answer_object(answer, "charts");
  for (const DashboardChart &chart : charts_) show_chart(chart, chart_entry(charts, chart.chart_key));

  const QDateTime now = QDateTime::currentDateTime();
  message_->setText(u"Live data refreshed at "_s + now.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' +
                    now.timeZoneAbbreviation());
}

void DashboardPage::apply_failure(quint64 sequence, const QString &message) {
  // A failure of an older request says nothing about the figures of the latest one.
  if (sequence != latest_) return;
  // The same reference goes into the log and onto the page, so a reported message can be matched
  // to its log entry.
  const QString reference = new_dashboard_reference();
  dashboard_log().error("dashboard_request_failed reference={} message={}", reference.toStdString(),
                        message.toStdString());
  for (QLabel *label : std::as_const(value_labels_)) label->setText(kUnavailable);
  message_->setText(u"Dashboard unavailable (%1): %2"_s.arg(reference, message));
  // An empty list replaces each chart with its no-data form, so figures from an earlier load do
  // not stay beside the failure message.
  for (const DashboardChart &chart : charts_) show_chart(chart, Json::array());
}

void DashboardPage::show_chart(const DashboardChart &chart, const Json &points) {
  QChartView *view = chart_views_.value(chart.chart_key);
  if (!view) return;
  std::unique_ptr<QChart> built;
  try {
    // A throw leaves `built` null, and the handler below fills it. One unreadable point list thus
    // costs only its own chart.
    built = build_dashboard_chart(chart.title, points, chart.kind);
  } catch (const std::exception &) {
    const QString reference = new_dashboard_reference();
    logging::log_error(dashboard_log(), spdlog::level::err,
                       "dashboard_widget_failed widget=" + chart.chart_key.toStdString() +
                           " reference=" + reference.toStdString(),
                       std::current_exception());
    // An empty list has no point to refuse, so this second build does not fail on the data that
    // caused the first failure.
    built = build_dashboard_chart(u"%1 unavailable (%2)"_s.arg(chart.title, reference), Json::array(),
                                  chart.kind);
  }
  QChart *previous = view->chart();
  // The view takes ownership of the new chart and gives up the old one, which must then be deleted
  // here. Deleting it only after the swap means the view never points to a destroyed chart.
  view->setChart(built.release());
  delete previous;
}
