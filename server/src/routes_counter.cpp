// The SIMPLE counter and the quick-add creations: the counter status of a terminal, opening a counter
// (idempotent per terminal: an open session is handed back, never a second one), adding a terminal and
// adding a supplier. Names are unique per tenant without regard to case (409 otherwise); every check and
// write happens under one store lock, so two presses that race still make one record.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_new_records.h"
#include "sandbox_records.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

using records::find_in;
using records::items_of;
using records::list_of;
using records::mine;
using records::next_number;

// Trims both ends and lower-cases byte by byte, so "  Till ONE " and "till one" compare equal,
// while spaces inside the name stay as they are. The result serves for comparison only; the
// callers store the spelling that was typed.
std::string folded(std::string text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  const auto e = text.find_last_not_of(" \t\r\n");
  // For text that is empty or all whitespace b is npos, and substr would throw on that start
  // position, so the result is set to the empty string instead.
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  // The lambda takes its argument as unsigned char because tolower is undefined for negative
  // values, which bytes above 127 can be when char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Checks the given fields on the tenant's own records, so a name stored under any one of them
// counts as taken. Absent and non-string fields are passed over. The answer holds only while the
// store stays locked, so the callers add their record within the same write.
bool name_taken(Json &doc, const std::string &key, std::initializer_list<const char *> fields,
                const std::string &name, const AuthContext &who) {
  const std::string wanted = folded(name);
  for (const Json &r : items_of(doc, key)) {
    if (!mine(r, who)) continue;
    for (const char *field : fields)
      if (r.contains(field) && r[field].is_string() && folded(json_text(r[field])) == wanted) return true;
  }
  return false;
}

// A missing member and one that is not a string both come back empty, so a caller's length check
// treats them like blank input. Unlike folded, this keeps the letter case, since the result is
// what gets stored.
std::string trimmed_text(const Json &body, const char *key) {
  if (!body.contains(key) || !body[key].is_string()) return {};
  std::string text = json_text(body[key]);
  const auto b = text.find_first_not_of(" \t\r\n");
  const auto e = text.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// Stores an optional field that was left blank as null, so a record does not mix null and "" for
// the same meaning.
Json counter_text_or_null(const std::string &text) { return text.empty() ? Json() : Json(text); }

// The terminal a SIMPLE counter is about: the one named, else the tenant's default terminal, else its
// first active one.
Json *counter_terminal(Json &doc, const std::string &terminal_ref, const AuthContext &who) {
  // A terminal that was named is never swapped for the default one: an unknown reference gives
  // null. Its status is not looked at here, so open_counter has to make its own ACTIVE check.
  if (!terminal_ref.empty()) return find_in(doc, "pos-terminals", "reference", terminal_ref, who);
  const Json *status = nullptr;
  if (doc.contains("runtime-status") && doc["runtime-status"].is_object() &&
      doc["runtime-status"].contains(who.tenant_code))
    status = &doc["runtime-status"][who.tenant_code];
  if (status && status->is_object()) {
    const Json fallback = Json::object();
    const Json &profile =
        status->value("operating_profile", fallback).is_object() ? (*status)["operating_profile"] : fallback;
    const Json defaults =
        profile.is_object() ? profile.value("simple_defaults", Json::object()) : Json::object();
    // A default whose reference matches no terminal does not end the search; control falls through
    // to the scan below.
    if (defaults.is_object() && defaults.contains("terminal") && defaults["terminal"].is_object())
      if (Json *found = find_in(doc, "pos-terminals", "reference",
                                json_text(defaults["terminal"].value("reference", Json(""))), who))
        return found;
  }
  // The first match in stored order wins. A terminal without a status counts as ACTIVE here, the
  // same reading open_counter uses.
  for (Json &t : items_of(doc, "pos-terminals"))
    if (mine(t, who) && json_text(t.value("status", Json("ACTIVE"))) == "ACTIVE") return &t;
  return nullptr;
}

// Returns the first OPEN session on the terminal, or null. A session without a status does not
// count as open, unlike a terminal, which is active by default. The pointer leads into the
// document, so it must not be used after the session list grows or the write ends.
Json *open_session_of(Json &doc, const std::string &terminal_ref, const AuthContext &who) {
  for (Json &s : items_of(doc, "pos-sessions"))
    if (mine(s, who) && json_text(s.value("terminal_ref", Json(""))) == terminal_ref &&
        json_text(s.value("status", Json(""))) == "OPEN")
      return &s;
  return nullptr;
}

// Records that carry only "code", or an empty "terminal_code", still get a code to show.
std::string terminal_code(const Json &t) {
  const std::string code = json_text(t.value("terminal_code", Json("")));
  return code.empty() ? json_text(t.value("code", Json(""))) : code;
}

// Starts from a CLOSED answer and turns it to OPEN when the terminal has an open session. The
// session members are present only in the OPEN case, and NO_TERMINAL comes with no other member at
// all, so a client has to look at "status" first.
Json counter_status(Json &doc, const std::string &terminal_ref, const AuthContext &who) {
  Json *terminal = counter_terminal(doc, terminal_ref, who);
  if (!terminal) return Json{{"status", "NO_TERMINAL"}};
  const std::string ref = json_text((*terminal)["reference"]);
  Json out{{"status", "CLOSED"},
           {"terminal_reference", ref},
           {"terminal_code", terminal_code(*terminal)},
           {"terminal_name", terminal->value("terminal_name", Json(""))}};
  if (const Json *session = open_session_of(doc, ref, who)) {
    out["status"] = "OPEN";
    out["session_reference"] = (*session)["reference"];
    out["session_number"] = session->value("session_no", Json(""));
    out["opened_at"] = session->value("opened_at", Json());
    out["opening_cash"] = session->value("opening_cash", Json("0.00"));
    // A session that has no expected cash yet reports its opening cash, and "0.00" when that is
    // absent too.
    out["expected_cash"] = session->value("expected_cash", session->value("opening_cash", Json("0.00")));
  }
  return out;
}

// Changes nothing itself but runs inside a write, because the lookup helpers take a mutable
// document.
void get_counter(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string terminal_ref = call.query("terminal_ref");
  std::optional<Json> answer;
  bool unknown = false;
  call.sandbox.store().write([&](Json &doc) {
    // Checked ahead of counter_status, which would answer NO_TERMINAL for an unknown reference
    // just as for a tenant without terminals. The first case has to be a 404, the second a normal
    // 200.
    if (!terminal_ref.empty() && !find_in(doc, "pos-terminals", "reference", terminal_ref, *who)) {
      unknown = true;
      return;
    }
    answer = counter_status(doc, terminal_ref, *who);
  });
  if (unknown) return call.error(404, "Terminal not found.");
  call.reply(200, *answer);
}

void open_counter(Call &call) {
  auto who = call.require("POS.SESSION.OPEN");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // Leaving the opening cash out means opening with zero.
  const Json cash_value = body->value("opening_cash", Json(0));
  const auto cash = amounts::parse(cash_value);
  if (!cash || *cash < 0) return call.validation_error("opening_cash", "Opening cash must be zero or more.");
  const std::string terminal_ref =
      body->contains("terminal_ref") ? json_text((*body)["terminal_ref"]) : std::string();
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    // Called before any pointer into the document is taken. Creating the list later would add a
    // member to the document, which may move the others and leave the terminal pointer dangling.
    list_of(doc, "pos-sessions");
    Json *terminal = counter_terminal(doc, terminal_ref, *who);
    // Leaves the answer empty, which becomes the 404 below. The status test matters for a named or
    // default terminal, since counter_terminal returns those whatever their status.
    if (!terminal || json_text(terminal->value("status", Json("ACTIVE"))) != "ACTIVE") return;
    const std::string ref = json_text((*terminal)["reference"]);
    const std::string code = terminal_code(*terminal);
    // A repeated press gets the running session back with already_open set to true. The opening
    // cash sent with that second request is ignored.
    if (const Json *session = open_session_of(doc, ref, *who)) {
      answer = Json{{"session_reference", (*session)["reference"]},
                    {"session_number", session->value("session_no", Json(""))},
                    {"terminal_reference", ref},
                    {"terminal_code", code},
                    {"already_open", true}};
      return;
    }
    Json &sessions = doc["pos-sessions"];
    // Drawn from the list under the same lock that adds the session, so a second request sees this
    // session before it takes its own number.
    const std::string number = next_number(sessions, *who, "session_no", "SES", 4);
    const std::string money = amounts::text(*cash);
    const std::string name = json_text(terminal->value("terminal_name", Json("")));
    // Expected cash starts equal to the opening cash. The terminal label joins code and name:
    // "T01" and "Front" give "T01 — Front", and without a name the code stands alone.
    Json session{{"reference", new_reference()},
                 {"tenant_code", who->tenant_code},
                 {"code", number},
                 {"session_no", number},
                 {"terminal", name.empty() ? code : code + " \u2014 " + name},
                 {"terminal_ref", ref},
                 {"terminal_code", code},
                 {"cashier", who->user.value("full_name", Json(who->username))},
                 {"opening_cash", money},
                 {"expected_cash", money},
                 {"actual_cash", nullptr},
                 {"variance", nullptr},
                 {"cash_in", "0.00"},
                 {"cash_out", "0.00"},
                 {"opened_at", utc_now_text()},
                 {"closed_at", nullptr},
                 {"status", "OPEN"}};
    // Built before the push below, because the session is moved from there and its reference could
    // no longer be read.
    answer = Json{{"session_reference", session["reference"]},
                  {"session_number", number},
                  {"terminal_reference", ref},
                  {"terminal_code", code},
                  {"already_open", false}};
    sessions.push_back(std::move(session));
  });
  if (!answer) return call.error(404, "No active terminal to open a counter on.");
  call.reply(200, *answer);
}

// Closes the open counter of the terminal with the counted cash; the difference to the expected cash
// and its reason are kept on the session.
void close_counter(Call &call) {
  auto who = call.require("POS.SESSION.OPEN");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // No zero default here, unlike the opening cash: a count that was left out reaches the parser as
  // null instead of passing for an empty drawer.
  const auto actual = amounts::parse(body->value("actual_cash", Json()));
  if (!actual || *actual < 0)
    return call.validation_error("actual_cash", "Counted cash must be zero or more.");
  const std::string terminal_ref =
      body->contains("terminal_ref") ? json_text((*body)["terminal_ref"]) : std::string();
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    // The terminal's status is not checked, so a counter can still be closed by reference after
    // its terminal was deactivated.
    Json *terminal = counter_terminal(doc, terminal_ref, *who);
    if (!terminal) return;
    Json *session = open_session_of(doc, json_text((*terminal)["reference"]), *who);
    if (!session) return;
    // The variance is counted minus expected: with 1500 expected and 1480 counted it is -20, so a
    // negative figure means cash is short.
    const amounts::Micro expected = amounts::or_zero(session->value("expected_cash", Json("0")));
    (*session)["actual_cash"] = amounts::text(*actual);
    (*session)["variance"] = amounts::text(*actual - expected);
    (*session)["variance_reason"] = body->value("variance_reason", Json());
    (*session)["closed_at"] = utc_now_text();
    (*session)["status"] = "CLOSED";
    // Copied after the closing fields are set, so the reply shows the final state. Removing
    // tenant_code affects the copy only.
    answer = *session;
    answer->erase("tenant_code");
  });
  if (!answer) return call.error(409, "No counter is open on this terminal.");
  call.reply(200, *answer);
}

void add_terminal(Call &call) {
  auto who = call.auth();
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string name = trimmed_text(*body, "terminal_name");
  if (name.size() < 2)
    return call.validation_error("terminal_name", "Terminal name must have at least 2 characters.");
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    Json &list = list_of(doc, "pos-terminals");
    // Leaves the answer empty, which the handler reports as 409. The test and the push share one
    // write, so no other request can take the name in between.
    if (name_taken(doc, "pos-terminals", {"terminal_name", "name"}, name, *who)) return;
    const std::string code = next_number(list, *who, "code", "T", 2);
    // The branch comes from the signed-in user's record, not from the request body.
    const std::string branch = json_text(who->user.value("branch_code", Json("")));
    const std::string now = utc_now_text();
    Json record{{"reference", new_reference()},
                {"tenant_code", who->tenant_code},
                {"code", code},
                {"terminal_code", code},
                {"terminal_name", name},
                {"description", counter_text_or_null(trimmed_text(*body, "description"))},
                {"branch_code", branch},
                {"stock_location", ""},
                {"status", "ACTIVE"},
                {"created_at", now},
                {"updated_at", now}};
    answer = record;
    list.push_back(std::move(record));
  });
  if (!answer) return call.error(409, "A terminal named " + name + " already exists.");
  call.reply(201, *answer);
}

void add_supplier(Call &call) {
  auto who = call.auth();
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string name = trimmed_text(*body, "name");
  if (name.size() < 2) return call.validation_error("name", "Supplier name must have at least 2 characters.");
  if (trimmed_text(*body, "quick_address").size() > 240)
    return call.validation_error("quick_address", "Keep the address within 240 characters.");
  // Two different failures leave the answer empty: a taken name and an unknown group. The separate
  // flag tells them apart once the write is over.
  std::optional<Json> answer;
  bool unknown_group = false;
  call.sandbox.store().write([&](Json &doc) {
    Json &list = list_of(doc, "suppliers");
    if (name_taken(doc, "suppliers", {"name", "supplier_name"}, name, *who)) return;
    const std::string code = next_number(list, *who, "code", "SUP", 4);
    const std::string now = utc_now_text();
    Json record{{"reference", new_reference()},
                {"tenant_code", who->tenant_code},
                {"code", code},
                {"supplier_code", code},
                {"name", name},
                {"supplier_name", name},
                {"primary_phone", counter_text_or_null(trimmed_text(*body, "primary_phone"))},
                {"quick_address", counter_text_or_null(trimmed_text(*body, "quick_address"))},
                {"created_at", now},
                {"updated_at", now},
                {"version", 1}};
    // The full supplier form sends more than the quick add: every other member is kept as sent.
    for (auto it = body->begin(); it != body->end(); ++it)
      if (!record.contains(it.key()) && it.key() != "tenant_code" && it.key() != "id")
        record[it.key()] = it.value();
    // Runs after the body's members were copied in, so that what the client sent is already
    // present when the defaults are applied.
    new_records::fill_missing(record, new_records::supplier_defaults());
    record["payment_terms"] =
        Json(record["payment_terms_code"]);  // copied out: adding a member may move the rest
    // Clears whatever the body sent under these two names, so a client cannot set the group
    // directly; apply_supplier_group works from a record with no group.
    record["supplier_group_reference"] = nullptr;
    record["supplier_group"] = nullptr;
    // A failure returns before the push, so the half-built record is dropped and nothing is
    // stored.
    if (!records::apply_supplier_group(doc, record, *who)) {
      unknown_group = true;
      return;
    }
    answer = record;
    list.push_back(std::move(record));
  });
  // Has to come before the test for an empty answer, or an unknown group would be reported as a
  // duplicate name.
  if (unknown_group) return call.validation_error("group_ref", "Select an existing supplier group.");
  if (!answer) return call.error(409, "A supplier named " + name + " already exists.");
  call.reply(201, *answer);
}

SandboxRoutes counter_routes("counter", [](Sandbox &sb) {
  sb.get("simple/counter", get_counter);
  sb.post("simple/counter/open", open_counter);
  sb.post("simple/counter/close", close_counter);
  sb.post("simple/terminals", add_terminal);
  sb.post("suppliers", add_supplier);
});

}  // namespace
