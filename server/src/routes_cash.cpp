// Cash and banking: payment accounts, movement types, cash movements in and out, expense categories
// and expenses, transfers between accounts, card and wallet settlements, the payment register and
// two read-only reports, the operational financial settings (one object) and the review of a
// petty-cash count. Every document moves through its workflow one allowed step at a time.
#include "sandbox.h"
#include "sandbox_helpers.h"
#include "sandbox_amounts.h"
#include "sandbox_cashbook.h"
#include "sandbox_figures.h"
#include "sandbox_records.h"
#include "sandbox_till.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using amounts::Micro;
using records::items_of;
using records::mine;

using helpers::text_of;

// The statuses an action may start from, and the one it leaves.
struct Step {
  std::set<std::string> from;
  std::string to;
  std::string to_words;  // "approved"
};
const std::map<std::string, Step> &steps() {
  static const std::map<std::string, Step> table = {
      {"submit", {{"DRAFT"}, "SUBMITTED", "submitted"}},
      {"approve", {{"SUBMITTED"}, "APPROVED", "approved"}},
      {"reject", {{"SUBMITTED"}, "REJECTED", "rejected"}},
      {"post", {{"DRAFT", "APPROVED"}, "POSTED", "posted"}},
      {"pay", {{"APPROVED"}, "PAID", "paid"}},
      {"confirm", {{"PENDING"}, "SETTLED", "confirmed"}},
      {"reverse", {{"POSTED", "PAID"}, "REVERSED", "reversed"}},
      {"cancel", {{"DRAFT", "SUBMITTED", "APPROVED", "PENDING"}, "CANCELLED", "cancelled"}},
  };
  return table;
}

std::string words(std::string text) {
  for (char &c : text) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A transition the record's status does not allow is refused with 409 and changes nothing.
void step_status(Call &call, const AuthContext &, Json &record, const std::string &action, const Json &) {
  const auto step = steps().find(action);
  if (step == steps().end()) return call.error(404, "Unknown action.");
  const std::string status = text_of(record, "status");
  if (!step->second.from.count(status))
    return call.error(409, "A " + words(status) + " record cannot be " + step->second.to_words + ".");
  record["status"] = step->second.to;
  // A paid expense has paid its gross amount less what was withheld.
  if (action == "pay" && record.contains("gross_amount"))
    record["net_paid_amount"] = amounts::text(amounts::or_zero(record["gross_amount"]) -
                                              amounts::or_zero(record.value("withholding_amount", Json("0"))));
}

// "CODE — Name" of a master record (accounts name themselves by account_code and account_name).
std::string cash_display_of(const Json &record) {
  std::string code = text_of(record, "code"), name = text_of(record, "name");
  if (code.empty()) code = text_of(record, "account_code");
  if (name.empty()) name = text_of(record, "account_name");
  return name.empty() ? code : code.empty() ? name : code + " \u2014 " + name;
}

// A form names related records by reference ("branch_ref"); the record keeps each as the lists
// show it ("branch" with "branch_reference"), amounts as two-place texts, and a cash movement the
// direction of its movement type, so the new record reads like the others in every screen.
void bind_cash_displays(Call &call, const AuthContext &who, Json &record) {
  static const std::vector<std::pair<std::string, std::string>> related = {
      {"company", "admin/companies"},          {"branch", "admin/branches"},
      {"category", "expense-categories"},      {"parent", "expense-categories"},
      {"supplier", "suppliers"},               {"payment_account", "payment-accounts"},
      {"from_account", "payment-accounts"},    {"to_account", "payment-accounts"},
      {"movement_type", "cash-movement-types"}};
  for (const auto &[shown, store] : related) {
    const std::string ref = text_of(record, (shown + "_ref").c_str());
    if (ref.empty()) continue;
    const auto found = call.sandbox.store().find(store, "reference", ref);
    if (!found || !mine(*found, who)) continue;
    record[shown] = cash_display_of(*found);
    record[shown + "_reference"] = ref;
    if (shown == "movement_type" && found->contains("direction")) record["direction"] = (*found)["direction"];
  }
  for (const char *key : {"amount", "gross_amount", "tax_amount", "withholding_amount", "approval_threshold",
                          "opening_operational_balance"})
    if (record.contains(key) && amounts::parse(record[key])) record[key] = amounts::text(amounts::or_zero(record[key]));
}

// Documents a form creates: DRAFT, with the next number of the tenant.
CollectionOptions documents(const std::string &store, const std::string &number_field, const std::string &prefix,
                            const std::string &first_status = "DRAFT") {
  CollectionOptions options;
  options.on_action = step_status;
  options.before_save = [store, number_field, prefix, first_status](Call &call, const AuthContext &who, Json &record,
                                                                     bool creating) {
    bind_cash_displays(call, who, record);
    if (!creating) return;
    record["status"] = first_status;
    if (store == "expenses" && !record.contains("net_paid_amount")) record["net_paid_amount"] = "0.00";
    // A movement is dated when it is recorded, as the seeded ones are.
    if (store == "cash-movements" && text_of(record, "transaction_at").empty()) record["transaction_at"] = utc_now_text();
    const Json list = call.sandbox.store().read(
        [&](const Json &doc) { return doc.contains(store) && doc[store].is_array() ? doc[store] : Json::array(); });
    record[number_field] = records::next_number(list, who, number_field, (who.tenant_code == "DEMO" ? "DM-" : "QM-") + prefix, 5);
  };
  return options;
}

// Masters: created ACTIVE, switched on and off.
CollectionOptions masters(const std::string &prefix) {
  CollectionOptions options;
  options.code_prefix = prefix;
  options.actions = {{"activate", "ACTIVE"}, {"deactivate", "INACTIVE"}};
  options.defaults = Json{{"status", "ACTIVE"}};
  options.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    bind_cash_displays(call, who, record);
    // A new account starts at its opening balance.
    if (creating && record.contains("opening_operational_balance") && !record.contains("current_operational_balance"))
      record["current_operational_balance"] = record["opening_operational_balance"];
  };
  return options;
}

CollectionOptions read_only() {
  CollectionOptions options;
  options.allow_create = false;
  options.allow_update = false;
  options.on_action = [](Call &call, const AuthContext &, Json &, const std::string &, const Json &) {
    call.error(405, "Method Not Allowed");
  };
  return options;
}

Micro amount_of(const Json &record, const char *key) { return amounts::or_zero(record.value(key, Json("0"))); }

// Moves the account a document names under `which` ("payment_account" as "payment_account_ref",
// "payment_account_reference" or its display) by the document's amount, with its register row.
// Answers the account's reference, null when the document names no account of the tenant.
Json move_cash(Call &call, const AuthContext &who, const Json &document, const std::string &direction,
               const std::string &which, const std::string &type, const std::string &module, const char *number_field) {
  const Micro amount = amounts::or_zero(document.value("amount", Json("0")));
  if (amount <= 0) return Json();
  return call.sandbox.store().write([&](Json &doc) -> Json {
    cashbook::prepare(doc);
    std::string ref = text_of(document, (which + "_ref").c_str());
    if (ref.empty()) ref = text_of(document, (which + "_reference").c_str());
    Json *account = cashbook::account_of(doc, who, ref, text_of(document, which.c_str()));
    if (!account) return Json();
    cashbook::Posting posting;
    posting.direction = direction;
    posting.amount = amount;
    posting.source_module = module;
    posting.source_transaction_type = type;
    posting.source_number = text_of(document, number_field);
    posting.description = text_of(document, "description").empty() ? posting.source_number : text_of(document, "description");
    posting.branch = document.value("branch", Json());
    cashbook::post(doc, who, *account, posting);
    return (*account)["reference"];
  });
}

void cash_dashboard(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string today = utc_now_text().substr(0, 10);
  const auto on_today = [&](const Json &r, const char *key) { return text_of(r, key).substr(0, 10) == today; };
  Json tiles = call.sandbox.store().read([&](const Json &doc) {
    const auto each = [&](const char *key, const auto &visit) {
      if (!doc.contains(key) || !doc[key].is_array()) return;
      for (const Json &r : doc[key])
        if (mine(r, *who)) visit(r);
    };
    Micro cash_sales = 0, other_sales = 0, receipts = 0, refunds = 0, expenses = 0, cash_in = 0, cash_out = 0, petty = 0;
    long long open_sessions = 0, differences = 0, pending_expenses = 0, pending_transfers = 0, pending_settlements = 0;
    // Sales, refunds and expenses as the main dashboard counts them for today, from the same records.
    const Json kpis = figures::dashboard(doc, *who, "", "", today, today)["kpis"];
    cash_sales = amount_of(kpis, "cash_sales");
    other_sales = amount_of(kpis, "card_sales") + amount_of(kpis, "bank_wallet_sales");
    refunds = amount_of(kpis, "today_refunds");
    expenses = amount_of(kpis, "today_expenses");
    each("payment-register", [&](const Json &r) {
      if (on_today(r, "transaction_at") && text_of(r, "status") == "POSTED" && text_of(r, "source_transaction_type") == "CUSTOMER_RECEIPT")
        receipts += amount_of(r, "amount");
    });
    each("expenses", [&](const Json &r) { pending_expenses += text_of(r, "status") == "SUBMITTED"; });
    each("cash-movements", [&](const Json &r) {
      // Only what was posted moved money: drafts, refusals and reversals did not.
      if (!on_today(r, "transaction_at") || text_of(r, "status") != "POSTED") return;
      (text_of(r, "direction") == "IN" ? cash_in : cash_out) += amount_of(r, "amount");
    });
    each("pos-sessions", [&](const Json &r) {
      if (text_of(r, "status") == "OPEN") ++open_sessions;
      const auto variance = amounts::parse(r.value("variance", Json()));
      if (variance && *variance != 0) ++differences;
    });
    each("payment-transfers", [&](const Json &r) {
      const std::string status = text_of(r, "status");
      pending_transfers += status == "SUBMITTED" || status == "APPROVED";
    });
    each("settlements", [&](const Json &r) { pending_settlements += text_of(r, "status") == "PENDING"; });
    each("petty-cash-accounts", [&](const Json &r) { petty += amount_of(r, "current_balance"); });
    return Json{{"today_cash_sales", amounts::text(cash_sales)},
                {"today_non_cash_sales", amounts::text(other_sales)},
                {"today_customer_receipts", amounts::text(receipts)},
                {"today_refunds", amounts::text(refunds)},
                {"today_expenses", amounts::text(expenses)},
                {"today_cash_in", amounts::text(cash_in)},
                {"today_cash_out", amounts::text(cash_out)},
                {"open_cashier_sessions", open_sessions},
                {"sessions_with_differences", differences},
                {"pending_expense_approvals", pending_expenses},
                {"pending_transfers", pending_transfers},
                {"pending_settlements", pending_settlements},
                {"current_petty_cash_balance", amounts::text(petty)}};
  });
  call.reply(200, tiles);
}

void financial_settings(Call &call) {
  auto who = call.require("FINANCIAL_OPERATIONAL_SETTINGS.VIEW");
  if (!who) return;
  std::optional<Json> found = call.sandbox.store().read([&](const Json &doc) -> std::optional<Json> {
    if (!doc.contains("financial-operational-settings")) return std::nullopt;
    for (const Json &r : doc["financial-operational-settings"])
      if (mine(r, *who)) return r;
    return std::nullopt;
  });
  if (!found) return call.error(404, "No operational financial settings are configured.");
  found->erase("tenant_code");
  call.reply(200, *found);
}

void register_cash(Sandbox &sb) {
  sb.get("cash-management/dashboard", cash_dashboard);
  sb.register_collection("payment-accounts", masters("ACC"));
  sb.register_collection("cash-movement-types", masters("CMT"));
  sb.register_collection("expense-categories", masters("EXC"));
  CollectionOptions movements = documents("cash-movements", "transaction_number", "CM");
  // Cash moved into or out of a cashier's drawer changes what the session expects.
  movements.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action, const Json &body) {
    const bool was_posted = text_of(record, "status") == "POSTED";
    step_status(call, who, record, action, body);
    if (call.answered()) return;
    const bool posted = text_of(record, "status") == "POSTED";
    if (was_posted == posted) return;
    const std::string session = text_of(record, "session_ref").empty() ? text_of(record, "session_reference") : text_of(record, "session_ref");
    const Micro amount = (posted ? 1 : -1) * amounts::or_zero(record.value("amount", Json("0")));
    const std::string direction = text_of(record, "direction");
    call.sandbox.store().write([&](Json &doc) {
      till::add_to_session(doc, who, session, 0, direction == "IN" ? amount : 0, direction == "OUT" ? amount : 0);
    });
    if (direction == "IN" || direction == "OUT")
      move_cash(call, who, record, posted ? direction : (direction == "IN" ? "OUT" : "IN"), "payment_account",
                posted ? (direction == "IN" ? "CASH_IN" : "CASH_OUT") : "REVERSAL", "CASH", "transaction_number");
  };
  sb.register_collection("cash-movements", movements);
  CollectionOptions expenses = documents("expenses", "expense_number", "EXP");
  // A paid expense leaves the account it is paid from; a reversed one comes back to it.
  expenses.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action, const Json &body) {
    step_status(call, who, record, action, body);
    if (call.answered() || (action != "pay" && !(action == "reverse" && record.contains("paid_from")))) return;
    const bool paying = action == "pay";
    Json moving = record;
    moving["amount"] = record.value("net_paid_amount", Json("0"));
    if (paying) {
      // Paid from the expense's own account, else its category's default one.
      if (!moving.contains("payment_account_ref") && !moving.contains("payment_account_reference")) {
        const std::string category = text_of(record, "category_ref").empty() ? text_of(record, "category_reference")
                                                                              : text_of(record, "category_ref");
        const auto found = call.sandbox.store().find("expense-categories", "reference", category);
        if (found && mine(*found, who)) {
          const std::string ref = text_of(*found, "default_payment_account_ref").empty()
                                      ? text_of(*found, "default_payment_account_reference")
                                      : text_of(*found, "default_payment_account_ref");
          if (!ref.empty()) moving["payment_account_ref"] = ref;
        }
      }
    } else {
      moving["payment_account_ref"] = record["paid_from"];
    }
    const Json paid_from = move_cash(call, who, moving, paying ? "OUT" : "IN", "payment_account",
                                     paying ? "EXPENSE" : "REVERSAL", "EXPENSES", "expense_number");
    if (paying && !paid_from.is_null()) record["paid_from"] = paid_from;
  };
  sb.register_collection("expenses", expenses);
  CollectionOptions transfers = documents("payment-transfers", "transfer_number", "TRF");
  // A posted transfer (a bank deposit, a cash drop) leaves one account and reaches the other.
  transfers.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action, const Json &body) {
    const bool was_posted = text_of(record, "status") == "POSTED";
    step_status(call, who, record, action, body);
    if (call.answered() || was_posted == (text_of(record, "status") == "POSTED")) return;
    const bool posted = !was_posted;
    move_cash(call, who, record, posted ? "OUT" : "IN", "from_account", posted ? "TRANSFER" : "REVERSAL", "CASH", "transfer_number");
    move_cash(call, who, record, posted ? "IN" : "OUT", "to_account", posted ? "TRANSFER" : "REVERSAL", "CASH", "transfer_number");
  };
  sb.register_collection("payment-transfers", transfers);
  sb.register_collection("settlements", documents("settlements", "settlement_number", "STL", "PENDING"));
  sb.register_collection("payment-register", read_only());
  sb.register_collection("reports/expenses/register", read_only());
  sb.register_collection("reports/cash/daily-summary", read_only());
  // The petty-cash screen lists the accounts; statement, reconcile and transactions have their own routes.
  CollectionOptions petty = read_only();
  petty.store_key = "petty-cash-accounts";
  sb.register_collection("petty-cash", petty);
  sb.get("financial-operational-settings", financial_settings);
}

SandboxRoutes cash_routes("cash", register_cash);

}  // namespace
