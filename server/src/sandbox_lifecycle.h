#pragma once
// What a real server's model holds of a record, declared once per collection and document route and
// enforced by the generic code: the actions with the states each may start from and the state it sets,
// the states an update may change the record in and the members it may change, and the members the
// server computes, which no body ever sets.
//
//   Lifecycle life = Lifecycle::document("purchase order");
//   life.actions = {{"submit", {{"DRAFT"}, "SUBMITTED"}}, {"approve", {{"SUBMITTED"}, "APPROVED"}}};
//
// A refused start is 409 with the server's sentence: "This purchase order is cancelled and cannot be
// approved."; a record outside its editable states is not updated (409); a computed member in a body
// is ignored, on create and update alike.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// One action of a life cycle.
struct LifecycleAction {
  LifecycleAction() = default;
  LifecycleAction(std::set<std::string> from_states, std::string sets, std::string done_words = {},
                  std::set<std::string> done_already = {})
      : from(std::move(from_states)),
        to(std::move(sets)),
        done(std::move(done_words)),
        again(std::move(done_already)) {}

  std::set<std::string> from;  // the states it may start from; any other start is refused (409)
  std::string to;              // the state it sets; empty when its effect decides
  std::string done;  // the refusal's words for it ("approved"); made from the action's name when empty
  std::set<std::string> again;  // states in which it is done already: answered with the record as it stands
};

struct Lifecycle {
  std::string noun;  // names the record in refusals: "purchase order"
  std::string status_member = "status";
  std::map<std::string, LifecycleAction> actions;  // every action the record knows; others are 404
  // The states an update may change a record in; "*" stands for every state but the closed ones.
  std::set<std::string> editable_states;
  std::set<std::string> closed_states;
  // The members an update may change; empty: every member that is not computed.
  std::vector<std::string> editable;
  // Members the server keeps or computes: never taken from a body.
  std::vector<std::string> computed;

  // A master record (a brand, a customer): edited while not deleted; activated and deactivated.
  static Lifecycle master(std::string noun);
  // A document drafted by a form: edited only while a draft; its status, numbers, totals, balances and
  // posting records are the server's.
  static Lifecycle document(std::string noun);
  // Rows the server writes (a ledger, a register): no create, update or action of a caller.
  static Lifecycle read_only(std::string noun);

  bool declared() const { return !noun.empty(); }
  const LifecycleAction *action(const std::string &name) const;
  std::string state_of(const Json &record) const;
  // Every state the declaration names (from-states, set states, editable states), for the walkers.
  std::set<std::string> states() const;
  bool editable_in(const std::string &state) const;
  bool is_computed(const std::string &member) const;
  // Whether an update may take `member` from a body (computed and identity members never).
  bool takes(const std::string &member) const;

  // The refusal of `action` on `record`: 404 for an action the record does not know, 409 with the
  // sentence for a start its state does not allow; nothing when it may go ahead (or is a repeat).
  std::optional<std::pair<int, std::string>> refusal(const std::string &action, const Json &record) const;
  // Whether `action` on `record` is a repeat of one done already (answered with the record unchanged).
  bool repeat(const std::string &action, const Json &record) const;
  // "This {noun} is {state} and cannot be {done}."
  std::string refusal_text(const std::string &action, const std::string &state) const;
  // The refusal of an update of `record` (409 outside its editable states); nothing when it may change.
  std::optional<std::pair<int, std::string>> update_refusal(const Json &record) const;
  // Copies into `record` the members of `body` an update may set.
  void take(const Json &body, Json &record) const;
  // Drops from `record` the members a create may not take from its body.
  void drop_computed(Json &record) const;
};

// Members no caller ever sets: identity, stamps, secrets and what the life cycle records.
const std::set<std::string> &lifecycle_fixed_members();
// What every document computes, wherever it carries the member.
const std::vector<std::string> &document_computed_members();
