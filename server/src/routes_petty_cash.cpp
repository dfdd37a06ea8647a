// Petty cash: accounts with their running balance, movements (issue, replenishment, expense, return
// of cash) that never take an account below zero, the account statement and cash counts
// (reconciliations) against the expected balance.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_numbering.h"
#include "sandbox_records.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

namespace {

using amounts::Micro;

using records::items_of;
using records::list_of;
using records::mine;

// Finds an account by its reference among those that pass mine for the caller. It returns a
// pointer into doc, so a change made through it changes the stored account. The pointer holds only
// while the document's members stay where they are, so the writers below call list_of for the
// lists they need before they look the account up.
Json *account_of(Json &doc, const std::string &reference, const AuthContext &who) {
  // A record without a reference reads as "" in the comparison below, so an empty lookup would
  // match it if it were let through.
  if (reference.empty()) return nullptr;
  for (Json &a : items_of(doc, "petty-cash-accounts"))
    if (mine(a, who) && json_text(a.value("reference", Json(""))) == reference) return &a;
  return nullptr;
}

// Movements entered by hand and adjustments from counts both come here with the field
// "transaction_no" and the prefix "PCT", so the two kinds continue one series of numbers.
std::string petty_next_number(const Json &list, const AuthContext &who, const std::string &field,
                              const std::string &prefix) {
  return records::next_number(list, who, field, prefix, 4);
}

using helpers::public_record;
using helpers::text_of;

// A count's number continues after the highest one of the tenant, so it never falls below a seeded one.
std::string next_count_number(const Json &list, const AuthContext &who) {
  // Starting from 0 makes the first count PCR-0001 when the list holds none for the caller.
  long long highest = 0;
  for (const Json &r : list) {
    const std::string number = text_of(r, "reconciliation_no");
    if (!mine(r, who) || number.rfind("PCR-", 0) != 0) continue;
    // stoll reads the digits after the four-character prefix and throws when there are none or the
    // value does not fit. Such a number is passed over, so one odd entry cannot stop new counts.
    // With PCR-0007 and PCR-0012 in the list, highest ends at 12, whatever their order.
    try {
      highest = std::max(highest, std::stoll(number.substr(4)));
    } catch (...) {
    }
  }
  char buf[32];
  // Four digits is a minimum width: 12 leads to PCR-0013, and 9999 leads to PCR-10000, which the
  // loop above reads back in full.
  std::snprintf(buf, sizeof buf, "PCR-%04lld", highest + 1);
  return buf;
}

// An approved count books its difference: the account then holds what was counted, and its
// statement shows the adjustment.
void book_count_difference(Json &doc, const AuthContext &who, const Json &count) {
  // Called before the account is looked up, because a list added to the document later could move
  // the account that the pointer refers to. The count passed in lives in the same document, so the
  // review makes this call too before it finds the count.
  list_of(doc, "petty-cash/transactions");
  Json *account = account_of(doc, text_of(count, "petty_cash_account_ref"), who);
  const Micro variance = amounts::or_zero(count.value("variance", Json("0")));
  // A count that matched the expected balance posts no movement and leaves the account as it is.
  if (!account || variance == 0) return;
  // The variance is added to the balance of this moment and does not overwrite it, so movements
  // posted since the count are kept. For example, 500 expected and 480 counted gives a variance of
  // -20; if an expense of 100 has brought the balance to 400 by the time of approval, the account
  // goes to 380.
  const Micro after = amounts::or_zero(account->value("current_balance", Json("0"))) + variance;
  (*account)["current_balance"] = amounts::text(after);
  Json &list = list_of(doc, "petty-cash/transactions");
  Json record = Json::object();
  record["reference"] = new_reference();
  record["tenant_code"] = who.tenant_code;
  record["transaction_no"] = numbering::draw(
      doc, who, "PETTY", [&] { return petty_next_number(list, who, "transaction_no", "PCT"); });
  record["document_number"] = record["transaction_no"];
  record["petty_cash_account_ref"] = (*account)["reference"];
  record["account"] = count.value("account", Json(""));
  record["transaction_type"] = "ADJUSTMENT";
  record["transaction_date"] = utc_now_text().substr(0, 10);
  // The amount is stored without its sign, as for other movements. The direction of an adjustment
  // shows in balance_after and in the words "short" or "excess" of the description.
  record["amount"] = amounts::text(variance < 0 ? -variance : variance);
  record["balance_after"] = amounts::text(after);
  record["description"] = "Count " + text_of(count, "reconciliation_no") +
                          (variance < 0 ? ": short " : ": excess ") +
                          amounts::text(variance < 0 ? -variance : variance);
  record["source_reference"] = count.value("reconciliation_no", Json());
  record["status"] = "POSTED";
  list.push_back(record);
}

// APPROVED or REJECTED with a reason of at least two characters; only a submitted count is reviewed.
// The list's approve and reject actions are the same review.
void review_reconciliation(Call &call) {
  auto who = call.require("PETTY_CASH.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // The route has two captures: 0 is the count's reference and 1 is the action. The route pattern
  // admits only review, approve and reject, so the last branch below can only mean reject. The
  // decision is read from the body for review alone.
  const std::string action = call.captures.at(1);
  const std::string decision = action == "review"    ? text_of(*body, "decision")
                               : action == "approve" ? "APPROVED"
                                                     : "REJECTED";
  std::string reason = text_of(*body, "reason");
  const Lifecycle &life = call.sandbox.lifecycle("petty-cash/reconciliations");
  // The state is judged before the body, so a count reviewed already says so whatever was sent.
  std::optional<std::pair<int, Json>> answer;
  call.sandbox.store().write([&](Json &doc) {
    list_of(doc, "petty-cash/transactions");
    Json *record =
        records::find_in(doc, "petty-cash/reconciliations", "reference", call.captures.at(0), *who);
    if (!record) return void(answer = std::make_pair(404, Json{{"detail", "Reconciliation not found."}}));
    // The lifecycle judges the action by the name used in the route, so each of the three names
    // needs its own entry among the actions set up in register_petty_cash.
    if (auto refused = life.refusal(action, *record))
      return void(answer = std::make_pair(refused->first, Json{{"detail", refused->second}}));
    // Both returns leave the record untouched and answer empty, so nothing is changed before the
    // input has passed.
    if (decision != "APPROVED" && decision != "REJECTED") return;
    if (reason.size() < 2) return;
    (*record)["status"] = decision;
    (*record)["review_reason"] = reason;
    (*record)["reviewed_by"] = who->username;
    (*record)["reviewed_at"] = utc_now_text();
    // Runs in the same write as the change of status, so an approval and its adjustment are made
    // together. A rejection leaves the balance alone.
    if (decision == "APPROVED") book_count_difference(doc, *who, *record);
    answer = std::make_pair(200, public_record(*record));
  });
  if (answer) return call.reply(answer->first, answer->second);
  if (decision != "APPROVED" && decision != "REJECTED")
    return call.validation_error("decision", "Choose APPROVED or REJECTED.");
  call.validation_error("reason", "Enter a review reason.");
}

void create_transaction(Call &call) {
  auto who = call.require("PETTY_CASH.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  static const std::set<std::string> types{"ISSUE", "REPLENISHMENT", "EXPENSE", "RETURN"};
  const std::string type = json_text(body->value("transaction_type", Json("")));
  if (!types.count(type)) return call.validation_error("transaction_type", "Choose a transaction type.");
  const auto amount = amounts::parse(body->value("amount", Json()));
  if (!amount || *amount <= 0) return call.validation_error("amount", "Enter an amount above zero.");

  // The answer starts as the refusal for an unknown account, so the early return in the write
  // below needs to set nothing.
  std::pair<int, Json> answer{422, Json{{"detail", "Select the petty-cash account."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (const char *key : {"petty-cash/transactions"}) list_of(doc, key);
    Json *account = account_of(doc, json_text(body->value("petty_cash_account_ref", Json(""))), *who);
    if (!account) return;
    // Issues and expenses take cash out; the account never goes below zero.
    const bool out = type == "ISSUE" || type == "EXPENSE";
    const Micro balance = amounts::or_zero(account->value("current_balance", Json("0")));
    // Taking out exactly the balance is allowed and leaves zero: from 100, an expense of 100
    // passes and one of 100.01 is refused. The balance is read in the same write that changes it,
    // so the check and the update work on the same figure.
    if (out && *amount > balance) {
      answer = {422, Json{{"detail",
                           "The amount is above the account's balance of " + amounts::text(balance) + "."}}};
      return;
    }
    const Micro after = out ? balance - *amount : balance + *amount;
    (*account)["current_balance"] = amounts::text(after);
    Json &list = list_of(doc, "petty-cash/transactions");
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["transaction_no"] = numbering::draw(
        doc, *who, "PETTY", [&] { return petty_next_number(list, *who, "transaction_no", "PCT"); });
    record["document_number"] = record["transaction_no"];
    record["petty_cash_account_ref"] = (*account)["reference"];
    record["account"] = json_text((*account)["code"]) + " — " + json_text((*account)["name"]);
    record["transaction_type"] = type;
    record["transaction_date"] = body->value("transaction_date", Json(utc_now_text().substr(0, 10)));
    record["amount"] = amounts::text(*amount);
    // Each movement keeps the balance it led to, so a statement can show the running balance
    // without adding the movements up again.
    record["balance_after"] = amounts::text(after);
    record["description"] = body->value("description", Json(""));
    record["source_reference"] = body->value("source_reference", Json());
    record["status"] = "POSTED";
    list.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// Gathers the movements by comparing their petty_cash_account_ref with the reference in the route,
// and lists them in stored order. The opening and current balances are read from the account and
// are not recomputed from the movements.
void statement(Call &call) {
  auto who = call.require("PETTY_CASH.VIEW");
  if (!who) return;
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    Json *account = account_of(doc, call.captures.at(0), *who);
    if (!account) return;
    Json movements = Json::array();
    for (const Json &t : items_of(doc, "petty-cash/transactions"))
      if (mine(t, *who) && json_text(t.value("petty_cash_account_ref", Json(""))) == call.captures.at(0))
        movements.push_back(public_record(t));
    answer = Json{{"account", public_record(*account)},
                  {"opening_balance", account->value("opening_balance", Json("0.00"))},
                  {"current_balance", account->value("current_balance", Json("0.00"))},
                  {"transactions", movements}};
  });
  if (!answer) return call.error(404, "Petty-cash account not found.");
  call.reply(200, *answer);
}

// Records a count as SUBMITTED and leaves the account's balance as it is; only the approval in
// review_reconciliation books the variance. The amount may come as counted_balance or
// actual_balance, and the first wins when both are sent.
void reconcile(Call &call) {
  auto who = call.require("PETTY_CASH.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const Json counted =
      body->contains("counted_balance") ? (*body)["counted_balance"] : body->value("actual_balance", Json());
  const auto actual = amounts::parse(counted);
  // Zero is a valid count, as the box may be empty. The error names the key that was read, so the
  // message lands on the field the form sent.
  if (!actual || *actual < 0)
    return call.validation_error(body->contains("counted_balance") ? "counted_balance" : "actual_balance",
                                 "Enter the counted balance.");
  std::pair<int, Json> answer{404, Json{{"detail", "Petty-cash account not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (const char *key : {"petty-cash/reconciliations"}) list_of(doc, key);
    Json *account = account_of(doc, call.captures.at(0), *who);
    if (!account) return;
    const Micro expected = amounts::or_zero(account->value("current_balance", Json("0")));
    Json &list = list_of(doc, "petty-cash/reconciliations");
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["reconciliation_no"] = next_count_number(list, *who);
    record["reconciliation_number"] = record["reconciliation_no"];
    record["document_number"] = record["reconciliation_no"];
    record["petty_cash_account_ref"] = (*account)["reference"];
    record["account"] = json_text((*account)["code"]) + " — " + json_text((*account)["name"]);
    record["reconciliation_date"] = utc_now_text().substr(0, 10);
    record["expected_balance"] = amounts::text(expected);
    record["actual_balance"] = amounts::text(*actual);
    record["counted_balance"] = record["actual_balance"];
    // The variance keeps its sign, while short and excess split it into two amounts that are never
    // negative. With 500 expected and 480 counted, the variance is -20, short is 20 and excess is
    // 0; with 510 counted, they are 10, 0 and 10.
    record["variance"] = amounts::text(*actual - expected);
    record["short_amount"] = amounts::text(std::max<Micro>(0, expected - *actual));
    record["excess_amount"] = amounts::text(std::max<Micro>(0, *actual - expected));
    record["notes"] = body->value("notes", Json());
    record["status"] = "SUBMITTED";
    list.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

void register_petty_cash(Sandbox &sb) {
  CollectionOptions accounts;
  accounts.code_prefix = "PETTY";
  accounts.life = Lifecycle::master("petty cash account");
  // What an account holds is what its transactions moved.
  accounts.life.computed = {"current_balance"};
  sb.register_collection("petty-cash-accounts", accounts);
  CollectionOptions read_only;
  read_only.allow_create = false;
  read_only.allow_update = false;
  read_only.life = Lifecycle::read_only("petty cash transaction");
  sb.register_collection("petty-cash/transactions", read_only);
  // Made by an account's count; reviewed once, by its own route.
  CollectionOptions reconciliations = read_only;
  // The copy keeps creation and update switched off and replaces only the lifecycle, so a count
  // comes in through reconcile and changes through the review route.
  reconciliations.life = Lifecycle::document("reconciliation");
  reconciliations.life.editable_states = {};
  // Each action starts from SUBMITTED only, so a decided count is refused a second review. The
  // plain review has no fixed target state, because its outcome comes from the decision in the
  // body.
  reconciliations.life.actions = {{"review", {{"SUBMITTED"}, "", "reviewed"}},
                                  {"approve", {{"SUBMITTED"}, "APPROVED"}},
                                  {"reject", {{"SUBMITTED"}, "REJECTED"}}};
  reconciliations.date_field = "reconciliation_date";
  sb.register_collection("petty-cash/reconciliations", reconciliations);
  sb.post("petty-cash/transactions", create_transaction);
  sb.get("petty-cash/([^/]+)/statement", statement);
  sb.post("petty-cash/([^/]+)/reconcile", reconcile);
  sb.post("petty-cash/reconciliations/([^/]+)/(review|approve|reject)", review_reconciliation);
}

SandboxRoutes petty_cash_routes("petty-cash", register_petty_cash);

}  // namespace
