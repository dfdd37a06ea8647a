/*
 * Turns a list of JSON points into a finished chart that the caller owns. The points are read
 * first, so a bad one throws before a chart exists, and an empty list returns early with no axes
 * or series. Otherwise both kinds share one pair of axes, and one value belongs to one category.
 */
#include "ui/pages/dashboard/dashboard_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QSet>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace {

// A category axis drops repeated and empty texts, which would shift every later bar under the wrong
// label; invisible zero-width suffixes keep each point's text on screen and its own place on the axis.
QStringList distinct_categories(const QStringList &texts) {
  QStringList out;
  QSet<QString> seen;
  for (QString text : texts) {
    if (text.isEmpty()) text = QString(QChar(0x200B));
    while (seen.contains(text)) text.append(QChar(0x200B));
    seen.insert(text);
    out.append(text);
  }
  return out;
}

}  // namespace

std::unique_ptr<QChart> build_dashboard_chart(const QString &title, const Json &points,
                                              DashboardChartKind kind) {
  const ChartPoints data = chart_points(points);
  auto chart = std::make_unique<QChart>();
  chart->setTitle(title);
  chart->legend()->setVisible(kind == DashboardChartKind::Bar && data.values.size() > 1);
  if (data.values.isEmpty()) {
    chart->setTitle(title + u" - no matching data"_s);
    return chart;
  }

  auto *x_axis = new QBarCategoryAxis;
  x_axis->append(distinct_categories(data.categories));
  auto *y_axis = new QValueAxis;
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);

  if (kind == DashboardChartKind::Line) {
    auto *series = new QLineSeries;
    series->setName(title);
    // The category axis places entry i at position i, so the index serves as the x value.
    for (qsizetype i = 0; i < data.values.size(); ++i) series->append(double(i), data.values[i]);
    y_axis->setLabelFormat(u"%.2f"_s);
    // The series must belong to the chart before it can be attached to the chart's axes.
    chart->addSeries(series);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
  } else {
    auto *set = new QBarSet(title);
    for (double v : data.values) set->append(v);
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
  }
  return chart;
}
