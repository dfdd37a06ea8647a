/*
 * Keeps a per-customer ledger inside a JSON document and derives customer balances, sale payment
 * status and receipt allocations from it. Posting a debit or a credit matches it against open
 * entries of the opposite kind, appends the new entry, updates the affected sales or receipts and
 * finally recomputes the customer's totals. The credit check reads those stored totals rather than
 * the ledger, so code that changes ledger entries some other way must run settle before relying on
 * it. Statements and ageing are built from the entries on each call and change nothing. The seed
 * functions bring loaded customers and sales into agreement with the ledger.
 */
#include "sandbox_accounts.h"

#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace accounts {

using amounts::Micro;
using helpers::text_of;
using records::items_of;
using records::list_of;
using records::mine;

namespace {

// The is_object test has to come first, because reading a member with value() throws on a JSON
// item that is not an object. The tenant is part of the match, so equal customer references under
// two tenants stay apart.
bool of_customer(const Json &entry, const std::string &tenant, const std::string &customer_ref) {
  return entry.is_object() && helpers::of_tenant(entry, tenant) &&
         text_of(entry, "customer_ref") == customer_ref;
}

// The ledger's day changes at midnight UTC, not at local midnight, since day_from_today floors the
// system clock.
std::string ledger_today() { return day_from_today(0); }

// Returns a pointer into the document, or null when nothing matches. The pointer holds only while
// the customers array is not resized, so use it at once and don't keep it.
Json *customer_record(Json &doc, const std::string &tenant, const std::string &customer_ref) {
  for (Json &c : items_of(doc, "customers"))
    if (c.is_object() && helpers::of_tenant(c, tenant) && text_of(c, "reference") == customer_ref) return &c;
  return nullptr;
}

// Builds the part that debits, credits and opening balances share; the caller must add the
// amounts, due date and allocation status. The customer's code and name are copied in, so the
// entry stays readable without the customer record. A null customer gives empty strings for both.
Json entry_for(const AuthContext &who, const Json *customer, const std::string &customer_ref,
               const std::string &document_type, const std::string &document_number,
               const std::string &description) {
  return Json{{"reference", new_reference()},
              {"tenant_code", who.tenant_code},
              {"customer_ref", customer_ref},
              {"customer_code",
               customer ? customer->value("customer_code", customer->value("code", Json(""))) : Json("")},
              {"customer_name",
               customer ? customer->value("customer_name", customer->value("name", Json(""))) : Json("")},
              {"document_type", document_type},
              {"document_number", document_number},
              {"document_date", ledger_today()},
              {"description", description}};
}

// Open debits of the customer: the named one first, then by due date.
std::vector<Json *> open_debits(Json &doc, const std::string &tenant, const std::string &customer_ref,
                                const std::string &first) {
  // These pointers lead into the ledger array, so the caller has to finish with them before
  // appending an entry, which may move the elements.
  std::vector<Json *> out;
  for (Json &e : items_of(doc, "customer-ledger"))
    if (of_customer(e, tenant, customer_ref) && amounts::or_zero(e.value("debit", Json("0"))) > 0 &&
        amounts::or_zero(e.value("outstanding_amount", Json("0"))) > 0)
      out.push_back(&e);
  // A stable sort keeps ledger order among debits with the same due date, so allocation is
  // repeatable.
  std::stable_sort(out.begin(), out.end(), [&](const Json *a, const Json *b) {
    const bool fa = !first.empty() && text_of(*a, "document_number") == first;
    const bool fb = !first.empty() && text_of(*b, "document_number") == first;
    if (fa != fb) return fa;
    // Dates compare as text, which matches calendar order for zero-padded year-month-day values.
    // An empty due date sorts ahead of every dated one.
    return text_of(*a, "due_date") < text_of(*b, "due_date");
  });
  return out;
}

// The sale whose invoice is `document_number`: its balance and payment status follow what the ledger
// still holds open on the invoice, so Purchase History, the sales list and the reports read the
// ledger's figure.
void sync_sale(Json &doc, const std::string &tenant, const std::string &customer_ref,
               const std::string &document_number) {
  if (document_number.empty()) return;
  for (Json &sale : items_of(doc, "sales")) {
    if (!sale.is_object() || !helpers::of_tenant(sale, tenant) ||
        text_of(sale, "invoice_no") != document_number)
      continue;
    // The first sale with this invoice number settles the matter: if it is not posted, nothing is
    // changed and no further sale is looked at.
    if (text_of(sale, "status") != "POSTED") return;
    Micro open = 0;
    bool found = false;
    // Several debits may carry the same document number, so their open amounts are added together.
    for (const Json &e : items_of(doc, "customer-ledger"))
      if (of_customer(e, tenant, customer_ref) && text_of(e, "document_number") == document_number &&
          amounts::or_zero(e.value("debit", Json("0"))) > 0) {
        open += amounts::or_zero(e.value("outstanding_amount", Json("0")));
        found = true;
      }
    // Without a debit behind the invoice the ledger has nothing to say about it, so the sale keeps
    // its own figures instead of being marked paid.
    if (!found) return;
    const Micro credit = amounts::or_zero(sale.value("credit_amount", Json("0")));
    const Micro paid = amounts::or_zero(sale.value("paid_amount", Json("0")));
    sale["balance_amount"] = amounts::text(open);
    // With a credit amount of 100 and nothing paid, 100 open reads CREDIT, 40 open reads PARTIAL
    // and 0 open reads PAID. If 20 was paid at the sale, 100 still open already reads PARTIAL.
    sale["payment_status"] = open == 0 ? "PAID" : (open < credit || paid > 0 ? "PARTIAL" : "CREDIT");
    return;
  }
}

// A receipt's allocations and what is left unallocated, as its ledger entry holds them now.
void sync_receipt(Json &doc, const std::string &tenant, const Json &entry, const std::string &invoice,
                  Micro taken) {
  // Other kinds of credit entry can also be used up by a debit, but they have no receipt record to
  // update.
  if (text_of(entry, "document_type") != "RECEIPT") return;
  for (Json &r : items_of(doc, "customer-receipts")) {
    if (!r.is_object() || !helpers::of_tenant(r, tenant) ||
        text_of(r, "receipt_no") != text_of(entry, "document_number"))
      continue;
    if (!r.contains("allocations") || !r["allocations"].is_array()) r["allocations"] = Json::array();
    r["allocations"].push_back(
        Json{{"document_number", invoice}, {"allocated_amount", amounts::text(taken)}});
    // Copied from the ledger entry, so the caller must have lowered the entry's unallocated amount
    // before this runs.
    r["unallocated_amount"] = entry.value("unallocated_amount", Json("0.00"));
    return;
  }
}

// Each upper bound belongs to its own bucket: 30 days is "1-30", 31 is "31-60" and 91 is "90+".
// Zero or negative days, meaning not yet late, are "Current".
std::string bucket_of(long long days) {
  if (days <= 0) return "Current";
  if (days <= 30) return "1-30";
  if (days <= 60) return "31-60";
  if (days <= 90) return "61-90";
  return "90+";
}

// Counts calendar days from the first date to the second, negative when the second is earlier.
// From 2024-01-31 to 2024-03-01 is 30, as February has 29 days that year. If either text can't be
// read as a date the result is 0, which ageing then shows as "Current".
long long days_between(const std::string &from, const std::string &to) {
  const auto parse = [](const std::string &s) -> std::optional<std::chrono::sys_days> {
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(s.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    // Numbers that scan but name no real day, such as 2024-02-30, are rejected here.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days(ymd);
  };
  const auto a = parse(from), b = parse(to);
  if (!a || !b) return 0;
  return (*b - *a).count();
}

}  // namespace

// A negative count goes back in time. The zero-padded format matters beyond display: settle,
// statement and open_debits compare dates as plain strings, and that gives calendar order only
// with fixed-width parts.
std::string day_from_today(int days) {
  const auto day =
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) + std::chrono::days(days);
  const std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

// Finds the days in steps: the document's own payment terms list wins, then a number after "NET",
// then the fixed codes. "NET45" with no list entry gives 45, "CASH" gives 0, and a missing or
// unknown code gives 30. The customer's terms may be an object with a code or a plain value.
int term_days(const Json &doc, const Json &customer) {
  const Json terms = customer.value("payment_terms", Json());
  const std::string code = terms.is_object() ? text_of(terms, "code") : json_text(terms);
  if (code.empty()) return 30;
  if (doc.contains("lov") && doc["lov"].is_object() && doc["lov"].contains("payment_terms"))
    for (const Json &item : doc["lov"]["payment_terms"])
      if (text_of(item, "code") == code && item.contains("columns") && item["columns"].is_object() &&
          item["columns"].value("days", Json()).is_number_integer())
        return item["columns"]["days"].get<int>();
  int days = 0;
  if (std::sscanf(code.c_str(), "NET%d", &days) == 1) return days;
  return code == "CASH" || code == "IMMEDIATE" ? 0 : 30;
}

// Posts an amount the customer owes. An empty customer reference or an amount of zero or less
// posts nothing. Existing spare credit is used first: a debit of 100 against a spare 30 is stored
// with debit 100, outstanding 70 and status PARTIAL, while the credit entry becomes ALLOCATED.
void debit(Json &doc, const AuthContext &who, const std::string &customer_ref,
           const std::string &document_type, const std::string &document_number,
           const std::string &description, Micro amount, const std::string &due_date) {
  if (customer_ref.empty() || amount <= 0) return;
  list_of(doc, "customer-ledger");
  Json entry = entry_for(who, customer_record(doc, who.tenant_code, customer_ref), customer_ref,
                         document_type, document_number, description);
  entry["debit"] = amounts::text(amount);
  entry["credit"] = "0.00";
  entry["outstanding_amount"] = amounts::text(amount);
  entry["due_date"] = due_date;
  entry["allocation_status"] = "OPEN";
  // Credit the customer already holds (a receipt ahead, a void after a receipt) is set against the new
  // debit, oldest first, so the invoice reads what is owed.
  Micro open = amount;
  std::vector<std::pair<Json *, Micro>> used;
  // "Oldest" here means position in the ledger, where new entries go to the end; no dates are
  // compared.
  for (Json &e : items_of(doc, "customer-ledger")) {
    if (open <= 0) break;
    if (!of_customer(e, who.tenant_code, customer_ref)) continue;
    const Micro spare = amounts::or_zero(e.value("unallocated_amount", Json("0")));
    // Only credit entries with something left can give. The new debit is not in the list yet, so
    // it can't be met here.
    if (spare <= 0 || amounts::or_zero(e.value("credit", Json("0"))) <= 0) continue;
    const Micro take = std::min(spare, open);
    open -= take;
    e["unallocated_amount"] = amounts::text(spare - take);
    e["allocation_status"] = spare - take == 0 ? "ALLOCATED" : "PARTIAL";
    used.push_back({&e, take});
  }
  entry["outstanding_amount"] = amounts::text(open);
  if (open != amount) entry["allocation_status"] = open == 0 ? "ALLOCATED" : "PARTIAL";
  // Receipts are updated before the new entry is appended, because the saved pointers lead into
  // the ledger array and push_back may move its elements.
  for (const auto &[credit_entry, take] : used)
    sync_receipt(doc, who.tenant_code, *credit_entry, document_number, take);
  doc["customer-ledger"].push_back(std::move(entry));
  // This must follow the append: sync_sale adds up the ledger's debits for the invoice and would
  // otherwise miss the new one.
  sync_sale(doc, who.tenant_code, customer_ref, document_number);
  settle(doc, who.tenant_code, customer_ref);
}

// Posts an amount in the customer's favour and returns the part not set against any debit. With
// debits of 100 and 50 open, a credit of 120 naming the second takes 50 there and 70 from the
// first, leaving 30 open and returning 0. With allocate false no debit is touched and the whole
// amount stays spare for a later debit. If the customer reference is empty or the amount is not
// positive, nothing is posted and the amount comes back unchanged.
Micro credit(Json &doc, const AuthContext &who, const std::string &customer_ref,
             const std::string &document_type, const std::string &document_number,
             const std::string &description, Micro amount, const std::string &against_number,
             Json *allocations, bool allocate) {
  if (customer_ref.empty() || amount <= 0) return amount;
  list_of(doc, "customer-ledger");
  Micro left = amount;
  std::vector<std::string> touched;
  for (Json *open : open_debits(doc, who.tenant_code, customer_ref, against_number)) {
    if (left <= 0 || !allocate) break;
    const Micro held = amounts::or_zero((*open)["outstanding_amount"]);
    const Micro take = std::min(held, left);
    left -= take;
    (*open)["outstanding_amount"] = amounts::text(held - take);
    (*open)["allocation_status"] = held - take == 0 ? "ALLOCATED" : "PARTIAL";
    // Document numbers are kept as copies, not pointers, because they are used after the append
    // below, which may move the ledger's elements.
    touched.push_back(text_of(*open, "document_number"));
    // The list of allocations is optional; a null pointer means the caller doesn't want it.
    if (allocations)
      allocations->push_back(Json{{"document_number", open->value("document_number", Json(""))},
                                  {"allocated_amount", amounts::text(take)}});
  }
  Json entry = entry_for(who, customer_record(doc, who.tenant_code, customer_ref), customer_ref,
                         document_type, document_number, description);
  entry["debit"] = "0.00";
  entry["credit"] = amounts::text(amount);
  entry["outstanding_amount"] = "0.00";
  // The remainder is stored on the entry, and that is where debit later looks for spare credit.
  entry["unallocated_amount"] = amounts::text(left);
  entry["allocation_status"] = left == 0 ? "ALLOCATED" : (left == amount ? "UNALLOCATED" : "PARTIAL");
  doc["customer-ledger"].push_back(std::move(entry));
  for (const std::string &number : touched) sync_sale(doc, who.tenant_code, customer_ref, number);
  settle(doc, who.tenant_code, customer_ref);
  return left;
}

// Adds up what is still owed on one document, across all its debit entries for this customer. It
// returns 0 both when the document is fully settled and when the ledger has no debit for it, so
// the two can't be told apart from the result.
Micro open_on(Json &doc, const AuthContext &who, const std::string &customer_ref,
              const std::string &document_number) {
  Micro open = 0;
  for (const Json &e : items_of(doc, "customer-ledger"))
    if (of_customer(e, who.tenant_code, customer_ref) && text_of(e, "document_number") == document_number &&
        amounts::or_zero(e.value("debit", Json("0"))) > 0)
      open += amounts::or_zero(e.value("outstanding_amount", Json("0")));
  return open;
}

// Recomputes the customer's stored totals from the whole ledger instead of adjusting them, so
// repeated calls on one day give the same figures. Nothing happens when the customer is not found.
void settle(Json &doc, const std::string &tenant, const std::string &customer_ref) {
  Json *customer = customer_record(doc, tenant, customer_ref);
  if (!customer) return;
  Micro balance = 0, overdue = 0;
  const std::string today = ledger_today();
  for (const Json &e : items_of(doc, "customer-ledger")) {
    if (!of_customer(e, tenant, customer_ref)) continue;
    // The balance uses full debits and credits, not outstanding amounts, so matching a credit to a
    // debit doesn't change it. It goes negative when the customer has paid ahead.
    balance += amounts::or_zero(e.value("debit", Json("0"))) - amounts::or_zero(e.value("credit", Json("0")));
    const std::string due = text_of(e, "due_date");
    // The comparison is strict: an entry due today is not overdue yet. Only its open part counts.
    if (!due.empty() && due < today) overdue += amounts::or_zero(e.value("outstanding_amount", Json("0")));
  }
  const Micro limit = amounts::or_zero(customer->value("credit_limit", Json("0")));
  (*customer)["current_outstanding"] = amounts::text(balance);
  (*customer)["overdue_amount"] = amounts::text(overdue);
  (*customer)["credit_limit"] = amounts::text(limit);
  (*customer)["available_credit"] = amounts::text(std::max<Micro>(0, limit - balance));
  // The same figures are repeated in a nested object, and both places must change together.
  // Available credit stops at zero when the balance is over the limit, but a limit of 500 with a
  // balance of -100 gives 600.
  Json profile{{"credit_limit", amounts::text(limit)},
               {"current_outstanding", amounts::text(balance)},
               {"available_credit", amounts::text(std::max<Micro>(0, limit - balance))}};
  (*customer)["credit_profile"] = profile;
}

// Names the members that settle overwrites with computed values. credit_limit is not among them,
// because settle reads it as input and only writes it back as formatted text.
bool computed_member(const std::string &key) {
  return key == "current_outstanding" || key == "overdue_amount" || key == "available_credit" ||
         key == "credit_profile";
}

// An empty result means the credit may be given; otherwise the text is the reason to show. The
// checks run from the customer's state to the amount, so a blocked customer is refused whatever
// the limit. It changes nothing and reserves nothing, so the debit must still be posted
// separately.
std::optional<std::string> credit_refusal(Json &doc, const AuthContext &who, const Json *customer,
                                          Micro amount) {
  if (amount <= 0) return std::nullopt;
  if (!customer) return "Choose an active customer for a credit sale.";
  const std::string status = text_of(*customer, "status");
  // A record without a status counts as active.
  if ((status != "ACTIVE" && !status.empty()) || customer->value("blocked", false) == true)
    return "Choose an active customer for a credit sale.";
  const std::string code = text_of(*customer, "customer_code").empty() ? text_of(*customer, "code")
                                                                       : text_of(*customer, "customer_code");
  const bool walk_in = code == "WALKIN" || text_of(*customer, "customer_name") == "Walk-in Customer";
  const Json *settings = nullptr;
  // There is no break, so if several settings records match, the last one applies.
  for (const Json &s : items_of(doc, "sales-settings"))
    if (mine(s, who) && s.contains("settings") && s["settings"].is_object()) settings = &s["settings"];
  // Walk-in credit needs an explicit permission in the settings; with no settings record it is
  // refused. Passing this check is not enough, as the customer's own credit flag or limit is still
  // tested below.
  if (walk_in && !(settings && settings->value("allow_walk_in_credit", false) == true))
    return "Credit is not allowed for the walk-in customer.";
  // Credit is given to a customer the account allows it for (a record without the flag: one with a limit).
  const Json allowed = customer->value("credit_allowed", Json());
  const bool may = allowed.is_boolean() ? allowed.get<bool>()
                                        : amounts::or_zero(customer->value("credit_limit", Json("0"))) > 0;
  if (!may) return "Credit is not allowed for " + text_of(*customer, "customer_name") + ".";
  // Turning enforcement off skips only the limit check; the refusals above still apply. With no
  // setting, enforcement is on.
  if (settings && settings->value("credit_enforcement", true) == false) return std::nullopt;
  const Micro limit = amounts::or_zero(customer->value("credit_limit", Json("0")));
  const Micro outstanding = amounts::or_zero(customer->value("current_outstanding", Json("0")));
  // Reaching the limit exactly is allowed. With a limit of 1000 and 900 outstanding, 100 passes
  // and 101 is refused, with 100 named as available.
  if (outstanding + amount > limit)
    return "This credit of " + amounts::text(amount) + " is above the available credit of " +
           amounts::text(std::max<Micro>(0, limit - outstanding)) + " for " +
           text_of(*customer, "customer_name") + ".";
  return std::nullopt;
}

// Lists one customer's entries in date order with a running balance. Entries before date_from are
// folded into a single brought-forward line: if they net to 150 and a credit of 50 follows in the
// period, the rows show 150 and then 100. An empty date leaves that end of the period open.
Json statement(Json &doc, const AuthContext &who, const std::string &customer_ref,
               const std::string &date_from, const std::string &date_to) {
  std::vector<const Json *> entries;
  for (const Json &e : items_of(doc, "customer-ledger"))
    if (of_customer(e, who.tenant_code, customer_ref)) entries.push_back(&e);
  // Entries with equal dates keep their ledger order. The loop below also needs this sorting,
  // since every earlier entry must be counted before the first row in the period is written.
  std::stable_sort(entries.begin(), entries.end(), [](const Json *a, const Json *b) {
    return text_of(*a, "document_date") < text_of(*b, "document_date");
  });
  Json rows = Json::array();
  Micro balance = 0, forward = 0;
  bool earlier = false;
  // Captures by reference, so it shows the forward amount at the time of the call. A negative
  // amount, where the customer is ahead, appears in the credit column.
  const auto forward_line = [&] {
    return Json{{"reference", "brought-forward-" + customer_ref},
                {"customer_ref", customer_ref},
                {"document_type", "BALANCE_FORWARD"},
                {"document_number", ""},
                {"document_date", date_from},
                {"description", "Balance brought forward"},
                {"debit", amounts::text(std::max<Micro>(0, forward))},
                {"credit", amounts::text(std::max<Micro>(0, -forward))},
                {"running_balance", amounts::text(forward)},
                {"outstanding_amount", "0.00"},
                {"due_date", nullptr},
                {"allocation_status", ""}};
  };
  for (const Json *e : entries) {
    // Only the date part is compared, so a time after it can't push an entry out of the last day.
    const std::string day = text_of(*e, "document_date").substr(0, 10);
    const Micro change =
        amounts::or_zero(e->value("debit", Json("0"))) - amounts::or_zero(e->value("credit", Json("0")));
    if (!date_from.empty() && day < date_from) {
      forward += change;
      balance += change;
      earlier = true;
      continue;
    }
    if (!date_to.empty() && day > date_to) continue;
    if (earlier && rows.empty()) rows.push_back(forward_line());
    balance += change;
    // The row is a copy, so removing the tenant and adding the running balance leaves the ledger
    // entry as it was.
    Json row = *e;
    row.erase("tenant_code");
    row["running_balance"] = amounts::text(balance);
    rows.push_back(std::move(row));
  }
  // When all the activity came before the period, the brought-forward line is the whole statement.
  if (earlier && rows.empty()) rows.push_back(forward_line());
  return rows;
}

// Gives one row for each debit still open, not a total per customer. Code and name come from the
// current customer record if there is one, otherwise from the copies on the entry.
Json ageing(Json &doc, const AuthContext &who) {
  const std::string today = ledger_today();
  Json rows = Json::array();
  for (const Json &e : items_of(doc, "customer-ledger")) {
    if (!mine(e, who) || amounts::or_zero(e.value("debit", Json("0"))) <= 0) continue;
    const Micro open = amounts::or_zero(e.value("outstanding_amount", Json("0")));
    if (open <= 0) continue;
    const Json *customer = customer_record(doc, who.tenant_code, text_of(e, "customer_ref"));
    // An entry with no due date is aged from its document date.
    const std::string due =
        text_of(e, "due_date").empty() ? text_of(e, "document_date") : text_of(e, "due_date");
    // Debits not yet due count as 0 days late, never as negative days.
    const long long late = std::max<long long>(0, days_between(due.substr(0, 10), today));
    rows.push_back(Json{{"reference", e.value("reference", Json(""))},
                        {"customer_ref", e.value("customer_ref", Json(""))},
                        {"customer_code", customer ? customer->value("customer_code", Json(""))
                                                   : e.value("customer_code", Json(""))},
                        {"customer_name", customer ? customer->value("customer_name", Json(""))
                                                   : e.value("customer_name", Json(""))},
                        {"invoice_no", e.value("document_number", Json(""))},
                        {"document_date", e.value("document_date", Json(""))},
                        {"due_date", due},
                        {"outstanding_amount", amounts::text(open)},
                        {"days_overdue", late},
                        {"bucket", bucket_of(late)}});
  }
  return rows;
}

// Brings posted sales into line with the ledger in one pass, after adding up open debits per
// tenant and invoice number. Unlike sync_sale, it treats a sale with no debit as fully paid, with
// a balance of 0.
void settle_seeded_sales(Json &doc) {
  if (!doc.contains("sales") || !doc["sales"].is_array()) return;
  std::map<std::pair<std::string, std::string>, Micro> open;
  for (const Json &e : items_of(doc, "customer-ledger"))
    if (e.is_object() && amounts::or_zero(e.value("debit", Json("0"))) > 0)
      open[{text_of(e, "tenant_code"), text_of(e, "document_number")}] +=
          amounts::or_zero(e.value("outstanding_amount", Json("0")));
  for (Json &sale : doc["sales"]) {
    if (!sale.is_object() || text_of(sale, "status") != "POSTED" || text_of(sale, "invoice_no").empty())
      continue;
    const auto found = open.find({text_of(sale, "tenant_code"), text_of(sale, "invoice_no")});
    const Micro left = found == open.end() ? 0 : found->second;
    // A sale whose balance already agrees is left alone, including its payment status.
    if (left == amounts::or_zero(sale.value("balance_amount", Json("0")))) continue;
    const Micro credit = amounts::or_zero(sale.value("credit_amount", Json("0")));
    sale["balance_amount"] = amounts::text(left);
    sale["payment_status"] = left == 0 ? "PAID" : (left < credit ? "PARTIAL" : "CREDIT");
  }
}

// Gives customers that have an outstanding figure but no ledger entries an opening balance, then
// recomputes every customer's totals. Running it again adds nothing for them, because the opening
// entries are then found in the ledger.
void reconcile_seed(Json &doc) {
  if (!doc.contains("customers") || !doc["customers"].is_array()) return;
  list_of(doc, "customer-ledger");
  std::map<std::pair<std::string, std::string>, Micro> held;
  for (const Json &e : doc["customer-ledger"])
    if (e.is_object())
      held[{text_of(e, "tenant_code"), text_of(e, "customer_ref")}] +=
          amounts::or_zero(e.value("debit", Json("0"))) - amounts::or_zero(e.value("credit", Json("0")));
  std::vector<std::pair<std::string, std::string>> customers;
  for (const Json &c : doc["customers"]) {
    if (!c.is_object()) continue;
    const std::string tenant = text_of(c, "tenant_code"), ref = text_of(c, "reference");
    customers.push_back({tenant, ref});
    const auto found = held.find({tenant, ref});
    const Micro seeded = amounts::or_zero(c.value("current_outstanding", Json("0")));
    // What counts is whether entries exist, not what they add up to: a customer whose entries
    // cancel out to zero gets no opening balance.
    if (found != held.end() || seeded <= 0) continue;
    // An outstanding figure with no entries behind it is what the customer brought in.
    AuthContext who;
    who.tenant_code = tenant;
    Json entry = entry_for(who, &c, ref, "OPENING", "OB-" + text_of(c, "customer_code"), "Opening balance");
    // The overdue part is capped at the outstanding figure, so the split below can't produce a
    // negative remainder.
    const Micro overdue = std::min(seeded, amounts::or_zero(c.value("overdue_amount", Json("0"))));
    entry["document_date"] = day_from_today(-45);
    entry["debit"] = amounts::text(seeded);
    entry["credit"] = "0.00";
    entry["outstanding_amount"] = amounts::text(seeded);
    entry["due_date"] = overdue > 0 ? day_from_today(-15) : day_from_today(15);
    entry["allocation_status"] = "OPEN";
    // With 500 outstanding and 200 overdue, one entry of 200 was due 15 days ago and another of
    // 300 is due in 15 days. If none or all of it is overdue, a single entry is enough.
    if (overdue > 0 && overdue < seeded) {
      // The overdue part falls due first; the rest later.
      Json later = entry;
      // The copy needs its own reference and document number, or the two entries could not be told
      // apart.
      later["reference"] = new_reference();
      later["document_number"] = "OB-" + text_of(c, "customer_code") + "-2";
      later["debit"] = amounts::text(seeded - overdue);
      later["outstanding_amount"] = later["debit"];
      later["due_date"] = day_from_today(15);
      entry["debit"] = amounts::text(overdue);
      entry["outstanding_amount"] = entry["debit"];
      doc["customer-ledger"].push_back(std::move(entry));
      doc["customer-ledger"].push_back(std::move(later));
    } else {
      doc["customer-ledger"].push_back(std::move(entry));
    }
  }
  // This waits until all opening entries are in, because settle overwrites the seeded outstanding
  // and overdue figures that the loop above reads.
  for (const auto &[tenant, ref] : customers) settle(doc, tenant, ref);
}

}  // namespace accounts
