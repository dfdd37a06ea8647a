/*
 * Builds the window and its pages, then lets timers and page signals drive it. Requests that run
 * on workers capture a shared_ptr copy of the client and report through run_worker's success and
 * failure callbacks, which change the pages. A sign-in leads to login_succeeded(), which opens
 * either the forced password dialog or a new shell; logout() takes down both and returns to the
 * sign-in page. Connection results, whether from a timer tick, a retry, a server change or a
 * failed status refresh, end in connection_result(), which picks the visible page from the shell
 * and the stack.
 */
#include "app/application_window.h"

#include "api/api_client.h"
#include "api/runtime_status_service.h"
#include "app/startup.h"
#include "app/update_flow.h"
#include "config/api_url_policy.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "platform_gui/network_settings.h"
#include "services/tenant_logo_cache.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/dialogs/server_settings_dialog.h"
#include "ui/layouts/main_shell.h"
#include "ui/pages/connectivity_page.h"
#include "ui/pages/login_page.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/connection_result_variant.h"
#include "ui/widgets/dialog_bounds.h"
#include "ui/widgets/length_limit_notice.h"
#include "ui/widgets/plain_message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }

// A missing key, a value that is not a string and a record that is not an object all give a null
// QString, so a malformed settings file or server document does not throw here.
QString text_member(const Json &record, const char *key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only a JSON true counts: the string "true", the number 1, null and a missing key all give false.
bool true_member(const Json &record, const char *key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

QString error_message(const std::exception &e) { return QString::fromStdString(e.what()); }

}  // namespace

// The order matters. Settings come first because the theme and the server address are read from
// them, the client comes before the connectivity page that is given its base URL, and the worker
// set has to exist before anything calls run_worker().
ApplicationWindow::ApplicationWindow(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle(PRODUCT_NAME);
  setMinimumSize(1024, 680);
  // Never larger than the screen it opens on: a 1024 x 768 counter screen would cut the window's right
  // and bottom edges, the checkout's totals among them.
  QSize start(1280, 760);
  if (const QScreen *shown_on = screen()) start = start.boundedTo(shown_on->availableGeometry().size());
  // With 1024 x 728 available, 1280 x 760 is bounded to 1024 x 728. With 800 x 600 available, the
  // bounded size is raised again to the 1024 x 680 minimum.
  resize(start.expandedTo(minimumSize()));

  settings = AppSettings::load();

  theme_manager = new ThemeManager(qobject_cast<QApplication *>(QCoreApplication::instance()), this);
  // A filter on the application object sees the events of widgets created later too, so dialogs
  // need no set-up of their own. Qt runs the filter installed last first.
  QCoreApplication::instance()->installEventFilter(new LengthLimitNotice(this));
  QCoreApplication::instance()->installEventFilter(new MessageBoxBounds(this));
  QCoreApplication::instance()->installEventFilter(new DialogBounds(this));
  const QString theme = text_member(settings, "theme");
  theme_manager->apply(theme.isEmpty() ? u"SYSTEM"_s : theme, false);
  // The sign-in page's logo is decoded while the rest of the window is built.
  BrandLogo::read_ahead(false);

  const QString address = text_member(settings, "api_base_url");
  // Shared ownership, because worker lambdas copy this pointer: a request still under way keeps
  // the client alive until its lambda is gone.
  client = std::make_shared<ApiClient>(address.isEmpty() ? AppSettings::DEFAULT_API : address);

  pool = QThreadPool::globalInstance();
  workers = new WorkerSet(this);
  // The address is passed as a callback, not as a string: each call gives the address in use at
  // that moment, also after change_server().
  updates = new UpdateFlow(this, workers, [this] { return client->base_url(); });
  const QString stored_success = text_member(settings, "last_successful_connection");
  // Stays nullopt when no successful check was recorded, so an empty text is not taken for a time.
  if (!stored_success.isEmpty()) last_success = stored_success;

  stack = new QStackedWidget(this);
  setCentralWidget(stack);
  login_page = new LoginPage(stack);
  stack->addWidget(login_page);
  stack->setCurrentWidget(login_page);
  // Joins the stack after the first frame: the stack sizes itself by every page it holds, which would
  // load this page's fonts and lay out its text before the sign-in page could paint.
  connectivity_page = new ConnectivityPage(client->base_url(), stack);
  // It is already a child of the stack but not one of its pages. Without this call it would appear
  // together with the stack, loose on top of the sign-in page.
  connectivity_page->hide();

  // This and the next two callables are looked up at each use, so a replacement assigned after
  // construction takes effect at the next sign-in, message or server change.
  make_shell = [](ApiClient *api, QWidget *parent_widget) -> ShellInterface * {
    return new MainShell(api, parent_widget);
  };
  show_information = [this](const QString &title, const QString &text) {
    // Texts here carry server values (a version, a name): never markup.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  // exec() runs its own event loop, so timers and worker results still arrive while the dialog is
  // open. Cancelling gives nullopt, which change_server() takes as nothing to do.
  choose_server_address = [this](const QString &current_url) -> std::optional<QString> {
    ServerSettingsDialog dialog(current_url, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selected_url;
  };

  connect(login_page, &LoginPage::login_requested, this,
          guarded([this](const QString &tenant, const QString &username, const QString &password,
                         bool remember) { login(tenant, username, password, remember); }));
  connect(login_page, &LoginPage::server_settings_requested, this, guarded([this] { change_server(); }));
  connect(connectivity_page, &ConnectivityPage::retry_requested, this,
          guarded([this] { check_connection(); }));
  connect(connectivity_page, &ConnectivityPage::server_settings_requested, this,
          guarded([this] { change_server(); }));
  connect(connectivity_page, &ConnectivityPage::network_settings_requested, this,
          guarded([this] { open_network_settings(); }));
  connect(connectivity_page, &ConnectivityPage::support_requested, this, guarded([this] { show_support(); }));
  connect(connectivity_page, &ConnectivityPage::exit_requested, this,
          guarded([] { QCoreApplication::quit(); }));

  timer = new QTimer(this);
  timer->setInterval(AppSettings::RECHECK_SECONDS * 1000);
  // A tick while a check still runs is skipped: a slow server must not pile up checks.
  connect(timer, &QTimer::timeout, this, guarded([this] {
            // show_page keeps its default of true here: a failed tick replaces the shell with the
            // connectivity page, and the next success brings the shell back.
            if (checks_running_ == 0) check_connection();
          }));
  timer->start();
  // The first check waits for the window's first frame too: its worker thread and connection would
  // otherwise compete with building that frame. A window not shown by the first turn of the event
  // loop goes on then.
  startup::after_first_paint(*this, [this] { after_first_frame(); });
  // Whichever of the two triggers comes first does the work; first_check_started_ turns the later
  // call into a no-op.
  QTimer::singleShot(0, this, guarded([this] {
                       if (!isVisible()) after_first_frame();
                     }));

  // 300000 ms is five minutes. The timer runs for the whole life of the window, and
  // refresh_runtime_status() returns at once on ticks without an access token.
  runtime_status_timer = new QTimer(this);
  runtime_status_timer->setInterval(RUNTIME_STATUS_INTERVAL_MS);
  connect(runtime_status_timer, &QTimer::timeout, this, guarded([this] { refresh_runtime_status(); }));
  runtime_status_timer->start();
}

ApplicationWindow::~ApplicationWindow() {
  // Nothing may wait on a slow server: requests under way and the update download are cut.
  client->shut_down();
  if (updates) updates->cancel_download();
  // The logos on screen must not reach for this client once it is gone.
  TenantLogoCache::clear_client(client.get());
  // The shell and its pages hand the client to pool workers by pointer: let those finish before the
  // client goes with this window.
  delete shell.data();
  // This waits without a time limit for the whole global pool, including work that other code
  // queued there. Cutting the requests first is what keeps the wait short.
  if (pool) pool->waitForDone();
}

// --- sign-in -------------------------------------------------------------------------------------

void ApplicationWindow::login(const QString &tenant, const QString &username, const QString &password,
                              bool remember) {
  // The worker lambda captures the shared_ptr and not `this`, because it runs off the UI thread.
  // It returns nothing: login_succeeded() reads the signed-in user from the client.
  auto api = client;
  run_worker([api, tenant, username, password] { api->login(tenant, username, password); },
             [this, remember](const QVariant &) { login_succeeded(remember); },
             [this](const QString &message) { login_page->show_error(message); });
}

// Takes one of two paths. With password_change_required set, no shell is built, and both outcomes
// of the dialog lead to logout(). Otherwise the shell is built, connected and shown before the
// update notice appears. `remember` stores the server address and nothing else; no credentials are
// written here.
void ApplicationWindow::login_succeeded(bool remember) {
  QElapsedTimer started;
  started.start();
  login_page->set_busy(false);

  if (true_member(client->current_user(), "password_change_required")) {
    // open() returns at once, so the dialog has to live on the heap. WA_DeleteOnClose frees it,
    // and the QPointer password_dialog then reads null by itself.
    auto *dialog = new ChangePasswordDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    password_dialog = dialog;
    connect(dialog, &ChangePasswordDialog::change_requested, this,
            guarded([this](const QString &current, const QString &next) {
              change_required_password(current, next);
            }));
    // Cancelling signs out, so a session that still needs a new password gets no shell.
    connect(dialog, &QDialog::rejected, this, guarded([this] { logout(); }));
    dialog->open();
    return;
  }

  // Covers a sign-in that completes before the first-frame step has run; if the page has already
  // joined, this does nothing.
  join_connectivity_page();
  auto *built = make_shell(client.get(), stack);
  // Kept in a QPointer, so the `if (shell)` tests in late worker callbacks read null once the
  // shell has been deleted.
  shell = built;
  // Connected before the shell is shown, so a signal emitted while it is being shown is received.
  // One emitted inside its constructor is not.
  connect(built, &ShellInterface::logout_requested, this, guarded([this] { logout(); }));
  connect(built, &ShellInterface::runtime_status_requested, this,
          guarded([this] { refresh_runtime_status(); }));
  stack->addWidget(built);
  stack->setCurrentWidget(built);
  // The time covers building, connecting and switching to the shell, but not its first paint,
  // which waits for the event loop.
  logging::logger("brisklane.performance")
      ->info("login_stage stage=shell_construction elapsed_ms={} result=ok", started.elapsed());

  // Reads the copy held by the client. If update_available is missing or not a boolean there is no
  // notice; if the version is missing, its place in the sentence stays blank.
  const Json status = client->runtime_status();
  if (true_member(status, "update_available")) {
    show_information(u"Tarvello - POS Update Available"_s,
                     u"Version %1 is recommended. Use only the trusted Tarvello update instructions."_s.arg(
                         text_member(status, "latest_recommended_app_version")));
  }
  // With the default modal box, this is reached only after the user has closed the notice.
  start_update_check();

  // Done last, so an exception from writing the settings leaves the finished shell in place.
  if (remember) AppSettings::merge_save(Json{{"api_base_url", utf8(client->base_url())}});
}

void ApplicationWindow::start_update_check() {
  // Once per run.
  if (update_check_done_) return;
  // Set before the call, so a check that throws is not started again. logout() does not reset it,
  // and a second sign-in in the same run starts no second check.
  update_check_done_ = true;
  updates->check_for_updates();
}

void ApplicationWindow::change_required_password(const QString &current_password,
                                                 const QString &new_password) {
  auto api = client;
  const Json body = {{"current_password", utf8(current_password)}, {"new_password", utf8(new_password)}};
  run_worker([api, body] { return QVariant::fromValue(api->post(u"auth/change-password"_s, body)); },
             [this](const QVariant &result) { password_change_succeeded(result); },
             [this](const QString &message) {
               // The dialog may have been closed while the request ran; the pointer is then null
               // and the message is dropped.
               if (password_dialog) password_dialog->show_error(message);
             });
}

// Signs out even if the dialog is already gone. If the user cancelled it while the request ran,
// logout() has been called before; this second call finds the tokens cleared and sends nothing to
// the server.
void ApplicationWindow::password_change_succeeded(const QVariant &) {
  if (password_dialog) {
    // Accepting is not a rejection: the sign-out below is the only one.
    password_dialog->disconnect(this);
    password_dialog->accept();
  }
  show_information(u"Password Changed"_s, u"Your permanent password is ready. Sign in again to continue."_s);
  logout();
}

// One of the three is enough. During a forced password change there are tokens but no shell, and
// change_server() must still sign out then.
bool ApplicationWindow::session_held() const {
  return shell || client->access_token().has_value() || client->refresh_token().has_value();
}

// The server is told first, because the request needs the refresh token that clear_tokens() drops.
// The post runs on the calling thread, and a std::exception from it is only logged, so the local
// session ends either way. Repeated calls are fine: the dialog and the shell are each tested
// before they are taken down.
void ApplicationWindow::logout() {
  if (const std::optional<QString> refresh = client->refresh_token()) {
    try {
      client->post(u"auth/logout"_s, Json{{"refresh_token", utf8(*refresh)}});
    } catch (const std::exception &) {
      logging::logger("brisklane.auth")->warn("Server logout could not be confirmed; local session cleared.");
    }
  }
  client->clear_tokens();
  // login_succeeded() reads both of these documents; left in place, one user's password flag or
  // update notice could reach the next session.
  client->set_current_user(Json::object());
  client->set_runtime_status(Json::object());

  if (password_dialog) {
    // Closing a visible dialog rejects it, and `rejected` is connected to logout(). Without this
    // line logout() would be entered again from inside itself.
    password_dialog->disconnect(this);
    password_dialog->close();
    password_dialog = nullptr;
  }
  if (shell) {
    stack->removeWidget(shell);
    // deleteLater() and not delete, because this may be running inside the shell's own
    // logout_requested signal. Clearing the pointer at once makes later results skip the old
    // shell.
    shell->deleteLater();
    shell = nullptr;
  }
  stack->setCurrentWidget(login_page);
  // Only the password is cleared; the other sign-in fields are not touched here.
  login_page->password->clear();
}

// --- connection monitor --------------------------------------------------------------------------

void ApplicationWindow::after_first_frame() {
  if (first_check_started_) return;
  join_connectivity_page();
  first_check_started_ = true;
  check_connection(false);
}

void ApplicationWindow::join_connectivity_page() {
  // indexOf() gives -1 for a widget outside the stack, which makes repeated calls harmless.
  // Inserting behind the sign-in page does not change the page on show.
  if (stack->indexOf(connectivity_page) < 0) stack->insertWidget(1, connectivity_page);
}

// The count goes up before the worker starts and down in whichever callback reports, so the timer
// can see a pending check. Only timer ticks look at it: a retry during a running check starts
// another, and the count is then 2.
void ApplicationWindow::check_connection(bool show_page) {
  auto api = client;
  ++checks_running_;
  run_worker([api] { return QVariant::fromValue(api->check_connection()); },
             [this, show_page](const QVariant &value) {
               // Counted down first, so an exception from connection_result() cannot leave the
               // timer skipping its checks for good.
               --checks_running_;
               connection_result(value.value<ConnectionResult>(), show_page);
             },
             [this, show_page](const QString &message) {
               --checks_running_;
               // An exception leaves only its text, so it is turned into a SERVER result and takes
               // the same path as a check that returned a failure.
               connection_result(ConnectionResult{ConnectionKind::SERVER, message, std::nullopt}, show_page);
             });
}

// HH is the 24-hour form: five past three in the afternoon is written 15:05:00. The zone name
// helps to tell apart the hour that repeats when clocks go back.
QString ApplicationWindow::connection_time_text(const QDateTime &local) {
  return local.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + local.timeZoneAbbreviation();
}

bool ApplicationWindow::store_last_success(const QString &text) {
  static std::atomic<bool> warned{false};
  try {
    AppSettings::merge_save(Json{{"last_successful_connection", utf8(text)}});
    return true;
  } catch (const std::exception &e) {
    // exchange() returns the previous value, so the first failure logs and later ones only return
    // false. The flag is static and therefore shared by the whole process.
    if (!warned.exchange(true))
      logging::logger("brisklane.desktop")
          ->warn("Could not record the last successful connection: {}", e.what());
    return false;
  }
}

// Success leaves the connectivity page only if it is on show, for the shell when there is one and
// for the sign-in page otherwise. Failure updates the connectivity page even while it is hidden,
// then shows it only when show_page is set and the user is not on the sign-in page, which has
// already been given the message.
void ApplicationWindow::connection_result(const ConnectionResult &result, bool show_page) {
  logging::logger("brisklane.connectivity")
      ->info("connection_result kind={} status_code={}", utf8(connection_kind_value(result.kind)),
             result.status_code ? std::to_string(*result.status_code) : std::string("none"));

  if (result.kind == ConnectionKind::CONNECTED) {
    last_success = connection_time_text(QDateTime::currentDateTime());
    // The result is ignored: when the write fails, last_success still holds the time for this run.
    store_last_success(*last_success);
    login_page->show_connection(result.message, true);
    if (shell) shell->set_connected(true);
    if (stack->currentWidget() == connectivity_page)
      stack->setCurrentWidget(shell ? static_cast<QWidget *>(shell.data()) : login_page);
    return;
  }
  login_page->show_connection(result.message, false);
  connectivity_page->update_failure(result, last_success);
  if (shell) shell->set_connected(false);
  if (show_page && stack->currentWidget() != login_page) {
    join_connectivity_page();
    stack->setCurrentWidget(connectivity_page);
  }
}

void ApplicationWindow::refresh_runtime_status() {
  if (!client->access_token()) return;
  auto api = client;
  run_worker(
      [api] {
        // The service keeps a reference to the client; the captured shared_ptr keeps that client
        // alive until status() has returned.
        RuntimeStatusService service(*api);
        return QVariant::fromValue(service.status());
      },
      [this](const QVariant &value) { runtime_status_result(value.value<Json>()); },
      [this](const QString &message) { runtime_status_failed(message); });
}

void ApplicationWindow::runtime_status_result(const Json &status) {
  // login_succeeded() reads the client's copy for its update notice, while an open shell is handed
  // the same document directly.
  client->set_runtime_status(status);
  if (shell) shell->apply_runtime_status(status);
}

// A failed refresh counts as a failed connection. The shell is told through fail_closed_kot() and
// then, by way of connection_result(), through set_connected(false); a later successful check
// leads back from the connectivity page.
void ApplicationWindow::runtime_status_failed(const QString &message) {
  if (shell) shell->fail_closed_kot();
  connection_result(ConnectionResult{ConnectionKind::SERVER, message, std::nullopt}, true);
}

void ApplicationWindow::change_server() {
  const std::optional<QString> chosen = choose_server_address(client->base_url());
  if (!chosen || chosen->isEmpty()) return;
  // Checked before the sign-out and the move, so if it throws, the session and the old address
  // stay as they were.
  if (loopback_only_enabled()) require_loopback_url(*chosen);

  // A session belongs to the server that issued it: sign out there before moving, so no token is
  // ever sent to another address.
  if (session_held()) logout();

  client->set_base_url(*chosen);
  connectivity_page->set_server(client->base_url());
  check_connection(true);
  // check_connection() only starts a worker, so the address is stored before the outcome is known,
  // and one that cannot be reached is stored as well.
  AppSettings::merge_save(Json{{"api_base_url", utf8(client->base_url())}});
}

// --- the connectivity page's other actions -------------------------------------------------------

void ApplicationWindow::open_network_settings() {
  if (!platform_gui::open_network_settings())
    logging::logger("brisklane.desktop")->info("No network settings page is known for this desktop.");
}

void ApplicationWindow::show_support() {
  show_information(u"Tarvello Support"_s,
                   u"Email: %1\nPhone: %2\nWebsite: %3"_s.arg(SUPPORT_EMAIL, SUPPORT_PHONE, WEBSITE));
}

// The destructor repeats shut_down() and cancel_download(), because a window can be destroyed
// without being closed. Both must therefore bear a second call.
void ApplicationWindow::closeEvent(QCloseEvent *event) {
  // The window is going: a check or download under way must not hold it open.
  client->shut_down();
  updates->cancel_download();
  // A std::exception from closing the client is only logged, so the base class still gets the
  // event and the window can close.
  try {
    client->close();
  } catch (const std::exception &e) {
    logging::logger("brisklane.desktop")->warn("Closing the HTTP client failed: {}", utf8(error_message(e)));
  }
  QMainWindow::closeEvent(event);
}
