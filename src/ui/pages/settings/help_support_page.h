#pragma once
// How to reach support, a diagnostics text with nothing confidential in it, and the published client
// version. The update check is the page's only request.
#include "core/worker.h"

#include <QWidget>

class ApiClient;
class QPushButton;

class HelpSupportPage : public QWidget {
  Q_OBJECT
 public:
  explicit HelpSupportPage(ApiClient *api_client = nullptr, QWidget *parent = nullptr);

  void check_for_updates();
  void show_diagnostics();
  // The five diagnostics lines from the stored settings.
  static QString diagnostics_text();

  QPushButton *diagnostics_button = nullptr;
  QPushButton *update_button = nullptr;
  WorkerSet workers;

 Q_SIGNALS:
  void update_check_done();

 private:
  ApiClient *client_;
};
