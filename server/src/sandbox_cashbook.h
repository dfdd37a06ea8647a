#pragma once
// Money moving through the payment accounts: a posting moves an account's operational balance and
// adds a row to the payment register with the balance it leaves, so the accounts, the registers and
// the cash dashboard read the same figures. Called inside the store write of the posting's route.
#include "sandbox.h"
#include "sandbox_amounts.h"

#include <optional>
#include <string>

namespace cashbook {

struct Posting {
  std::string direction;                // "IN" or "OUT" of the account
  amounts::Micro amount = 0;            // above zero
  std::string source_module;            // "CASH", "EXPENSES", "PURCHASING"
  std::string source_transaction_type;  // "CASH_OUT", "EXPENSE", "TRANSFER", "SUPPLIER_PAYMENT", ...
  std::string source_number;            // the posting document's number
  std::string description;
  std::string payment_method;  // "CASH", "BANK_TRANSFER", ...; from the account type when empty
  Json branch;                 // the branch display, when known
};

// Makes the arrays a posting writes to; call before taking pointers into the store.
void prepare(Json &doc);
// The tenant's payment account by reference, else by the code its display ("CASH-MAIN — ...") starts with.
Json *account_of(Json &doc, const AuthContext &who, const std::string &reference,
                 const std::string &shown = std::string());
// Moves the account and adds the register row; answers the row as stored.
Json post(Json &doc, const AuthContext &who, Json &account, const Posting &posting);
// Why `amount` cannot leave (direction "OUT") a cash account: it holds less; nothing when it can.
std::optional<std::string> shortfall(const Json &account, const std::string &direction,
                                     amounts::Micro amount);
// At start-up: each account's register rows carry the balance they leave, counted from the account's
// opening balance (what its current balance less its posted rows gives, when it names none).
void reconcile_seed(Json &doc);

}  // namespace cashbook
