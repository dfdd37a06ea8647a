// Turning a product into a sellable cart item at the counter: the full product, the sales unit and
// price, the variant, the stock check, and the batches and serial numbers the terminal may sell; the
// background re-allocation after a quantity change; and the "Batch" and "Serials" choices of a line.
#include "api/api_request_error.h"
#include "core/money.h"
#include "core/validation_error.h"
#include "services/sales_pos_service.h"
#include "ui/dialogs/serial_entry_dialog.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/lov_dialog.h"
#include "ui/widgets/popup_lov.h"

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Null, empty text and empty containers count as absent, while 0 and false count as present. A
// stock figure of 0 therefore still reaches the out-of-stock check in _prepare_product.
bool present(const Json &record, const char *key) {
  if (!record.contains(key)) return false;
  const Json &v = record[key];
  if (v.is_null()) return false;
  if (v.is_string()) return !v.get_ref<const std::string &>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return true;
}

// Accepts a JSON boolean and nothing else: the text "true", the number 1 or a record that is not
// an object gives false.
bool tracking_is_true(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) && record[key].is_boolean() && record[key].get<bool>();
}

// Trims the entries and drops blank ones but keeps order and duplicates, so the size of the result
// is the number of usable serials. Anything but an array gives an empty list.
QStringList text_list(const Json &value) {
  QStringList out;
  if (!value.is_array()) return out;
  for (const Json &v : value) {
    const QString t = PosCheckout::text_of(v).trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// Starts from an array, so no texts give [] and not null.
Json json_list(const QStringList &texts) {
  Json out = Json::array();
  for (const QString &t : texts) out.push_back(t.toStdString());
  return out;
}

// Rounds down, so 2.7 gives 2: a part of a unit asks for no serial number.
long long whole_units(const Decimal &quantity) {
  return quantity.to_integral(Decimal::Rounding::Down).to_string().toLongLong();
}

// True when the line has no allocations or they add up to its quantity.
bool allocations_cover(const Json &line) {
  const Json &allocations = line.value("batch_allocations", Json::array());
  if (!allocations.is_array() || allocations.empty()) return true;
  Decimal sum;
  for (const Json &a : allocations) sum = sum + decimal_value(a.value("quantity", Json()));
  // The match is exact: 3 + 2 covers a quantity of 5, but neither 4 nor 6.
  return sum == decimal_value(line.value("quantity", Json()));
}

// The batches and serial numbers the terminal may sell of a product or line, with the server's own
// allocation for `quantity`.
Json tracking_options_request(const SalesPosService &svc, const Json &product_or_line,
                              const QString &terminal_ref, const QString &batch_number,
                              const Decimal &quantity) {
  // Works on its arguments alone and touches no widget or cart line, because
  // _refresh_auto_tracking also calls it from a background worker.
  Json query = Json::object();
  // A cart line may carry both keys, so product_reference is looked for before the more general
  // reference.
  query["product_ref"] =
      PosCheckout::first_of(product_or_line, {"product_reference", "reference"}).toStdString();
  query["variant_ref"] = PosCheckout::first_of(product_or_line, {"variant_reference"}).toStdString();
  query["terminal_ref"] = terminal_ref.toStdString();
  query["batch_number"] = batch_number.toStdString();
  // Sent as text, so a fractional quantity keeps its exact digits.
  query["quantity_required"] = quantity.to_std_string();
  return svc.get(u"pos/tracking-options"_s, query);
}
}  // namespace

// Builds the item in a copy and leaves the cart alone, so a ValidationError from a missing
// reference, no stock or a cancelled choice leaves the lines as they were. The order matters: the
// variant is settled before the tracking policy and the tracking request, which read the record it
// completes.
CartItem PosCheckout::_prepare_product(const Json &product) {
  CartItem record = product;
  const QString reference = first_of(product, {"reference", "product_reference", "key"});
  if (reference.isEmpty()) throw ValidationError(u"The selected product is invalid."_s);

  // A product already marked as authoritative skips the request for its detail.
  if (!tracking_is_true(product, "authoritative_tracking")) {
    const Json detail = service->detail(u"catalog/products"_s, reference);
    if (detail.is_object())
      for (auto it = detail.begin(); it != detail.end(); ++it) record[it.key()] = it.value();
    // The detail has just overwritten the picked record, but these keys describe what was picked
    // and win when they hold a value. With 5 in the picked record and 12 in the detail,
    // available_stock stays 5.
    for (const char *key : {"available_stock", "allow_negative_stock", "barcode", "quantity_represented",
                            "unit", "unit_reference", "variant_reference"})
      if (present(product, key)) record[key] = product[key];
  }

  // Set again after the merge, since the detail may have brought its own reference.
  record["reference"] = reference.toStdString();
  QString display = first_of(record, {"display_value"});
  if (display.isEmpty()) {
    const QString code = first_of(record, {"code", "product_code"});
    const QString name = first_of(record, {"name", "product_name"});
    // Code and name are joined when both exist; otherwise whichever there is stands alone.
    display = code.isEmpty() ? name : (name.isEmpty() ? code : code + u" — "_s + name);
  }
  record["display_value"] = display.toStdString();
  record["barcode"] = first_of(record, {"barcode", "primary_barcode"}).toStdString();
  // The key's presence decides, not its value: a sales_price of null is kept and
  // default_sales_price is not consulted.
  record["sales_price"] = record.contains("sales_price")           ? record["sales_price"]
                          : record.contains("default_sales_price") ? record["default_sales_price"]
                                                                   : Json("0");
  if (!present(record, "unit")) {
    const QString unit_ref = first_of(record, {"sales_unit_reference", "unit_reference"});
    QString unit_display = first_of(record, {"sales_unit_display", "sales_unit"});
    // base_unit may be an object or plain text, and it supplies the shown name alone; the
    // reference stays with the sales unit.
    if (unit_display.isEmpty() && record.contains("base_unit")) {
      const Json &base = record["base_unit"];
      unit_display = base.is_object() ? first_of(base, {"display_value", "code"}) : text_of(base);
    }
    record["unit"] =
        Json{{"reference", unit_ref.toStdString()}, {"display_value", unit_display.toStdString()}};
  }

  // The variant's code and name are appended to the product's text, as in "P1 — Shirt / R — Red",
  // and its price, when it has one, replaces the product's.
  if (tracking_is_true(record, "variant_required")) {
    const Json variant = _choose_variant(record);
    record["variant_reference"] = first_of(variant, {"reference"}).toStdString();
    record["display_value"] =
        (display + u" / "_s + first_of(variant, {"code"}) + u" — "_s + first_of(variant, {"name"}))
            .toStdString();
    if (variant.contains("sales_price")) record["sales_price"] = variant["sales_price"];
  } else if (!present(record, "variant_reference")) {
    // An explicit null makes the key exist on items without a variant too.
    record["variant_reference"] = Json();
  }

  const TrackingPolicy policy = PosCartService::tracking_policy(record);
  // Written back to the record because the batch and serial buttons, the edits and
  // _tracking_problem later read these flags from the cart line.
  record["track_stock"] = policy.track_stock;
  record["track_batch"] = policy.track_batch;
  record["track_serial"] = policy.track_serial;

  // Blocks only when the stock is tracked, known and readable, and may not go negative. A missing
  // or unparsable figure lets the product through.
  if (policy.track_stock && present(record, "available_stock") &&
      !tracking_is_true(record, "allow_negative_stock")) {
    if (auto stock = Decimal::try_from_json(record["available_stock"]);
        stock && currency(*stock) <= Decimal())
      throw ValidationError(u"This product is out of stock and negative stock is not allowed."_s);
  }

  if (policy.track_batch || policy.track_serial) {
    // One request for a single unit serves both the batch and the serial step below.
    const Json options = _tracking_options(record, QString(), Decimal(1));
    if (policy.track_batch) {
      const Json autos = options.value("auto_batch_allocations", Json::array());
      if (autos.is_array() && !autos.empty()) {
        record["batch_allocations"] = autos;
        // A line split over several batches has no single number to show, so batch_number is null
        // and batch_allocations carries the split.
        record["batch_number"] = autos.size() == 1 ? autos[0].value("batch_number", Json()) : Json();
        record["tracking_status"] = "Batch auto-allocated";
      } else {
        // Nothing was allocated by the server, so the cashier has to choose; cancelling throws and
        // the item is not prepared.
        record["batch_number"] = _select_batch(record).toStdString();
      }
    }
    if (policy.track_serial) {
      const QString serial_policy = first_of(options, {"serial_policy"});
      // _refresh_auto_tracking compares this with AUTO_AVAILABLE, so a missing policy is treated
      // as the cashier's own selection.
      record["serial_policy"] = (serial_policy.isEmpty() ? u"MANUAL_SELECT"_s : serial_policy).toStdString();
      record["requires_serial_scan"] = tracking_is_true(options, "requires_serial_scan");
      QStringList autos = text_list(options.value("auto_serial_numbers", Json::array()));
      // The server does not know this cart. With merging on, an equal line takes the unit and the
      // server allocates for the grown line; without it, a serial another line already holds is not
      // sold twice: the cashier chooses from what is left instead.
      const QSet<QString> taken = serials_in_cart(Json::object());
      if (!merge_identical_lines &&
          std::any_of(autos.cbegin(), autos.cend(), [&taken](const QString &s) { return taken.contains(s); }))
        autos.clear();
      QStringList serials;
      if (!autos.isEmpty()) {
        serials = autos;
        record["tracking_status"] = u"%1 serial(s) auto-allocated"_s.arg(autos.size()).toStdString();
      } else {
        // The record already holds the batch number from the step above, which goes along with the
        // request for serials.
        serials = _select_serials(record, Decimal(1));
      }
      record["serial_numbers"] = json_list(serials);
      // Ties the quantity to the serials: two serials give a quantity of 2. _tracking_problem
      // refuses a serial-tracked line where the two differ.
      record["quantity"] = QString::number(serials.size()).toStdString();
    }
  }
  return record;
}

// Takes a lone active variant without asking. Otherwise the dialog's pick is matched against the
// list fetched here, and the record returned is the one from that list, not the dialog's.
Json PosCheckout::_choose_variant(const Json &product) {
  const QString reference = first_of(product, {"reference"});
  const Json page = service->list(u"catalog/variants"_s, QString(), 1, 100,
                                  Json{{"product_ref", reference.toStdString()}, {"status", "ACTIVE"}});
  std::vector<Json> active;
  // The status is checked again on each record, so one that comes back without ACTIVE is left out
  // despite the filter in the request.
  for (const Json &v : page.value("items", Json::array()))
    if (v.is_object() && v.value("status", Json()) == "ACTIVE") active.push_back(v);
  if (active.empty())
    throw ValidationError(u"This product requires a variant, but no active sellable variant is available."_s);
  if (active.size() == 1) return active.front();
  const std::optional<Json> chosen = pick_variant(first_of(product, {"code", "product_code"}));
  if (!chosen || first_of(*chosen, {"key"}).isEmpty())
    throw ValidationError(u"Select a product variant before adding this item."_s);
  const QString key = first_of(*chosen, {"key"});
  for (const Json &v : active)
    if (first_of(v, {"reference"}) == key) return v;
  throw ValidationError(u"The selected variant is inactive or does not belong to this product."_s);
}

// Waits in a modal dialog and returns nullopt on cancel. The chosen item's key is what
// _choose_variant compares with the variants' reference.
std::optional<Json> PosCheckout::pick_variant(const QString &product_code) {
  LovDialog dialog(u"Select Product Variant"_s, u"variants"_s, lov,
                   Json{{"product_code", product_code.toStdString()}, {"status", "ACTIVE"}}, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selected_item();
}

// Batches and serials depend on the selling terminal, so without one this throws before any
// request. It waits for the answer, unlike the background path of _refresh_auto_tracking.
Json PosCheckout::_tracking_options(const Json &product_or_line, const QString &batch_number,
                                    const Decimal &quantity) {
  const std::optional<QString> terminal_ref = _selection(terminal);
  if (!terminal_ref)
    throw ValidationError(u"Select a POS terminal before choosing batch or serial tracking."_s);
  return tracking_options_request(*service, product_or_line, *terminal_ref, batch_number, quantity);
}

// Returns the chosen number without changing the line; the caller stores it. Cancelling throws, so
// a returned number came from the list.
QString PosCheckout::_select_batch(const Json &product_or_line) {
  const Json options = _tracking_options(product_or_line, QString(), Decimal(1));
  // The two lists grow together, so the position chosen among the shown entries finds the bare
  // batch number. Skipping a batch without a number skips it in both.
  QStringList entries, numbers;
  for (const Json &b : options.value("batches", Json::array())) {
    const QString number = first_of(b, {"batch_number"});
    if (number.isEmpty()) continue;
    numbers << number;
    entries << number + u" — Available "_s + text_of(b.value("available_quantity", Json()));
  }
  if (numbers.isEmpty())
    throw ValidationError(u"No eligible batch is available for this product at the selected terminal."_s);
  const std::optional<int> chosen = choose_from_list(u"Select Batch"_s, u"Eligible batch"_s, entries);
  // choose_from_list can also return -1 for a text it does not find, hence the range check.
  if (!chosen || *chosen < 0 || *chosen >= numbers.size())
    throw ValidationError(u"A batch is required for this product."_s);
  return numbers[*chosen];
}

// Fetches the eligible serials, takes out those held by other lines, then lets the cashier choose
// for the whole units of the quantity. It throws on too few serials, a cancelled dialog or an
// entry that is not eligible, and never changes the line itself.
QStringList PosCheckout::_select_serials(const Json &product_or_line, const Decimal &quantity) {
  // The quantity sent is 1 because the list of eligible serials is what is wanted here; the number
  // needed is compared further down.
  const Json options =
      _tracking_options(product_or_line, first_of(product_or_line, {"batch_number"}), Decimal(1));
  QStringList eligible;
  for (const Json &s : options.value("serials", Json::array())) {
    const QString serial = first_of(s, {"serial_number"}).trimmed();
    if (!serial.isEmpty()) eligible << serial;
  }
  // A serial another line already holds is not offered again (a rescan offers the next one).
  const QSet<QString> taken = serials_in_cart(product_or_line);
  eligible.removeIf([&taken](const QString &serial) { return taken.contains(serial); });
  const long long required = whole_units(quantity);
  // Checked after the taken serials are removed: with 3 needed, 4 eligible and 2 of them on other
  // lines, 2 remain and this throws before a dialog opens.
  if (eligible.size() < required)
    throw ValidationError(u"Insufficient eligible serial numbers are available at the selected terminal."_s);
  // A single unit is picked from a list; more units go through the entry dialog, which is given
  // the serials already on the line.
  if (required == 1) {
    const std::optional<int> chosen =
        choose_from_list(u"Select Serial Number"_s, u"Eligible serial number"_s, eligible);
    if (!chosen || *chosen < 0 || *chosen >= eligible.size())
      throw ValidationError(u"A serial number is required for this product."_s);
    return {eligible[*chosen]};
  }
  const std::optional<QStringList> captured = capture_serials(
      static_cast<int>(required), text_list(product_or_line.value("serial_numbers", Json::array())));
  if (!captured) throw ValidationError(u"Serial numbers are required for this product."_s);
  // The entry dialog's values are checked against the eligible list, and one unknown serial
  // rejects the whole entry.
  const QSet<QString> allowed(eligible.cbegin(), eligible.cend());
  for (const QString &serial : *captured)
    if (!allowed.contains(serial))
      throw ValidationError(u"One or more serial numbers are unavailable for this product and terminal."_s);
  return *captured;
}

// The box is not editable and starts on the first entry. It returns text, so the position is found
// again by comparing; nullopt means the cashier cancelled.
std::optional<int> PosCheckout::choose_from_list(const QString &title, const QString &label,
                                                 const QStringList &entries) {
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, title, label, entries, 0, false, &ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(entries.indexOf(chosen));
}

// Hands back what was entered without checking eligibility; _select_serials does that.
std::optional<QStringList> PosCheckout::capture_serials(int count, const QStringList &existing) {
  SerialEntryDialog dialog(count, existing, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}

// Row numbers of the cart table are used as indexes into _cart_lines, so the two must stay in the
// same order. With no valid row both buttons are hidden.
void PosCheckout::_update_tracking_actions() {
  const int row = cart->currentRow();
  const CartLine *line =
      row >= 0 && row < static_cast<int>(_cart_lines.size()) ? &_cart_lines[size_t(row)] : nullptr;
  batch_button->setVisible(line && tracking_is_true(*line, "track_batch"));
  serial_button->setVisible(line && tracking_is_true(*line, "track_serial"));
}

// Collects the serials held by the cart's lines, leaving out the line with the same line_uid so
// that its own serials can be offered again when they are edited. An argument without line_uid
// leaves out nothing.
QSet<QString> PosCheckout::serials_in_cart(const Json &except_line) const {
  const Json none;
  const Json &uid =
      except_line.is_object() && except_line.contains("line_uid") ? except_line["line_uid"] : none;
  QSet<QString> taken;
  for (const CartLine &line : _cart_lines) {
    // The null test matters: without it, lines that have no line_uid would equal an exception
    // without one and their serials would look free.
    if (!uid.is_null() && line.value("line_uid", Json()) == uid) continue;
    for (const QString &serial : text_list(line.value("serial_numbers", Json::array()))) taken.insert(serial);
  }
  return taken;
}

// Finds a line by its uid, since row numbers can shift while a request is out. It gives -1 once
// the line is gone; a line without a uid reads as 0.
int PosCheckout::row_of_line(quint64 uid) const {
  for (size_t i = 0; i < _cart_lines.size(); ++i)
    if (_cart_lines[i].value("line_uid", 0ULL) == uid) return static_cast<int>(i);
  return -1;
}

// Brings a line's tracking in step with a quantity that has already changed. A line that needs a
// scan asks the cashier at once for one more serial, a line with nothing to ask for returns, and
// the rest go to the server in the background and come back through _tracking_refreshed or
// _tracking_failed.
void PosCheckout::_refresh_auto_tracking(int row) {
  if (row < 0 || row >= static_cast<int>(_cart_lines.size())) return;
  CartLine &line = _cart_lines[size_t(row)];
  if (tracking_is_true(line, "requires_serial_scan")) {
    try {
      // The uid is erased from a copy, so the line itself keeps its identity.
      Json probe = line;
      probe.erase("line_uid");  // the line's own serials are not offered again either
      const QStringList more = _select_serials(probe, Decimal(1));
      QStringList serials = text_list(line.value("serial_numbers", Json::array()));
      serials << more;
      line["serial_numbers"] = json_list(serials);
    } catch (const ValidationError &error) {
      // The quantity was raised before this call, so a refused scan takes that unit back: a line
      // raised from 2 to 3 that still has two serials returns to 2.
      line["quantity"] = (decimal_value(line.value("quantity", Json())) - Decimal(1)).to_json();
      warn(u"Serial scan"_s, error.message());
    }
    _render_cart(row);
    return;
  }
  // A chosen serial list that already covers the quantity has nothing to ask the server for.
  const long long units = whole_units(decimal_value(line.value("quantity", Json())));
  if (tracking_is_true(line, "track_serial") && !tracking_is_true(line, "track_batch") &&
      first_of(line, {"serial_policy"}) != u"AUTO_AVAILABLE"_s &&
      text_list(line.value("serial_numbers", Json::array())).size() == units)
    return;
  // A batch the cashier chose stays the line's batch: only its serial numbers are asked for again.
  const bool batch_chosen = tracking_is_true(line, "batch_chosen");
  // Such a line has neither batches nor serials to ask for, and a server answer must not replace
  // the cashier's batch.
  if (batch_chosen && !tracking_is_true(line, "track_serial")) return;
  const QString batch = batch_chosen ? first_of(line, {"batch_number"}) : QString();
  // The uid is given before the copy is made, because the answer finds its line through it.
  if (!line.contains("line_uid")) line["line_uid"] = ++_next_line_uid;
  const std::optional<QString> terminal_ref = _selection(terminal);
  const quint64 uid = line.value("line_uid", 0ULL);
  // Each request gets the next number for its line. If the quantity goes to 2 and then to 3, the
  // first answer carries 1 and the line holds 2, so that answer is dropped even when it arrives
  // last.
  const quint64 generation = line.value("tracking_generation", 0ULL) + 1;
  line["tracking_generation"] = generation;
  // Counted before the worker starts, so _tracking_problem holds the sale back from this moment.
  ++_tracking_running;
  // The worker gets a copy of the line and the terminal read beforehand, so it never reaches into
  // the cart or the widgets while the cashier goes on working.
  const CartLine copy = line;
  ApiClient *client = &service->client;
  run_worker(
      this, _workers,
      [client, copy, terminal_ref, batch] {
        if (!terminal_ref)
          throw ValidationError(u"Select a POS terminal before choosing batch or serial tracking."_s);
        // The worker builds its own service object on the existing client, which therefore has to
        // outlive it.
        const SalesPosService svc(*client);
        return QVariant::fromValue(tracking_options_request(svc, copy, *terminal_ref, batch,
                                                            decimal_value(copy.value("quantity", Json()))));
      },
      [this, uid, generation](const QVariant &v) {
        // Counted down before the answer is judged, so one for a removed or since changed line
        // also releases the sale.
        --_tracking_running;
        _tracking_refreshed(uid, generation, v.value<Json>());
      },
      [this, uid, generation](const QString &message) {
        --_tracking_running;
        _tracking_failed(uid, generation, message);
      });
}

// Applies an answer if its line still exists and no later request was made for it. An unusable
// allocation is passed to _tracking_failed and not stored.
void PosCheckout::_tracking_refreshed(quint64 uid, quint64 generation, const Json &options) {
  const int row = row_of_line(uid);
  if (row < 0) return;
  CartLine &line = _cart_lines[size_t(row)];
  if (line.value("tracking_generation", 0ULL) != generation) return;  // a later change asked again
  // The cashier's own batch is left alone; for such a line the answer supplies serials only.
  if (tracking_is_true(line, "track_batch") && !tracking_is_true(line, "batch_chosen")) {
    const Json autos = options.value("auto_batch_allocations", Json::array());
    if (!autos.is_array() || autos.empty()) {
      _tracking_failed(uid, generation, u"Insufficient eligible batch stock is available."_s);
      return;
    }
    line["batch_allocations"] = autos;
    line["batch_number"] = autos.size() == 1 ? autos[0].value("batch_number", Json()) : Json();
    line["tracking_status"] =
        autos.size() == 1 ? u"Batch auto-allocated"_s.toStdString()
                          : u"Batch auto-allocated across %1 batches"_s.arg(autos.size()).toStdString();
  }
  if (tracking_is_true(line, "track_serial")) {
    const QStringList autos = text_list(options.value("auto_serial_numbers", Json::array()));
    // The count must equal the whole units of the current quantity: 2 serials for a quantity of 3
    // are refused, not stored in part.
    if (autos.size() != whole_units(decimal_value(line.value("quantity", Json())))) {
      _tracking_failed(uid, generation, u"Insufficient eligible serial numbers are available."_s);
      return;
    }
    line["serial_numbers"] = json_list(autos);
    // On a line tracked both ways this replaces the batch status set above.
    line["tracking_status"] = u"%1 serials auto-allocated"_s.arg(autos.size()).toStdString();
  }
  const QString status = text_of(line.value("tracking_status", Json()));
  _render_cart(row);
  product_message->setText(status.isEmpty() ? u"Tracking allocation updated."_s : status);
}

// Reached from the worker and from _tracking_refreshed, so it checks the line and generation
// itself, and a stale failure shows nothing. It changes no allocation; _tracking_problem names the
// line later if the old ones no longer fit its quantity.
void PosCheckout::_tracking_failed(quint64 uid, quint64 generation, const QString &message) {
  const int row = row_of_line(uid);
  if (row < 0 || _cart_lines[size_t(row)].value("tracking_generation", 0ULL) != generation) return;
  product_message->setText(u"Tracking allocation requires attention: "_s + message);
}

// Shared frame of both edits: it skips a locked sale, an invalid row and a line without the flag.
// The choice functions throw before they write, so a cancelled or failed choice leaves the line
// unchanged and ends in a warning, without a redraw.
void PosCheckout::_edit_tracking(const char *flag, const QString &title,
                                 const std::function<void(int row)> &choose) {
  if (_sale_locked()) return;
  const int row = cart->currentRow();
  if (row < 0 || row >= static_cast<int>(_cart_lines.size()) ||
      !tracking_is_true(_cart_lines[size_t(row)], flag))
    return;
  try {
    choose(row);
    _render_cart(row);
  } catch (const ValidationError &error) {
    warn(title, error.message());
  } catch (const ApiRequestError &error) {
    warn(title, error.message());
  }
}

void PosCheckout::edit_batch() {
  _edit_tracking("track_batch", u"Batch"_s, [this](int row) {
    // The choice comes first; if it throws, none of the fields below have been touched.
    const QString number = _select_batch(_cart_lines[size_t(row)]);
    CartLine &line = _cart_lines[size_t(row)];
    // The cashier's batch carries the whole line in place of the server's allocations, also after a
    // later quantity change; the server refuses the sale when the batch does not cover it.
    line["batch_number"] = number.toStdString();
    // With no allocations left, _tracking_problem looks for a batch number instead of adding up
    // quantities.
    line["batch_allocations"] = Json::array();
    // _refresh_auto_tracking and _tracking_refreshed read this flag to keep the server's
    // allocation off the line.
    line["batch_chosen"] = true;
    // The old text spoke of an automatic allocation, which no longer holds.
    line.erase("tracking_status");
  });
}

// Replaces the line's serials with a new choice for its full quantity. Passing the line with its
// line_uid keeps its present serials on offer.
void PosCheckout::edit_serials() {
  _edit_tracking("track_serial", u"Serials"_s, [this](int row) {
    CartLine &line = _cart_lines[size_t(row)];
    const QStringList serials = _select_serials(line, decimal_value(line.value("quantity", Json())));
    line["serial_numbers"] = json_list(serials);
  });
}

// Returns the message for the first problem found, or an empty text when the tracking is complete.
QString PosCheckout::_tracking_problem() const {
  if (_tracking_running > 0)
    return u"Batch and serial allocations are still being updated. Try again in a moment."_s;
  for (const CartLine &line : _cart_lines) {
    const QString name = first_of(line, {"display_value"});
    const Decimal quantity = decimal_value(line.value("quantity", Json()));
    if (tracking_is_true(line, "track_batch")) {
      const Json &allocations = line.value("batch_allocations", Json::array());
      const bool allocated = allocations.is_array() && !allocations.empty();
      // A batch line passes in one of two ways: allocations that add up to the quantity, or none
      // at all but a batch number. Allocations of 3 and 2 pass for a quantity of 5 and fail once
      // it becomes 6.
      if ((allocated && !allocations_cover(line)) ||
          (!allocated && first_of(line, {"batch_number"}).isEmpty()))
        return u"The batches of %1 do not cover its quantity. Change the quantity or choose a batch."_s.arg(
            name);
    }
    // Compared as decimals without rounding, so a quantity of 2.5 can match no number of serials.
    if (tracking_is_true(line, "track_serial") &&
        Decimal(static_cast<long long>(text_list(line.value("serial_numbers", Json::array())).size())) !=
            quantity)
      return u"%1 needs exactly one serial number per unit. Choose the serial numbers for its quantity."_s
          .arg(name);
  }
  return {};
}
