// Cash and banking: payment accounts, movement types, cash movements in and out, expense categories
// and expenses, transfers between accounts, card and wallet settlements, the payment register and
// two read-only reports, the operational financial settings (one object) and the review of a
// petty-cash count. Every document moves through its workflow one allowed step at a time.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_cashbook.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"
#include "sandbox_journal.h"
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

// The statuses each action of a cash document may start from, and the one it leaves.
const std::map<std::string, LifecycleAction> &cash_steps() {
  static const std::map<std::string, LifecycleAction> table = {
      {"submit", {{"DRAFT"}, "SUBMITTED"}},
      {"approve", {{"SUBMITTED"}, "APPROVED"}},
      {"reject", {{"SUBMITTED"}, "REJECTED"}},
      {"post", {{"DRAFT", "APPROVED"}, "POSTED"}},
      {"pay", {{"APPROVED"}, "PAID"}},
      {"confirm", {{"PENDING"}, "SETTLED"}},
      {"reverse", {{"POSTED", "PAID"}, "REVERSED"}},
      {"cancel", {{"DRAFT", "SUBMITTED", "APPROVED", "PENDING"}, "CANCELLED"}},
  };
  return table;
}

// The life cycle of a cash document: the named steps of the table, nothing else; edited only while a
// draft.
Lifecycle cash_lifecycle(const std::string &noun, const std::string &number_field,
                         std::initializer_list<const char *> names) {
  Lifecycle life = Lifecycle::document(noun);
  for (const char *name : names) life.actions[name] = cash_steps().at(name);
  life.computed.push_back(number_field);
  return life;
}

// What a step does beyond its new status (the declaration let it start and set the status): a paid
// expense has paid its gross amount less what was withheld.
void step_status(Call &, const AuthContext &, Json &record, const std::string &action, const Json &) {
  if (action == "pay" && record.contains("gross_amount"))
    record["net_paid_amount"] =
        amounts::text(amounts::or_zero(record["gross_amount"]) -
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
      {"company", "admin/companies"},
      {"branch", "admin/branches"},
      {"category", "expense-categories"},
      {"parent", "expense-categories"},
      {"supplier", "suppliers"},
      {"payment_account", "payment-accounts"},
      {"from_account", "payment-accounts"},
      {"to_account", "payment-accounts"},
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
    if (record.contains(key) && amounts::parse(record[key]))
      record[key] = amounts::text(amounts::or_zero(record[key]));
}

// Documents a form creates: DRAFT, with the next number of the tenant.
CollectionOptions documents(const std::string &store, const std::string &number_field,
                            const std::string &prefix, Lifecycle life,
                            const std::string &first_status = "DRAFT") {
  CollectionOptions options;
  options.life = std::move(life);
  options.on_action = step_status;
  options.before_save = [store, number_field, prefix, first_status](Call &call, const AuthContext &who,
                                                                    Json &record, bool creating) {
    bind_cash_displays(call, who, record);
    if (!creating) {
      // The life cycle let only a document that has not moved on through; what the server keeps is
      // never taken from a body.
      const auto held = call.sandbox.store().find(store, "reference", text_of(record, "reference"));
      if (!held) return;
      for (const std::string &kept :
           {std::string("status"), number_field, std::string("net_paid_amount"), std::string("paid_from"),
            std::string("net_settled_amount"), std::string("actual_settlement_date")})
        if (held->contains(kept))
          record[kept] = (*held)[kept];
        else
          record.erase(kept);
      return;
    }
    record["status"] = first_status;
    if (store == "expenses" && !record.contains("net_paid_amount")) record["net_paid_amount"] = "0.00";
    // A movement is dated when it is recorded, as the seeded ones are.
    if (store == "cash-movements" && text_of(record, "transaction_at").empty())
      record["transaction_at"] = utc_now_text();
    const Json list = call.sandbox.store().read([&](const Json &doc) {
      return doc.contains(store) && doc[store].is_array() ? doc[store] : Json::array();
    });
    record[number_field] = records::next_number(list, who, number_field,
                                                (who.tenant_code == "DEMO" ? "DM-" : "QM-") + prefix, 5);
  };
  return options;
}

// Masters: created ACTIVE, switched on and off.
CollectionOptions masters(const std::string &prefix, const std::string &noun) {
  CollectionOptions options;
  options.code_prefix = prefix;
  options.life = Lifecycle::master(noun);
  options.defaults = Json{{"status", "ACTIVE"}};
  options.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    bind_cash_displays(call, who, record);
    // A new account starts at its opening balance.
    if (creating && record.contains("opening_operational_balance") &&
        !record.contains("current_operational_balance"))
      record["current_operational_balance"] = record["opening_operational_balance"];
  };
  return options;
}

CollectionOptions read_only(const std::string &noun) {
  CollectionOptions options;
  options.allow_create = false;
  options.allow_update = false;
  options.life = Lifecycle::read_only(noun);
  return options;
}

Micro amount_of(const Json &record, const char *key) {
  return amounts::or_zero(record.value(key, Json("0")));
}

// The account a document names under `which` ("payment_account" as "payment_account_ref",
// "payment_account_reference" or its display); null when it names none of the tenant's.
Json *named_account(Json &doc, const AuthContext &who, const Json &document, const std::string &which) {
  std::string ref = text_of(document, (which + "_ref").c_str());
  if (ref.empty()) ref = text_of(document, (which + "_reference").c_str());
  return cashbook::account_of(doc, who, ref, text_of(document, which.c_str()));
}

// One move of money a posting makes: `amount` into ("IN") or out of the account.
struct CashMove {
  Json *account = nullptr;
  std::string direction;
  Micro amount = 0;
  std::string type;  // the register's source transaction type
};

// Posts the moves of a document with their register rows and keeps them in the journal, so its
// reversal gives back exactly these; refused (422, nothing moved) when a cash account would go below zero.
bool post_cash(Call &call, Json &doc, const AuthContext &who, const Json &document,
               const std::vector<CashMove> &moves, const std::string &module, const char *number_field) {
  for (const CashMove &m : moves)
    if (auto short_of = cashbook::shortfall(*m.account, m.direction, m.amount)) {
      call.error(422, *short_of);
      return false;
    }
  Json kept = Json::array();
  for (const CashMove &m : moves) {
    cashbook::Posting posting;
    posting.direction = m.direction;
    posting.amount = m.amount;
    posting.source_module = module;
    posting.source_transaction_type = m.type;
    posting.source_number = text_of(document, number_field);
    posting.description =
        text_of(document, "description").empty() ? posting.source_number : text_of(document, "description");
    posting.branch = document.value("branch", Json());
    cashbook::post(doc, who, *m.account, posting);
    kept.push_back(Json{{"account_ref", (*m.account)["reference"]},
                        {"direction", m.direction},
                        {"amount", amounts::text(m.amount)}});
  }
  journal::keep(doc, who, text_of(document, "reference"), "cash", std::move(kept));
  return true;
}

// Gives back what the document's posting moved (a seeded document: `seeded`, what it says it moved),
// each as a reversal row in the register; refused (422, nothing moved) when a cash account would go below
// zero.
bool unpost_cash(Call &call, Json &doc, const AuthContext &who, const Json &document,
                 const std::vector<CashMove> &seeded, const std::string &module, const char *number_field) {
  std::vector<CashMove> back;
  const Json kept = journal::kept(doc, who, text_of(document, "reference"), "cash");
  if (kept.is_array()) {
    for (const Json &m : kept)
      if (Json *account = cashbook::account_of(doc, who, json_text(m["account_ref"])))
        back.push_back({account, json_text(m["direction"]) == "IN" ? "OUT" : "IN",
                        amounts::or_zero(m["amount"]), "REVERSAL"});
  } else {
    for (const CashMove &m : seeded)
      if (m.account && m.amount > 0)
        back.push_back({m.account, m.direction == "IN" ? "OUT" : "IN", m.amount, "REVERSAL"});
  }
  if (!post_cash(call, doc, who, document, back, module, number_field)) return false;
  journal::take(doc, who, text_of(document, "reference"), "cash");
  return true;
}

// Cash Reports: each day's cash into and out of the cash accounts, newest first, from their posted
// register rows, so the summary moves with every posting; "date_from" and "date_to" narrow the days.
void cash_daily_summary(Call &call) {
  auto who = call.require("PAYMENT_REGISTER.EXPORT");
  if (!who) return;
  const std::string from = call.query("date_from"), to = call.query("date_to");
  const Json rows = call.sandbox.store().read([&](const Json &doc) {
    std::set<std::string> cash_accounts;
    for (const Json &a : doc.value("payment-accounts", Json::array()))
      if (mine(a, *who) && text_of(a, "account_type") == "CASH")
        cash_accounts.insert(text_of(a, "reference"));
    std::map<std::string, std::pair<Micro, Micro>> days;  // day -> in, out
    for (const Json &r : doc.value("payment-register", Json::array())) {
      if (!mine(r, *who) || text_of(r, "status") != "POSTED" ||
          !cash_accounts.count(text_of(r, "payment_account_reference")))
        continue;
      const std::string day = text_of(r, "transaction_at").substr(0, 10);
      if (day.empty() || (!from.empty() && day < from) || (!to.empty() && day > to)) continue;
      (text_of(r, "direction") == "IN" ? days[day].first : days[day].second) += amount_of(r, "amount");
    }
    Json out = Json::array();
    for (auto it = days.rbegin(); it != days.rend(); ++it)
      out.push_back({{"reference", "day-" + it->first},
                     {"date", it->first},
                     {"total_in", amounts::text(it->second.first)},
                     {"total_out", amounts::text(it->second.second)},
                     {"net_flow", amounts::text(it->second.first - it->second.second)}});
    return out;
  });
  call.reply_page(rows, 20);
}

void cash_dashboard(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string today = utc_now_text().substr(0, 10);
  const auto on_today = [&](const Json &r, const char *key) {
    return text_of(r, key).substr(0, 10) == today;
  };
  Json tiles = call.sandbox.store().read([&](const Json &doc) {
    const auto each = [&](const char *key, const auto &visit) {
      if (!doc.contains(key) || !doc[key].is_array()) return;
      for (const Json &r : doc[key])
        if (mine(r, *who)) visit(r);
    };
    Micro cash_sales = 0, other_sales = 0, receipts = 0, refunds = 0, expenses = 0, cash_in = 0, cash_out = 0,
          petty = 0;
    long long open_sessions = 0, differences = 0, pending_expenses = 0, pending_transfers = 0,
              pending_settlements = 0;
    // Sales, refunds, expenses and open sessions as the main dashboard counts them for today.
    const Json kpis = figures::dashboard(doc, *who, "", "", today, today)["kpis"];
    cash_sales = amount_of(kpis, "cash_sales");
    other_sales = amount_of(kpis, "card_sales") + amount_of(kpis, "bank_wallet_sales");
    refunds = amount_of(kpis, "today_refunds");
    expenses = amount_of(kpis, "today_expenses");
    open_sessions = kpis.value("open_pos_sessions", 0LL);
    // Every receipt taken today, into an account or a counter drawer.
    each("customer-receipts", [&](const Json &r) {
      if (on_today(r, "receipt_date") && text_of(r, "status") == "POSTED")
        receipts += amount_of(r, "amount_received");
    });
    each("expenses", [&](const Json &r) { pending_expenses += text_of(r, "status") == "SUBMITTED"; });
    each("cash-movements", [&](const Json &r) {
      // Only what was posted moved money: drafts, refusals and reversals did not.
      if (!on_today(r, "transaction_at") || text_of(r, "status") != "POSTED") return;
      (text_of(r, "direction") == "IN" ? cash_in : cash_out) += amount_of(r, "amount");
    });
    each("pos-sessions", [&](const Json &r) {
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
  // Every posting appends to the accounts' arrays from inside a store write: they exist from the start,
  // and the seeded register reads as its accounts do.
  sb.store().write([](Json &doc) {
    cashbook::prepare(doc);
    cashbook::reconcile_seed(doc);
  });
  sb.get("cash-management/dashboard", cash_dashboard);
  auto accounts = masters("ACC", "payment account");
  // What an account holds is what its register rows moved.
  accounts.life.computed = {"current_operational_balance", "current_balance"};
  sb.register_collection("payment-accounts", accounts);
  sb.register_collection("cash-movement-types", masters("CMT", "cash movement type"));
  sb.register_collection("expense-categories", masters("EXC", "expense category"));
  CollectionOptions movements =
      documents("cash-movements", "transaction_number", "CM",
                cash_lifecycle("cash movement", "transaction_number",
                               {"submit", "approve", "reject", "post", "reverse", "cancel"}));
  movements.date_field = "transaction_at";
  // A movement names an open cashier session or none.
  movements.before_save = [inner = movements.before_save](Call &call, const AuthContext &who, Json &record,
                                                          bool creating) {
    inner(call, who, record, creating);
    const std::string session = text_of(record, "session_ref");
    if (call.answered() || session.empty()) return;
    const auto found = call.sandbox.store().find("pos-sessions", "reference", session);
    if (!found || !mine(*found, who))
      return call.validation_error("session_ref", "Choose a cashier session of this business.");
    if (text_of(*found, "status") != "OPEN")
      return call.validation_error("session_ref", "The selected cashier session is not open.");
    record["session_reference"] = session;
  };
  // Cash moved into or out of an account (and a cashier's drawer) when posted; given back when reversed.
  movements.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action,
                           const Json &body) {
    // Only posting and its reversal move money; the declaration let each start only from its states.
    const bool was_posted = action == "reverse";
    step_status(call, who, record, action, body);
    if (call.answered() || (action != "post" && action != "reverse")) return;
    const std::string direction = text_of(record, "direction");
    const bool moves = direction == "IN" || direction == "OUT";
    call.sandbox.store().write([&](Json &doc) {
      if (!was_posted) {
        std::string session = text_of(record, "session_ref");
        if (session.empty()) session = text_of(record, "session_reference");
        if (!session.empty()) {
          const Json *found = records::find_in(doc, "pos-sessions", "reference", session, who);
          if (!found || text_of(*found, "status") != "OPEN")
            return call.error(409, "The cashier session of this movement is not open.");
        }
        Json *account = named_account(doc, who, record, "payment_account");
        if (moves && !account)
          return call.validation_error("payment_account_ref", "Choose the payment account of this movement.");
        const Micro amount = amount_of(record, "amount");
        if (moves && !post_cash(call, doc, who, record,
                                {{account, direction, amount, direction == "IN" ? "CASH_IN" : "CASH_OUT"}},
                                "CASH", "transaction_number"))
          return;
        if (moves && !session.empty()) {
          till::add_to_session(doc, who, session, 0, direction == "IN" ? amount : 0,
                               direction == "OUT" ? amount : 0);
          journal::keep(
              doc, who, text_of(record, "reference"), "session",
              Json{{"session_ref", session}, {"direction", direction}, {"amount", amounts::text(amount)}});
        }
        return;
      }
      std::vector<CashMove> seeded;
      if (moves)
        seeded.push_back(
            {named_account(doc, who, record, "payment_account"), direction, amount_of(record, "amount"), ""});
      if (!unpost_cash(call, doc, who, record, seeded, "CASH", "transaction_number")) return;
      // The drawer gives back what the movement put in or took out, while its session is open.
      const Json session = journal::take(doc, who, text_of(record, "reference"), "session");
      if (session.is_object()) {
        const Micro amount = amounts::or_zero(session["amount"]);
        const bool in = json_text(session["direction"]) == "IN";
        till::add_to_session(doc, who, json_text(session["session_ref"]), 0, in ? -amount : 0,
                             in ? 0 : -amount);
      }
    });
  };
  sb.register_collection("cash-movements", movements);
  CollectionOptions expenses =
      documents("expenses", "expense_number", "EXP",
                cash_lifecycle("expense", "expense_number",
                               {"submit", "approve", "reject", "pay", "reverse", "cancel"}));
  expenses.date_field = "expense_date";
  // A paid expense leaves the account it is paid from (its own, else its category's default one); a
  // reversed one comes back to it.
  expenses.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action,
                          const Json &body) {
    step_status(call, who, record, action, body);
    if (call.answered() || (action != "pay" && action != "reverse")) return;
    call.sandbox.store().write([&](Json &doc) {
      if (action == "reverse") {
        Json *paid_from = cashbook::account_of(doc, who, text_of(record, "paid_from"));
        if (!paid_from) paid_from = named_account(doc, who, record, "payment_account");
        unpost_cash(call, doc, who, record, {{paid_from, "OUT", amount_of(record, "net_paid_amount"), ""}},
                    "EXPENSES", "expense_number");
        return;
      }
      Json *account = named_account(doc, who, record, "payment_account");
      if (!account) {
        std::string category = text_of(record, "category_ref");
        if (category.empty()) category = text_of(record, "category_reference");
        if (const Json *found = records::find_in(doc, "expense-categories", "reference", category, who)) {
          std::string ref = text_of(*found, "default_payment_account_ref");
          if (ref.empty()) ref = text_of(*found, "default_payment_account_reference");
          account = cashbook::account_of(doc, who, ref, text_of(*found, "default_payment_account"));
        }
      }
      if (!account)
        return call.validation_error(
            "payment_account_ref",
            "Choose the account this expense is paid from: neither the expense nor its category names one.");
      if (!post_cash(call, doc, who, record,
                     {{account, "OUT", amount_of(record, "net_paid_amount"), "EXPENSE"}}, "EXPENSES",
                     "expense_number"))
        return;
      record["paid_from"] = (*account)["reference"];
    });
  };
  sb.register_collection("expenses", expenses);
  CollectionOptions transfers =
      documents("payment-transfers", "transfer_number", "TRF",
                cash_lifecycle("payment transfer", "transfer_number",
                               {"submit", "approve", "reject", "post", "reverse", "cancel"}));
  transfers.date_field = "transfer_at";
  transfers.before_save = [inner = transfers.before_save](Call &call, const AuthContext &who, Json &record,
                                                          bool creating) {
    inner(call, who, record, creating);
    if (call.answered()) return;
    const auto account_named = [&](const char *which) {
      const std::string ref = text_of(record, (std::string(which) + "_reference").c_str());
      return ref.empty() ? helpers::first_word(text_of(record, which)) : ref;
    };
    if (!account_named("from_account").empty() &&
        account_named("from_account") == account_named("to_account"))
      return call.validation_error("to_account_ref",
                                   "The transfer must go to another account than it comes from.");
    if (record.contains("amount") && amount_of(record, "amount") <= 0)
      return call.validation_error("amount", "The amount must be more than zero.");
  };
  // A posted transfer (a bank deposit, a cash drop) leaves one account and reaches the other.
  transfers.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action,
                           const Json &body) {
    // Only posting and its reversal move money; the declaration let each start only from its states.
    const bool was_posted = action == "reverse";
    step_status(call, who, record, action, body);
    if (call.answered() || (action != "post" && action != "reverse")) return;
    call.sandbox.store().write([&](Json &doc) {
      Json *from = named_account(doc, who, record, "from_account");
      Json *to = named_account(doc, who, record, "to_account");
      const Micro amount = amount_of(record, "amount");
      if (was_posted) {
        unpost_cash(call, doc, who, record, {{from, "OUT", amount, ""}, {to, "IN", amount, ""}}, "CASH",
                    "transfer_number");
        return;
      }
      if (!from || !to)
        return call.validation_error(from ? "to_account_ref" : "from_account_ref",
                                     "Choose an account of this business.");
      if (from == to)
        return call.validation_error("to_account_ref",
                                     "The transfer must go to another account than it comes from.");
      if (amount <= 0) return call.validation_error("amount", "The amount must be more than zero.");
      post_cash(call, doc, who, record, {{from, "OUT", amount, "TRANSFER"}, {to, "IN", amount, "TRANSFER"}},
                "CASH", "transfer_number");
    });
  };
  sb.register_collection("payment-transfers", transfers);
  Lifecycle settled = cash_lifecycle("settlement", "settlement_number", {"confirm", "cancel"});
  settled.editable_states = {"PENDING"};  // a settlement starts pending, not as a draft
  for (const char *member : {"net_settled_amount", "actual_settlement_date"})
    settled.computed.push_back(member);
  CollectionOptions settlements = documents("settlements", "settlement_number", "STL", settled, "PENDING");
  settlements.date_field = "expected_settlement_date";
  // Confirming a card or wallet settlement puts its net (the gross less the provider's fees) into the
  // settlement account, dated the day it is confirmed.
  settlements.on_action = [](Call &call, const AuthContext &who, Json &record, const std::string &action,
                             const Json &body) {
    step_status(call, who, record, action, body);
    if (call.answered() || action != "confirm") return;
    call.sandbox.store().write([&](Json &doc) {
      Json *account = named_account(doc, who, record, "settlement_account");
      if (!account)
        return call.validation_error("settlement_account_ref",
                                     "Choose the account this settlement is paid into.");
      const Micro net = amount_of(record, "gross_amount") - amount_of(record, "fee_amount") -
                        amount_of(record, "commission_amount");
      if (net <= 0)
        return call.validation_error("gross_amount", "The settled amount must be more than zero.");
      record["net_settled_amount"] = amounts::text(net);
      record["actual_settlement_date"] = utc_now_text().substr(0, 10);
      Json settled = record;
      settled["description"] =
          text_of(record, "payment_method") + " settlement " + text_of(record, "settlement_number");
      post_cash(call, doc, who, settled, {{account, "IN", net, "SETTLEMENT"}}, "CASH", "settlement_number");
    });
  };
  sb.register_collection("settlements", settlements);
  // The register and the reports are narrowed to a period by the day each line is dated.
  const auto dated = [](CollectionOptions options, const char *field) {
    options.date_field = field;
    return options;
  };
  sb.register_collection("payment-register", dated(read_only("register row"), "transaction_at"));
  // Expense Reports list the expenses themselves; Cash Reports sum the cash accounts' register.
  CollectionOptions expense_report = dated(read_only("register row"), "expense_date");
  expense_report.store_key = "expenses";
  sb.register_collection("reports/expenses/register", expense_report);
  sb.get("reports/cash/daily-summary", cash_daily_summary);
  // The petty-cash screen lists the accounts; statement, reconcile and transactions have their own routes.
  CollectionOptions petty = read_only("petty cash account");
  petty.store_key = "petty-cash-accounts";
  sb.register_collection("petty-cash", petty);
  sb.get("financial-operational-settings", financial_settings);
}

SandboxRoutes cash_routes("cash", register_cash);

}  // namespace
