#pragma once
// The cash a counter session should hold: the opening cash, plus the cash its completed sales kept
// (what was handed over less the change given back), plus cash moved into the drawer, less cash paid
// out of it. Each posting adds its part to the session as it happens.
#include "sandbox.h"
#include "sandbox_amounts.h"

#include <string>

namespace till {

// Whether a payment record is paid in cash.
bool is_cash(const Json &payment);
// The cash a sale's payments leave in the drawer.
amounts::Micro cash_kept(const Json &sale);
// Adds to the expected cash of an open session (and to its cash in and cash out); an unknown, empty
// or closed session is left alone.
void add_to_session(Json &doc, const AuthContext &who, const std::string &session_ref, amounts::Micro cash,
                    amounts::Micro cash_in = 0, amounts::Micro cash_out = 0);

}  // namespace till
