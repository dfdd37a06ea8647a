// The product browser of the checkout: paged product loads on a worker (one at a time), the terminal's
// stock scope, the grid, searching, scanning and picking.
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "core/money.h"
#include "core/validation_error.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProductRecordRole = Qt::UserRole;

QString unit_text(const Json &item) {
  for (const char *key : {"base_unit", "sales_unit", "unit"}) {
    if (!item.contains(key) || item[key].is_null()) continue;
    const Json &unit = item[key];
    QString text = unit.is_object() ? PosCheckout::first_of(unit, {"code", "display_value"})
                                    : PosCheckout::text_of(unit);
    text = text.section(u'—', 0, 0).trimmed();
    return text.isEmpty() ? u"PCS"_s : text;
  }
  return u"PCS"_s;
}

// A page number of an answer; `fallback` when missing or not a number.
int page_number_of(const Json &v, int fallback) {
  if (v.is_number_integer()) return static_cast<int>(std::clamp<long long>(v.get<long long>(), 0, 1000000));
  return fallback;
}

// The stock scope of a terminal (company_code, branch_code, location_code), null when unknown.
Json stock_scope(const SalesPosService &svc, const QString &terminal_code) {
  if (terminal_code.isEmpty()) return Json();
  try {
    const Json terminals = svc.list(u"pos-terminals"_s, terminal_code, 1, 20);
    if (!terminals.is_object() || !terminals.contains("items") || !terminals["items"].is_array())
      return Json();
    for (const Json &t : terminals["items"]) {
      if (PosCheckout::first_of(t, {"terminal_code"}) != terminal_code) continue;
      const QString company =
          PosCheckout::first_of(t, {"company"}).section(u' ', 0, 0, QString::SectionSkipEmpty);
      const QString branch =
          PosCheckout::first_of(t, {"branch"}).section(u' ', 0, 0, QString::SectionSkipEmpty);
      const QString location =
          PosCheckout::first_of(t, {"stock_location"}).section(u' ', 0, 0, QString::SectionSkipEmpty);
      if (company.isEmpty() || branch.isEmpty() || location.isEmpty()) return Json();
      return Json{{"company_code", company.toStdString()},
                  {"branch_code", branch.toStdString()},
                  {"location_code", location.toStdString()}};
    }
  } catch (const std::exception &) {
  }
  return Json();
}

// Adds the balances a search finds within the scope to `stock` (totals by product code); true when the
// answer held every row.
bool add_balances(const SalesPosService &svc, const QString &search, const Json &scope, Json &stock) {
  try {
    const Json balances =
        svc.list(u"inventory/stock/balances"_s, search, 1, 100, scope.is_object() ? scope : Json::object());
    if (!balances.is_object() || !balances.contains("items") || !balances["items"].is_array()) return false;
    const Json &rows = balances["items"];
    for (const Json &b : rows) {
      // The product code a balance row names: its `product` text before the first "—".
      const QString code = PosCheckout::first_of(b, {"product"}).section(u'—', 0, 0).trimmed();
      if (code.isEmpty()) continue;
      const std::optional<Decimal> quantity = Decimal::try_from_json(b.value("quantity", Json()));
      if (!quantity) return false;
      const std::string key = code.toStdString();
      stock[key] = (decimal_value(stock.value(key, Json("0"))) + currency(*quantity)).to_json();
    }
    const Json &total = balances.value("total_records", Json());
    return !(total.is_number_integer() && total.get<long long>() > static_cast<long long>(rows.size()));
  } catch (const std::exception &) {
    return false;
  }
}

// A product's stock within the scope, by its code (0 when no balance names it); none when unknown.
std::optional<Decimal> stock_of_code(const SalesPosService &svc, const QString &code, const Json &scope) {
  if (code.isEmpty()) return std::nullopt;
  Json stock = Json::object();
  if (!add_balances(svc, code, scope, stock)) return std::nullopt;
  // The search also finds codes that merely contain this one; a complete list without a row of it
  // means none of it is held.
  return decimal_value(stock.value(code.toStdString(), Json("0")));
}

// The background part of a product load: the page (a barcode look-up when a search finds nothing),
// categories and sales settings when asked, the stock by product code within the terminal's scope.
Json fetch_products(const SalesPosService &svc, const QString &search, int page, const QString &category,
                    bool load_categories, const QString &terminal_code) {
  Json filters = Json{{"status", "ACTIVE"}};
  if (!category.isEmpty()) filters["category_code"] = category.toStdString();
  Json page_answer = svc.list(u"catalog/products"_s, search, page, 20, filters);
  // An answer that is not a page (empty, a bare number) is a failed load, not an empty one.
  if (!page_answer.is_object() || !page_answer.contains("items") || !page_answer["items"].is_array())
    throw ApiRequestError(api_errors::not_completed_message());
  if (!search.isEmpty() && page_answer["items"].empty()) {
    try {
      const Json found = svc.detail(u"catalog/barcodes/lookup"_s, search);
      const Json item = found.is_object() && found.contains("item") ? found["item"] : found;
      if (item.is_object())
        page_answer = Json{{"items", Json::array({item})},
                           {"page", 1},
                           {"page_size", 20},
                           {"total_records", 1},
                           {"total_pages", 1}};
    } catch (const std::exception &) {
      // An unknown code leaves the empty page.
    }
  }

  Json result = Json::object();
  if (load_categories) {
    try {
      result["categories"] = svc.list(u"catalog/categories"_s, QString(), 1, 100, Json{{"status", "ACTIVE"}});
    } catch (const ApiRequestError &error) {
      // A cashier who may sell but not read the categories still sells: the filter offers "All
      // Categories" only. Any other failure fails the load, which asks again next time.
      if (error.status_code() != 403) throw;
      result["categories"] = Json{{"items", Json::array()}};
    }
    try {
      result["settings"] = svc.get(u"sales-settings"_s);
    } catch (const std::exception &) {
      result["settings"] = Json();
    }
  }

  const Json scope = stock_scope(svc, terminal_code);  // company_code, branch_code, location_code
  Json stock = Json::object();
  const bool complete = add_balances(svc, search, scope, stock);
  // Codes whose total is whole: a tracked product among them without a total holds none.
  Json known = Json::array();
  for (const Json &raw : page_answer["items"]) {
    if (!raw.is_object() || !PosCartService::tracking_policy(raw).track_stock) continue;
    const QString code = PosCheckout::first_of(raw, {"code", "product_code"});
    if (code.isEmpty()) continue;
    QString name = PosCheckout::first_of(raw, {"name", "product_name", "display_value"});
    // The balance rows name a product by its code and name; a search by another of its texts (a
    // barcode) finds none of them, so such a product's stock is asked for by its code.
    const bool covered =
        search.isEmpty() || (code + u" — "_s + name).toCaseFolded().contains(search.toCaseFolded());
    if (covered) {
      if (complete) known.push_back(code.toStdString());
    } else if (const std::optional<Decimal> own = stock_of_code(svc, code, scope)) {
      stock[code.toStdString()] = own->to_json();
      known.push_back(code.toStdString());
    }
  }

  result["page"] = std::move(page_answer);
  result["stock"] = std::move(stock);
  result["stock_known"] = std::move(known);
  result["scoped"] = scope.is_object();
  return result;
}

// "Not tracked" (or "—" when the stock of a tracked product is unknown), "Out of Stock",
// "LOW\n{stock} {unit}" or "{stock}\n{unit}".
QString stock_text(const std::optional<Decimal> &stock, const std::optional<Decimal> &reorder_level,
                   const QString &unit, bool tracked) {
  if (!stock) return tracked ? u"—"_s : u"Not tracked"_s;
  if (currency(*stock) <= Decimal()) return u"Out of Stock"_s;
  const QString shown = stock->to_string();
  if (reorder_level && *stock <= *reorder_level) return u"LOW\n"_s + shown + u' ' + unit;
  return shown + u'\n' + unit;
}
}  // namespace

void PosCheckout::load_products() {
  if (_product_worker || !service) return;
  const bool quiet = std::exchange(_quiet_product_load, false);
  // A stock refresh after a sale changes nothing the cashier asked for: the button stays as it is (a
  // press while it runs starts nothing, the load already running reads the stock afresh).
  if (!quiet) {
    product_message->setText(u"Loading sellable products…"_s);
    product_refresh->setEnabled(false);
  }
  const QString search = product_search->text().trimmed();
  const int page = _product_page;
  const QString category = categories->currentData().toString();
  const bool with_categories = !_categories_loaded;
  const QString terminal_code = terminal->selected_code().value_or(QString());
  // The worker makes its own service over the client: the screen (and its service) may be gone before
  // the worker ends, the window's client is not.
  ApiClient *client = &service->client;
  _product_worker = run_worker(
      this, _workers,
      [client, search, page, category, with_categories, terminal_code] {
        const SalesPosService svc(*client);
        return QVariant::fromValue(
            fetch_products(svc, search, page, category, with_categories, terminal_code));
      },
      [this, search, category, terminal_code, quiet](const QVariant &v) {
        _product_worker.reset();
        _products_loaded(v.value<Json>(), quiet);
        _reload_products_if_moved(search, category, terminal_code);
        if (std::exchange(_stock_reload_waiting, false)) _refresh_product_stock();
      },
      [this, search, category, terminal_code, quiet](const QString &message) {
        _product_worker.reset();
        // A failed stock refresh leaves the grid it had; the next sale's refresh tries again.
        if (quiet) {
          product_refresh->setEnabled(true);
          _stock_moved = true;
        } else {
          _products_failed(message);
        }
        _reload_products_if_moved(search, category, terminal_code);
        if (std::exchange(_stock_reload_waiting, false)) _refresh_product_stock();
      });
}

void PosCheckout::_refresh_product_stock() {
  // A load already running may have read the stock before the sale moved it: one more follows it.
  if (_product_worker) {
    _stock_reload_waiting = true;
    return;
  }
  _quiet_product_load = true;
  load_products();
}

// A search, category or terminal change made while a load ran was refused; the page just shown then
// belongs to the old inputs, so the current ones are loaded once. A repeated press with unchanged
// inputs starts nothing, and typing still under way loads when its pause ends.
void PosCheckout::_reload_products_if_moved(const QString &search, const QString &category,
                                            const QString &terminal_code) {
  if (_search_debounce->isActive()) return;
  if (product_search->text().trimmed() == search && categories->currentData().toString() == category &&
      terminal->selected_code().value_or(QString()) == terminal_code)
    return;
  _product_page = 1;
  load_products();
}

void PosCheckout::_products_loaded(const Json &result, bool quiet) {
  const int selected_row = product_grid->currentRow();
  // A stock refresh names no product: the status line keeps what the last sale said.
  const QScopedValueRollback keep_status(_keep_status_line, quiet);
  product_refresh->setEnabled(true);
  if (const Json &settings = result.value("settings", Json()); settings.is_object()) {
    // The stored choice, else the default, else merging.
    merge_identical_lines = true;
    for (const char *part : {"settings", "defaults"})
      if (const Json values = settings.value(part, Json::object());
          values.is_object() && values.contains("auto_merge_cart_lines")) {
        merge_identical_lines = values["auto_merge_cart_lines"] == true;
        break;
      }
  }
  if (const Json &cats = result.value("categories", Json()); cats.is_object()) {
    const QString selected = categories->currentData().toString();
    // Refilling the filter is no change of category.
    const QSignalBlocker quiet(categories);
    categories->clear();
    categories->addItem(u"All Categories"_s, QString());
    for (const Json &c : cats.value("items", Json::array())) {
      const QString code = first_of(c, {"code"});
      categories->addItem(code + u" — "_s + first_of(c, {"name"}), code);
    }
    const int index = categories->findData(selected);
    categories->setCurrentIndex(index >= 0 ? index : 0);
    _categories_loaded = true;
  }

  const Json &page = result.value("page", Json::object());
  const Json &stock = result.value("stock", Json::object());
  QSet<QString> known;
  for (const Json &code : result.value("stock_known", Json::array())) known.insert(text_of(code));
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
    const bool tracked = PosCartService::tracking_policy(raw).track_stock;
    std::optional<Decimal> available;
    const std::string key = code.toStdString();
    if (!code.isEmpty() && stock.contains(key)) {
      available = Decimal::try_from_json(stock[key]);
    } else if (tracked && known.contains(code)) {
      available = Decimal();  // balances that speak for this product name none of it
    } else if (const Json &own = raw.value("available_stock", Json()); !own.is_null()) {
      if (auto d = Decimal::try_from_json(own)) available = *d;
    }
    record["available_stock"] = available ? available->to_json() : Json();
    std::optional<Decimal> reorder;
    if (const Json &level = raw.value("reorder_level", Json());
        !level.is_null() && text_of(level) != QString())
      if (auto d = Decimal::try_from_json(level)) reorder = *d;
    const QString stock_cell = stock_text(available, reorder, unit, tracked);

    const int row = product_grid->rowCount();
    product_grid->insertRow(row);
    product_grid->setRowHeight(row, 104);
    auto *product = new QTableWidgetItem(code.isEmpty() ? name : name + u'\n' + code);
    product->setData(kProductRecordRole, QVariant::fromValue(record));
    product->setFont(bold_font(product_grid->font(), 12));
    product->setToolTip(u"%1\nSKU: %2\nBarcode: %3\nPrice: PKR %4\nStock: %5"_s.arg(
        name, code.isEmpty() ? u"—"_s : code, barcode.isEmpty() ? u"—"_s : barcode,
        PosTotals::money_text(price), QString(stock_cell).replace(u'\n', u' ')));
    auto *price_item = new QTableWidgetItem(u"PKR\n"_s + PosTotals::total_text(price));
    price_item->setFont(bold_font(product_grid->font(), 12));
    auto *stock_item = new QTableWidgetItem(stock_cell);
    stock_item->setFont(bold_font(product_grid->font(), 11));
    stock_item->setData(kProductRecordRole, available ? QVariant(available->to_string()) : QVariant());
    product_grid->setItem(row, 0, product);
    product_grid->setItem(row, 1, new QTableWidgetItem(code));
    product_grid->setItem(row, 2, new QTableWidgetItem(barcode));
    product_grid->setItem(row, 3, price_item);
    product_grid->setItem(row, 4, stock_item);
    ++shown;
  }
  _product_pages = std::max(1, page_number_of(page.value("total_pages", Json()), 1));
  _product_page = std::clamp(page_number_of(page.value("page", Json()), 1), 1, _product_pages);
  product_page_label->setText(u"Page %1 of %2"_s.arg(_product_page).arg(_product_pages));
  product_previous->setEnabled(_product_page > 1);
  product_next->setEnabled(_product_page < _product_pages);
  if (quiet) {
    if (shown > 0) product_grid->selectRow(std::clamp(selected_row, 0, shown - 1));
  } else if (shown > 0) {
    const Json &total = page.value("total_records", Json());
    product_message->setText(
        u"%1 sellable product(s)"_s.arg(total.is_number_integer() ? total.get<long long>() : shown));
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
  if (_keep_status_line) return;
  const int row = product_grid->currentRow();
  const QTableWidgetItem *item = row >= 0 ? product_grid->item(row, 0) : nullptr;
  if (!item) return;
  const Json record = item->data(kProductRecordRole).value<Json>();
  QString name = first_of(record, {"name", "product_name", "display_value"});
  if (name.isEmpty()) name = u"Product"_s;
  product_message->setText(u"Selected product: "_s + name);
}

void PosCheckout::_search_changed() {
  _product_page = 1;
  load_products();
}

void PosCheckout::previous_product_page() {
  if (_product_page <= 1) return;
  --_product_page;
  load_products();
}

void PosCheckout::next_product_page() {
  if (_product_page >= _product_pages) return;
  ++_product_page;
  load_products();
}

void PosCheckout::add_selected_product() {
  const int row = product_grid->currentRow();
  const QTableWidgetItem *item = row >= 0 ? product_grid->item(row, 0) : nullptr;
  if (!item) return;
  try {
    add_cart_item(_prepare_product(item->data(kProductRecordRole).value<Json>()));
  } catch (const ValidationError &error) {
    warn(u"Product"_s, error.message());
  } catch (const ApiRequestError &error) {
    warn(u"Product"_s, error.message());
  }
}

void PosCheckout::add_scanned_product() {
  const QString code = product_search->text().trimmed();
  if (code.isEmpty()) {
    add_selected_product();
    focus_product_search();
    return;
  }
  const QString key = code.toCaseFolded();
  QString failure;
  try {
    Json record;
    if (const auto hit = _barcode_cache.constFind(key); hit != _barcode_cache.constEnd()) {
      record = *hit;
    } else {
      const Json found = service->detail(u"catalog/barcodes/lookup"_s, code);
      record = found.is_object() && found.contains("item") ? found["item"] : found;
      // Only which product the code names is kept; price, stock and tracking are prepared afresh.
      _barcode_cache.insert(key, record);
    }
    // The look-up carries no stock figure: the product's balances at this terminal give it, as they
    // do for a picked one, so the out-of-stock refusal holds for a scan too.
    if (const QString product_code = first_of(record, {"code", "product_code"}); !product_code.isEmpty()) {
      const QString terminal_code = terminal->selected_code().value_or(QString());
      Json scope = _stock_scopes.value(terminal_code);
      if (!scope.is_object()) {
        scope = stock_scope(*service, terminal_code);
        if (scope.is_object()) _stock_scopes.insert(terminal_code, scope);
      }
      if (const std::optional<Decimal> stock = stock_of_code(*service, product_code, scope))
        record["available_stock"] = stock->to_json();
    }
    if (add_cart_item(_prepare_product(record))) {
      _search_debounce->stop();
      const QSignalBlocker quiet(product_search);
      product_search->clear();
    }
    focus_product_search();
    return;
  } catch (const ValidationError &error) {
    failure = error.message();
  } catch (const ApiRequestError &error) {
    failure = error.message();
  }
  // A failed scan falls back only to a row whose code or barcode is exactly the scanned text.
  for (int row = 0; row < product_grid->rowCount(); ++row) {
    const QTableWidgetItem *code_item = product_grid->item(row, 1);
    const QTableWidgetItem *barcode_item = product_grid->item(row, 2);
    if ((code_item && code_item->text().toCaseFolded() == key) ||
        (barcode_item && barcode_item->text().toCaseFolded() == key)) {
      product_grid->selectRow(row);
      add_selected_product();
      focus_product_search();
      return;
    }
  }
  warn(u"Product"_s, u"Unable to add product: "_s + failure);
  focus_product_search();
}

bool PosCheckout::add_cart_item(const CartItem &item) {
  if (_sale_locked()) return false;
  CartAddResult result;
  try {
    result = PosCartService::add(_cart_lines, item, merge_identical_lines);
  } catch (const ValidationError &error) {
    warn(u"Cart"_s, error.message());
    return false;
  }
  CartLine &line = _cart_lines[static_cast<size_t>(result.index)];
  if (!line.contains("line_uid")) line["line_uid"] = ++_next_line_uid;
  _render_cart(result.index);
  const QString tracking = line.value("tracking_status", Json()).is_string()
                               ? QString::fromStdString(line["tracking_status"].get<std::string>())
                               : QString();
  product_message->setText(!tracking.isEmpty() ? tracking
                           : result.merged     ? u"Quantity updated in the existing cart line."_s
                                               : u"Product added to cart."_s);
  if (result.merged &&
      (line.value("track_batch", false) == true || line.value("track_serial", false) == true))
    _refresh_auto_tracking(result.index);
  return true;
}
