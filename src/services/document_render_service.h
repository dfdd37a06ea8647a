#pragma once
// PDF documents: the thermal receipt of a posted sale (58 or 80 mm roll, page height fitted to the
// content) and the generic A4 document (title, header fields, line table, totals, signatures).
// Stateless; each call writes one file and returns its path, on whichever thread calls it.
#include <QString>
#include <stdexcept>
#include <vector>

#include "core/json.h"

// The posted-sale record handed to receipt rendering, plus the writer's business_name and
// footer_message. The logo never comes from the record: the caller passes its own file path.
using ReceiptSale = Json;

// A PDF could not be written (missing folder, unwritable file, unreadable logo image).
class DocumentError : public std::runtime_error {
 public:
  explicit DocumentError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};

// A further table of an A4 document: its heading, then rows whose first record chooses the columns
// as for the line table.
struct A4Table {
  QString title;
  Json rows;
};

class DocumentRenderService {
 public:
  // Writes the receipt to `path` (replacing a file there; the folder must exist). A width of 58
  // selects the small type sizes; any other width uses the 80 mm ones. `logo_path` is the client's
  // cached tenant logo; empty or missing gives no logo.
  static QString receipt(const QString &path, const ReceiptSale &sale, int width_mm = 80,
                         const QString &copy_label = QStringLiteral("CUSTOMER COPY"),
                         const QString &logo_path = {});

  // Writes an A4 document. `header` and `totals` are ordered records printed in their order;
  // `lines` a list of line records whose first record chooses the columns. `orientation` is
  // "auto" (landscape beyond six columns), "landscape" or "portrait".
  // `more_tables` follow the line table, each under its heading (left out when it has no rows).
  // `footer` closes the document under the totals, as its own paragraph. A "product" or "description"
  // column is given three shares of the width, every other column one.
  static QString a4(const QString &path, const QString &title, const Json &header, const Json &lines,
                    const Json &totals, const QString &copy_label = QStringLiteral("OPERATIONAL COPY"),
                    const QString &orientation = QStringLiteral("auto"), const QString &logo_path = {},
                    const std::vector<A4Table> &more_tables = {}, const QString &footer = {});

  // A sale's figures in the order they add up: subtotal, discount, tax, each charge, rounding, the net
  // amount, then what was paid, put on credit, given back and left outstanding. Only those the sale
  // holds, under the receipt's labels.
  static Json sale_totals(const Json &sale);

  // Text form of a printed value: null is empty, text as is, anything else its JSON text; NULs go.
  static QString text(const Json &value);
  // "net_amount" -> "Net Amount".
  static QString key_title(const QString &key);
  // Columns of the A4 line table for these lines.
  static QStringList a4_columns(const Json &lines);
};
