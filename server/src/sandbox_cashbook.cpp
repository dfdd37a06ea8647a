/*
 * Applies postings to payment accounts and keeps the register's running balances in step with
 * them. A caller runs prepare, finds the account with account_of, may ask shortfall whether cash
 * covers the payment, and then calls post, which changes the account and appends the row from one
 * computed balance. reconcile_seed rebuilds the same figures for rows that were already in the
 * store.
 */
#include "sandbox_cashbook.h"

#include "sandbox_helpers.h"
#include "sandbox_journal.h"
#include "sandbox_records.h"

#include <cstdio>
#include <vector>

namespace cashbook {

namespace {

using amounts::Micro;
using helpers::text_of;

const char *const kAccounts = "payment-accounts";
const char *const kRegister = "payment-register";

std::string cashbook_display(const Json &account) {
  const std::string code = text_of(account, "account_code"), name = text_of(account, "account_name");
  return name.empty() ? code : code + " \u2014 " + name;
}

// The register continues after its highest number, so a seeded row is never numbered again.
std::string next_entry_number(const Json &rows, const AuthContext &who) {
  // The tenant decides the prefix, and rows numbered under another prefix are passed over: after
  // "DM-REG-00041" comes "DM-REG-00042". With no numbered row the count starts at 00001.
  const std::string prefix = (who.tenant_code == "DEMO" ? std::string("DM") : std::string("QM")) + "-REG-";
  long long highest = 0;
  for (const Json &r : rows) {
    const std::string number = text_of(r, "register_entry_number");
    if (!records::mine(r, who) || number.rfind(prefix, 0) != 0) continue;
    try {
      // A suffix that is no number, or one too large, throws and is ignored, so one odd row cannot
      // stop new postings.
      highest = std::max(highest, std::stoll(number.substr(prefix.size())));
    } catch (...) {
    }
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%05lld", prefix.c_str(), highest + 1);
  return buf;
}

}  // namespace

void prepare(Json &doc) {
  // Adding a missing top-level array can move the other members of the document, which would leave
  // references taken earlier dangling.
  for (const char *key : {kAccounts, kRegister}) records::list_of(doc, key);
  journal::prepare(doc);
}

Json *account_of(Json &doc, const AuthContext &who, const std::string &reference, const std::string &shown) {
  if (!reference.empty())
    if (Json *found = records::find_in(doc, kAccounts, "reference", reference, who)) return found;
  // Reached also when a reference was given but matched nothing, so the code in the display text
  // is the fallback for a stale reference.
  const std::string code = helpers::first_word(shown);
  return code.empty() ? nullptr : records::find_in(doc, kAccounts, "account_code", code, who);
}

Json post(Json &doc, const AuthContext &who, Json &account, const Posting &posting) {
  // Any direction other than "IN" takes money out. No cover is checked here, so a caller that must
  // refuse an overdraft has to ask shortfall first.
  const Micro signed_amount = posting.direction == "IN" ? posting.amount : -posting.amount;
  const Micro after =
      amounts::or_zero(account.value("current_operational_balance", Json("0"))) + signed_amount;
  account["current_operational_balance"] = amounts::text(after);
  std::string method = posting.payment_method;
  if (method.empty()) method = text_of(account, "account_type") == "CASH" ? "CASH" : "BANK_TRANSFER";
  Json &rows = records::list_of(doc, kRegister);
  Json row{{"reference", new_reference()},
           {"tenant_code", who.tenant_code},
           {"register_entry_number", next_entry_number(rows, who)},
           {"transaction_at", utc_now_text()},
           {"branch", posting.branch.is_null() ? account.value("branch", Json()) : posting.branch},
           {"source_module", posting.source_module},
           {"source_transaction_type", posting.source_transaction_type},
           {"source_document_number", posting.source_number},
           {"payment_account", cashbook_display(account)},
           {"payment_account_reference", account.value("reference", Json())},
           {"payment_method", method},
           {"direction", posting.direction},
           {"amount", amounts::text(posting.amount)},
           {"running_balance", amounts::text(after)},
           {"description", posting.description},
           {"status", "POSTED"}};
  rows.push_back(row);
  return row;
}

std::optional<std::string> shortfall(const Json &account, const std::string &direction, Micro amount) {
  // Accounts of other types may go below zero; the limit holds for cash, where paying out exactly
  // what is held is still allowed.
  if (direction != "OUT" || text_of(account, "account_type") != "CASH") return std::nullopt;
  const Micro held = amounts::or_zero(account.value("current_operational_balance", Json("0")));
  if (held >= amount) return std::nullopt;
  return cashbook_display(account) + " holds " + amounts::text(held) + ": " + amounts::text(amount) +
         " cannot be paid out of it.";
}

void reconcile_seed(Json &doc) {
  Json &rows = records::list_of(doc, kRegister);
  for (Json &account : records::list_of(doc, kAccounts)) {
    if (!account.is_object()) continue;
    const std::string tenant = text_of(account, "tenant_code"), ref = text_of(account, "reference");
    const std::string code = text_of(account, "account_code");
    std::vector<Json *> own;
    Micro moved = 0;
    for (Json &r : rows) {
      if (!r.is_object() || text_of(r, "tenant_code") != tenant) continue;
      const std::string named = text_of(r, "payment_account_reference");
      // A row that names an account reference is matched by it alone; the code in the display text
      // counts when that reference is empty. The reference is then written in, so the next start
      // matches directly.
      if (named.empty() ? helpers::first_word(text_of(r, "payment_account")) != code : named != ref) continue;
      r["payment_account_reference"] = ref;
      // These pointers stay valid because no row is added to the register while they are in use.
      own.push_back(&r);
      if (text_of(r, "status") == "POSTED")
        moved += (text_of(r, "direction") == "IN" ? 1 : -1) * amounts::or_zero(r.value("amount", Json("0")));
    }
    const Json current = account.value("current_operational_balance", Json());
    const auto opening = amounts::parse(account.value("opening_operational_balance", Json()));
    // With a current balance of 500 and posted rows of 200 in and 50 out, moved is 150 and the
    // opening 350; the rows then read 550 and 500. The opening is stored, so a later start counts
    // from the same figure. A given opening wins over the seeded current balance, which is
    // recomputed below.
    Micro balance = opening ? *opening : amounts::or_zero(current) - moved;
    if (!opening) account["opening_operational_balance"] = amounts::text(balance);
    // Only what was posted moved the account; a reversed row leaves the balance as it found it.
    for (Json *r : own) {
      if (text_of(*r, "status") == "POSTED")
        balance +=
            (text_of(*r, "direction") == "IN" ? 1 : -1) * amounts::or_zero(r->value("amount", Json("0")));
      (*r)["running_balance"] = amounts::text(balance);
    }
    account["current_operational_balance"] = amounts::text(balance);
  }
}

}  // namespace cashbook
