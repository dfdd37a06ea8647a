#pragma once
// The one main window: owns the start-up settings, the theme manager, the one ApiClient, the running
// workers and the page stack (sign-in page, connectivity page and, while signed in, the workspace
// shell). It runs the sign-in, the forced password change and sign-out, watches the server with a
// periodic connection check, refreshes the runtime status while a session exists, and applies a
// server address the user chose. Everything here runs on the UI thread; slow work goes to workers.
#include "api/connection.h"
#include "config/app_settings.h"
#include "core/worker.h"
#include "ui/layouts/shell_interface.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class ChangePasswordDialog;
class ConnectivityPage;
class LoginPage;
class QStackedWidget;
class QThreadPool;
class QTimer;
class ThemeManager;
class UpdateFlow;

class ApplicationWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int RUNTIME_STATUS_INTERVAL_MS = 300000;

  // Throws what loading the settings or building the client throws (the loopback-mode refusal).
  explicit ApplicationWindow(QWidget *parent = nullptr);
  ~ApplicationWindow() override;

  // --- sign-in, password change, sign-out ---
  void login(const QString &tenant, const QString &username, const QString &password, bool remember);
  void login_succeeded(bool remember);
  void change_required_password(const QString &current_password, const QString &new_password);
  void password_change_succeeded(const QVariant &result);
  void logout();

  // --- connection monitor and runtime status ---
  void check_connection(bool show_page = true);
  void connection_result(const ConnectionResult &result, bool show_page);
  void refresh_runtime_status();
  void runtime_status_result(const Json &status);
  void runtime_status_failed(const QString &message);
  void change_server();

  // Starts `fn` on `pool`, held in `workers` until it reports.
  template <typename F>
  void run_worker(F fn, std::function<void(const QVariant &)> success,
                  std::function<void(const QString &)> failure) {
    ::run_worker(this, *workers, std::move(fn), std::move(success), std::move(failure));
  }

  // The local time of a successful check as stored: "YYYY-MM-DD HH:MM:SS" and the zone's name.
  static QString connection_time_text(const QDateTime &local);
  // Merges `last_successful_connection` into the settings file. A failed write is logged as one
  // warning per run and otherwise ignored: this runs every interval and the user did not ask for it.
  static bool store_last_success(const QString &text);

  DesktopSettings settings;
  ThemeManager *theme_manager = nullptr;
  std::shared_ptr<ApiClient> client;
  QThreadPool *pool = nullptr;
  WorkerSet *workers = nullptr;
  std::optional<QString> last_success;
  QStackedWidget *stack = nullptr;
  LoginPage *login_page = nullptr;
  ConnectivityPage *connectivity_page = nullptr;
  QPointer<ShellInterface> shell;
  QPointer<ChangePasswordDialog> password_dialog;
  QTimer *timer = nullptr;
  QTimer *runtime_status_timer = nullptr;

  // --- seams: what a session opens and what blocks on the user ---
  // Builds the workspace of a new session.
  ShellFactory make_shell;
  // An information box (title, text); modal by default.
  std::function<void(const QString &title, const QString &text)> show_information;
  // The server address dialog over the current address; the accepted address or nothing.
  std::function<std::optional<QString>(const QString &current_url)> choose_server_address;

  bool update_check_started() const { return update_check_done_; }
  bool connection_check_running() const { return checks_running_ > 0; }
  // The start-up check (it never switches pages) has been started.
  bool first_check_started() const { return first_check_started_; }
  // The once-per-run update check, offer and download.
  UpdateFlow *updates = nullptr;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void start_update_check();
  // The connectivity page joins the stack and the start-up check starts; once.
  void after_first_frame();
  void join_connectivity_page();
  void open_network_settings();
  void show_support();
  bool session_held() const;

  bool update_check_done_ = false;
  bool first_check_started_ = false;
  // Connection checks started and not yet reported.
  int checks_running_ = 0;
};
