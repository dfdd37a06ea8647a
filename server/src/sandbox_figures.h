#pragma once
// The figures the dashboards show, computed from the records, so the main, purchasing and cash
// dashboards read the same numbers from the same documents.
//
// A record counts for a scope (company and branch codes, empty: not chosen) when the company and branch
// it names (directly, by reference, by its display or through its terminal or sale) are the chosen
// ones; a record that names neither counts for every scope. Dated figures count the documents of the
// dates (YYYY-MM-DD, inclusive); balances (receivables, payables, accounts, stock) are those held now.
#include "sandbox.h"

#include <string>

namespace figures {

// What kind of money a payment method is: "CASH", "CARD", "BANK", "WALLET" or "CREDIT" (the customer's
// account), from its category when it has one, else its code.
std::string method_type(const std::string &code, const std::string &category);

// The records of a store list as the report centre reads them, from the same records the dashboards
// count: sales with their company and branch, payment kinds and line totals; returns and refunds at the
// place of their sale (a refund with its return's status); customers with what they owe; and
// "customer-ageing", the open invoices of the customers' ledgers; "stock-levels", each stocked product with
// what the chosen company and branch hold of it, and "expiring-batches", the batches there expiring within
// 30 days, by the dashboards' own rule; "purchase-orders", "goods-receipts" (SIMPLE purchases among them)
// and "supplier-invoices" (owed and days overdue as of `as_of`) with their numbers, supplier, place and
// amounts; "expenses"; "account-balances", each payment account's day `as_of`; and "pos-sessions" at
// their terminal's place. `as_of` empty: today. The caller's tenant only.
Json report_source(const Json &doc, const AuthContext &who, const std::string &source,
                   const std::string &company_ref = {}, const std::string &branch_ref = {},
                   const std::string &as_of = {});

// {"kpis": {...}, "charts": {...}} under the main dashboard's keys.
Json dashboard(const Json &doc, const AuthContext &who, const std::string &company_code,
               const std::string &branch_code, const std::string &date_from, const std::string &date_to);

}  // namespace figures
