#pragma once
// The full page shown in place of the workspace while the server cannot be reached: why the last
// check failed, when one last succeeded, which server is configured, and five actions as signals.
#include "api/connection.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

class ConnectivityPage : public QWidget {
  Q_OBJECT
 public:
  explicit ConnectivityPage(const QString &server_address, QWidget *parent = nullptr);

  void update_failure(const ConnectionResult &result,
                      const std::optional<QString> &last_success = std::nullopt);
  void set_server(const QString &address);

  QLabel *title = nullptr;
  QLabel *status = nullptr;
  QLabel *last_success = nullptr;
  QLabel *server = nullptr;
  QPushButton *retry_button = nullptr;
  QPushButton *network_button = nullptr;
  QPushButton *server_button = nullptr;
  QPushButton *support_button = nullptr;
  QPushButton *exit_button = nullptr;

 Q_SIGNALS:
  void retry_requested();
  void network_settings_requested();
  void server_settings_requested();
  void support_requested();
  void exit_requested();
};
