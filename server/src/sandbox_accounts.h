#pragma once
// A customer's account: its ledger entries (debits from credit sales and opening balances, credits
// from receipts and returns), the open amount of each debit, and the one outstanding figure every
// screen shows, which is always the ledger's balance.
#include "sandbox.h"
#include "sandbox_amounts.h"

#include <optional>
#include <string>

namespace accounts {

// "YYYY-MM-DD" of today (UTC) moved by `days`.
std::string day_from_today(int days);

// The number of days the customer's payment terms give (NET30 -> 30); 30 when it names none.
int term_days(const Json &doc, const Json &customer);

// Appends a debit (a credit sale, an opening balance) to the customer's ledger, open for its whole
// amount until `due_date`, and settles the customer's figures.
void debit(Json &doc, const AuthContext &who, const std::string &customer_ref,
           const std::string &document_type, const std::string &document_number,
           const std::string &description, amounts::Micro amount, const std::string &due_date);

// Appends a credit (a receipt, a return) and, when `allocate`, takes it off open debits: the entry
// named `against_number` first (when given), then the oldest due. Gives what was not allocated.
amounts::Micro credit(Json &doc, const AuthContext &who, const std::string &customer_ref,
                      const std::string &document_type, const std::string &document_number,
                      const std::string &description, amounts::Micro amount,
                      const std::string &against_number, Json *allocations = nullptr, bool allocate = true);

// What is still open on the debit of `document_number` of the customer; 0 when there is none.
amounts::Micro open_on(Json &doc, const AuthContext &who, const std::string &customer_ref,
                       const std::string &document_number);

// Sets the customer's current_outstanding, overdue_amount, available_credit and credit_profile from its
// ledger and its credit members.
void settle(Json &doc, const std::string &tenant, const std::string &customer_ref);

// The members of a customer that settle() computes: never taken from a body or an import row.
bool computed_member(const std::string &key);

// Why a credit of `amount` to the customer is refused (the customer record, the sales settings), or
// nothing when it may go on the account.
std::optional<std::string> credit_refusal(Json &doc, const AuthContext &who, const Json *customer,
                                          amounts::Micro amount);

// The entries of one customer's ledger from `date_from` to `date_to` (either may be empty), oldest first,
// each with its running balance, after a "Balance brought forward" line when earlier entries exist.
Json statement(Json &doc, const AuthContext &who, const std::string &customer_ref,
               const std::string &date_from, const std::string &date_to);

// The open debits of the tenant's customers by due date: days overdue and ageing bucket.
Json ageing(Json &doc, const AuthContext &who);

// At start-up: a seeded posted sale's balance and payment status follow what its customer's ledger holds
// open on its invoice (nothing when the ledger holds no debit of it).
void settle_seeded_sales(Json &doc);

// At start-up: a customer whose seeded outstanding its ledger does not hold gets an opening entry for it,
// and every customer's figures are settled from its ledger.
void reconcile_seed(Json &doc);

}  // namespace accounts
