#pragma once
// A minimal signed-in workspace that keeps the window usable until the full workspace stands: it
// names the signed-in user, shows the connection state and offers sign-out.
#include "ui/layouts/shell_interface.h"

class QLabel;
class QPushButton;

class StandInShell : public ShellInterface {
  Q_OBJECT
 public:
  explicit StandInShell(ApiClient *client, QWidget *parent = nullptr);

  void set_connected(bool connected) override;
  void apply_runtime_status(const Json &status) override;
  void fail_closed_kot() override;

  bool connected() const { return connected_; }
  const Json &last_status() const { return status_; }

  QLabel *user = nullptr;
  QLabel *connection = nullptr;
  QLabel *mode = nullptr;
  QPushButton *logout = nullptr;

 private:
  ApiClient *client_;
  bool connected_ = true;
  Json status_ = Json::object();
};
