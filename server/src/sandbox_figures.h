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

// {"kpis": {...}, "charts": {...}} under the main dashboard's keys.
Json dashboard(const Json &doc, const AuthContext &who, const std::string &company_code, const std::string &branch_code,
               const std::string &date_from, const std::string &date_to);

}  // namespace figures
