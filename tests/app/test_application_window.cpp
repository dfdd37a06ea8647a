/*
 * Drives a real ApplicationWindow against a sandbox server, from start-up and sign-in through
 * connection checks, forced password change and sign-out to a change of server and stored
 * settings. Before a test builds its window, init() puts the server's address in the environment
 * and sends log lines to a string. Tests then call open_window(), and sign_in() where they need a
 * session; both turn the event loop until the window's workers are done, so later checks see a
 * settled state. Callbacks stand in for the information box and the server address dialog, so no
 * modal dialog waits for a user. Results are read from the window's widgets and client, the
 * server's recorded requests, the captured log and the list of unhandled errors.
 */
#include "api/api_client.h"
#include "app/application_window.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/layouts/main_shell.h"
#include "ui/pages/connectivity_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/login_page.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <spdlog/sinks/ostream_sink.h>

#include <functional>
#include <map>
#include <sstream>
#include <utility>

namespace test_application_window {

using namespace Qt::StringLiterals;

namespace {

std::string s(const QString &text) { return text.toStdString(); }

// The match is exact on the route without its query, written relative to the API address, as in
// "auth/logout". It tells only that such a request arrived, not how often or how it was answered.
bool requested(SandboxFixture &server, const std::string &method, const std::string &route) {
  for (const auto &r : server.requests().all())
    if (r.method == method && r.route == route) return true;
  return false;
}

// Counts without overlap, since each search starts behind the previous match: "aa" occurs once in
// "aaa". `part` must not be empty, or the search would advance by zero and never end.
int occurrences(const std::string &text, const std::string &part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Calls `seen` at each paint of the widget it watches.
class PaintWatch : public QObject {
 public:
  // The parent owns the watch, but the watch does not attach itself: the caller must also install
  // it as an event filter on the widget.
  PaintWatch(QObject *parent, std::function<void()> seen) : QObject(parent), seen_(std::move(seen)) {}

 protected:
  // A filter runs before the widget handles the event, so `seen_` sees the state as it was before
  // that frame was drawn. Returning false lets the paint go on as usual.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) seen_();
    return false;
  }

 private:
  std::function<void()> seen_;
};

}  // namespace

// Qt Test runs init() and cleanup() around every test slot, and around every row of a slot that
// has a matching `_data` function, so no window or server is carried from one run to the next.
class TestApplicationWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SandboxFixture> server;
  std::unique_ptr<ApplicationWindow> window;
  QStringList boxes;                     // "title: text" of each information box
  // An empty value stands for a cancelled dialog.
  std::optional<QString> chosen_server;  // what the server address dialog answers
  // The log sink keeps a reference to this stream, so the stream must outlive the sink that init()
  // installs.
  std::ostringstream log;
  // The what() text of each exception that reaches the handler set in init().
  QStringList unhandled;

  // Replaces the dialogs before the event loop gets a turn, then waits until the start-up check
  // has been applied. Tests that need to watch the time before that check build the window
  // themselves.
  void open_window() {
    window = std::make_unique<ApplicationWindow>();
    window->show_information = [this](const QString &title, const QString &text) {
      boxes << title + u": "_s + text;
    };
    // The answer is read when the dialog is asked for, not here, so a test can set `chosen_server`
    // after the window is open.
    window->choose_server_address = [this](const QString &) { return chosen_server; };
    // The first check runs on a worker from the first turn of the event loop.
    QTRY_VERIFY(window->first_check_started() && window->workers->empty());
  }

  // Null when there is no shell or when it is not a MainShell, so tests use it both as a check and
  // for access.
  MainShell *shell() { return qobject_cast<MainShell *>(window->shell.data()); }

  // Fills in the form and submits it as a user would, but does not judge the outcome. That lets it
  // serve an account that ends at the password dialog instead of the shell.
  void sign_in(const DemoUser &user) {
    window->login_page->tenant->setText(QString::fromUtf8(user.tenant));
    window->login_page->username->setText(QString::fromUtf8(user.username));
    window->login_page->password->setText(QString::fromUtf8(user.password));
    window->login_page->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!window->login_page->submitting(), 15000);
    // The end of the submission does not mean the end of the work it set off, so the remaining
    // workers are awaited as well.
    QTRY_VERIFY(window->workers->empty());
  }

  QString logged() const { return QString::fromStdString(log.str()); }

 private Q_SLOTS:
  // Everything here must be in place before a window is built, as the window takes its server
  // address from this environment and logs from its first check on.
  void init() {
    server = std::make_unique<SandboxFixture>();
    // With this set, the window refuses an API address that is not on this machine. The two tests
    // that write settings unset it for themselves.
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", server->base_url().toUtf8());
    boxes.clear();
    unhandled.clear();
    chosen_server.reset();
    log.str(std::string());
    logging::set_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(log)}, {});
    // Tests look for the info line "connection_result", which a stricter level would drop.
    for (const char *name : {"brisklane.auth", "brisklane.desktop", "brisklane.connectivity"})
      logging::logger(name)->set_level(spdlog::level::info);
    guard::set_unhandled_error_handler([this](std::exception_ptr e) {
      try {
        // An exception_ptr gives access to its exception only by throwing it again.
        std::rethrow_exception(e);
      } catch (const std::exception &x) {
        unhandled << QString::fromUtf8(x.what());
      }
    });
  }
  // The window goes first, while its server still exists. The handler captures this object and the
  // two variables affect the whole process, so they are taken back too.
  void cleanup() {
    window.reset();
    server.reset();
    logging::reset();
    guard::set_unhandled_error_handler({});
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");
  }

  void builds_the_start_state() {
    open_window();
    QCOMPARE(window->windowTitle(), u"Tarvello - POS"_s);
    QCOMPARE(window->minimumSize(), QSize(1024, 680));
    // It opens at 1280 x 760 where the screen has room, else as large as the screen leaves it.
    const QSize room = window->screen()->availableGeometry().size();
    // On a screen with 1920 x 1040 free the window gets its full 1280 x 760. With 1024 x 600 free
    // it is first cut to that, then raised to 1024 x 680, because the minimum size wins over the
    // screen.
    QCOMPARE(window->size(), QSize(1280, 760).boundedTo(room).expandedTo(window->minimumSize()));
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QCOMPARE(window->connectivity_page->server->text(), u"Server: "_s + server->base_url());
    // In milliseconds: five minutes.
    QCOMPARE(window->runtime_status_timer->interval(), 300000);
    QVERIFY(window->timer->isActive());
    QCOMPARE(window->login_page->status->text(), u"Cloud Connected"_s);
    QVERIFY(window->last_success.has_value());
    QVERIFY(logged().contains(u"connection_result kind=connected status_code=200"_s));
  }

  // A shown window paints its first frame before the start-up check starts and before the
  // connectivity page joins the stack; one never shown gets both all the same.
  void start_up_work_follows_the_first_frame_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("never shown") << false;
  }
  void start_up_work_follows_the_first_frame() {
    QFETCH(bool, shown);
    // Built without open_window(), which would turn the event loop before the paint filter is
    // attached.
    window = std::make_unique<ApplicationWindow>();
    // At each paint of the window: whether the check had started, and whether the connectivity page
    // was in the stack.
    QList<std::pair<bool, bool>> at_paint;
    // The lambda runs later but refers to the local list, so the watch must not outlive this
    // function. indexOf gives -1 for a page that is not in the stack.
    auto *watch = new PaintWatch(window.get(), [&] {
      at_paint.append(
          {window->first_check_started(), window->stack->indexOf(window->connectivity_page) >= 0});
    });
    window->installEventFilter(watch);
    if (shown) window->show();
    QTRY_VERIFY(window->first_check_started() && window->workers->empty());
    QCOMPARE(window->login_page->status->text(), u"Cloud Connected"_s);
    QCOMPARE(window->stack->indexOf(window->connectivity_page), 1);
    // Joining the stack must not bring the page to the front.
    QVERIFY(!window->connectivity_page->isVisible());
    if (shown) {
      QVERIFY(!at_paint.isEmpty());
      // Only the first paint is bound to precede both; later frames may come after either.
      QCOMPARE(at_paint.first(), std::make_pair(false, false));
      QVERIFY(window->login_page->isVisible());
    } else {
      QVERIFY(at_paint.isEmpty());
    }
    // Destroys the watch, a child of the window, before the list it writes to goes out of scope.
    window.reset();
  }

  void sign_in_outcome_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("server_up");
    QTest::addColumn<QString>("status");  // empty: signed in
    QTest::newRow("success") << u"Admin#2026"_s << true << QString();
    QTest::newRow("wrong password") << u"nope"_s << true
                                    << u"Business code, username, or password is incorrect."_s;
    QTest::newRow("server down")
        << u"Admin#2026"_s << false
        << u"Tarvello cloud is currently unavailable. Please check your connection and try again."_s;
  }
  void sign_in_outcome() {
    QFETCH(QString, password);
    QFETCH(bool, server_up);
    QFETCH(QString, status);
    open_window();
    // Stopped only after the window has opened, so the start-up check succeeds and the sign-in
    // alone meets the dead server.
    if (!server_up) server->sandbox().stop();
    window->login_page->tenant->setText(u"DEMO"_s);
    window->login_page->username->setText(u"admin"_s);
    window->login_page->password->setText(password);
    window->login_page->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!window->login_page->submitting(), 15000);
    if (status.isEmpty()) {
      QVERIFY(shell());
      QCOMPARE(window->stack->currentWidget(), window->shell.data());
      QVERIFY(window->client->access_token());
      QVERIFY(window->update_check_started());
      QCOMPARE(boxes, QStringList());
    } else {
      QVERIFY(!window->shell);
      QCOMPARE(window->stack->currentWidget(), window->login_page);
      QCOMPARE(window->login_page->status->text(), status);
      // The button must be usable again for another try.
      QVERIFY(window->login_page->login->isEnabled());
      QVERIFY(!window->client->access_token());
    }
  }

  // A sign-in asks each thing once: on a large history one analytics request keeps the server busy
  // for long, and a second one alike would only wait behind it.
  void sign_in_sends_each_request_once() {
    open_window();
    // Drops the requests of the start-up check, so that only those of the sign-in are counted.
    server->clear_requests();
    sign_in(demo::admin);
    auto *dashboard = window->shell->findChild<DashboardPage *>();
    QVERIFY(dashboard);
    // The dashboard loads for the selected branch, so the test waits for the branch, for the
    // dashboard's own requests and for the window's workers together.
    QTRY_VERIFY(shell()->branch_picker()->selected_key() && !dashboard->has_running_request() &&
                window->workers->empty());
    // Lets pooled work finish, then turns the event loop a little longer, so that a late duplicate
    // would still be recorded before the count.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(200);
    std::map<std::string, int> sent;
    // Method, route, query and body form the key, so one route asked with two different queries
    // counts as two requests. Two fully equal ones count 2 and are listed with "x2".
    for (const auto &r : server->requests().all())
      ++sent[r.method + ' ' + r.route + '?' + r.query + ' ' + r.body];
    QStringList repeated;
    for (const auto &[request, times] : sent)
      if (times > 1) repeated << QString::fromStdString(request) + u" x"_s + QString::number(times);
    QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(u"; "_s)));
    // Asked separately because the search for repeats would pass both a request that was never
    // sent and two that differ only in their query.
    QCOMPARE(server->requests().matching("GET", "runtime-status").size(), std::size_t(1));
    const auto analytics = server->requests().matching("GET", "report-center/analytics/main-dashboard");
    QCOMPARE(analytics.size(), std::size_t(1));
    QVERIFY(!analytics.front().params.find("branch_ref")->second.empty());  // the final context's figures
  }

  void update_notice_comes_with_the_shell() {
    // Set up before the window opens, because the sign-in itself asks for the runtime status.
    server->faults().fail("GET", "runtime-status", 200,
                          Json{{"update_available", true},
                               {"latest_recommended_app_version", "1.0.8.0"},
                               {"operating_profile", Json::object()}});
    open_window();
    sign_in(demo::admin);
    QVERIFY(shell());
    QCOMPARE(boxes,
             QStringList{u"Tarvello - POS Update Available: Version 1.0.8.0 is recommended. Use only the "
                         u"trusted Tarvello update instructions."_s});
  }

  void forced_change_then_sign_out() {
    open_window();
    sign_in(demo::newhire);
    QVERIFY(!window->shell);
    QVERIFY(window->password_dialog);
    QVERIFY(window->password_dialog->isVisible());
    // The update check belongs to a finished sign-in, and a pending password change is not one.
    QVERIFY(!window->update_check_started());

    // The server's refusal keeps the dialog open with its sentence.
    ChangePasswordDialog *dialog = window->password_dialog;
    dialog->current_password->setText(u"Welcome#2026"_s);
    dialog->new_password->setText(u"short"_s);
    dialog->confirm_password->setText(u"short"_s);
    dialog->submit();
    // The button becomes enabled again once the server has answered, which marks the end of the
    // attempt.
    QTRY_VERIFY(dialog->submit_button->isEnabled());
    QVERIFY(dialog->error->text().startsWith(u"The new password must have at least 12 characters"_s));
    QVERIFY(dialog->isVisible());

    dialog->new_password->setText(u"Permanent#2026x"_s);
    dialog->confirm_password->setText(u"Permanent#2026x"_s);
    dialog->submit();
    QTRY_COMPARE(
        boxes,
        QStringList{u"Password Changed: Your permanent password is ready. Sign in again to continue."_s});
    QTRY_VERIFY(!window->password_dialog);
    QVERIFY(!window->shell);
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QVERIFY(window->login_page->password->text().isEmpty());
    QVERIFY(!window->client->access_token());
    QVERIFY(!window->client->refresh_token());
    QVERIFY(requested(*server, "POST", "auth/logout"));
    // Signs in at the server directly, past the window, to show that the new password was really
    // stored there.
    QVERIFY(server->login_raw(u"DEMO"_s, u"newhire"_s, u"Permanent#2026x"_s).ok());
  }

  void cancelled_change_signs_out() {
    open_window();
    sign_in(demo::newhire);
    QVERIFY(window->password_dialog);
    // Copied before the dialog is rejected, since the client forgets its tokens then.
    const QString refresh = window->client->refresh_token().value_or(QString());
    QVERIFY(!refresh.isEmpty());
    window->password_dialog->reject();
    QTRY_VERIFY(!window->password_dialog);
    QVERIFY(!window->shell);
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QVERIFY(window->login_page->password->text().isEmpty());
    QCOMPARE(window->login_page->tenant->text(), u"DEMO"_s);
    QVERIFY(!window->client->access_token());
    QCOMPARE(window->client->current_user(), Json::object());
    // Clearing the client would not show that the server ended the session. Offering it the saved
    // token does: a live session would not answer 401.
    const SandboxReply refreshed = server->send("POST", "auth/refresh", Json{{"refresh_token", s(refresh)}});
    QCOMPARE(refreshed.status, 401);
  }

  void sign_out_data() {
    QTest::addColumn<bool>("server_up");
    QTest::newRow("server confirms") << true;
    QTest::newRow("server unreachable") << false;
  }
  void sign_out() {
    QFETCH(bool, server_up);
    open_window();
    sign_in(demo::admin);
    // The guarded pointer turns null when the shell is deleted, which makes its deletion visible
    // to the test.
    QPointer<ShellInterface> first = window->shell;
    QVERIFY(first);
    const QString refresh = window->client->refresh_token().value_or(QString());
    if (!server_up) server->sandbox().stop();
    Q_EMIT first->logout_requested();
    // Checked without waiting: the local session must be gone when the signal returns, whether or
    // not the server can be reached. Only the shell's deletion is left to the event loop.
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QVERIFY(window->login_page->password->text().isEmpty());
    QVERIFY(!window->client->access_token());
    QVERIFY(!window->client->refresh_token());
    QCOMPARE(window->client->runtime_status(), Json::object());
    QTRY_VERIFY(!first);
    QCOMPARE(logged().contains(u"Server logout could not be confirmed; local session cleared."_s),
             !server_up);
    if (!server_up) return;

    bool body_ok = false;
    // The server's record keeps tokens redacted, so the expected body is redacted in the same way
    // before the comparison.
    for (const auto &r : server->requests().all())
      if (r.route == "auth/logout")
        body_ok = r.json() == Json{{"refresh_token", RecordedRequest::redacted(s(refresh))}};
    QVERIFY(body_ok);
    // Nothing left to refresh: the status timer has no work.
    server->clear_requests();
    window->refresh_runtime_status();
    // No wait here either, as the point is that the call starts no worker at all without a
    // session.
    QVERIFY(window->workers->empty());

    // A second sign-in builds a fresh shell.
    sign_in(demo::admin);
    QVERIFY(window->shell);
    // The sign-in page and the connectivity page hold 0 and 1. A first shell left in the stack
    // would push this one to 3 and the count to 4.
    QCOMPARE(window->stack->indexOf(window->shell), 2);
    QCOMPARE(window->stack->count(), 3);
  }

  void first_check_never_switches_pages() {
    server->faults().fail("GET", "health", 503, Json{{"status", "maintenance"}});
    open_window();
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QCOMPARE(window->login_page->status->text(), u"Connection unavailable"_s);
    // The connectivity page is filled in although it is not shown.
    QCOMPARE(window->connectivity_page->title->text(), u"Tarvello - POS Server Unavailable"_s);
    QCOMPARE(window->connectivity_page->status->text(),
             u"Connection status: Tarvello - POS is undergoing maintenance."_s);
    QVERIFY(logged().contains(u"connection_result kind=maintenance status_code=503"_s));
  }

  void failed_check_shows_the_connectivity_page_until_one_succeeds() {
    open_window();
    sign_in(demo::admin);
    QVERIFY(shell());
    const QString last = window->last_success.value_or(QString());
    QVERIFY(!last.isEmpty());

    // The periodic check itself (its interval comes from CONNECTION_RECHECK_SECONDS).
    server->faults().fail("GET", "health", 502, Json{{"detail", "bad gateway"}}, Faults::kAlways);
    window->timer->setInterval(20);
    QTRY_COMPARE(window->stack->currentWidget(), window->connectivity_page);
    QVERIFY(!shell()->is_connected());
    QCOMPARE(window->connectivity_page->status->text(),
             u"Connection status: Tarvello - POS Server Unavailable"_s);
    QCOMPARE(window->connectivity_page->last_success->text(), u"Last successful connection: "_s + last);

    server->faults().clear();
    // The session survived the outage, so the way back leads to the shell and not to the sign-in
    // page.
    QTRY_COMPARE(window->stack->currentWidget(), window->shell.data());
    QVERIFY(shell()->is_connected());
  }

  // A failure never pulls a signed-out user off the sign-in page, nor does it leave the
  // connectivity page. A success leaves that page for the shell with a session, and for sign-in
  // without one.
  void page_rules_of_a_check_data() {
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<bool>("from_connectivity");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QString>("shown");
    QTest::newRow("signed out, failure over the sign-in page") << false << false << false << u"login"_s;
    QTest::newRow("signed out, success from the connectivity page") << false << true << true << u"login"_s;
    QTest::newRow("signed out, failure stays on the connectivity page")
        << false << true << false << u"connectivity"_s;
    QTest::newRow("signed in, success from the connectivity page") << true << true << true << u"shell"_s;
  }
  void page_rules_of_a_check() {
    QFETCH(bool, signed_in);
    QFETCH(bool, from_connectivity);
    QFETCH(bool, healthy);
    QFETCH(QString, shown);
    open_window();
    if (signed_in) sign_in(demo::admin);
    if (from_connectivity) window->stack->setCurrentWidget(window->connectivity_page);
    if (!healthy) server->faults().fail("GET", "health", 500);
    window->check_connection();
    QTRY_VERIFY(window->workers->empty());
    QWidget *expected = shown == u"login"_s          ? static_cast<QWidget *>(window->login_page)
                        : shown == u"connectivity"_s ? static_cast<QWidget *>(window->connectivity_page)
                                                     : window->shell.data();
    QCOMPARE(window->stack->currentWidget(), expected);
    QCOMPARE(window->login_page->status->text(),
             healthy ? u"Cloud Connected"_s : u"Connection unavailable"_s);
  }

  void refused_status_refresh_closes_kitchen_tickets() {
    open_window();
    sign_in(demo::admin);
    QVERIFY(shell());
    server->faults().fail("GET", "runtime-status", 403,
                          Json{{"detail", "You do not have permission to perform this action."}});
    window->refresh_runtime_status();
    QTRY_COMPARE(window->stack->currentWidget(), window->connectivity_page);
    QCOMPARE(window->connectivity_page->title->text(), u"Tarvello - POS Server Unavailable"_s);
    QCOMPARE(window->connectivity_page->status->text(),
             u"Connection status: You do not have permission to perform this action."_s);
    // The default is null, not an empty object, so this passes only if the shell was really given
    // a status whose profile is empty.
    QCOMPARE(shell()->last_status().value("operating_profile", Json()), Json::object());
    QVERIFY(!shell()->is_connected());
  }

  void status_refresh_reaches_the_shell() {
    open_window();
    sign_in(demo::admin);
    const Json status = {{"operating_profile", {{"operating_mode", "SIMPLE"}, {"kot_enabled", true}}}};
    server->faults().fail("GET", "runtime-status", 200, status);
    Q_EMIT window->shell->runtime_status_requested();
    // The whole answer must arrive unchanged, in the shell as well as in the client.
    QTRY_COMPARE(shell()->last_status(), status);
    QCOMPARE(window->client->runtime_status(), status);
  }

  // Changing the server ends the session at the server that issued it; no token reaches the new one.
  void server_change_ends_the_session() {
    SandboxFixture other;
    open_window();
    sign_in(demo::admin);
    const QString access = window->client->access_token().value_or(QString());
    QPointer<ShellInterface> old_shell = window->shell;
    chosen_server = other.base_url();
    window->connectivity_page->server_button->click();

    // No wait is needed: the old session is ended at the old server before the click returns.
    QVERIFY(requested(*server, "POST", "auth/logout"));
    // The old access token is tried at its own server, which must no longer accept it.
    QCOMPARE(server->send("GET", "auth/me", Json(), access).status, 401);
    QVERIFY(!window->client->access_token());
    QVERIFY(!window->client->refresh_token());
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QTRY_VERIFY(!old_shell);
    QCOMPARE(window->client->base_url(), other.base_url());
    QCOMPARE(window->connectivity_page->server->text(), u"Server: "_s + other.base_url());
    QTRY_VERIFY(window->workers->empty());
    // The new address gets a check of its own, which also makes sure the header test below has a
    // request to look at.
    QVERIFY(requested(other, "GET", "health"));
    for (const auto &r : other.requests().all()) QVERIFY2(!r.has_header("Authorization"), r.route.c_str());
    QCOMPARE(unhandled, QStringList());
  }

  void server_change_cancelled_changes_nothing() {
    open_window();
    const QString before = window->client->base_url();
    chosen_server.reset();
    Q_EMIT window->login_page->server_settings_requested();
    QCOMPARE(window->client->base_url(), before);
    // A cancelled dialog does not even start a new check.
    QVERIFY(window->workers->empty());
  }

  void loopback_mode_refuses_a_remote_server() {
    open_window();
    const QString before = window->client->base_url();
    chosen_server = u"https://cloud.example.com/api/v1"_s;
    Q_EMIT window->login_page->server_settings_requested();
    // The refusal is an exception that leaves the signal's handling and ends at the unhandled
    // error handler; the old address stays in use.
    QCOMPARE(unhandled, QStringList{u"Automated test safety blocked a non-loopback API address."_s});
    QCOMPARE(window->client->base_url(), before);
  }

  void support_box_lists_the_contacts() {
    open_window();
    window->connectivity_page->support_button->click();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().startsWith(u"Tarvello Support: Email: "_s));
    QVERIFY(boxes.first().contains(u"\nPhone: "_s));
    QVERIFY(boxes.first().contains(u"\nWebsite: "_s));
  }

  // The periodic record of a successful check must not raise anything when the file cannot be
  // written: one warning per run, and the check's outcome is still applied.
  void unwritable_settings_warn_once() {
    open_window();
    QTemporaryDir dir;
    // A plain file takes the place of the settings folder's parent, and no folder can be created
    // below a file.
    QFile blocker(dir.filePath(u"not-a-folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    const QByteArray saved_home = qgetenv("LOCALAPPDATA");
    qputenv("LOCALAPPDATA", blocker.fileName().toUtf8());
    // Starting from this page makes the effect of the success visible as a switch to the sign-in
    // page.
    window->stack->setCurrentWidget(window->connectivity_page);
    const ConnectionResult ok{ConnectionKind::CONNECTED, u"Connected to Tarvello - POS"_s, 200};
    // Handed over directly, without a worker or a request. The second call shows that the warning
    // is not repeated.
    window->connection_result(ok, true);
    window->connection_result(ok, true);
    // Restored before the checks, because a failed one returns from the test at once and would
    // leave the variable changed for the tests that follow.
    qputenv("LOCALAPPDATA", saved_home);
    QCOMPARE(window->stack->currentWidget(), window->login_page);
    QCOMPARE(occurrences(log.str(), "Could not record the last successful connection"), 1);
  }

  void settings_keep_other_writers_keys() {
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    AppSettings::merge_save(Json{{"theme", "DARK"}});
    // The key written earlier must survive this one, so storing has to merge into the file and not
    // replace it.
    QVERIFY(ApplicationWindow::store_last_success(u"2026-01-02 03:04:05 UTC"_s));
    const DesktopSettings stored = AppSettings::load();
    // With an empty default, a lost key shows up as a failed comparison.
    QCOMPARE(stored.value("theme", std::string()), std::string("DARK"));
    QCOMPARE(stored.value("last_successful_connection", std::string()),
             std::string("2026-01-02 03:04:05 UTC"));
  }

  void connection_time_layout() {
    // Single-digit parts throughout, to show that each is padded to two places.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    QCOMPARE(ApplicationWindow::connection_time_text(at), u"2026-03-04 05:06:07 UTC"_s);
  }
};

// The .moc include at the end is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
POS_TEST_WIDGETS_MAIN(TestApplicationWindow)
}  // namespace test_application_window
#include "test_application_window.moc"
