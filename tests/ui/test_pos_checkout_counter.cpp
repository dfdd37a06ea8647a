// The checkout's counter and session context against the substitute server: the ADVANCED look-up of
// the user's open session, the SIMPLE terminal and counter flow, the time-out, the throttle, the quick
// actions and the drawer's counter entry.
#include "core/operating_profile.h"
#include "pos_checkout_support.h"
#include "support/test_main.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <set>

namespace test_pos_checkout_counter {

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kQmTerminal = "re69a70dd6ee91aaba008b589";  // QUICKMART's default terminal
// The demo's terminals T-01 and T-02 and a session open on each.
constexpr const char *kT01 = "rd586122a836de73dec223eb0";
constexpr const char *kT01Session = "r0d70eb94ba964b54f6102d95";
constexpr const char *kT02 = "rb0f5c09db1172b2a24da6120";
constexpr const char *kT02Session = "r5c1e0b7d2a4f49e8b3c6d201";

// A checkout whose monotonic clock the test moves.
class ClockedCheckout : public ScriptedCheckout {
 public:
  using ScriptedCheckout::ScriptedCheckout;
  // The clock stands still until a test adds to it, so the seconds that the throttle counts do not
  // depend on how long a test really takes.
  double now = 100.0;
  QStringList requested;  // screens asked for through the drawer
  double _monotonic_seconds() const override { return now; }
};

// Does nothing unless POS_SHOTS names a folder, which has to exist already because save() creates
// none. With it set, the widget is shown and its events are run first, so the picture has the
// final layout, and the widget stays shown for the rest of the test.
void shoot(QWidget &w, const char *name) {
  const QString folder = qEnvironmentVariable("POS_SHOTS");
  if (folder.isEmpty()) return;
  w.resize(1500, 720);
  w.show();
  QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

}  // namespace

// QObject has to stay the first base because moc requires it. Each test follows the same order:
// sign a user in, adjust the profile, the store or the faults, make() the checkout, settle(), then
// compare. Whatever is meant to affect the first look-up has to be in place before settle() runs
// the event loop.
class TestPosCheckoutCounter : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<SalesPosService> service_;
  // The checkouts get both services as raw pointers. That holds because a checkout is local to its
  // test function, while the services are members and live on after it returns.
  std::unique_ptr<LovService> lov_;

  // Call it before make(): the checkout takes its mode and default terminal from the profile
  // already while it is built. The request log is cleared last, so later counts do not include the
  // login's own traffic.
  void sign_in(const DemoUser &user, bool with_profile = true) {
    SignedInClient::sign_in(user, test_support::SignIn::full_login);
    if (with_profile)
      client_->set_operating_profile(std::make_shared<OperatingProfile>(client_->runtime_status()));
    server_->clear_requests();
  }
  // QUICKMART's profile without its default terminal.
  void simple_without_default_terminal() {
    // Edits a local copy of the status and replaces the profile that sign_in() set, so it belongs
    // between sign_in() and make().
    Json status = client_->runtime_status();
    status["operating_profile"]["simple_defaults"].erase("terminal");
    client_->set_operating_profile(std::make_shared<OperatingProfile>(status));
  }
  std::unique_ptr<ClockedCheckout> make() {
    auto pos = std::make_unique<ClockedCheckout>(service_.get(), lov_.get());
    // The callback holds a plain pointer to the checkout that owns it. The pointer stays good when
    // the unique_ptr is returned, since the object itself does not move. Answering true stands for
    // a drawer that accepted the request.
    pos->pos_action_callback = [p = pos.get()](const QString &title) {
      p->requested << title;
      return true;
    };
    return pos;
  }
  size_t gets(const std::string &route) { return count("GET", route); }
  // Lets the zero-delay start run, then waits for the look-up (and any forced one it starts) to end.
  static void settle(ClockedCheckout &pos) {
    QCoreApplication::processEvents();
    // Before the start has run, no look-up is in progress either, so the generation check keeps
    // the wait from ending too early. On later calls the generation is already above zero and only
    // the progress flag counts. A time-out returns from this helper alone, and the test goes on to
    // its next check.
    QTRY_VERIFY_WITH_TIMEOUT(pos._counter_lookup_generation > 0 && !pos._counter_lookup_in_progress, 10000);
  }

 private Q_SLOTS:
  // QtTest runs this before each test function and each data row, so changes to the store,
  // injected faults and logged requests do not carry over.
  void init() {
    server_ = std::make_unique<SandboxFixture>();  // each test signs its own user in
    make_services(service_, lov_);
  }
  void cleanup() { stop(); }

  // The user and sessions columns hold JSON text, parsed by the test. The other three are what the
  // checkout should show once the look-up has ended.
  void advanced_finds_the_users_open_session_data() {
    QTest::addColumn<QString>("user");      // current user record
    QTest::addColumn<QString>("sessions");  // open sessions on the server
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("entry");
    const QString two =
        uR"([{"cashier":"C010 — Sara","terminal":"T-07 — Side"},{"cashier":"Ali","terminal":"T-08 — Door"}])"_s;
    // "c01" is found inside "C010 — Sara" whatever the case, so the first session is taken, and
    // "T-07 — Side" is cut to its code T-07.
    QTest::newRow("a part of the cashier text matches the code")
        << uR"({"code":"c01"})"_s << two << u"Counter Open • Terminal T-07"_s << u"OPEN"_s
        << u"Close Counter"_s;
    // "USR-9" occurs in neither cashier text, but the full name "ALI" matches "Ali". The match is
    // in the second row, so the search has to go past the first.
    QTest::newRow("the full name, any case")
        << uR"({"code":"USR-9","full_name":"ALI"})"_s << two << u"Counter Open • Terminal T-08"_s << u"OPEN"_s
        << u"Close Counter"_s;
    // An empty user record gives nothing to compare with, so the session of "Someone" is accepted.
    QTest::newRow("no identity: every session counts")
        << u"{}"_s << uR"([{"cashier":"Someone","terminal":"T-05 — Back"}])"_s
        << u"Counter Open • Terminal T-05"_s << u"OPEN"_s << u"Close Counter"_s;
    // "sara" matches "Sara Khan". The row has no terminal text, so the words "selected terminal"
    // take its place and the counter still counts as open.
    QTest::newRow("the first match has no terminal")
        << uR"({"username":"sara"})"_s << uR"([{"cashier":"Sara Khan"}])"_s
        << u"Counter Open • Terminal selected terminal"_s << u"OPEN"_s << u"Close Counter"_s;
    QTest::newRow("none of the user's")
        << uR"({"username":"zafar"})"_s << two << u"Counter Closed"_s << u"CLOSED"_s << u"Open Counter"_s;
  }
  void advanced_finds_the_users_open_session() {
    QFETCH(QString, user);
    QFETCH(QString, sessions);
    sign_in(demo::admin);
    Json rows = Json::parse(sessions.toStdString());
    // The data rows give only the cashier and terminal texts. The status has to be OPEN because
    // the look-up asks the server for status=OPEN.
    for (Json &row : rows) {
      row["tenant_code"] = "DEMO";
      row["status"] = "OPEN";
      row["reference"] = new_reference();
    }
    server_->store().set("pos-sessions", rows);
    // Only the client's user record is swapped; the login is still the admin's. The request
    // carries no user, so the choice among the returned sessions is made in the checkout.
    client_->set_current_user(Json::parse(user.toStdString()));
    auto pos = make();
    // make() does not run the event loop, so these two checks see the texts from before the first
    // look-up.
    QCOMPARE(pos->counter_context->text(), u"Counter: checking..."_s);
    QCOMPARE(pos->counter_action_button->text(), u"Open / Close Counter"_s);
    settle(*pos);
    QTEST(pos->counter_context->text(), "text");
    QTEST(pos->_counter_state, "state");
    QTEST(pos->counter_action_button->text(), "entry");
    QCOMPARE(pos->counter_context->textFormat(), Qt::PlainText);
    const auto asked = server_->requests().matching("GET", "pos-sessions");
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(QString::fromStdString(asked[0].query), u"status=OPEN&page=1&page_size=100"_s);
    // Rows without the session's and terminal's references cannot fill the pickers.
    QVERIFY(!pos->terminal->selected_key());
    QVERIFY(!pos->session->selected_key());
  }

  // The cashier's open session fills the empty pickers, so the line names what the sale will use.
  void advanced_seed_fills_the_pickers_with_the_cashiers_session() {
    sign_in(demo::cashier);
    auto pos = make();
    settle(*pos);
    QCOMPARE(pos->counter_context->text(), u"Counter Open  |  Terminal: T-02  |  Session: SES-0002"_s);
    QCOMPARE(pos->terminal->selected_key(), std::optional<QString>(u"rb0f5c09db1172b2a24da6120"_s));
    QCOMPARE(pos->session->selected_key(), std::optional<QString>(u"r5c1e0b7d2a4f49e8b3c6d201"_s));
    // With both pickers filled, the check made before a sale passes and leaves no message in told.
    QVERIFY(pos->_require_context(u"Checkout"_s));
    QCOMPARE(pos->told, QStringList());
    if (!qEnvironmentVariableIsEmpty("POS_SHOTS")) {
      shoot(*pos, "counter_advanced_open");
    }
  }

  // Pickers the cashier set stay; the line then follows them.
  void advanced_pickers_already_set_stay() {
    sign_in(demo::cashier);
    auto pos = make();
    // Set before settle(), so the choice is there when the first look-up ends. This cashier's open
    // session is on T-02; it must neither replace T-01 nor fill the session picker beside it.
    pos->terminal->set_selection(
        Json{{"key", kT01}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}});
    settle(*pos);
    QCOMPARE(pos->terminal->selected_key(), std::optional<QString>(QString::fromLatin1(kT01)));
    QVERIFY(!pos->session->selected_key());
    QCOMPARE(pos->counter_context->text(), u"Counter Closed  |  Terminal: T-01  |  Session: select"_s);
    pos->session->set_selection(
        Json{{"key", kT01Session}, {"code", "SES-0001"}, {"display_value", "SES-0001"}});
    // 20 seconds is past the fifteen-second throttle, so the unforced refresh below does send a
    // request.
    pos->now += 20;
    pos->refresh_counter_status();
    settle(*pos);
    QCOMPARE(pos->session->selected_key(), std::optional<QString>(QString::fromLatin1(kT01Session)));
    QCOMPARE(pos->counter_context->text(), u"Counter Open  |  Terminal: T-01  |  Session: SES-0001"_s);
  }

  // The session picker offers the chosen terminal's open sessions; one picked for another terminal
  // is let go when the terminal changes.
  void advanced_session_picker_offers_the_terminals_open_sessions() {
    sign_in(demo::admin);
    auto pos = make();
    settle(*pos);
    pos->terminal->set_selection(Json{{"key", kT01}, {"code", "T-01"}, {"display_value", "T-01"}});
    pos->session->set_selection(
        Json{{"key", kT01Session}, {"code", "SES-0001"}, {"display_value", "SES-0001"}});
    // Searches with the session picker's own context, so what is tested is the filter the checkout
    // gave the picker. Sets are compared because the order of the rows does not matter.
    const auto offered = [&] {
      std::set<std::string> keys;
      for (const Json &item : lov_->search(u"pos_sessions"_s, QString(), 1, 100, pos->session->context())
                                  .value("items", Json::array()))
        keys.insert(item.value("key", ""));
      return keys;
    };
    // Works out the expected sessions from the server's store, so the test does not depend on a
    // fixed list of demo sessions.
    const auto open_on = [&](const char *terminal) {
      std::set<std::string> keys;
      for (const Json &session : server_->store().get("pos-sessions"))
        if (session.value("terminal_ref", "") == terminal && session.value("status", "") == "OPEN")
          keys.insert(session.value("reference", ""));
      return keys;
    };
    QCOMPARE(offered(), open_on(kT01));
    pos->terminal->set_selection(Json{{"key", kT02}, {"code", "T-02"}, {"display_value", "T-02"}});
    QVERIFY(!pos->session->selected_key());
    // Without this check, two empty sets would compare equal below and prove nothing about the
    // filter.
    QVERIFY(!open_on(kT02).empty());
    QCOMPARE(offered(), open_on(kT02));
  }

  // A session closed after it was picked (from the drawer, on another screen or workstation) is let go
  // when the checkout reads its counter again, which it does after a refused sale.
  void a_session_closed_meanwhile_is_let_go() {
    sign_in(demo::cashier);
    auto pos = make();
    settle(*pos);
    QCOMPARE(pos->session->selected_key(), std::optional<QString>(QString::fromLatin1(kT02Session)));
    // Every session of this cashier is closed meanwhile.
    Json rows = server_->store().get("pos-sessions");
    for (Json &session : rows)
      if (session.value("terminal_ref", "") == kT02) session["status"] = "CLOSED";
    // rows is a copy, so the closed status reaches the server only when it is written back here.
    server_->store().set("pos-sessions", rows);
    // The clock has not moved since the first look-up, so an unforced one would be held back by
    // the throttle. The closed session can be noticed only if the failure forces a new look-up.
    pos->_checkout_failed(u"The selected POS session is not open."_s);
    settle(*pos);
    QVERIFY(!pos->session->selected_key());
    QCOMPARE(pos->_counter_state, u"CLOSED"_s);
    QVERIFY2(pos->counter_context->text().startsWith(u"Counter Closed"_s),
             qPrintable(pos->counter_context->text()));
    QVERIFY(!pos->_require_context(u"Checkout"_s));
  }

  // The texts are compared right after set_selection(), without running the event loop, so the
  // line must follow the pickers at once. The terminal part shows the code "T-01", not the longer
  // display value.
  void advanced_pickers_drive_the_text() {
    sign_in(demo::admin);
    client_->set_current_user(Json{{"username", "zafar"}});  // no open session of this user
    auto pos = make();
    settle(*pos);
    pos->terminal->set_selection(
        Json{{"key", "t1"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}});
    QCOMPARE(pos->counter_context->text(), u"Counter Closed  |  Terminal: T-01  |  Session: select"_s);
    QCOMPARE(pos->_counter_state, u"CLOSED"_s);
    pos->session->set_selection(Json{{"key", "s1"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}});
    QCOMPARE(pos->counter_context->text(), u"Counter Open  |  Terminal: T-01  |  Session: SES-0001"_s);
    QCOMPARE(pos->_counter_state, u"OPEN"_s);
    QCOMPARE(pos->counter_action_button->text(), u"Close Counter"_s);
    // In ADVANCED mode the button is not created at all, so the pointer is null. The SIMPLE tests
    // use it directly.
    QVERIFY(pos->add_terminal_button == nullptr);
  }

  void a_slow_answer_times_out_and_a_later_look_up_recovers() {
    sign_in(demo::admin);
    // Only the first request is held for 900 ms. The later look-up has to be answered in time for
    // the recovery to show.
    server_->faults().delay("GET", "pos-sessions", 900, 1);
    auto pos = make();
    // 250 ms is well below the 900 ms delay, so the time-out comes first. It is set before the
    // event loop runs, and so before the first look-up starts.
    pos->_counter_timeout->setInterval(250);
    QTRY_COMPARE_WITH_TIMEOUT(pos->counter_context->text(), u"Counter Unavailable"_s, 5000);
    QCOMPARE(pos->_counter_state, u"UNAVAILABLE"_s);
    QCOMPARE(pos->counter_action_button->text(), u"Retry Counter Status"_s);
    if (!qEnvironmentVariableIsEmpty("POS_SHOTS")) shoot(*pos, "counter_unavailable");
    // The late answer changes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(pos->_workers.size(), 0, 5000);
    // The worker has ended by now; this run delivers whatever it left in the queue, so the check
    // that follows really comes after the late answer.
    QApplication::processEvents();
    QCOMPARE(pos->counter_context->text(), u"Counter Unavailable"_s);
    // Within the throttle an unforced look-up sends nothing; the counter entry forces one.
    pos->now += 5;
    // Five seconds is less than the throttle's fifteen, so the count stays at one.
    pos->refresh_counter_status();
    QCOMPARE(gets("pos-sessions"), size_t(1));
    // While the state is UNAVAILABLE the entry looks the counter up again instead of asking the
    // drawer for a screen, which is why requested stays empty. The request goes out although the
    // clock still stands within the throttle.
    pos->counter_action_button->click();
    QVERIFY(pos->requested.isEmpty());
    settle(*pos);
    QCOMPARE(gets("pos-sessions"), size_t(2));
    QCOMPARE(pos->counter_context->text(), u"Counter Open  |  Terminal: T-01  |  Session: SES-0001"_s);
  }

  void a_failed_look_up_is_unavailable() {
    sign_in(demo::admin);
    server_->faults().fail("GET", "pos-sessions", 500);
    auto pos = make();
    // An error answer ends the look-up by itself, so settle() returns without the time-out having
    // to fire.
    settle(*pos);
    QCOMPARE(pos->counter_context->text(), u"Counter Unavailable"_s);
    QVERIFY(pos->told.isEmpty());  // no message box
  }

  void the_throttle_counts_fifteen_seconds_from_the_end() {
    sign_in(demo::admin);
    auto pos = make();
    settle(*pos);
    QCOMPARE(gets("pos-sessions"), size_t(1));
    // The first look-up ended at 100.0, so 114.9 is still inside the fifteen seconds and 115.1,
    // reached below, is just past them.
    pos->now += 14.9;
    pos->refresh_counter_status();
    // Entering focus mode must not get round the throttle either. The events are run so that a
    // look-up it had queued would show in the count.
    pos->set_focus_mode(true);
    QApplication::processEvents();
    QCOMPARE(gets("pos-sessions"), size_t(1));
    pos->now += 0.2;
    pos->refresh_counter_status();
    pos->refresh_counter_status();  // one runs already
    settle(*pos);
    QCOMPARE(gets("pos-sessions"), size_t(2));
  }

  // The state picks the screen, and the permission codes can change or stop the choice. An open
  // counter asks for the close screen, unless the user may only open.
  void the_counter_entry_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("requested");
    QTest::newRow("open, may close") << u"OPEN"_s << QStringList{u"POS.SESSION.CLOSE"_s}
                                     << QStringList{u"POS Session Close"_s};
    QTest::newRow("open, may only open")
        << u"OPEN"_s << QStringList{u"POS.SESSION.OPEN"_s} << QStringList{u"POS Session Open"_s};
    // An empty list of codes restricts nothing, so the state alone decides here and in the next
    // row.
    QTest::newRow("closed, empty list") << u"CLOSED"_s << QStringList{} << QStringList{u"POS Session Open"_s};
    QTest::newRow("open, empty list") << u"OPEN"_s << QStringList{} << QStringList{u"POS Session Close"_s};
    // This list is not empty but holds neither counter code, so no screen is asked for.
    QTest::newRow("closed, no counter codes") << u"CLOSED"_s << QStringList{u"POS.SELL"_s} << QStringList{};
  }
  void the_counter_entry() {
    QFETCH(QString, state);
    QFETCH(QStringList, codes);
    sign_in(demo::admin);
    auto pos = make();
    settle(*pos);
    client_->set_permissions(codes);  // read at each press
    // The state is set by hand after settle(), so that the finished look-up cannot overwrite it
    // before the press.
    pos->_counter_state = state;
    const size_t before = gets("pos-sessions");
    pos->_request_counter_action();
    QTEST(pos->requested, "requested");
    QCOMPARE(gets("pos-sessions"), before);
  }

  void simple_default_terminal_with_a_closed_counter() {
    sign_in(demo::owner);
    auto pos = make();
    QVERIFY(pos->simple_mode);
    // Set at once from the profile and hidden.
    QCOMPARE(pos->terminal->selected_key().value_or(QString()), QString::fromLatin1(kQmTerminal));
    QVERIFY(pos->terminal->isHidden());
    QVERIFY(pos->add_terminal_button->isHidden());
    settle(*pos);
    QCOMPARE(pos->counter_context->text(), u"Counter: CLOSED  |  Terminal: QM-MAIN-T01"_s);
    QCOMPARE(pos->_counter_state, u"CLOSED"_s);
    QCOMPARE(pos->counter_action_button->text(), u"Open Counter"_s);
    QVERIFY(!pos->open_counter_button->isHidden());
    QVERIFY(!pos->session->isHidden());
    // The context is compared as serialised text, so the order of the keys and the lack of spaces
    // count as well as the values.
    QCOMPARE(pos->session->context().dump(),
             std::string(R"({"status":"OPEN","terminal_ref":")") + kQmTerminal + "\"}");
    const auto counter = server_->requests().matching("GET", "simple/counter");
    QVERIFY(!counter.empty());
    QCOMPARE(QString::fromStdString(counter.back().query),
             u"terminal_ref="_s + QString::fromLatin1(kQmTerminal));
    // The profile already names the terminal, so no search for one is sent.
    QCOMPARE(gets("lov/terminals"), size_t(0));
    shoot(*pos, "counter_simple_closed");

    // Open Counter opens the dialog; a second press raises the same one.
    pos->open_counter_button->click();
    // The cast gives null for any other kind of child, which the next check catches.
    auto *dialog = qobject_cast<SimpleCounterOpenDialog *>(pos->_simple_child.data());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->terminal_reference, QString::fromLatin1(kQmTerminal));
    pos->open_simple_counter();
    QCOMPARE(pos->_simple_child.data(), static_cast<QWidget *>(dialog));
    dialog->opening_cash->setValue(1000);
    // The dialog saves through the server, so the test waits for _simple_child to become empty
    // before it reads the new state.
    dialog->save();
    QTRY_VERIFY(!pos->_simple_child);
    QCOMPARE(pos->_counter_state, u"OPEN"_s);
    QVERIFY(pos->session->isHidden());
    QVERIFY(pos->open_counter_button->isHidden());
    // The number comes from the saved session, so the test fixes only its "SES-" start and builds
    // the later texts from what it reads here.
    const QString number = pos->session->selected_code().value_or(QString());
    QVERIFY(number.startsWith(u"SES-"_s));
    QCOMPARE(pos->counter_context->text(),
             u"Counter: OPEN  |  Terminal: QM-MAIN-T01  |  Session: "_s + number);
    QCOMPARE(pos->counter_action_button->text(), u"Close Counter"_s);
    shoot(*pos, "counter_simple_open");

    // The server's status now agrees on a forced look-up.
    pos->refresh_counter_status(true);
    settle(*pos);
    QCOMPARE(pos->counter_context->text(),
             u"Counter: OPEN  |  Terminal: QM-MAIN-T01  |  Session: "_s + number);
    QVERIFY(pos->terminal_label->isHidden());
    QVERIFY(pos->session_label->isHidden());
  }

  void simple_finds_the_only_active_terminal() {
    sign_in(demo::owner);
    simple_without_default_terminal();
    auto pos = make();
    QVERIFY(!pos->terminal->selected_key());
    // Two waits are needed: this one for the terminal search to fill the picker, and settle() for
    // the second look-up that the selection starts.
    QTRY_VERIFY_WITH_TIMEOUT(pos->terminal->selected_key().has_value(), 5000);
    settle(*pos);
    QCOMPARE(*pos->terminal->selected_key(), QString::fromLatin1(kQmTerminal));
    QVERIFY(pos->terminal->isHidden());
    QVERIFY(pos->add_terminal_button->isHidden());
    const auto search = server_->requests().matching("GET", "lov/terminals");
    QCOMPARE(search.size(), size_t(1));
    // Two rows are enough to decide: one row is the only terminal and is selected, while two mean
    // that the cashier has to choose.
    QCOMPARE(QString::fromStdString(search[0].query),
             u"search=&page=1&page_size=2&branch_code=QM-MAIN&status=ACTIVE"_s);
    // The first look-up asks with the terminal it found; selecting it forces a second one.
    const auto counter = server_->requests().matching("GET", "simple/counter");
    QCOMPARE(counter.size(), size_t(2));
    for (const auto &request : counter)
      QCOMPARE(QString::fromStdString(request.query), u"terminal_ref="_s + QString::fromLatin1(kQmTerminal));
    QCOMPARE(pos->counter_context->text(), u"Counter: CLOSED  |  Terminal: QM-MAIN-T01"_s);
  }

  void simple_with_two_terminals_selects_none() {
    // The branch and the ACTIVE status match the filter of the terminal search, so it now finds
    // two rows.
    server_->store().append("pos-terminals", Json{{"tenant_code", "QUICKMART"},
                                                  {"code", "QM-MAIN-T02"},
                                                  {"terminal_code", "QM-MAIN-T02"},
                                                  {"terminal_name", "Second"},
                                                  {"branch_code", "QM-MAIN"},
                                                  {"status", "ACTIVE"}});
    sign_in(demo::owner);
    simple_without_default_terminal();
    auto pos = make();
    settle(*pos);
    QApplication::processEvents();
    QVERIFY(!pos->terminal->selected_key());
    QCOMPARE(pos->counter_context->text(), u"Counter: CLOSED  |  Terminal: not selected"_s);
    QVERIFY(!pos->terminal_label->isHidden());
    QVERIFY(pos->open_counter_button->isHidden());
    QVERIFY(!pos->add_terminal_button->isHidden());
    // Nothing was selected, so no second look-up was forced; with a single terminal found there
    // are two requests.
    QCOMPARE(gets("simple/counter"), size_t(1));
    shoot(*pos, "counter_simple_no_terminal");

    pos->open_simple_counter();
    QCOMPARE(pos->told, QStringList{u"Terminal required: Please select or add a terminal first."_s});
    QVERIFY(!pos->_simple_child);
  }

  // Each answer is fed straight to the checkout, whose picker already holds the profile's default
  // terminal.
  void simple_status_answers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    // A number alone is not enough: without session_reference the counter counts as closed, and
    // the line shows the terminal's code.
    QTest::newRow("open without a session reference is closed")
        << uR"({"status":"OPEN","terminal_reference":"re69a70dd6ee91aaba008b589","session_number":"SES-9"})"_s
        << u"Counter: CLOSED  |  Terminal: QM-MAIN-T01"_s << u"CLOSED"_s;
    // With neither a terminal code nor a session number in the answer, the words POS and OPEN fill
    // those places.
    QTest::newRow("open without codes or number")
        << uR"({"status":"OPEN","session_reference":"s-77"})"_s
        << u"Counter: OPEN  |  Terminal: POS  |  Session: OPEN"_s << u"OPEN"_s;
    QTest::newRow("open on another terminal moves the picker")
        << uR"({"status":"OPEN","terminal_reference":"t-other","terminal_code":"QM-X","terminal_name":"Kiosk","session_reference":"s-78","session_number":"SES-0078"})"_s
        << u"Counter: OPEN  |  Terminal: QM-X  |  Session: SES-0078"_s << u"OPEN"_s;
  }
  void simple_status_answers() {
    QFETCH(QString, answer);
    sign_in(demo::owner);
    auto pos = make();
    settle(*pos);
    // Applied after settle(), so the answer of the real look-up cannot arrive later and replace
    // this one.
    pos->_apply_simple_counter_status(Json::parse(answer.toStdString()));
    QTEST(pos->counter_context->text(), "text");
    QTEST(pos->_counter_state, "state");
    // Has to be the same text as the row's name in the data function. If the two differ, the
    // picker checks are skipped and the test still passes.
    if (QTest::currentDataTag() == QByteArrayLiteral("open on another terminal moves the picker")) {
      QCOMPARE(pos->terminal->selected_key().value_or(QString()), u"t-other"_s);
      QCOMPARE(pos->terminal->display()->text(), u"QM-X — Kiosk"_s);
      QCOMPARE(pos->session->selected_key().value_or(QString()), u"s-78"_s);
    }
  }

  void add_terminal_from_the_checkout() {
    sign_in(demo::owner);
    simple_without_default_terminal();
    auto pos = make();
    settle(*pos);
    QTRY_VERIFY(pos->terminal->selected_key().has_value());
    settle(*pos);
    // Finding a single terminal hides this button, so it is brought back before it is pressed
    // below.
    pos->add_terminal_button->show();
    pos->open_terminal_quick_add();
    auto *dialog = qobject_cast<SimpleTerminalQuickAddDialog *>(pos->_simple_child.data());
    QVERIFY(dialog);
    pos->add_terminal_button->click();  // the same dialog comes to the front
    QCOMPARE(pos->_simple_child.data(), static_cast<QWidget *>(dialog));
    // Only the name is typed. The reference and code expected below are read back from the
    // server's store.
    dialog->name_edit->setText(u"Express Lane"_s);
    dialog->save();
    QTRY_VERIFY(!pos->_simple_child);
    const auto stored = server_->store().find("pos-terminals", "terminal_name", "Express Lane");
    QVERIFY(stored.has_value());
    QCOMPARE(pos->terminal->selected_key().value_or(QString()),
             QString::fromStdString((*stored)["reference"].get<std::string>()));
    // The picker was hidden while it held the only terminal found; after adding one it has to be
    // in view.
    QVERIFY(!pos->terminal->isHidden());
    QVERIFY(!pos->add_terminal_button->isHidden());
    settle(*pos);
    // The new terminal has no open session, so the look-up for it ends in CLOSED.
    QCOMPARE(pos->counter_context->text(), u"Counter: CLOSED  |  Terminal: "_s +
                                               QString::fromStdString((*stored)["code"].get<std::string>()));
  }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class and outside the namespace.
POS_TEST_WIDGETS_MAIN(TestPosCheckoutCounter)
}  // namespace test_pos_checkout_counter
#include "test_pos_checkout_counter.moc"
