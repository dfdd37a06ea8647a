// The declared life cycle of a record: refusals and what a body may set.
#include "sandbox_lifecycle.h"
#include "sandbox_store.h"

#include <algorithm>
#include <cctype>

namespace {

// "PARTIALLY_PAID" becomes "partially paid". The cast to unsigned char matters because tolower is
// undefined for negative char values.
std::string lifecycle_words(std::string text) {
  for (char &c : text) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "approve" -> "approved", "submit" -> "submitted", "cancel" -> "cancelled", "pay" -> "paid".
std::string lifecycle_done(const std::string &action) {
  // Looked up before the suffix rules, which would give "submited", "canceled" and "payed".
  static const std::map<std::string, std::string> irregular = {
      {"submit", "submitted"},    {"cancel", "cancelled"}, {"pay", "paid"},
      {"open", "opened"},         {"hold", "held"},        {"void", "voided"},
      {"checkout", "checked out"}};
  if (auto it = irregular.find(action); it != irregular.end()) return it->second;
  // The empty check comes first because back() on an empty string is undefined. "close" gives
  // "closed" here, and "reject" falls through to "rejected".
  if (!action.empty() && action.back() == 'e') return action + "d";
  return action + "ed";
}

}  // namespace

// These hold for every life cycle whatever its own computed list says: takes() refuses them and
// drop_computed() erases them.
const std::set<std::string> &lifecycle_fixed_members() {
  static const std::set<std::string> names{
      "reference", "tenant_code",   "id",      "created_at",     "updated_at",
      "password",  "password_hash", "version", "action_history", "last_action"};
  return names;
}

// Copied into each document life cycle, so one declaration may extend its own list without
// changing the others.
const std::vector<std::string> &document_computed_members() {
  static const std::vector<std::string> names{"status",
                                              "document_number",
                                              "posted",
                                              "is_posted",
                                              "posted_at",
                                              "posted_on",
                                              "posted_by",
                                              "submitted_at",
                                              "submitted_on",
                                              "approved_at",
                                              "approved_on",
                                              "approved_by",
                                              "cancelled_at",
                                              "cancelled_on",
                                              "closed_at",
                                              "stock_taken",
                                              "stock_received",
                                              "stock_returned",
                                              "paid_amount",
                                              "outstanding_amount",
                                              "balance_amount",
                                              "refundable_balance",
                                              "refunded_amount",
                                              "credited_amount",
                                              "payment_status",
                                              "refund_status",
                                              "net_paid_amount",
                                              "paid_from",
                                              "allocations",
                                              "allocated_amount",
                                              "unallocated_amount",
                                              "status_reason"};
  return names;
}

Lifecycle Lifecycle::master(std::string noun) {
  Lifecycle life;
  life.noun = std::move(noun);
  // Neither action names an `again` state, so activating a record that is already ACTIVE is
  // refused with 409 and is not answered as a repeat.
  life.actions = {{"activate", {{"INACTIVE"}, "ACTIVE"}}, {"deactivate", {{"ACTIVE"}, "INACTIVE"}}};
  life.editable_states = {"*"};
  life.closed_states = {"DELETED"};
  return life;
}

// Starts with no actions, so until the declaration adds some, refusal() answers 404 to every
// action name.
Lifecycle Lifecycle::document(std::string noun) {
  Lifecycle life;
  life.noun = std::move(noun);
  life.editable_states = {"DRAFT"};
  life.computed = document_computed_members();
  return life;
}

// With no actions and no editable states, every action is refused with 404 and every update with
// 409, including for a record that has no status.
Lifecycle Lifecycle::read_only(std::string noun) {
  Lifecycle life;
  life.noun = std::move(noun);
  return life;
}

// The pointer leads into this object's own map, so it must not outlive the life cycle or the
// removal of that action.
const LifecycleAction *Lifecycle::action(const std::string &name) const {
  auto it = actions.find(name);
  return it == actions.end() ? nullptr : &it->second;
}

std::string Lifecycle::state_of(const Json &record) const {
  // The member is checked first because operator[] on a const object is undefined for a missing
  // key. A record without a status gives an empty state, which the refusals word as "without a
  // status".
  if (!record.is_object() || !record.contains(status_member)) return {};
  return json_text(record[status_member]);
}

// Built from the declaration, so a state that only an action's effect sets is not in it. A plain
// master gives ACTIVE, DELETED and INACTIVE.
std::set<std::string> Lifecycle::states() const {
  std::set<std::string> out;
  for (const auto &[name, step] : actions) {
    out.insert(step.from.begin(), step.from.end());
    out.insert(step.again.begin(), step.again.end());
    if (!step.to.empty()) out.insert(step.to);
  }
  // "*" is a wildcard and not a state, so it stays out of the result.
  for (const std::string &s : editable_states)
    if (s != "*") out.insert(s);
  out.insert(closed_states.begin(), closed_states.end());
  return out;
}

bool Lifecycle::editable_in(const std::string &state) const {
  // A state named outright is editable even if it is also closed; the closed list only limits "*".
  // With "*", a record without a status is editable too.
  if (editable_states.count(state)) return true;
  return editable_states.count("*") && !closed_states.count(state);
}

bool Lifecycle::is_computed(const std::string &member) const {
  return std::find(computed.begin(), computed.end(), member) != computed.end();
}

// The fixed and computed members are refused before `editable` is read, so listing one of them
// there does not open it to a body.
bool Lifecycle::takes(const std::string &member) const {
  if (lifecycle_fixed_members().count(member) || is_computed(member)) return false;
  return editable.empty() || std::find(editable.begin(), editable.end(), member) != editable.end();
}

std::string Lifecycle::refusal_text(const std::string &action_name, const std::string &state) const {
  const LifecycleAction *step = action(action_name);
  // The declaration's own words win over the derived ones. An unknown action still gets a
  // sentence, since a null step falls back to its name.
  const std::string done = step && !step->done.empty() ? step->done : lifecycle_done(action_name);
  const std::string shown = state.empty() ? "without a status" : lifecycle_words(state);
  return "This " + noun + " is " + shown + " and cannot be " + done + ".";
}

// refusal() returns nothing both for a permitted start and for a repeat, so a caller has to ask
// here as well, or it would run the action's effect a second time.
bool Lifecycle::repeat(const std::string &action_name, const Json &record) const {
  const LifecycleAction *step = action(action_name);
  return step && step->again.count(state_of(record));
}

std::optional<std::pair<int, std::string>> Lifecycle::refusal(const std::string &action_name,
                                                              const Json &record) const {
  const LifecycleAction *step = action(action_name);
  if (!step) return std::make_pair(404, std::string("Unknown action."));
  const std::string state = state_of(record);
  // For a master, "deactivate" on ACTIVE passes, while on INACTIVE or DELETED it goes on to the
  // 409.
  if (step->from.count(state) || step->again.count(state)) return std::nullopt;
  return std::make_pair(409, refusal_text(action_name, state));
}

std::optional<std::pair<int, std::string>> Lifecycle::update_refusal(const Json &record) const {
  const std::string state = state_of(record);
  if (editable_in(state)) return std::nullopt;
  const std::string shown = state.empty() ? "without a status" : lifecycle_words(state);
  return std::make_pair(409, "This " + noun + " is " + shown + " and cannot be changed.");
}

// Values are replaced whole: a nested object in the body is not merged with the old one, and a
// null overwrites. Members the body leaves out keep their value. This does not look at the
// record's state; update_refusal() does that.
void Lifecycle::take(const Json &body, Json &record) const {
  if (!body.is_object()) return;
  for (auto it = body.begin(); it != body.end(); ++it)
    if (takes(it.key())) record[it.key()] = it.value();
}

// The `editable` list plays no part here, so a create may set members that a later update may not.
// For a document this also erases the status, so the server's own values have to be set
// afterwards. The record must be an object, as erasing by key throws on other types; an absent key
// is simply skipped.
void Lifecycle::drop_computed(Json &record) const {
  for (const std::string &member : computed) record.erase(member);
  for (const std::string &member : lifecycle_fixed_members()) record.erase(member);
}
