#pragma once
// One dashboard chart built from its point list with Qt Charts.
#include "core/json.h"
#include "ui/pages/dashboard/dashboard_tables.h"

#include <QString>
#include <memory>

class QChart;

// The chart titled `title` over `points` (a list). No points: the title ends in " - no matching data"
// and the chart stays empty. The legend shows only for a bar chart of more than one point. Throws
// ValidationError, before anything is built, when a point cannot be read (see chart_points).
std::unique_ptr<QChart> build_dashboard_chart(const QString &title, const Json &points,
                                              DashboardChartKind kind);
