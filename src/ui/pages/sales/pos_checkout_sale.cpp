// The product browser's page loads and the sale's own actions (new, cancel, complete).
#include "core/errors.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "ui/pages/sales/pos_checkout.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecordRole = Qt::UserRole;

QString text_of(const Json &v) {
  if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string &>());
  if (v.is_null()) return {};
  if (v.is_number_integer()) return QString::number(v.get<long long>());
  return QString::fromStdString(v.dump());
}

QString first_of(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (record.contains(key)) {
      const QString t = text_of(record[key]);
      if (!t.isEmpty()) return t;
    }
  return {};
}

QString unit_text(const Json &item) {
  for (const char *key : {"base_unit", "sales_unit", "unit"}) {
    if (!item.contains(key) || item[key].is_null()) continue;
    const Json &unit = item[key];
    QString text = unit.is_object() ? first_of(unit, {"code", "display_value"}) : text_of(unit);
    text = text.section(u'—', 0, 0).trimmed();
    return text.isEmpty() ? u"PCS"_s : text;
  }
  return u"PCS"_s;
}

QFont bold_font(const QFont &base, int points) {
  QFont f = base;
  f.setPointSize(points);
  f.setBold(true);
  return f;
}

}  // namespace

void PosCheckout::load_products() {
  if (_product_worker || !service) return;
  product_message->setText(u"Loading sellable products…"_s);
  product_refresh->setEnabled(false);
  const QString search = product_search->text().trimmed();
  const int page = _product_page;
  const QString category = categories->currentData().toString();
  const bool with_categories = !_categories_loaded;
  // The worker makes its own service over the client: the screen (and its service) may be gone before
  // the worker ends, the window's client is not.
  ApiClient *client = &service->client;
  _product_worker = run_worker(
      this, _workers,
      [client, search, page, category, with_categories] {
        const SalesPosService service(*client);
        const SalesPosService *svc = &service;
        Json filters = Json{{"status", "ACTIVE"}};
        if (!category.isEmpty()) filters["category_code"] = category.toStdString();
        Json result = Json::object();
        result["page"] = svc->list(u"catalog/products"_s, search, page, 20, filters);
        if (with_categories) {
          result["categories"] = svc->list(u"catalog/categories"_s, QString(), 1, 100, Json{{"status", "ACTIVE"}});
          try {
            result["settings"] = svc->get(u"sales-settings"_s);
          } catch (const std::exception &) {
            result["settings"] = Json();
          }
        }
        return QVariant::fromValue(result);
      },
      [this](const QVariant &v) {
        _product_worker.reset();
        _products_loaded(v.value<Json>());
      },
      [this](const QString &message) {
        _product_worker.reset();
        _products_failed(message);
      });
}

void PosCheckout::_products_loaded(const Json &result) {
  product_refresh->setEnabled(true);
  if (const Json &settings = result.value("settings", Json()); settings.is_object()) {
    const Json own = settings.value("settings", Json::object());
    const Json defaults = settings.value("defaults", Json::object());
    if (own.is_object() && own.contains("auto_merge_cart_lines"))
      merge_identical_lines = own["auto_merge_cart_lines"] == true;
    else if (defaults.is_object() && defaults.contains("auto_merge_cart_lines"))
      merge_identical_lines = defaults["auto_merge_cart_lines"] == true;
  }
  if (const Json &cats = result.value("categories", Json()); cats.is_object()) {
    const QString selected = categories->currentData().toString();
    _setting_categories = true;
    categories->clear();
    categories->addItem(u"All Categories"_s, QString());
    for (const Json &c : cats.value("items", Json::array())) {
      const QString code = first_of(c, {"code"});
      categories->addItem(code + u" — "_s + first_of(c, {"name"}), code);
    }
    const int index = categories->findData(selected);
    categories->setCurrentIndex(index >= 0 ? index : 0);
    _setting_categories = false;
    _categories_loaded = true;
  }

  const Json page = result.value("page", Json::object());
  product_grid->setRowCount(0);
  int shown = 0;
  for (const Json &raw : page.value("items", Json::array())) {
    if (!raw.is_object()) continue;
    const QString status = first_of(raw, {"status"});
    if (!status.isEmpty() && status != u"ACTIVE"_s) continue;
    Json record = raw;
    record["reference"] = first_of(raw, {"reference", "product_reference"}).toStdString();
    const QString code = first_of(raw, {"code", "product_code"});
    QString name = first_of(raw, {"name", "product_name", "display_value"});
    if (name.isEmpty()) name = code;
    const QString barcode = first_of(raw, {"primary_barcode", "barcode"});
    const Decimal price = currency(raw.contains("default_sales_price") ? raw["default_sales_price"]
                                                                       : raw.value("sales_price", Json()));
    const QString unit = unit_text(raw);
    const Json &stock = raw.value("available_stock", Json());
    QString stock_text;
    if (stock.is_null()) {
      stock_text = u"Not tracked"_s;
    } else {
      const Decimal value = currency(decimal_value(stock));
      stock_text = value <= Decimal() ? u"Out of Stock"_s : PosTotals::money_text(value) + u'\n' + unit;
    }

    const int row = product_grid->rowCount();
    product_grid->insertRow(row);
    product_grid->setRowHeight(row, 104);
    auto *product = new QTableWidgetItem(code.isEmpty() ? name : name + u'\n' + code);
    product->setData(kRecordRole, QVariant::fromValue(record));
    product->setFont(bold_font(product_grid->font(), 12));
    product->setToolTip(u"%1\nSKU: %2\nBarcode: %3\nPrice: PKR %4\nStock: %5"_s.arg(
        name, code.isEmpty() ? u"—"_s : code, barcode.isEmpty() ? u"—"_s : barcode, PosTotals::money_text(price),
        QString(stock_text).replace(u'\n', u' ')));
    auto *price_item = new QTableWidgetItem(u"PKR\n"_s + PosTotals::total_text(price));
    price_item->setFont(bold_font(product_grid->font(), 12));
    auto *stock_item = new QTableWidgetItem(stock_text);
    stock_item->setFont(bold_font(product_grid->font(), 11));
    product_grid->setItem(row, 0, product);
    product_grid->setItem(row, 1, new QTableWidgetItem(code));
    product_grid->setItem(row, 2, new QTableWidgetItem(barcode));
    product_grid->setItem(row, 3, price_item);
    product_grid->setItem(row, 4, stock_item);
    ++shown;
  }
  _product_pages = std::max(1, page.value("total_pages", 1));
  _product_page = std::clamp(page.value("page", 1), 1, _product_pages);
  product_page_label->setText(u"Page %1 of %2"_s.arg(_product_page).arg(_product_pages));
  product_previous->setEnabled(_product_page > 1);
  product_next->setEnabled(_product_page < _product_pages);
  if (shown > 0) {
    const int total = page.contains("total_records") && page["total_records"].is_number_integer()
                          ? page["total_records"].get<int>()
                          : shown;
    product_message->setText(u"%1 sellable product(s)"_s.arg(total));
    product_grid->selectRow(0);
  } else {
    product_message->setText(u"No sellable products match the current search."_s);
  }
}

void PosCheckout::_products_failed(const QString &message) {
  product_refresh->setEnabled(true);
  product_grid->setRowCount(0);
  product_message->setText(u"Unable to load products. "_s + message);
}

void PosCheckout::_product_selection_changed() {
  const int row = product_grid->currentRow();
  const QTableWidgetItem *item = row >= 0 ? product_grid->item(row, 0) : nullptr;
  if (!item) return;
  const Json record = item->data(kRecordRole).value<Json>();
  QString name = first_of(record, {"name", "product_name", "display_value"});
  if (name.isEmpty()) name = u"Product"_s;
  product_message->setText(u"Selected product: "_s + name);
}

void PosCheckout::_search_changed() {
  _product_page = 1;
  load_products();
}

void PosCheckout::_category_changed(int) {
  if (_setting_categories) return;
  _product_page = 1;
  load_products();
}

void PosCheckout::previous_product_page() {
  if (_product_page > 1) --_product_page;
  load_products();
}

void PosCheckout::next_product_page() {
  if (_product_page < _product_pages) ++_product_page;
  load_products();
}

void PosCheckout::add_selected_product() {
  const int row = product_grid->currentRow();
  const QTableWidgetItem *item = row >= 0 ? product_grid->item(row, 0) : nullptr;
  if (!item) return;
  add_cart_item(item->data(kRecordRole).value<Json>());
}

void PosCheckout::add_scanned_product() {
  // Until scanning looks codes up, Enter adds the grid's current product.
  add_selected_product();
  focus_product_search();
}

bool PosCheckout::add_cart_item(const CartItem &item) {
  CartAddResult result;
  try {
    result = PosCartService::add(_cart_lines, item, merge_identical_lines);
  } catch (const ValidationError &error) {
    warn(u"Cart"_s, error.message());
    return false;
  }
  _render_cart(result.index);
  const QString tracking = text_of(_cart_lines[static_cast<size_t>(result.index)].value("tracking_status", Json()));
  product_message->setText(!tracking.isEmpty() ? tracking
                           : result.merged   ? u"Quantity updated in the existing cart line."_s
                                             : u"Product added to cart."_s);
  return true;
}

void PosCheckout::new_sale(bool preserve_status) {
  current_sale_reference.reset();
  _cart_lines.clear();
  cart->setRowCount(0);
  _checkout_key.reset();
  payment_values = Json{{"payments", Json::array()}, {"credit_amount", "0"}};
  recalculate();
  tendered->setValue(0);
  credit_amount->setValue(0);
  split_payments->setRowCount(0);
  split_payments->hide();
  remove_payment_button->hide();
  _refresh_inline_payment();
  product_search->setFocus(Qt::OtherFocusReason);
  if (!preserve_status) product_message->setText(u"Ready for the next sale."_s);
}

void PosCheckout::cancel_sale() {
  if (ask(u"Cancel Sale"_s, u"Clear the current unposted cart?"_s)) new_sale();
}

void PosCheckout::checkout() {
  if (_checkout_in_progress) return;
  if (_cart_lines.empty()) {
    warn(u"Checkout"_s, u"Add at least one product."_s);
    return;
  }
  recalculate();
  if (!validate_tender()) return;
  start_posting();
}

void PosCheckout::start_posting() {
  // Posting the sale to the server comes with held sales and receipts; the checks above already ran.
  product_message->setText(u"Payment checked. Posting sales is not available in this version yet."_s);
}

void PosCheckout::hold_sale() {
  if (_cart_lines.empty()) {
    warn(u"Hold Sale"_s, u"Add at least one product."_s);
    return;
  }
  product_message->setText(u"Holding sales is not available in this version yet."_s);
}

void PosCheckout::resume_sale() {
  product_message->setText(u"Resuming held sales is not available in this version yet."_s);
}

void PosCheckout::reprint() {
  product_message->setText(u"Reprinting receipts is not available in this version yet."_s);
}
