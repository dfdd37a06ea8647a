#pragma once
// The money of the checkout, without any widget: line figures, the sale summary, the tender figures,
// the payment records and the checks before posting. The tender rules serve both counters: the retail
// checkout and the restaurant bill. Every amount is a Decimal; money is rounded half
// up to the cent (currency) where the counter reads it back.
#include "core/decimal.h"
#include "core/json.h"
#include "services/pos_cart_service.h"

#include <QString>
#include <optional>
#include <vector>

// One sale line that a cart line becomes: one per batch allocation when the allocations cover the
// line's quantity, else the whole line. The posted sale taxes and rounds each of them on its own, so
// the cart shows the line as the sum of its parts.
struct SaleLinePart {
  Decimal quantity;
  Json batch_number;                    // null when none
  Json serial_numbers = Json::array();  // the part's share of the line's serial numbers
  Decimal discount;  // the line's discount x its share of the quantity, to the cent; the last takes the rest
  Decimal taxable;   // quantity x unit price - discount
  Decimal
      tax;  // to the cent; 0 for EXEMPT; INCLUSIVE: taxable x rate / (100 + rate); else taxable x rate / 100
  Decimal total;  // taxable + tax to the cent, or the taxable amount alone when the price includes the tax
};

// A cart line's figures: the sums of its parts.
struct CartLineFigures {
  Decimal taxable;
  Decimal tax;
  Decimal total;
};

// One row as the summary adds it up.
struct CartRowValues {
  Decimal quantity;
  Decimal price;
  Decimal discount;
  Decimal tax;
  bool tax_included = false;  // INCLUSIVE: the tax is part of the price, not added to it
};

struct CartSummary {
  Decimal gross;
  Decimal discount;
  Decimal tax;
  Decimal rounding;  // always 0: no cash rounding
  Decimal net_payable;
};

struct TenderFigures {
  Decimal due;      // owed on the primary method: max(0, N - C - A)
  Decimal applied;  // counted as paid on it: min(T, due)
  Decimal change;   // max(0, T - applied)
};

struct AdditionalPayment {
  QString method_code;
  Decimal amount;
  QString reference;
};

// A refusal before posting: the message box title and text.
struct TenderRefusal {
  QString title;
  QString message;
};

class PosTotals {
 public:
  PosTotals() = delete;

  // The sale lines a cart line gives, with their figures. The tax always comes from the line's own
  // rate and the current amounts.
  static std::vector<SaleLinePart> sale_line_parts(const CartLine &line);
  static CartLineFigures line_figures(const CartLine &line);
  static bool tax_included(const CartLine &line);
  // The line with its quantity, unit price and discount to the cent, as the counter keeps them.
  static CartLine rounded_line(const CartLine &line);
  // The row a rounded line adds to the summary.
  static CartRowValues row_values(const CartLine &line);
  // Sums already rounded rows; net payable is the cent of gross - discount + the tax not already in
  // the prices.
  static CartSummary summarize(const std::vector<CartRowValues> &rows);
  // The whole recalculation on lines alone: each line rounded, drawn and summed.
  static CartSummary recompute(const std::vector<CartLine> &lines);

  // Cell texts of the cart table and the summary.
  // A whole quantity without decimals, else its shortest exact form ("1.5", "1000").
  static QString quantity_text(const Decimal &quantity);
  // Without grouping; without decimals when whole, else to the cent half up ("10.125" -> "10.13").
  static QString price_text(const Decimal &price);
  // As price_text with thousands separators.
  static QString total_text(const Decimal &total);
  // Thousands separators and always two decimals ("1,234.50").
  static QString money_text(const Decimal &amount);
  // A formatted amount read back: separators removed, then the cent.
  static Decimal read_money(const QString &text);

  static TenderFigures tender_figures(const Decimal &net_payable, const Decimal &credit,
                                      const Decimal &additional_total, const Decimal &received);
  // {"payments": [...], "credit_amount": "0.00"}: the primary payment when its applied amount is not
  // zero, then each additional row with an amount, in row order.
  static Json payment_values(const Decimal &net_payable, const Decimal &credit, const Decimal &received,
                             const QString &primary_code, const std::vector<AdditionalPayment> &additional);
  // The first of the three checks that fails, none when the sale may be posted.
  static std::optional<TenderRefusal> tender_refusal(const Decimal &net_payable, const Json &payment_values,
                                                     bool customer_selected);
};
