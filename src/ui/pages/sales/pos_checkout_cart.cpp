// The cart table and the sale summary of the checkout. Each cell keeps its exact value in its data;
// recalculation reads the cells back to the cent, so the posted sale carries what the table shows.
#include "core/money.h"
#include "services/pos_totals.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pages/sales/sales_screens.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExactRole = Qt::UserRole + 1;

// The Product cell of a cart row also keeps the line the row was drawn from and what the row adds to
// the summary. A scan changes one line of many: the others, unchanged since they were drawn, are
// neither drawn nor figured again.
class CartLineCell : public QTableWidgetItem {
 public:
  CartLineCell() : QTableWidgetItem(UserType) {}
  CartLine drawn;
  // The row's tax and total cells and `values` come from `drawn` as it stands, read back to the cent.
  bool settled = false;
  // Set by a redraw that found the row settled, for the recalculation that ends it (no line changes
  // between the two): the line is not compared again.
  bool just_checked = false;
  CartRowValues values;
  // The widths of the Qty, Price and Total texts, measured at the table's font generation
  // `width_generation`; -1 once the text changes. A cell's font is set when it is made.
  std::array<int, 3> widths{-1, -1, -1};
  int width_generation = -1;
};

// The slot of a money column in CartLineCell::widths; -1 for the other columns.
int money_slot(int column) {
  return column == PosCheckout::ColQty     ? 0
         : column == PosCheckout::ColPrice ? 1
         : column == PosCheckout::ColTotal ? 2
                                           : -1;
}

CartLineCell *line_cell(const QTableWidget *cart, int row) {
  QTableWidgetItem *item = cart->item(row, PosCheckout::ColProduct);
  return item && item->type() == QTableWidgetItem::UserType ? static_cast<CartLineCell *>(item) : nullptr;
}

// True when the row shows `line` and its figures are worked out from it.
bool row_settled(const QTableWidget *cart, int row, const CartLine &line) {
  CartLineCell *cell = line_cell(cart, row);
  if (!cell) return false;
  cell->just_checked = cell->settled && cell->drawn == line;
  return cell->just_checked;
}

// "P-001 — Blue Pen" shows as "Blue Pen": only what follows the first "—".
QString product_caption(const QString &display) {
  const qsizetype dash = display.indexOf(u'—');
  return dash < 0 ? display : display.mid(dash + 1).trimmed();
}

// What a batch line sells, under its name: the one batch, or the batches of its allocations.
QString batch_caption(const Json &line) {
  if (line.value("track_batch", false) != true) return {};
  QStringList numbers;
  if (const Json &allocations = line.value("batch_allocations", Json::array()); allocations.is_array())
    for (const Json &a : allocations)
      if (const QString number = PosCheckout::text_of(a.value("batch_number", Json())); !number.isEmpty())
        numbers << number;
  if (numbers.isEmpty())
    if (const QString number = PosCheckout::text_of(line.value("batch_number", Json())); !number.isEmpty())
      numbers << number;
  if (numbers.isEmpty()) return {};
  return (numbers.size() == 1 ? u"Batch "_s : u"Batches "_s) + numbers.join(u", "_s);
}

// The serial numbers a serial line sells, under its name.
QString serial_caption(const Json &line) {
  if (line.value("track_serial", false) != true) return {};
  QStringList serials;
  if (const Json &numbers = line.value("serial_numbers", Json::array()); numbers.is_array())
    for (const Json &number : numbers)
      if (const QString text = PosCheckout::text_of(number); !text.isEmpty()) serials << text;
  return serials.isEmpty() ? QString() : u"S/N "_s + serials.join(u", "_s);
}

}  // namespace

QFont PosCheckout::bold_font(const QFont &base, int points) {
  QFont f = base;
  f.setPointSize(points);
  f.setBold(true);
  return f;
}

void PosCheckout::set_cell(int row, int column, const QString &text, const Json &exact) {
  // Rows that stay keep their items: a redraw only changes texts and values.
  QTableWidgetItem *item = cart->item(row, column);
  if (!item) {
    item = column == ColProduct ? new CartLineCell : new QTableWidgetItem;
    if (column == ColQty || column == ColPrice || column == ColTotal) item->setTextAlignment(Qt::AlignCenter);
    if (column == ColProduct || column == ColTotal) item->setFont(bold_font(cart->font(), 11));
    cart->setItem(row, column, item);
  }
  item->setText(text);
  item->setData(kExactRole,
                QString::fromStdString(exact.is_string() ? exact.get<std::string>() : exact.dump()));
  if (const int slot = money_slot(column); slot >= 0)
    if (CartLineCell *cell = line_cell(cart, row)) cell->widths[size_t(slot)] = -1;
}

Decimal PosCheckout::cell_value(int row, int column) const {
  const QTableWidgetItem *item = cart->item(row, column);
  if (!item) return currency(Decimal());
  const QString exact = item->data(kExactRole).toString();
  return currency(exact.isEmpty() ? item->text().remove(u',') : exact);
}

void PosCheckout::_render_cart(std::optional<int> selected_row) {
  cart->setRowCount(static_cast<int>(_cart_lines.size()));
  for (int row = 0; row < static_cast<int>(_cart_lines.size()); ++row) {
    const CartLine &line = _cart_lines[static_cast<size_t>(row)];
    if (row_settled(cart, row, line)) continue;
    const CartLineFigures f = PosTotals::line_figures(line);
    const Decimal quantity = decimal_value(line.value("quantity", Json()));
    const Decimal price = decimal_value(line.value("unit_price", Json()));
    const Decimal discount = decimal_value(line.value("discount_amount", Json()));
    QString caption = product_caption(text_of(line.value("display_value", Json())));
    if (const QString batches = batch_caption(line); !batches.isEmpty()) caption += u'\n' + batches;
    if (const QString serials = serial_caption(line); !serials.isEmpty()) caption += u'\n' + serials;
    set_cell(row, ColProduct, caption, line.value("display_value", Json()));
    set_cell(row, ColBarcode, text_of(line.value("barcode", Json())), line.value("barcode", Json()));
    set_cell(row, ColQty, PosTotals::quantity_text(quantity), quantity.to_json());
    set_cell(row, ColUnit, text_of(line.value("unit_display", Json())), line.value("unit_display", Json()));
    set_cell(row, ColPrice, PosTotals::price_text(price), price.to_json());
    set_cell(row, ColDiscount, discount.to_string(), discount.to_json());
    set_cell(row, ColTax, f.tax.to_string(), f.tax.to_json());
    set_cell(row, ColTotal, PosTotals::total_text(f.total), f.total.to_json());
    set_cell(row, ColReference, text_of(line.value("product_reference", Json())),
             line.value("product_reference", Json()));
    CartLineCell *cell = line_cell(cart, row);
    cell->drawn = line;
    cell->settled = false;
  }
  if (selected_row && *selected_row >= 0 && *selected_row < cart->rowCount()) cart->selectRow(*selected_row);
  _update_tracking_actions();
  recalculate();
}

void PosCheckout::recalculate() {
  cart_stack->setCurrentWidget(cart->rowCount() > 0 ? static_cast<QWidget *>(cart) : cart_empty);
  std::vector<CartRowValues> rows;
  rows.reserve(static_cast<size_t>(cart->rowCount()));
  for (int row = 0; row < cart->rowCount() && row < static_cast<int>(_cart_lines.size()); ++row) {
    // The amounts the cashier sees, to the cent, go into the line; its tax is worked out afresh from
    // the line's own rate, part by part as the posted sale will carry it.
    CartLine &line = _cart_lines[static_cast<size_t>(row)];
    CartLineCell *cell = line_cell(cart, row);
    if (cell && cell->settled && (std::exchange(cell->just_checked, false) || cell->drawn == line)) {
      rows.push_back(cell->values);
      continue;
    }
    line["quantity"] = cell_value(row, ColQty).to_json();
    line["unit_price"] = cell_value(row, ColPrice).to_json();
    line["discount_amount"] = cell_value(row, ColDiscount).to_json();
    const CartLineFigures f = PosTotals::line_figures(line);
    set_cell(row, ColTax, f.tax.to_string(), f.tax.to_json());
    set_cell(row, ColTotal, PosTotals::total_text(f.total), f.total.to_json());
    rows.push_back(PosTotals::row_values(line));
    if (cell) {
      // Settled only when reading back changed nothing and the row was drawn from this very line.
      cell->settled = cell->drawn == line;
      cell->values = rows.back();
    }
  }
  const CartSummary s = PosTotals::summarize(rows);
  summary_labels.value(u"Gross"_s)->setText(PosTotals::money_text(s.gross));
  summary_labels.value(u"Discount"_s)->setText(PosTotals::money_text(s.discount));
  summary_labels.value(u"Tax"_s)->setText(PosTotals::money_text(s.tax));
  summary_labels.value(u"Rounding"_s)->setText(PosTotals::money_text(s.rounding));
  summary_labels.value(u"Net Payable"_s)->setText(PosTotals::money_text(s.net_payable));
  _fit_money_columns();
  _refresh_inline_payment();
}

void PosCheckout::_fit_money_columns() {
  // An elided quantity or total ("1000…", "53,818…") is a figure the cashier cannot read: the column
  // widens instead, and the stretching Product column gives up the room.
  constexpr std::array<std::pair<int, int>, 3> columns{{{ColQty, 46}, {ColPrice, 64}, {ColTotal, 82}}};
  std::array<int, 3> wanted{};
  for (size_t slot = 0; slot < columns.size(); ++slot) wanted[slot] = columns[slot].second;
  // A row's texts measured before, in the fonts of now, keep their widths: a scan measures the row it
  // changed, not the whole cart.
  const int generation = cart->font_generation();
  std::optional<QFontMetrics> metrics;
  QFont font;
  for (int row = 0; row < cart->rowCount(); ++row) {
    CartLineCell *cell = line_cell(cart, row);
    const bool measured = cell && cell->width_generation == generation;
    for (size_t slot = 0; slot < columns.size(); ++slot) {
      if (measured && cell->widths[slot] >= 0) {
        wanted[slot] = std::max(wanted[slot], cell->widths[slot]);
        continue;
      }
      const QTableWidgetItem *item = cart->item(row, columns[slot].first);
      if (!item) {
        if (cell) cell->widths[slot] = -1;
        continue;
      }
      // Metrics are made again only when the font changes (the columns keep one font each).
      if (const QFont item_font = item->font(); !metrics || item_font != font) {
        font = item_font;
        metrics.emplace(font);
      }
      // the cell padding of the local style (6 px a side) and the item margins
      const int width = metrics->horizontalAdvance(item->text()) + 24;
      if (cell) cell->widths[slot] = width;
      wanted[slot] = std::max(wanted[slot], width);
    }
    if (cell) cell->width_generation = generation;
  }
  for (size_t slot = 0; slot < columns.size(); ++slot)
    if (cart->columnWidth(columns[slot].first) != wanted[slot])
      cart->setColumnWidth(columns[slot].first, wanted[slot]);
}

void PosCheckout::edit_quantity() { _edit_numeric(ColQty, u"Quantity"_s); }
void PosCheckout::edit_discount() { _edit_numeric(ColDiscount, u"Discount"_s); }
void PosCheckout::edit_price() { _edit_numeric(ColPrice, u"Price Override"_s); }

std::optional<Decimal> PosCheckout::ask_number(const QString &title, const Decimal &start, bool quantity) {
  QDialog dialog(this);
  dialog.setWindowTitle(title);
  auto *layout = new QVBoxLayout(&dialog);
  auto *form = new QFormLayout;
  auto *field = new QDoubleSpinBox(&dialog);
  field->setLocale(QLocale::c());
  field->setDecimals(4);
  field->setRange(quantity ? 0.0001 : 0.0, 999999999.99);
  // The start is already a cent value; the field shows it exactly.
  field->setValue(start.to_string().toDouble());
  field->selectAll();
  form->addRow(title, field);
  layout->addLayout(form);
  auto *apply = sales::button(u"Apply"_s, u"save"_s, {}, true, &dialog);
  apply->setDefault(true);
  connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(apply);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Decimal::parse(field->cleanText());
}

void PosCheckout::_edit_numeric(int column, const QString &title) {
  if (_sale_locked()) return;
  const int row = cart->currentRow();
  if (row < 0 || row >= static_cast<int>(_cart_lines.size())) {
    inform(title, u"Select a cart line first."_s);
    return;
  }
  const std::optional<Decimal> entered = ask_number(title, cell_value(row, column), column == ColQty);
  if (!entered) return;
  CartLine &line = _cart_lines[static_cast<size_t>(row)];
  if (column == ColQty) {
    const bool serial_scan = line.value("track_serial", false) && line.value("requires_serial_scan", false);
    const Json &serials = line.contains("serial_numbers") ? line["serial_numbers"] : Json::array();
    if (serial_scan && *entered != Decimal(static_cast<long long>(serials.is_array() ? serials.size() : 0))) {
      warn(title, u"Quantity must equal the selected serial number count."_s);
      return;
    }
    // The cart keeps quantities to the cent: a quantity that rounds to nothing is no quantity.
    if (currency(*entered).is_zero()) {
      warn(title, u"Quantity must be greater than zero."_s);
      return;
    }
    line["quantity"] = entered->to_json();
    if ((line.value("track_batch", false) == true || line.value("track_serial", false) == true) &&
        !serial_scan) {
      _render_cart(row);
      _refresh_auto_tracking(row);
      return;
    }
  } else if (column == ColPrice) {
    line["unit_price"] = entered->to_json();
  } else {
    line["discount_amount"] = entered->to_json();
  }
  _render_cart(row);
}

void PosCheckout::remove_line() {
  if (_sale_locked()) return;
  const int row = cart->currentRow();
  if (row < 0 || row >= static_cast<int>(_cart_lines.size())) return;
  _cart_lines.erase(_cart_lines.begin() + row);
  cart->removeRow(row);
  recalculate();
}
