#pragma once
// Stands for the dashboard until its real page is installed: same constructor, load and card signal.
#include <QWidget>

class ApiClient;

class PlaceholderDashboardPage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool auto_load = true;
    bool simple_mode = false;
  };
  PlaceholderDashboardPage(ApiClient *client, Options options, QWidget *parent = nullptr);
  void load() {}

 Q_SIGNALS:
  void report_requested(const QString &module_code, const QString &report_code);
};
