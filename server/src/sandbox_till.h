#pragma once
// The cash a counter session should hold: the opening cash, plus the cash its completed sales took
// less the change they gave, plus cash moved into the drawer, less cash paid out of it.
#include "sandbox.h"
#include "sandbox_amounts.h"

#include <string>

namespace till {

// Whether a payment record is paid in cash.
bool is_cash(const Json &payment);
// The expected cash of the session as the store holds it now.
amounts::Micro expected_cash(const Json &doc, const AuthContext &who, const Json &session);
// Stores the session's expected cash, cash in and cash out; an unknown or empty reference does nothing.
// `pending` is a cash movement about to be stored: it counts in place of its stored form.
void refresh_session(Json &doc, const AuthContext &who, const std::string &session_ref, const Json *pending = nullptr);

}  // namespace till
