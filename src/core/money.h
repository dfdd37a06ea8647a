#pragma once
// The money rules every sales screen shares: reading a value as a decimal, and rounding an amount to
// the cent, half up.
#include "core/decimal.h"
#include "core/json.h"

#include <QString>

// Exactly two places, half up: 2.675 -> 2.68, -0.005 -> -0.01. No value, an empty text, zero and
// false count as 0 and give 0.00. A float goes through its shortest text (the JSON number 2.675 gives
// 2.68). Anything else that is not a plain decimal number (letters, "1,000") throws DecimalError;
// callers that read formatted amounts back remove the "," separators first.
Decimal currency(const Json &value);
Decimal currency(const QString &text);
Decimal currency(const Decimal &value);

// A value read as a decimal: null, the empty text and anything that is not a decimal number give the
// fallback; everything else is read from its text form.
Decimal decimal_value(const Json &value, const Decimal &fallback = Decimal());
