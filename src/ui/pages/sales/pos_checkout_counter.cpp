// The counter and session context of the checkout: the background look-up of the counter's state
// (one at a time, throttled, with its own time-out), the pickers that follow it, the SIMPLE quick
// actions (add a terminal, open a counter) and the drawer's counter entry.
#include "api/api_client.h"
#include "core/guarded.h"
#include "core/operating_profile.h"
#include "core/text_repair.h"
#include "services/sales_pos_service.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/popup_lov.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Counted from the end of the last look-up, whether it answered, failed or timed out, and applied
// to unforced calls only. With a look-up that ended at 100.0, an unforced call at 114.9 returns at
// once and one at 115.0 starts a new look-up.
constexpr double kThrottleSeconds = 15.0;
// Applies to each request by itself, so a SIMPLE look-up that first has to find the terminal may
// spend it twice.
constexpr double kRequestSeconds = 8.0;

// A record that is not an object, a missing key and a null all read as an empty string, so callers
// need only test isEmpty().
QString counter_text_of(const Json &record, const char *key) {
  if (!record.is_object() || !record.contains(key) || record[key].is_null()) return {};
  return value_text(record[key]).trimmed();
}

QString or_text(const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; }

// A session row's "terminal" before the first "—", trimmed.
QString session_terminal_code(const Json &row) {
  // "T01 — Front" gives "T01"; a text without the dash comes back whole.
  return counter_text_of(row, "terminal").section(u'—', 0, 0).trimmed();
}

// GET with the look-up's 8-second per-request time-out.
Json bounded_get(ApiClient &client, const QString &path, const Json &query) {
  return client.get(path, query, RequestTimeout{kRequestSeconds, std::nullopt});
}

// The look-up itself, on a worker thread: only the client is touched.
Json fetch_counter_status(ApiClient &client, bool simple, const std::optional<QString> &terminal_ref_in,
                          const std::optional<QString> &branch_code) {
  if (!simple) {
    // One page of at most 100 open sessions is read. Choosing the user's own session is left to
    // _counter_status_loaded, which also checks whether the page held them all.
    Json page =
        bounded_get(client, u"pos-sessions"_s, Json{{"status", "OPEN"}, {"page", 1}, {"page_size", 100}});
    return Json{{"mode", "ADVANCED"}, {"current", std::move(page)}};
  }
  std::optional<QString> terminal_ref = terminal_ref_in;
  Json found = Json();
  if (!terminal_ref) {
    const Json query{{"search", ""},
                     {"page", 1},
                     {"page_size", 2},
                     {"branch_code", branch_code ? Json(branch_code->toStdString()) : Json()},
                     {"status", "ACTIVE"}};
    const Json page = bounded_get(client, u"lov/terminals"_s, query);
    const Json items = page.is_object() ? page.value("items", Json::array()) : Json::array();
    const Json total = page.is_object() ? page.value("total_records", Json()) : Json();
    // Only a sole active terminal is adopted. With a total of 2, `found` stays null, no
    // terminal_ref is set and the counter is asked for without one, leaving the choice to the
    // cashier.
    if (total.is_number_integer() && total.get<long long>() == 1 && items.is_array() && !items.empty()) {
      found = items[0];
      const QString ref = or_text(counter_text_of(found, "key"), counter_text_of(found, "reference"));
      if (!ref.isEmpty()) terminal_ref = ref;
    }
  }
  const Json query = terminal_ref ? Json{{"terminal_ref", terminal_ref->toStdString()}} : Json();
  Json current = bounded_get(client, u"simple/counter"_s, query);
  // "terminal" is an object only when this look-up found it; for a terminal passed in it stays
  // null, so _counter_status_loaded does not fill the picker again.
  return Json{{"mode", "SIMPLE"}, {"terminal", std::move(found)}, {"current", std::move(current)}};
}

}  // namespace

// Connects the pickers and buttons first and applies the profile's terminal last, so that this
// preset selection runs through the same handlers as a choice by the cashier. In SIMPLE mode a
// terminal change asks the server for the counter's state; otherwise the state shown follows from
// the pickers alone.
void PosCheckout::_wire_counter_context() {
  if (simple_mode) {
    connect(terminal, &LovLineEdit::selection_changed, this,
            guarded([this](const Json &item) { _simple_terminal_changed(item); }));
    connect(terminal, &LovLineEdit::selection_cleared, this, guarded([this] { _simple_terminal_cleared(); }));
  } else {
    connect(terminal, &LovLineEdit::selection_changed, this, guarded([this](const Json &item) {
              // A sale goes into a session of its own terminal: the picker offers that terminal's open
              // sessions, and one picked for another terminal is let go.
              const QString key = counter_text_of(item, "key");
              // Compares with the terminal of the previous selection, so this must run before
              // _session_terminal takes the new key. Selecting the same terminal again keeps the
              // session.
              if (_selection(session) && key != _session_terminal) session->clear();
              _session_terminal = key;
              session->set_context(Json{{"status", "OPEN"}, {"terminal_ref", key.toStdString()}});
              _update_counter_context();
              load_products();
            }));
    connect(terminal, &LovLineEdit::selection_cleared, this, guarded([this] { load_products(); }));
  }
  connect(session, &LovLineEdit::selection_changed, this, guarded([this] {
            _update_counter_context();
            load_products();
          }));
  for (LovLineEdit *picker : {static_cast<LovLineEdit *>(terminal), static_cast<LovLineEdit *>(session)}) {
    connect(picker, &LovLineEdit::selection_changed, this,
            guarded([this] { _update_focus_context_strip(); }));
    connect(picker, &LovLineEdit::selection_cleared, this,
            guarded([this] { _update_focus_context_strip(); }));
  }
  if (add_terminal_button)
    connect(add_terminal_button, &QPushButton::clicked, this, guarded([this] { open_terminal_quick_add(); }));
  if (open_counter_button)
    connect(open_counter_button, &QPushButton::clicked, this, guarded([this] { open_simple_counter(); }));
  connect(counter_action_button, &QPushButton::clicked, this, guarded([this] { _request_counter_action(); }));
  connect(_counter_timeout, &QTimer::timeout, this, guarded([this] { _counter_lookup_timed_out(); }));

  // Offers open sessions of any terminal until one is chosen. It has to come before the preset
  // below, whose handler narrows the context to its terminal; set afterwards, it would undo that.
  session->set_context(Json{{"status", "OPEN"}});
  if (!simple_mode) return;
  const auto profile = service ? service->client.operating_profile() : nullptr;
  if (const auto item = profile ? profile->selection(u"terminal"_s) : std::nullopt) {
    terminal->set_selection(*item);
    terminal->hide();
    terminal_label->hide();
    if (add_terminal_button) add_terminal_button->hide();
  }
}

// The clock is shared by all instances and starts at the first call, so a value has meaning only
// as a difference from another one.
double PosCheckout::_monotonic_seconds() const {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Never 0.0, which means "no look-up has ended yet".
  return 1.0 + static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Starts a look-up on a worker and returns at once; the answer comes back through
// _counter_status_loaded or _counter_status_failed. `force` skips the throttle but not the
// one-at-a-time rule: a forced call made during a look-up starts nothing.
void PosCheckout::refresh_counter_status(bool force) {
  if (_counter_lookup_in_progress || !service) return;
  if (!force && _counter_last_checked > 0.0 &&
      _monotonic_seconds() - _counter_last_checked < kThrottleSeconds)
    return;
  // The number ties an answer to its look-up. If look-up 3 times out and a retry starts number 4,
  // a late answer to 3 no longer matches and cannot end or overwrite the retry.
  const int token = ++_counter_lookup_generation;
  _counter_lookup_in_progress = true;
  _counter_state = u"CHECKING"_s;
  counter_context->setText(u"Counter: checking..."_s);
  _counter_timeout->start();

  std::optional<QString> branch_code;
  if (simple_mode) {
    if (const auto profile = service->client.operating_profile())
      if (const auto branch = profile->selection(u"branch"_s)) {
        const QString code = counter_text_of(*branch, "code");
        if (!code.isEmpty()) branch_code = code;
      }
  }
  // The pickers and the mode are read here, on the screen's thread, and handed to the worker as
  // copies; the worker must not reach into the widgets.
  const std::optional<QString> terminal_ref = _selection(terminal);
  ApiClient *client = &service->client;
  const bool simple = simple_mode;
  run_worker(
      this, _workers,
      [client, simple, terminal_ref, branch_code] {
        return fetch_counter_status(*client, simple, terminal_ref, branch_code);
      },
      [this, token](const QVariant &result) { _counter_status_loaded(token, result.value<Json>()); },
      [this, token](const QString &) { _counter_status_failed(token); });
}

void PosCheckout::_counter_status_loaded(int generation, const Json &result) {
  // The flag catches what the number cannot: after a time-out with no retry the generation still
  // matches, but the look-up is already over and its late answer is dropped.
  if (generation != _counter_lookup_generation || !_counter_lookup_in_progress) return;
  _counter_timeout->stop();
  // Cleared before any picker is touched: selecting the found terminal below calls
  // refresh_counter_status(true), which would return without doing anything while the flag is set.
  _counter_lookup_in_progress = false;
  _counter_last_checked = _monotonic_seconds();

  if (simple_mode) {
    const Json found = result.is_object() ? result.value("terminal", Json()) : Json();
    // The picker is tested again because the cashier may have chosen a terminal while the request
    // ran; that choice wins over the one found.
    if (found.is_object() && !_selection(terminal)) {
      terminal->set_selection(found);  // starts a second, forced look-up with the terminal known
      terminal->hide();
      terminal_label->hide();
      if (add_terminal_button) add_terminal_button->hide();
    }
    const Json current = result.is_object() ? result.value("current", Json::object()) : Json::object();
    // The terminal handler above may have started a newer look-up; this answer still sets the pickers,
    // and the newer one settles them when it arrives.
    _apply_simple_counter_status(current.is_object() ? current : Json::object());
    return;
  }

  const Json current = result.is_object() ? result.value("current", Json()) : Json();
  const Json rows = current.is_object() && current.contains("items") && current["items"].is_array()
                        ? current["items"]
                        : Json::array();
  QStringList identities;
  const Json user = service ? service->client.current_user() : Json();
  for (const char *key : {"code", "username", "full_name"}) {
    const QString identity = counter_text_of(user, key).toLower();
    // An empty identity must stay out of the list: every string contains the empty string, so it
    // would match any cashier.
    if (!identity.isEmpty()) identities << identity;
  }
  // The first session whose cashier names the user; any session when the user has no name.
  const auto found = std::find_if(rows.begin(), rows.end(), [&identities](const Json &row) {
    const QString cashier = counter_text_of(row, "cashier").toLower();
    return identities.isEmpty() ||
           std::any_of(identities.cbegin(), identities.cend(),
                       [&cashier](const QString &id) { return cashier.contains(id); });
  });
  // Points into `rows`, a local copy, so it stays valid while the picker handlers below run.
  const Json *mine = found == rows.end() ? nullptr : &*found;
  // Reset first, so that a date from an earlier answer does not outlive its session when none is
  // found now or its opened_at cannot be parsed.
  _counter_session_opened.reset();
  if (mine) {
    const QDateTime opened = QDateTime::fromString(counter_text_of(*mine, "opened_at"), Qt::ISODate);
    if (opened.isValid()) _counter_session_opened = opened.date();
  }
  // A session closed since it was picked (from the drawer, on another screen or workstation) takes no
  // sale: the picker lets it go, and the user's open session, if any, takes its place below.
  const bool whole = !current.is_object() || !current.contains("total_records") ||
                     !current["total_records"].is_number_integer() ||
                     current["total_records"].get<long long>() <= static_cast<long long>(rows.size());
  if (const std::optional<QString> picked = _selection(session);
      picked && whole && std::none_of(rows.begin(), rows.end(), [&picked](const Json &row) {
        return counter_text_of(row, "reference") == *picked;
      }))
    session->clear();
  _show_counter_state(mine != nullptr);
  counter_context->setText(mine ? u"Counter Open • Terminal %1"_s.arg(
                                      or_text(session_terminal_code(*mine), u"selected terminal"_s))
                                : u"Counter Closed"_s);
  // The line must name what the sale will use: the user's open session fills empty pickers, and
  // pickers that already hold a choice speak for themselves.
  if (mine && !_selection(session)) _select_open_session(*mine);
  // Overrides the state and text just set from the user's session. If that session is open at T1
  // but the cashier picked T2, the session picker stays empty and the line ends as closed for T2,
  // with the button offering to open a counter.
  if (_selection(session) || _selection(terminal)) _update_counter_context();
  _update_focus_context_strip();
}

void PosCheckout::_select_open_session(const Json &row) {
  const QString session_ref = counter_text_of(row, "reference");
  const QString terminal_ref = counter_text_of(row, "terminal_ref");
  const QString terminal_code = or_text(counter_text_of(row, "terminal_code"), session_terminal_code(row));
  // Both references are needed, as the session may only be selected together with its terminal.
  if (session_ref.isEmpty() || terminal_ref.isEmpty()) return;
  // A terminal the cashier picked stays; its session is not this one.
  const std::optional<QString> picked = _selection(terminal);
  if (picked && *picked != terminal_ref) return;
  // The terminal goes first: its handler lets go of a session picked under another terminal, so a
  // session selected before it would be cleared again.
  if (!picked)
    terminal->set_selection(sales::lov_choice(terminal_ref, terminal_code,
                                              or_text(counter_text_of(row, "terminal"), terminal_code)));
  const QString number = or_text(counter_text_of(row, "session_no"), counter_text_of(row, "code"));
  session->set_selection(sales::lov_choice(session_ref, number, number));
}

// A failure ends the look-up just as a time-out does, including the throttle, so unforced calls
// wait another 15 seconds while the retry button can ask at once.
void PosCheckout::_counter_status_failed(int generation) {
  if (generation != _counter_lookup_generation || !_counter_lookup_in_progress) return;
  _counter_timeout->stop();
  _counter_lookup_timed_out();
}

// The worker is not cancelled; clearing the flag is what makes its later answer ignored and lets a
// new look-up start. The pickers keep their choices, and the UNAVAILABLE state turns the counter
// button into a retry.
void PosCheckout::_counter_lookup_timed_out() {
  if (!_counter_lookup_in_progress) return;
  _counter_lookup_in_progress = false;
  _counter_last_checked = _monotonic_seconds();
  _counter_state = u"UNAVAILABLE"_s;
  counter_context->setText(u"Counter Unavailable"_s);
  counter_action_button->setText(u"Retry Counter Status"_s);
  _update_focus_context_strip();
}

void PosCheckout::_apply_simple_counter_status(const Json &status) {
  // "OPEN" without a session reference is handled as closed, since there would be no session to
  // select for the sale.
  const bool open = counter_text_of(status, "status") == u"OPEN"_s &&
                    !counter_text_of(status, "session_reference").isEmpty();
  if (open) {
    const QString terminal_ref = counter_text_of(status, "terminal_reference");
    const QString terminal_code = counter_text_of(status, "terminal_code");
    // Selecting the terminal already held would run _simple_terminal_changed, which forces another
    // look-up whose answer arrives here again, and so on without end.
    if (!terminal_ref.isEmpty() && terminal_ref != terminal->selected_key().value_or(QString())) {
      QStringList shown;
      for (const QString &part : {terminal_code, counter_text_of(status, "terminal_name")})
        if (!part.isEmpty()) shown << part;
      terminal->set_selection(
          sales::lov_choice(terminal_ref, or_text(terminal_code, u"POS"_s), shown.join(u" — "_s)));
    }
    const QString number = counter_text_of(status, "session_number");
    session->set_selection(sales::lov_choice(counter_text_of(status, "session_reference"), number, number));
    session->hide();
    if (open_counter_button) open_counter_button->hide();
    // Written after the session is selected, because that selection's handler puts its own wording
    // on this line through _update_counter_context.
    counter_context->setText(u"Counter: OPEN  |  Terminal: %1  |  Session: %2"_s.arg(
        or_text(terminal_code, u"POS"_s), or_text(number, u"OPEN"_s)));
    terminal_label->hide();
    session_label->hide();
  } else {
    // The session goes before the picker is shown again, so that a closed session cannot stay
    // selected for the next sale.
    if (_selection(session)) session->clear();
    session->show();
    session->set_context(Json{{"status", "OPEN"},
                              {"terminal_ref", terminal->selected_key().value_or(QString()).toStdString()}});
    const bool has_terminal = _selection(terminal).has_value();
    // A counter is opened on a terminal, so the button appears only once one is selected.
    if (open_counter_button) open_counter_button->setVisible(has_terminal);
    counter_context->setText(u"Counter: CLOSED  |  Terminal: %1"_s.arg(or_text(
        has_terminal ? terminal->selected_code().value_or(QString()) : QString(), u"not selected"_s)));
    terminal_label->setVisible(!has_terminal);
    session_label->hide();
  }
  _show_counter_state(open);
  _update_focus_context_strip();
}

void PosCheckout::_show_counter_state(bool open) {
  _counter_state = open ? u"OPEN"_s : u"CLOSED"_s;
  counter_action_button->setText(open ? u"Close Counter"_s : u"Open Counter"_s);
}

// Derives the state from the pickers alone, without asking the server: a selected session means
// open.
void PosCheckout::_update_counter_context() {
  const bool open = _selection(session).has_value();
  _show_counter_state(open);
  const QString terminal_code =
      _selection(terminal) ? terminal->selected_code().value_or(QString()) : QString();
  const QString session_code = open ? session->selected_code().value_or(QString()) : QString();
  counter_context->setText(u"Counter %1  |  Terminal: %2  |  Session: %3"_s.arg(
      open ? u"Open"_s : u"Closed"_s, or_text(terminal_code, u"select"_s),
      or_text(session_code, u"select"_s)));
}

// Narrows the session picker to the new terminal and leaves the session itself to the forced
// look-up's answer. The products are loaded again because their stock is counted within the
// terminal's scope.
void PosCheckout::_simple_terminal_changed(const Json &item) {
  session->set_context(
      Json{{"status", "OPEN"}, {"terminal_ref", counter_text_of(item, "key").toStdString()}});
  refresh_counter_status(true);
  load_products();
}

void PosCheckout::_simple_terminal_cleared() {
  if (_selection(session)) session->clear();
  if (open_counter_button) open_counter_button->hide();
  load_products();
}

// Both quick actions share _simple_child, so a visible dialog of either kind is brought forward
// instead of a second one being opened.
bool PosCheckout::_raise_simple_child() {
  if (!_simple_child || !_simple_child->isVisible()) return false;
  _simple_child->raise();
  _simple_child->activateWindow();
  return true;
}

// The dialog deletes itself when closed, so nothing may use it after that. `created` names the
// method that receives the new record, which lets both quick actions share this set-up.
void PosCheckout::_show_simple_child(QuickAddDialog *dialog, void (PosCheckout::*created)(const Json &)) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  _simple_child = dialog;
  connect(dialog, &QuickAddDialog::created, this,
          guarded([this, created](const Json &item) { (this->*created)(item); }));
  connect(dialog, &QDialog::finished, this, guarded([this, dialog] {
            // The pointer is only compared, so an older dialog finishing late does not wipe the
            // record of a newer one.
            if (_simple_child == dialog) _simple_child = nullptr;
          }));
  dialog->show();
}

void PosCheckout::open_terminal_quick_add() {
  if (_raise_simple_child()) return;
  _show_simple_child(new SimpleTerminalQuickAddDialog(service, this), &PosCheckout::_terminal_created);
}

// Selecting the new terminal starts a forced look-up through its handler. The picker and button
// are shown again because a preset or a sole terminal may have hidden them.
void PosCheckout::_terminal_created(const Json &item) {
  terminal->set_selection(item);
  terminal->show();
  if (add_terminal_button) add_terminal_button->show();
}

void PosCheckout::open_simple_counter() {
  const std::optional<QString> terminal_ref = _selection(terminal);
  if (!terminal_ref) {
    warn(u"Terminal required"_s, u"Please select or add a terminal first."_s);
    return;
  }
  if (_raise_simple_child()) return;
  _show_simple_child(new SimpleCounterOpenDialog(service, *terminal_ref, this),
                     &PosCheckout::_session_opened);
}

// Takes the new session straight from the dialog, without a look-up. The text is set after the
// selection, whose handler writes its own version first.
void PosCheckout::_session_opened(const Json &item) {
  session->set_selection(item);
  session->hide();
  if (open_counter_button) open_counter_button->hide();
  const QString terminal_code = terminal->selected_code().value_or(QString());
  counter_context->setText(u"Counter: OPEN  |  Terminal: %1  |  Session: %2"_s.arg(
      or_text(terminal_code, u"POS"_s), counter_text_of(item, "code")));
  _show_counter_state(true);
}

void PosCheckout::_request_counter_action() {
  if (_counter_state == u"UNAVAILABLE"_s) {
    refresh_counter_status(true);
    return;
  }
  // An empty permission list, which is also what a missing service gives, restricts neither action
  // here.
  const QStringList codes = service ? service->client.permissions() : QStringList();
  if (_counter_state == u"OPEN"_s && (codes.isEmpty() || codes.contains(u"POS.SESSION.CLOSE"_s))) {
    _request_pos_action(u"POS Session Close"_s);
    return;
  }
  if (codes.isEmpty() || codes.contains(u"POS.SESSION.OPEN"_s)) _request_pos_action(u"POS Session Open"_s);
}
