#pragma once
// What the dashboard shows and how it reads the analytics answer: the card and chart tables, the
// formatting of a key figure and the reading of a chart's points. No widgets here, so the rules can
// be tested and measured without a display.
#include "core/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct DashboardCard {
  QString label;
  QString kpi_key;  // member of the answer's "kpis"
  QString icon_key;
  QString report_module;
  QString report_code;
};

enum class DashboardChartKind { Line, Bar };

struct DashboardChart {
  QString title;
  QString chart_key;  // member of the answer's "charts"
  DashboardChartKind kind;
};

// Grid order of the full layout.
extern const std::vector<DashboardCard> CARDS;
// Tab order.
extern const std::vector<DashboardChart> CHARTS;

// The cards of a layout, in grid order.
std::vector<DashboardCard> dashboard_cards(bool simple_mode);

inline const QString kDashboardPath = QStringLiteral("report-center/analytics/main-dashboard");
inline const QString kNotAuthorized = QStringLiteral("Not authorized");
inline const QString kLoading = QStringLiteral("Loading...");
inline const QString kUnavailable = QStringLiteral("Unavailable");

// A floating-point number, or a text with "." that reads as a number: thousands separators and two
// decimals (half up). A whole number, or a text without "." that reads as one: thousands separators.
// Anything else: its text unchanged.
QString format_kpi_value(const Json &value);
// The card's text for one KPI key of `kpis`: absent or null means the user may not see the figure.
QString kpi_text(const Json &kpis, const QString &kpi_key);

// A member of the answer that must be an object (anything else counts as an empty object).
Json answer_object(const Json &answer, const char *member);
// One chart's point list (anything but a list counts as an empty list).
Json chart_entry(const Json &charts, const QString &chart_key);

struct ChartPoints {
  QStringList categories;
  QList<double> values;
};
// Reads a point list: category from "label", else "code", else empty; value as a number, 0 when
// absent, null or empty. Throws ValidationError for a point that is not an object or a value that is
// not a number.
ChartPoints chart_points(const Json &points);

// "DASH-" and the first eight hex digits of a new random UUID, in capitals.
QString new_dashboard_reference();

// The analytics query: the dates as yyyy-MM-dd and the context references, always sent (empty when
// none is chosen).
Json dashboard_query(const QDate &date_from, const QDate &date_to, const std::optional<QString> &company_ref,
                     const std::optional<QString> &branch_ref);
