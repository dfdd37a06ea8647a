#pragma once
// What the application window needs of the signed-in workspace. The window builds one shell per
// sign-in through a factory, so the workspace can be swapped without touching the window's logic.
#include "core/json.h"

#include <QWidget>
#include <functional>

class ApiClient;

class ShellInterface : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // After every connection check: transactional work is possible exactly while connected.
  virtual void set_connected(bool connected) = 0;
  // With every runtime status the window fetched (the shell re-applies its menu rules).
  virtual void apply_runtime_status(const Json &status) = 0;
  // A runtime status refresh failed: kitchen order tickets off, the profile emptied.
  virtual void fail_closed_kot() = 0;

 Q_SIGNALS:
  void logout_requested();
  // The working context changed: the window fetches the runtime status again.
  void runtime_status_requested();
};

// Builds the shell of a new session over the window's client.
using ShellFactory = std::function<ShellInterface *(ApiClient *client, QWidget *parent)>;
