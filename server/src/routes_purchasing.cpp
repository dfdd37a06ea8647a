// The purchasing cycle after the order: goods receipts against open order lines (accepted and
// rejected quantities, batches with dates, serials that go into stock), supplier invoices for what
// was received and not yet invoiced, purchase returns of received goods, and supplier payments whose
// allocations never exceed an invoice's outstanding amount or the payment.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_cashbook.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"
#include "sandbox_journal.h"
#include "sandbox_numbering.h"
#include "sandbox_records.h"
#include "sandbox_stock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using amounts::Micro;

using records::find_in;
using records::items_of;
using records::list_of;
using records::mine;

// Fallback numbering for the purchasing documents. The create functions pass it to numbering::draw
// inside a lambda, so it runs when draw calls for it; simple_purchase calls it directly for its
// purchase number. It works from the list it is handed, so the caller must pass the list that
// holds the same kind of document.
std::string purchase_next_number(const Json &list, const AuthContext &who, const std::string &field,
                                 const std::string &prefix) {
  return records::next_number(list, who, field, prefix, 5);
}

using helpers::public_record;

using helpers::text_of;

// Declared ahead because create_payment needs the supplier's display text, while the definition
// stands further down beside the functions that bind suppliers to records.
std::string supplier_display(const Json &supplier);

// The test for whether a document uses up quantity. Everything except CANCELLED counts, drafts
// included, so a draft reserves its quantities at once and cancelling it releases them without any
// other bookkeeping.
bool purchase_counts(const Json &document) { return text_of(document, "status") != "CANCELLED"; }

// Sum of `quantity_key` over the lines of `store`'s live documents, by `line_key`.
std::map<std::string, Micro> totals_by_line(Json &doc, const std::string &store, const std::string &line_key,
                                            const std::string &quantity_key, const AuthContext &who) {
  // Keyed by the reference of the line being drawn from, not by the line that draws. Two live
  // receipts with 4 and 3 against the same order line give one entry of 7. A line nobody has drawn
  // from has no entry, so callers must treat a missing key as zero.
  std::map<std::string, Micro> out;
  for (const Json &d : items_of(doc, store)) {
    // Other tenants' documents and cancelled ones are left out here, before any line is read, so
    // the totals need no further filtering by the callers.
    if (!mine(d, who) || !purchase_counts(d)) continue;
    for (const Json &line : d.value("lines", Json::array()))
      out[text_of(line, line_key.c_str())] += amounts::or_zero(line.value(quantity_key, Json("0")));
  }
  return out;
}

// ---- purchase orders and goods receipts ----

Json open_lines(Json &doc, const Json &order, const AuthContext &who) {
  // Sums what was received, not what was accepted. Rejected goods therefore use up the order line
  // too: ordered 10, received 6 of which 2 rejected, leaves 4 open. Draft receipts count as well,
  // so a second draft cannot be made for goods the first already covers.
  const auto received =
      totals_by_line(doc, "purchasing/goods-receipts", "po_line_ref", "current_received_quantity", who);
  Json out = Json::array();
  for (const Json &line : order.value("lines", Json::array())) {
    const auto it = received.find(text_of(line, "reference"));
    const Micro got = it == received.end() ? 0 : it->second;
    const Micro ordered = amounts::or_zero(line.value("ordered_quantity", Json("0")));
    // A fully received or over-received line is dropped rather than returned with zero, so
    // create_receipt can treat a line absent from this result as not open.
    if (ordered - got <= 0) continue;
    // A copy of the order line with two figures added. The product, unit and tracking fields
    // travel along, and create_receipt reads them from here instead of from the request.
    Json open = line;
    open["received_quantity"] = amounts::quantity_text(got);
    open["remaining_quantity"] = amounts::quantity_text(ordered - got);
    out.push_back(open);
  }
  return out;
}

// The statuses in which an order takes goods. The open-lines route, the drafting of a receipt and
// its posting all ask this one function, so a change here moves all three together.
bool receivable(const Json &order) {
  const std::string status = text_of(order, "status");
  return status == "APPROVED" || status == "OPEN" || status == "PARTIALLY_RECEIVED";
}

// A posted receipt line with what has been invoiced and returned of it.
Json receipt_detail(Json &doc, const Json &receipt, const AuthContext &who) {
  // Both totals are worked out afresh from the live invoices and returns on each call; nothing is
  // stored on the receipt. Cancelling an invoice or a return therefore frees its quantity by
  // itself.
  const auto invoiced = totals_by_line(doc, "payables/invoices", "grn_line_ref", "quantity", who);
  const auto returned =
      totals_by_line(doc, "purchasing/purchase-returns", "grn_line_ref", "return_quantity", who);
  // Until the receipt is posted both remaining quantities are forced to zero. That is what stops
  // create_invoice and create_purchase_return from drawing on a draft or cancelled receipt, since
  // neither checks the receipt's status itself.
  const bool posted = text_of(receipt, "status") == "POSTED";
  Json out = public_record(receipt);
  for (Json &line : out["lines"]) {
    const std::string ref = text_of(line, "reference");
    const Micro accepted = amounts::or_zero(line.value("accepted_quantity", Json("0")));
    const Micro inv = invoiced.count(ref) ? invoiced.at(ref) : 0;
    const Micro ret = returned.count(ref) ? returned.at(ref) : 0;
    line["invoiced_quantity"] = amounts::quantity_text(inv);
    // What is left to invoice drops by both invoiced and returned goods, while what is left to
    // return drops by returns alone. With 8 accepted, 8 invoiced and 3 returned, the invoice side
    // is 8 - 8 - 3 = -3, held at 0, and the returnable side is 8 - 3 = 5.
    line["remaining_invoice_quantity"] =
        amounts::quantity_text(posted ? std::max<Micro>(0, accepted - inv - ret) : 0);
    line["returned_quantity"] = amounts::quantity_text(ret);
    line["remaining_returnable_quantity"] =
        amounts::quantity_text(posted ? std::max<Micro>(0, accepted - ret) : 0);
  }
  return out;
}

// Drafts a receipt against an order. Each line is checked against open_lines and completed from
// it, and the record is pushed in the same store write as the checks, so the open quantities
// cannot change between them. No stock moves here; post_receipt does that later.
void create_receipt(Call &call) {
  auto who = call.require("GRN.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"po_ref", "receiving_location_ref"})) return;
  const Json lines = body->value("lines", Json::array());
  if (!lines.is_array() || lines.empty())
    return call.validation_error("lines", "Enter a received quantity for at least one open line.");
  // The answer starts as the failure that applies when the write callback returns early without
  // setting anything. Each later refusal, and the final success, overwrites it, and the reply is
  // sent after the write has ended.
  std::pair<int, Json> answer{404, Json{{"detail", "Purchase order not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);
    for (const char *key : {"purchasing/goods-receipts"}) list_of(doc, key);
    Json *order = find_in(doc, "purchasing/purchase-orders", "reference", json_text((*body)["po_ref"]), *who);
    if (!order) return;
    if (!receivable(*order)) {
      answer = {409, Json{{"detail", "Only an approved or open purchase order can be received."}}};
      return;
    }
    // Goods received nowhere would never show in any location's stock.
    const std::string location =
        stock::location_code_of(doc, *who, json_text((*body)["receiving_location_ref"]));
    if (location.empty()) {
      answer = {422, Json{{"detail", "Choose a receiving location of this business."}}};
      return;
    }
    // Taken once before the loop, and the source pointers below point into this array, so it must
    // stay unchanged while the lines are checked.
    const Json open = open_lines(doc, *order, *who);
    Json out_lines = Json::array();
    Micro receipt_net = 0;
    // Shared by all the lines of the request, so a serial entered twice is caught even when the
    // two entries stand on different lines and neither is in stock yet.
    std::set<std::string> serials_seen;
    for (const Json &line : lines) {
      const Json *source = nullptr;
      for (const Json &o : open)
        if (text_of(o, "reference") == text_of(line, "po_line_ref")) source = &o;
      const std::string product = source ? text_of(*source, "product") : std::string();
      // Sets a 422 answer and returns nothing, so "return refuse(...)" leaves the write callback.
      // The checked lines live in a local array until the end, which means a refusal on the third
      // line leaves no trace of the first two.
      const auto refuse = [&](const std::string &detail) { answer = {422, Json{{"detail", detail}}}; };
      if (!source) return refuse("A receipt line is not an open line of the purchase order.");
      const auto received = amounts::parse(line.value("current_received_quantity", Json()));
      const auto accepted = amounts::parse(line.value("accepted_quantity", Json()));
      const auto rejected = amounts::parse(line.value("rejected_quantity", Json()));
      // The three optionals are tested before they are dereferenced, and the later checks rely on
      // that. Accepted may be zero when a whole delivery is rejected, but received may not.
      if (!received || !accepted || !rejected || *received <= 0 || *accepted < 0 || *rejected < 0)
        return refuse("Received, accepted and rejected quantities must be numbers, received above zero.");
      // Exact comparison is fine because the amounts are fixed-point integers, not floating point.
      // For received 10, accepted 8 and rejected 2 passes, while accepted 8 and rejected 1 is
      // refused.
      if (*accepted + *rejected != *received)
        return refuse("Accepted plus rejected quantity must equal received quantity.");
      if (*received > amounts::or_zero((*source)["remaining_quantity"]))
        return refuse("Received quantity for " + product + " is above the remaining quantity of " +
                      amounts::quantity_text(amounts::or_zero((*source)["remaining_quantity"])) + ".");
      if (source->value("track_batch", false) && text_of(line, "batch_number").empty())
        return refuse(product + " requires a batch number.");
      const Json serials = line.value("serial_numbers", Json::array());
      if (source->value("track_serial", false)) {
        // Drops any fraction of a unit by integer division, as a serial belongs to a whole piece.
        // An accepted quantity of 2.5 asks for 2 serials. Accepted is used rather than received,
        // so rejected pieces need none.
        const Micro whole = (*accepted / amounts::kMicro) * amounts::kMicro;
        if (!serials.is_array() || Micro(serials.size()) * amounts::kMicro != whole)
          return refuse(product + " requires exactly " + amounts::quantity_text(whole) + " serial numbers.");
        for (const Json &s : serials) {
          const std::string serial = json_text(s);
          // The insert does two jobs: it reports a repeat within the request and remembers the
          // serial for the lines that follow. The stock lookup after it catches a serial that an
          // earlier posting recorded.
          if (serial.empty() || !serials_seen.insert(serial).second ||
              find_in(doc, "stock-serials", "serial_number", serial, *who))
            return refuse("Serial number " + serial + " already exists.");
        }
      }
      // Starts from the line as sent, so fields not named below stay with it. post_receipt depends
      // on this for the batch number, the manufacturing and expiry dates and the serial numbers.
      // The fields set afterwards replace whatever the request held under the same names.
      Json stored = line;
      stored["reference"] = new_reference();
      stored["line_number"] = out_lines.size() + 1;
      stored["product"] = product;
      // Kept under the names the invoice and the return read, from the order line when not sent.
      for (const auto &[sent, kept] :
           {std::pair<const char *, const char *>{"product_ref", "product_reference"},
            {"variant_ref", "variant_reference"},
            {"unit_ref", "unit_reference"}}) {
        // A reference left empty in the request falls back to the order line's own, and if both
        // are empty the field is stored as null. The line then has all three keys whatever the
        // form sent.
        const std::string value = text_of(line, sent).empty() ? text_of(*source, kept) : text_of(line, sent);
        stored[kept] = value.empty() ? Json() : Json(value);
      }
      stored["unit_code"] = source->value("unit_code", Json());
      stored["ordered_quantity"] = (*source)["ordered_quantity"];
      stored["track_batch"] = source->value("track_batch", false);
      stored["track_serial"] = source->value("track_serial", false);
      // The same figure under two names. open_lines and settle_order_status add up
      // "current_received_quantity", so that one must be kept for the order's progress to be
      // right.
      stored["received_quantity"] = amounts::quantity_text(*received);
      stored["current_received_quantity"] = amounts::quantity_text(*received);
      stored["accepted_quantity"] = amounts::quantity_text(*accepted);
      stored["rejected_quantity"] = amounts::quantity_text(*rejected);
      stored["unit_cost"] = line.value("unit_cost", Json(0));
      // Priced on accepted goods: 10 received at 5.00 with 2 rejected gives 8 x 5.00 = 40.00. Each
      // line is brought to cents before it is added, so the receipt's total equals the sum of the
      // line amounts it shows.
      const Micro line_net =
          amounts::to_cents(amounts::mul(*accepted, amounts::or_zero(stored["unit_cost"])));
      stored["net_amount"] = amounts::text(line_net);
      receipt_net += line_net;
      out_lines.push_back(stored);
    }
    Json &receipts = list_of(doc, "purchasing/goods-receipts");
    // Drawn after all the checks have passed, so a refused receipt does not use up a number. The
    // fallback lambda reads the receipts before this one is pushed.
    const std::string number = numbering::draw(doc, *who, "GRN", [&] {
      return purchase_next_number(receipts, *who, "document_number",
                                  who->tenant_code == "DEMO" ? "DM-GRN" : "QM-GRN");
    });
    // A draft: its goods go into stock when it is posted.
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["document_number"] = number;
    record["receipt_date"] = body->value("receipt_date", Json(utc_now_text().substr(0, 10)));
    // The link back to the order. settle_order_status finds an order's receipts by this reference,
    // and post_receipt uses it to check that the order still takes goods.
    record["po_reference"] = (*order)["reference"];
    record["po_number"] = order->value("document_number", Json(""));
    record["supplier"] = order->value("supplier", Json(""));
    record["supplier_reference"] = order->value("supplier_reference", Json());
    record["company"] = order->value("company", Json(""));
    record["branch"] = order->value("branch", Json(""));
    record["company_reference"] = order->value("company_reference", Json());
    record["branch_reference"] = order->value("branch_reference", Json());
    record["supplier_delivery_note"] = body->value("supplier_delivery_note", Json());
    record["receiving_location_ref"] = (*body)["receiving_location_ref"];
    record["receiving_location_reference"] = (*body)["receiving_location_ref"];
    // Shown as the seeded receipts show it; the code is what posting moves the stock to.
    record["receiving_location"] =
        stock::location_shown_of(doc, *who, json_text((*body)["receiving_location_ref"]));
    // Resolved and checked above, and stored so that posting does not have to look it up again.
    // post_receipt looks the location up from its reference when this field is empty.
    record["receiving_location_code"] = location;
    record["lines"] = out_lines;
    record["gross_amount"] = amounts::text(receipt_net);
    record["net_amount"] = amounts::text(receipt_net);
    record["status"] = "DRAFT";
    receipts.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// ---- supplier invoices, returns and payments ----

void create_invoice(Call &call) {
  auto who = call.require("SUPPLIER_INVOICE.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"supplier_invoice_number", "supplier_ref"})) return;
  const Json lines = body->value("lines", Json::array());
  if (!lines.is_array() || lines.empty())
    return call.validation_error("lines", "Enter a quantity for at least one line.");
  std::pair<int, Json> answer{404, Json{{"detail", "Goods receipt not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (const char *key : {"payables/invoices"}) list_of(doc, key);
    // Copies with the remaining quantities worked out, not the stored receipts. A reference that
    // finds no receipt is passed over, and the 404 is given when none is found at all. The source
    // pointers below point into these copies, so the vector must not grow after this loop.
    std::vector<Json> receipts;
    for (const Json &ref : body->value("grn_refs", Json::array()))
      if (Json *r = find_in(doc, "purchasing/goods-receipts", "reference", json_text(ref), *who))
        receipts.push_back(receipt_detail(doc, *r, *who));
    if (receipts.empty()) return;
    Micro net = 0;
    Json out_lines = Json::array();
    // Running total per receipt line within this request. The remaining quantities were worked out
    // before the loop and do not fall as lines are taken, so each line has to be checked together
    // with those before it.
    std::map<std::string, Micro> asked;
    for (const Json &line : lines) {
      const Json *source = nullptr;
      for (const Json &r : receipts)
        for (const Json &l : r["lines"])
          if (text_of(l, "reference") == text_of(line, "grn_line_ref")) source = &l;
      const auto refuse = [&](const std::string &detail) { answer = {422, Json{{"detail", detail}}}; };
      if (!source) return refuse("An invoice line is not a line of the goods receipt.");
      const auto quantity = amounts::parse(line.value("quantity", Json()));
      const auto rate = amounts::parse(line.value("rate", Json()));
      // A zero rate is allowed, so goods supplied free of charge can be invoiced, but a zero
      // quantity is not.
      if (!quantity || !rate || *quantity <= 0 || *rate < 0)
        return refuse("Invoice quantities must be above zero.");
      asked[text_of(line, "grn_line_ref")] += *quantity;
      const Micro left = amounts::or_zero((*source)["remaining_invoice_quantity"]);
      // With 10 left, lines of 6 and 5 for the same receipt line bring the total to 11, and the
      // second is refused although each would fit alone.
      if (asked[text_of(line, "grn_line_ref")] > left)
        return refuse("Quantity for " + text_of(*source, "product") +
                      " is above the invoiceable quantity of " + amounts::quantity_text(left) + ".");
      Json stored = line;
      stored["reference"] = new_reference();
      stored["line_number"] = out_lines.size() + 1;
      stored["quantity"] = amounts::quantity_text(*quantity);
      stored["rate"] = amounts::text(*rate);
      // Brought to cents per line before it is summed, so the invoice's net amount agrees with the
      // line amounts as stored.
      const Micro amount = amounts::to_cents(amounts::mul(*quantity, *rate));
      stored["line_amount"] = amounts::text(amount);
      net += amount;
      out_lines.push_back(stored);
    }
    Json &invoices = list_of(doc, "payables/invoices");
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["document_number"] = numbering::draw(doc, *who, "SUP_INV", [&] {
      return purchase_next_number(invoices, *who, "document_number",
                                  who->tenant_code == "DEMO" ? "DM-SINV" : "QM-SINV");
    });
    record["supplier_invoice_number"] = (*body)["supplier_invoice_number"];
    record["supplier_invoice_date"] = body->value("supplier_invoice_date", Json());
    // The supplier's own date when one was sent, otherwise today. posting_date falls back on this
    // field, so it has to be set first.
    record["invoice_date"] = record["supplier_invoice_date"].is_null() ? Json(utc_now_text().substr(0, 10))
                                                                       : record["supplier_invoice_date"];
    // The ledger and the statement date an invoice by its posting date.
    record["posting_date"] =
        body->value("posting_date", Json()).is_string() ? (*body)["posting_date"] : record["invoice_date"];
    record["due_date"] = body->value("due_date", Json());
    record["supplier"] = receipts.front().value("supplier", Json(""));
    record["supplier_reference"] = (*body)["supplier_ref"];
    record["company_reference"] = body->value("company_ref", Json());
    record["branch_reference"] = body->value("branch_ref", Json());
    record["company"] = receipts.front().value("company", Json(""));
    record["branch"] = receipts.front().value("branch", Json(""));
    record["grn_refs"] = body->value("grn_refs", Json::array());
    record["lines"] = out_lines;
    record["net_amount"] = amounts::text(net);
    record["net_payable"] = record["net_amount"];
    // paid_amount and outstanding_amount are two halves of one balance. allocate_payment moves the
    // same sum out of one and into the other, so they must start as zero and the full net.
    record["paid_amount"] = "0.00";
    record["outstanding_amount"] = amounts::text(net);
    record["payment_status"] = "UNPAID";
    record["status"] = "DRAFT";  // owed to the supplier once posted
    invoices.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// Why a purchase return's lines cannot leave `location` (its stock there is short of a line, or a
// line's serial is not in stock), or nothing when they can; `moves` takes the moves that return them.
std::optional<std::string> purchase_return_refusal(Json &doc, const AuthContext &who, const Json &lines,
                                                   const std::string &location, const std::string &number,
                                                   std::vector<stock::Move> &moves) {
  // Adds one move per line, in line order and without skipping any. post_purchase_return pairs
  // moves[i] with lines[i], so the vector must come in empty and this order must be kept.
  for (const Json &line : lines) {
    stock::Move m;
    m.product_ref = text_of(line, "product_reference");
    // Negative because the goods leave the location; a goods receipt uses the same kind of move
    // with a positive quantity.
    m.quantity = -amounts::or_zero(line["return_quantity"]);
    m.location_code = location;
    m.variant_ref = text_of(line, "variant_reference");
    m.batch_number = text_of(line, "batch_number");
    m.transaction_type = "PURCHASE_RETURN";
    m.document_number = number;
    moves.push_back(std::move(m));
  }
  // Checked before the serials and with the moves of all the lines in one call. Nothing has been
  // applied at this point, so a refusal needs no undoing.
  if (auto short_of = stock::shortfall(doc, who, moves)) return short_of;
  for (const Json &line : lines)
    for (const Json &serial : line.value("serial_numbers", Json::array())) {
      const Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who);
      // A serial must be in stock and belong to the product on the line. Without the product
      // check, a serial of another article could be marked as returned under this one.
      if (!held || text_of(*held, "status") != "AVAILABLE" ||
          text_of(*held, "product_ref") != text_of(line, "product_reference"))
        return "Serial number " + json_text(serial) + " is not in stock.";
    }
  return std::nullopt;
}

// Drafts a return of goods from one receipt. Lines are limited by the receipt's returnable
// quantity and then by the stock at the return location. Posting repeats the stock and serial
// checks, since goods can move while the return is a draft.
void create_purchase_return(Call &call) {
  auto who = call.require("PURCHASE_RETURN.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"grn_ref", "return_location_ref"})) return;
  const Json lines = body->value("lines", Json::array());
  if (!lines.is_array() || lines.empty())
    return call.validation_error("lines", "Enter a return quantity for at least one line.");
  std::pair<int, Json> answer{404, Json{{"detail", "Goods receipt not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);
    for (const char *key : {"purchasing/purchase-returns"}) list_of(doc, key);
    Json *receipt =
        find_in(doc, "purchasing/goods-receipts", "reference", json_text((*body)["grn_ref"]), *who);
    if (!receipt) return;
    // Holds the returnable quantities worked out from the live returns, and later supplies the
    // supplier, company and branch, so those come from the receipt and not from the request.
    const Json detail = receipt_detail(doc, *receipt, *who);
    Json out_lines = Json::array();
    Micro net = 0;
    std::map<std::string, Micro> asked;
    for (const Json &line : lines) {
      const Json *source = nullptr;
      for (const Json &l : detail["lines"])
        if (text_of(l, "reference") == text_of(line, "grn_line_ref")) source = &l;
      const auto refuse = [&](const std::string &detail_text) {
        answer = {422, Json{{"detail", detail_text}}};
      };
      if (!source) return refuse("A return line is not a line of the goods receipt.");
      const auto quantity = amounts::parse(line.value("return_quantity", Json()));
      if (!quantity || *quantity <= 0) return refuse("Return quantities must be above zero.");
      // Adds up the lines that name the same receipt line, as each is compared with a remaining
      // quantity fixed before the loop. With 5 returnable, lines of 3 and 3 fail on the second.
      asked[text_of(line, "grn_line_ref")] += *quantity;
      const Micro left = amounts::or_zero((*source)["remaining_returnable_quantity"]);
      if (asked[text_of(line, "grn_line_ref")] > left)
        return refuse("Return quantity for " + text_of(*source, "product") +
                      " is above the returnable quantity of " + amounts::quantity_text(left) + ".");
      Json stored = line;
      stored["reference"] = new_reference();
      stored["product"] = (*source)["product"];
      // What the request leaves out or sends as null is taken from the receipt line. The stock
      // move is built from these fields, so without the product, variant and batch the shortage
      // check would look at other stock than what was received.
      for (const char *kept : {"product_reference", "variant_reference", "unit_reference", "batch_number"})
        if (!stored.contains(kept) || stored[kept].is_null()) stored[kept] = source->value(kept, Json());
      if (!stored.contains("unit_cost")) stored["unit_cost"] = source->value("unit_cost", Json(0));
      stored["return_quantity"] = amounts::quantity_text(*quantity);
      const Micro amount = amounts::to_cents(amounts::mul(*quantity, amounts::or_zero(stored["unit_cost"])));
      stored["net_amount"] = amounts::text(amount);
      net += amount;
      out_lines.push_back(stored);
    }
    // The returned goods must be at the return location: refused (nothing stored) when it holds less.
    const std::string location =
        stock::location_code_of(doc, *who, json_text((*body)["return_location_ref"]));
    std::vector<stock::Move> moves;
    // Run here as a check alone: the moves it fills are dropped, and the document number is passed
    // empty because none has been drawn yet. Drawing it later means a refused return uses up no
    // number.
    if (auto refused = purchase_return_refusal(doc, *who, out_lines, location, std::string(), moves)) {
      answer = {422, Json{{"detail", *refused}}};
      return;
    }
    Json &returns = list_of(doc, "purchasing/purchase-returns");
    const std::string number = numbering::draw(doc, *who, "PUR_RET", [&] {
      return purchase_next_number(returns, *who, "document_number",
                                  who->tenant_code == "DEMO" ? "DM-PRN" : "QM-PRN");
    });
    // Begins with what the form sent and then overwrites the fields the server decides. The
    // request's own lines and amounts are replaced further down, so assignments must stay after
    // this line.
    Json record = public_record(*body);
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["document_number"] = number;
    record["supplier"] = detail.value("supplier", Json(""));
    record["supplier_reference"] = detail.value("supplier_reference", Json());
    record["grn_number"] = detail.value("document_number", Json());
    for (const char *key : {"company", "company_reference", "branch", "branch_reference"})
      record[key] = detail.value(key, Json());
    if (!record.contains("return_date")) record["return_date"] = utc_now_text().substr(0, 10);
    record["return_location"] =
        stock::location_shown_of(doc, *who, json_text((*body)["return_location_ref"]));
    record["return_location_code"] = location;
    record["lines"] = out_lines;
    record["net_amount"] = amounts::text(net);
    record["status"] = "DRAFT";  // the goods leave when it is posted
    returns.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// The one test for whether an invoice can take a payment: posted and with something left to pay. A
// draft carries its full outstanding amount but is not owed yet, so the amount alone would not do.
bool outstanding(const Json &invoice) {
  return text_of(invoice, "status") == "POSTED" &&
         amounts::or_zero(invoice.value("outstanding_amount", Json("0"))) > 0;
}

void list_outstanding(Call &call) {
  auto who = call.auth();  // the ledger, statement, outstanding and payment screens all read it
  if (!who) return;
  // Without a supplier in the query, the outstanding invoices of all the tenant's suppliers are
  // listed.
  const std::string supplier = call.query("supplier_ref");
  Json rows = Json::array();
  call.sandbox.store().write([&](Json &doc) {
    for (const Json &i : items_of(doc, "payables/invoices"))
      if (mine(i, *who) && outstanding(i) &&
          (supplier.empty() || text_of(i, "supplier_reference") == supplier))
        rows.push_back(public_record(i));
  });
  call.reply_page(rows, 100);
}

// Drafts a payment with optional allocations to invoices. It checks each invoice's outstanding
// amount and the payment's total, but changes no invoice and no account; post_payment does that.
// With no allocations the whole payment is stored as unallocated.
void create_payment(Call &call) {
  auto who = call.require("SUPPLIER_PAYMENT.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"supplier_ref", "payment_method_code"})) return;
  const auto total = amounts::parse(body->value("total_payment_amount", Json()));
  if (!total || *total <= 0)
    return call.validation_error("total_payment_amount", "Enter a payment amount above zero.");
  const Json allocations = body->value("allocations", Json::array());
  if (!allocations.is_array()) return call.validation_error("allocations", "Allocations must be a list.");
  std::pair<int, Json> answer{422, Json{{"detail", "Supplier not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (const char *key : {"payables/payments"}) list_of(doc, key);
    const Json *supplier = find_in(doc, "suppliers", "reference", json_text((*body)["supplier_ref"]), *who);
    if (!supplier) return;
    const std::string supplier_shown = supplier_display(*supplier);
    Micro sum = 0;
    // Allocations to the same invoice are added together, so two of 60.00 against 100.00
    // outstanding are refused at 120.00 although each fits alone.
    std::map<std::string, Micro> per_invoice;
    for (const Json &a : allocations) {
      const std::string ref = text_of(a, "invoice_ref");
      const Json *invoice = find_in(doc, "payables/invoices", "reference", ref, *who);
      const auto amount = amounts::parse(a.value("allocated_amount", Json()));
      // The supplier is compared as well as the status, so a payment to one supplier cannot settle
      // another's invoice.
      if (!invoice || !outstanding(*invoice) ||
          text_of(*invoice, "supplier_reference") != json_text((*body)["supplier_ref"])) {
        answer = {422, Json{{"detail",
                             "An allocation names an invoice that is not outstanding for this supplier."}}};
        return;
      }
      if (!amount || *amount <= 0) {
        answer = {422, Json{{"detail", "Allocated amounts must be above zero."}}};
        return;
      }
      per_invoice[ref] += *amount;
      const Micro open = amounts::or_zero((*invoice)["outstanding_amount"]);
      if (per_invoice[ref] > open) {
        answer = {422,
                  Json{{"detail", "The allocation to " + text_of(*invoice, "document_number") +
                                      " is above its outstanding amount of " + amounts::text(open) + "."}}};
        return;
      }
      sum += *amount;
    }
    // Less than the total is accepted and the rest is kept as unallocated: a payment of 500.00
    // with 300.00 allocated leaves 200.00, which the dashboard counts as an advance once the
    // payment is posted. More than the total is refused.
    if (sum > *total) {
      answer = {422, Json{{"detail", "Allocated amount cannot exceed the payment amount."}}};
      return;
    }
    // Allocated when the payment is posted; checked again then against what is still outstanding.
    Json stored_allocations = Json::array();
    // The lookups and amounts are used here without tests because the loop above has checked each
    // allocation inside the same write. Moving this ahead of that loop, or into another write,
    // would make the dereferences unsound.
    for (const Json &a : allocations) {
      const Json *invoice = find_in(doc, "payables/invoices", "reference", text_of(a, "invoice_ref"), *who);
      stored_allocations.push_back(
          {{"invoice_ref", (*invoice)["reference"]},
           {"description", (*invoice)["document_number"]},
           {"allocated_amount", amounts::text(*amounts::parse(a["allocated_amount"]))}});
    }
    Json &payments = list_of(doc, "payables/payments");
    Json record = public_record(*body);
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["document_number"] = numbering::draw(doc, *who, "SUP_PAY", [&] {
      return purchase_next_number(payments, *who, "document_number",
                                  who->tenant_code == "DEMO" ? "DM-SPAY" : "QM-SPAY");
    });
    record["supplier"] = supplier_shown;
    record["supplier_reference"] = (*body)["supplier_ref"];
    if (!record.contains("payment_date")) record["payment_date"] = utc_now_text().substr(0, 10);
    record["total_payment_amount"] = amounts::text(*total);
    record["allocations"] = stored_allocations;
    record["allocated_amount"] = amounts::text(sum);
    // Cannot be negative, because a sum above the total was refused before this point.
    record["unallocated_amount"] = amounts::text(*total - sum);
    record["status"] = "DRAFT";
    payments.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// ---- the documents' workflow: a draft moves nothing until it is posted ----

// A refusal of a step: the status and the server's message.
using StepRefusal = std::optional<std::pair<int, std::string>>;

// Pairs a status with a message so that a step can refuse in one return statement. An empty
// StepRefusal means the step went through.
StepRefusal refuse_step(int status, const std::string &detail) { return std::make_pair(status, detail); }

// Keeps the rows each line's posting moved (recorded on the line under `key`) in the journal.
void keep_moved(Json &doc, const AuthContext &who, const Json &document, const char *key) {
  // One entry per document line with its product, in the shape undo_moves expects. Call it after
  // the stock moves have written their rows to the lines, or it keeps empty rows and cancelling
  // would have nothing to put back.
  Json moved = Json::array();
  for (const Json &line : document.value("lines", Json::array()))
    moved.push_back(
        Json{{"product_ref", text_of(line, "product_reference")}, {"rows", line.value(key, Json::array())}});
  journal::keep(doc, who, text_of(document, "reference"), key, std::move(moved));
}

// Puts back (or takes out again) exactly the rows a posting moved, as the journal kept them (a seeded
// document: as its lines record them under `key`), with the average cost they had before.
std::vector<stock::Move> undo_moves(const Json &doc, const AuthContext &who, const Json &document,
                                    const char *key, const std::string &type) {
  // The journal comes first. The lines' own rows are the fallback for a document with no journal
  // entry, and are rebuilt into the same shape so that the loop below serves both cases.
  Json moved = journal::kept(doc, who, text_of(document, "reference"), key);
  if (moved.is_null()) {
    moved = Json::array();
    for (const Json &line : document.value("lines", Json::array()))
      moved.push_back(Json{{"product_ref", text_of(line, "product_reference")},
                           {"rows", line.value(key, Json::array())}});
  }
  std::vector<stock::Move> moves;
  // One line can give several moves, since its posting may have touched more than one row. They
  // are flattened into a single list, which the caller can check for shortage as a whole before
  // applying any of it.
  for (const Json &line : moved)
    for (stock::Move &m : stock::undo_moves(json_text(line["product_ref"]), line["rows"], type,
                                            text_of(document, "document_number")))
      moves.push_back(std::move(m));
  return moves;
}

// The status of an order from its posted receipts (as stored).
void settle_order_status(Json &doc, const AuthContext &who, const std::string &order_ref) {
  Json *order = find_in(doc, "purchasing/purchase-orders", "reference", order_ref, who);
  if (!order) return;
  // Added up from posted receipts alone, unlike open_lines, which also counts drafts. A draft
  // reserves quantity but does not advance the order's status.
  std::map<std::string, Micro> received;
  for (const Json &r : items_of(doc, "purchasing/goods-receipts"))
    if (mine(r, who) && text_of(r, "status") == "POSTED" && text_of(r, "po_reference") == order_ref)
      for (const Json &line : r.value("lines", Json::array()))
        received[text_of(line, "po_line_ref")] +=
            amounts::or_zero(line.value("current_received_quantity", Json("0")));
  // Two flags decide the status. For lines of 10 and 5, received 10 and 0 gives any true and all
  // false, so PARTIALLY_RECEIVED; received 10 and 5 gives CLOSED. An order without lines leaves
  // any false, so it is not closed by accident.
  bool any = false, all = true;
  for (const Json &line : order->value("lines", Json::array())) {
    const Micro got = received.count(text_of(line, "reference")) ? received[text_of(line, "reference")] : 0;
    any = any || got > 0;
    all = all && got >= amounts::or_zero(line.value("ordered_quantity", Json("0")));
  }
  // Status is worked out from scratch, so it moves back as well as forward. When the last posted
  // receipt is cancelled, an order in one of the two received states returns to APPROVED and can
  // be received again; any other status is left alone.
  if (any)
    (*order)["status"] = all ? "CLOSED" : "PARTIALLY_RECEIVED";
  else if (text_of(*order, "status") == "PARTIALLY_RECEIVED" || text_of(*order, "status") == "CLOSED")
    (*order)["status"] = "APPROVED";
}

// Takes a drafted receipt into stock. All the refusals come before the first stock move, and that
// order must be kept: the caller can throw away its changed copy of the receipt, but not moves
// already applied to the store.
StepRefusal post_receipt(Json &doc, const AuthContext &who, Json &receipt) {
  // A seeded receipt keeps only its location's reference and the shown text.
  std::string location = text_of(receipt, "receiving_location_code");
  if (location.empty())
    location = stock::location_code_of(doc, who, text_of(receipt, "receiving_location_ref"));
  if (location.empty()) return refuse_step(422, "Choose a receiving location of this business.");
  // Its order must still take goods: a draft, closed or cancelled order receives nothing.
  if (const Json *order =
          find_in(doc, "purchasing/purchase-orders", "reference", text_of(receipt, "po_reference"), who);
      order && !receivable(*order))
    return refuse_step(409, "Only an approved or open purchase order can be received.");
  // Serials were checked when the receipt was drafted, but another receipt with the same serial
  // may have been posted since, so they are checked again before anything is written.
  for (const Json &line : receipt["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        return refuse_step(422, "Serial number " + json_text(serial) + " already exists.");
  // Accepted goods go into stock at the receiving location: balances at their cost, batches, serials.
  for (Json &line : receipt["lines"]) {
    const std::string product_ref = text_of(line, "product_reference");
    stock::Move m;
    m.product_ref = product_ref;
    // The accepted quantity, so rejected goods never reach stock although they count as received
    // on the order.
    m.quantity = amounts::or_zero(line["accepted_quantity"]);
    m.location_code = location;
    m.variant_ref = text_of(line, "variant_reference");
    m.batch_number = text_of(line, "batch_number");
    m.unit_cost = amounts::or_zero(line.value("unit_cost", Json(0)));
    m.manufacturing_date = line.value("manufacturing_date", Json());
    m.expiry_date = line.value("expiry_date", Json());
    m.transaction_type = "GOODS_RECEIPT";
    m.document_number = text_of(receipt, "document_number");
    // The rows that the move touched are noted on the line. keep_moved copies them to the journal,
    // and a later cancel reverses those rows instead of working out the move anew.
    line["stock_received"] = stock::apply(doc, who, m);
    // Each serial becomes its own stock record, marked AVAILABLE. purchase_return_refusal and
    // cancel_posted_receipt both look for that status to tell that the piece is still here.
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      list_of(doc, "stock-serials")
          .push_back({{"reference", new_reference()},
                      {"tenant_code", who.tenant_code},
                      {"product_ref", product_ref},
                      {"serial_number", serial},
                      {"batch_number", line.value("batch_number", Json())},
                      {"status", "AVAILABLE"},
                      {"location_code", location}});
  }
  keep_moved(doc, who, receipt, "stock_received");
  receipt["status"] = "POSTED";
  return std::nullopt;
}

// A posted receipt is undone only while nothing was invoiced or returned from it and its goods are
// still there.
StepRefusal cancel_posted_receipt(Json &doc, const AuthContext &who, Json &receipt) {
  // Asked for the invoiced and returned totals, which include drafts. Even an unposted invoice or
  // return on this receipt blocks the cancel until it is cancelled itself.
  const Json detail = receipt_detail(doc, receipt, who);
  for (const Json &line : detail["lines"])
    if (amounts::or_zero(line["invoiced_quantity"]) > 0 || amounts::or_zero(line["returned_quantity"]) > 0)
      return refuse_step(409, "This goods receipt has been invoiced or returned and cannot be cancelled.");
  for (const Json &line : receipt["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array())) {
      const Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who);
      if (held && text_of(*held, "status") != "AVAILABLE")
        return refuse_step(409, "Serial number " + json_text(serial) +
                                    " has left stock; the goods receipt cannot be cancelled.");
    }
  // Built first and checked for shortage before any is applied. If 8 were received and 3 have
  // since left, taking 8 out again would fail, so the cancel is refused with stock untouched.
  const std::vector<stock::Move> moves =
      undo_moves(doc, who, receipt, "stock_received", "GOODS_RECEIPT_CANCEL");
  if (auto short_of = stock::shortfall(doc, who, moves)) return refuse_step(409, *short_of);
  for (const stock::Move &m : moves) stock::apply(doc, who, m);
  // Removed from the journal after undo_moves has read it and the moves are applied; taken
  // earlier, the reversal would fall back on the rows recorded on the lines.
  journal::take(doc, who, text_of(receipt, "reference"), "stock_received");
  // The serial records are kept and marked CANCELLED rather than deleted. The checks above have
  // already refused the cancel if one of them had left stock.
  for (const Json &line : receipt["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*held)["status"] = "CANCELLED";
  receipt["status"] = "CANCELLED";
  return std::nullopt;
}

// Sends the goods out of the return location. The stock and serial checks run again here with the
// real document number on the moves, since the draft's check may be out of date by now.
StepRefusal post_purchase_return(Json &doc, const AuthContext &who, Json &back) {
  // A return that has no location code uses its shown location as the code instead.
  const std::string location = text_of(back, "return_location_code").empty()
                                   ? text_of(back, "return_location")
                                   : text_of(back, "return_location_code");
  std::vector<stock::Move> moves;
  if (auto refused =
          purchase_return_refusal(doc, who, back["lines"], location, text_of(back, "document_number"), moves))
    return refuse_step(422, *refused);
  // Relies on purchase_return_refusal having added exactly one move per line in the same order.
  // The rows touched are written to the matching line, so a cancel puts each line's goods back
  // where they came from.
  for (std::size_t i = 0; i < moves.size(); ++i)
    back["lines"][i]["stock_returned"] = stock::apply(doc, who, moves[i]);
  keep_moved(doc, who, back, "stock_returned");
  // Marking the serials RETURNED stops a second return of the same piece, because the check asks
  // for AVAILABLE.
  for (const Json &line : back["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*held)["status"] = "RETURNED";
  back["status"] = "POSTED";
  return std::nullopt;
}

// Needs no shortage check, unlike the cancel of a receipt, because its moves put goods back. The
// serials go back to AVAILABLE, so they can be returned again.
StepRefusal cancel_posted_purchase_return(Json &doc, const AuthContext &who, Json &back) {
  for (const stock::Move &m : undo_moves(doc, who, back, "stock_returned", "PURCHASE_RETURN_CANCEL"))
    stock::apply(doc, who, m);
  journal::take(doc, who, text_of(back, "reference"), "stock_returned");
  for (const Json &line : back["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*held)["status"] = "AVAILABLE";
  back["status"] = "CANCELLED";
  return std::nullopt;
}

// Moves the invoices a payment allocates to by `sign` (+1 pays, -1 gives back).
void allocate_payment(Json &doc, const AuthContext &who, const Json &payment, int sign) {
  for (const Json &a : payment.value("allocations", Json::array())) {
    // An allocation whose invoice cannot be found is passed over. When posting, post_payment has
    // already refused that case, so this matters for the way back.
    Json *invoice = find_in(doc, "payables/invoices", "reference", text_of(a, "invoice_ref"), who);
    if (!invoice) continue;
    // The sign turns the same arithmetic round. Paying 40.00 on an invoice of 100.00 gives 60.00
    // outstanding, 40.00 paid and PARTIAL; undoing it with -1 gives 100.00 outstanding, 0.00 paid
    // and UNPAID. Paying the full 100.00 gives PAID.
    const Micro amount = sign * amounts::or_zero(a["allocated_amount"]);
    const Micro open = amounts::or_zero(invoice->value("outstanding_amount", Json("0"))) - amount;
    const Micro paid = amounts::or_zero(invoice->value("paid_amount", Json("0"))) + amount;
    (*invoice)["outstanding_amount"] = amounts::text(open);
    (*invoice)["paid_amount"] = amounts::text(paid);
    (*invoice)["payment_status"] = open == 0 ? "PAID" : (paid == 0 ? "UNPAID" : "PARTIAL");
  }
}

// The money of a supplier payment leaves (or, undone, comes back to) the account it was paid from.
void move_payment_account(Json &doc, const AuthContext &who, const Json &payment,
                          const std::string &direction) {
  // A payment without a known cash or bank account still posts and settles its invoices; it just
  // leaves no cashbook entry.
  Json *account = cashbook::account_of(doc, who, text_of(payment, "cash_bank_account_reference"));
  if (!account) return;
  cashbook::Posting posting;
  posting.direction = direction;
  posting.amount = amounts::or_zero(payment.value("total_payment_amount", Json("0")));
  posting.source_module = "PURCHASING";
  // The direction also decides the type: "OUT" is recorded as the payment and anything else as its
  // reversal. Both carry the payment's document number, so the two entries can be matched.
  posting.source_transaction_type = direction == "OUT" ? "SUPPLIER_PAYMENT" : "REVERSAL";
  posting.source_number = text_of(payment, "document_number");
  posting.description =
      "Supplier payment " + posting.source_number + " \u2014 " + text_of(payment, "supplier");
  posting.payment_method = text_of(payment, "payment_method_code");
  if (posting.amount > 0) cashbook::post(doc, who, *account, posting);
}

// Settles the invoices and takes the money out of the account. The checks on the allocations and
// on the account all come before the first change, so a refusal leaves both sides as they were.
StepRefusal post_payment(Json &doc, const AuthContext &who, Json &payment) {
  std::map<std::string, Micro> per_invoice;
  for (const Json &a : payment.value("allocations", Json::array())) {
    // Draft payments do not lower an invoice's outstanding amount, so two drafts of 60.00 can both
    // be made against 100.00. Once the first is posted 40.00 is left, and the second is refused
    // here.
    const Json *invoice = find_in(doc, "payables/invoices", "reference", text_of(a, "invoice_ref"), who);
    if (!invoice || !outstanding(*invoice))
      return refuse_step(409, "An allocation names an invoice that is no longer outstanding.");
    const Micro open = amounts::or_zero((*invoice)["outstanding_amount"]);
    // Adds and compares in one expression, so the limit is applied to the running total per
    // invoice and not to each allocation alone.
    if ((per_invoice[text_of(a, "invoice_ref")] += amounts::or_zero(a["allocated_amount"])) > open)
      return refuse_step(409, "The allocation to " + text_of(*invoice, "document_number") +
                                  " is above its outstanding amount of " + amounts::text(open) + ".");
  }
  // A cash drawer pays out only what it holds.
  if (const Json *account = cashbook::account_of(doc, who, text_of(payment, "cash_bank_account_reference")))
    if (auto short_of = cashbook::shortfall(
            *account, "OUT", amounts::or_zero(payment.value("total_payment_amount", Json("0")))))
      return refuse_step(422, *short_of);
  allocate_payment(doc, who, payment, 1);
  move_payment_account(doc, who, payment, "OUT");
  // A copy of the payment as it stands now, before its status changes. cancel_posted_payment
  // reverses this copy, so later changes to the stored payment do not alter what is given back.
  journal::keep(doc, who, text_of(payment, "reference"), "payment", payment);
  payment["status"] = "POSTED";
  return std::nullopt;
}

// Gives back what posting paid, as it was posted: the allocations, the amount and the account.
StepRefusal cancel_posted_payment(Json &doc, const AuthContext &who, Json &payment) {
  Json posted = journal::kept(doc, who, text_of(payment, "reference"), "payment");
  // Without a journal entry, as for a payment that was not posted through post_payment, the
  // document's own figures are reversed.
  if (!posted.is_object()) posted = payment;
  allocate_payment(doc, who, posted, -1);
  move_payment_account(doc, who, posted, "IN");
  journal::take(doc, who, text_of(payment, "reference"), "payment");
  payment["status"] = "CANCELLED";
  return std::nullopt;
}

// An invoice moves no stock and no cash when posted, so cancelling it is a matter of status. One
// that is partly paid is refused; the payments have to be cancelled first, which brings
// paid_amount back to zero. The unnamed parameters are there to fit PurchaseFlow.
StepRefusal cancel_posted_invoice(Json &, const AuthContext &, Json &invoice) {
  if (amounts::or_zero(invoice.value("paid_amount", Json("0"))) > 0)
    return refuse_step(409, "Payments are allocated to this supplier invoice: it cannot be cancelled.");
  invoice["status"] = "CANCELLED";
  return std::nullopt;
}

// One of the four documents the purchasing dialogs draft, and what posting and cancelling it does.
struct PurchaseFlow {
  std::string path;
  std::string kind;  // "goods receipt"
  // Both functions return a refusal or nothing, and must set the document's status themselves when
  // they succeed; purchase_step does not do it for them. A function that refuses must do so before
  // it changes the store.
  StepRefusal (*post)(Json &, const AuthContext &, Json &);
  StepRefusal (*cancel_posted)(Json &, const AuthContext &, Json &);
};

// A function-local static, so the entries live as long as the program. The route handlers keep
// references to them, which would dangle if this returned a temporary list. Each path must match
// one in purchase_documents, as purchase_step looks up the lifecycle by it.
const std::vector<PurchaseFlow> &purchase_flows() {
  static const std::vector<PurchaseFlow> flows = {
      {"purchasing/goods-receipts", "goods receipt", post_receipt, cancel_posted_receipt},
      {"payables/invoices", "supplier invoice",
       [](Json &, const AuthContext &, Json &invoice) -> StepRefusal {
         // Posting an invoice just changes its status. That is enough to make it owed, since
         // outstanding() asks for POSTED and the amounts were set when it was drafted.
         invoice["status"] = "POSTED";
         return std::nullopt;
       },
       cancel_posted_invoice},
      {"purchasing/purchase-returns", "purchase return", post_purchase_return, cancel_posted_purchase_return},
      {"payables/payments", "supplier payment", post_payment, cancel_posted_payment},
  };
  return flows;
}

// submit, inspect (receipts), approve, post and cancel, each from the statuses that allow it.
void purchase_step(Call &call, const PurchaseFlow &flow) {
  auto who = call.auth();  // the permission guard asks the document's code
  if (!who) return;
  const std::string action = call.captures.at(1);
  const Lifecycle &life = call.sandbox.lifecycle(flow.path);
  // An unknown action is answered here, before the store is opened; the dereference of
  // life.action(action) further down depends on it.
  if (!life.action(action)) return call.error(404, "Unknown action.");
  auto body = call.body_json();
  if (!body) return;
  std::pair<int, Json> answer{404, Json{{"detail", "Record not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);
    cashbook::prepare(doc);
    Json *record = find_in(doc, flow.path, "reference", call.captures.at(0), *who);
    if (!record) return;
    const std::string status = text_of(*record, "status");
    if (auto refused = life.refusal(action, *record)) {
      answer = {refused->first, Json{{"detail", refused->second}}};
      return;
    }
    // Changed on a copy: a refused posting leaves the document as it was.
    Json changed = *record;
    // Cancelling a draft, submitted or approved document falls into the last branch and just
    // changes its status, as nothing was moved that would need reversing. Only a POSTED one goes
    // through cancel_posted.
    StepRefusal refused;
    if (action == "post")
      refused = flow.post(doc, *who, changed);
    else if (action == "cancel" && status == "POSTED")
      refused = flow.cancel_posted(doc, *who, changed);
    else
      changed["status"] = life.action(action)->to;
    if (refused) {
      answer = {refused->first, Json{{"detail", refused->second}}};
      return;
    }
    const std::string now = utc_now_text();
    // Each step that goes through adds one entry to the history, with the reason when one was
    // sent. A refused step returns before this and leaves no entry.
    Json entry{{"action", action}, {"at", now}, {"by", who->username}};
    if (body->is_object() && body->contains("reason")) entry["reason"] = (*body)["reason"];
    if (!changed.contains("action_history") || !changed["action_history"].is_array())
      changed["action_history"] = Json::array();
    changed["action_history"].push_back(entry);
    changed["last_action"] = action;
    changed["updated_at"] = now;
    *record = changed;
    // The order follows its posted receipts.
    if (flow.path == "purchasing/goods-receipts")
      settle_order_status(doc, *who, text_of(changed, "po_reference"));
    answer = {200, public_record(changed)};
  });
  call.reply(answer.first, answer.second);
}

// ---- suppliers, their related records and the workspace's read-only views ----

std::string supplier_display(const Json &supplier) {
  const std::string code = text_of(supplier, "code"), name = text_of(supplier, "name");
  return name.empty() ? code : code + " \u2014 " + name;
}

// A related record names its supplier by "supplier_ref" in the body; it is kept as
// "supplier_reference" with the supplier's display, and an unknown supplier is refused.
void bind_supplier(Call &call, const AuthContext &who, Json &record, bool creating) {
  // The form sends a text left empty as empty text; it is held as the seeded records hold one, as null.
  for (auto &member : record.items())
    if (member.value().is_string() && member.value().get_ref<const std::string &>().empty())
      member.value() = nullptr;
  const std::string ref = record.contains("supplier_ref") ? json_text(record["supplier_ref"]) : std::string();
  // An edit that does not name a supplier keeps the one already bound. On creation the empty
  // reference goes on to the lookup and is refused there.
  if (ref.empty() && !creating) return;
  auto supplier = call.sandbox.store().find("suppliers", "reference", ref);
  // The lookup goes by reference alone, so the tenant has to be checked separately; a supplier of
  // another tenant is refused with the same message as an unknown one.
  if (!supplier || !records::mine(*supplier, who))
    return call.validation_error("supplier_ref", "Select an existing supplier.");
  record.erase("supplier_ref");
  record["supplier_reference"] = ref;
  record["supplier"] = supplier_display(*supplier);
}

// A bank account's verification is the server's own: an edit that leaves the account's details as they
// were keeps it (the form always sends UNVERIFIED), one that changes them leaves it to be verified again.
void keep_bank_verification(Call &call, const AuthContext &who, Json &record, bool creating) {
  bind_supplier(call, who, record, creating);
  // bind_supplier may already have answered the call with an error, and then nothing more should
  // be done. A new account has no earlier verification to keep.
  if (creating || call.answered()) return;
  const auto held = call.sandbox.store().find("suppliers/banks", "reference", text_of(record, "reference"));
  if (!held || !held->contains("verification_status")) return;
  // One difference among these details is enough to leave the record's status as sent. Changing
  // another field, such as a note, keeps the held verification. A new field that identifies the
  // account has to be added to this list to take part.
  for (const char *detail :
       {"bank_name", "branch_name", "account_title", "account_number", "iban", "swift_bic", "currency_code"})
    if (text_of(*held, detail) != text_of(record, detail)) return;
  record["verification_status"] = (*held)["verification_status"];
}

// A drafted requisition or order gets its number, the DRAFT status and the displays of what it names.
void draft_document(Call &call, const AuthContext &who, Json &record, bool creating, const std::string &store,
                    const std::string &kind) {
  if (!creating) return;
  // A copy taken before the write, so the fallback can work out a number inside the write callback
  // without entering the store again.
  const Json list = call.sandbox.store().read(
      [&](const Json &doc) { return doc.contains(store) ? doc[store] : Json::array(); });
  const auto fallback = [&] {
    return purchase_next_number(list, who, "document_number",
                                (who.tenant_code == "DEMO" ? "DM-" : "QM-") + kind);
  };
  record["document_number"] =
      call.sandbox.store().write([&](Json &doc) { return numbering::draw(doc, who, kind, fallback); });
  // The document number is its code too: otherwise the collection invents a second number, which
  // is what the pickers (a goods receipt's purchase order) would show.
  record["code"] = record["document_number"];
  record["status"] = "DRAFT";
  // Replaces a reference sent by the form with what the lists show. A reference that is empty,
  // unknown or of another tenant leaves the display fields as they were; it does not refuse the
  // document.
  const auto display = [&](const char *ref_key, const char *store_key, const char *shown_key) {
    const std::string ref = text_of(record, ref_key);
    if (ref.empty()) return;
    auto found = call.sandbox.store().find(store_key, "reference", ref);
    if (!found || !records::mine(*found, who)) return;
    record[shown_key] = supplier_display(*found);
    record[std::string(shown_key) + "_reference"] = ref;
  };
  display("supplier_ref", "suppliers", "supplier");
  display("company_ref", "admin/companies", "company");
  display("branch_ref", "admin/branches", "branch");
  if (record.contains("lines") && record["lines"].is_array()) {
    Micro net = 0;
    int n = 0;
    for (Json &line : record["lines"]) {
      if (!line.is_object()) continue;
      // Each line gets its own reference, because receipts name order lines by it. open_lines adds
      // up receipts by this value, so two lines sharing one would share their received quantity.
      line["reference"] = new_reference();
      line["line_number"] = ++n;
      // Lines are kept as the seeded ones are, so a goods receipt of this order can show and stock them.
      const auto found = [&](const char *ref_key, const char *store_key) -> std::optional<Json> {
        const std::string ref = text_of(line, ref_key);
        if (ref.empty()) return std::nullopt;
        auto record = call.sandbox.store().find(store_key, "reference", ref);
        if (!record || !records::mine(*record, who)) return std::nullopt;
        return record;
      };
      const auto reference_of = [&](const char *ref_key) {
        return text_of(line, ref_key).empty() ? Json() : Json(text_of(line, ref_key));
      };
      // Stored under the names create_receipt reads when a receipt line does not name its own
      // product, variant or unit.
      line["product_reference"] = reference_of("product_ref");
      line["variant_reference"] = reference_of("variant_ref");
      line["unit_reference"] = reference_of("unit_ref");
      if (const auto product = found("product_ref", "catalog/products")) {
        line["product"] = supplier_display(*product);
        // Copied from the product as it is when the order is drafted. The receipt checks batches
        // and serials by these flags on the line, so a later change to the product does not affect
        // orders already made.
        for (const char *flag : {"track_batch", "track_expiry", "track_serial"})
          line[flag] = product->value(flag, false);
      }
      if (const auto unit = found("unit_ref", "catalog/units")) line["unit_code"] = (*unit)["code"];
      // Requisitions and orders name their quantity and rate differently, so the kind picks the
      // field. A line whose quantity or rate cannot be read adds nothing to the net but is still
      // stored.
      const auto quantity =
          amounts::parse(line.value(kind == "PR" ? "requested_quantity" : "ordered_quantity", Json()));
      const auto rate = amounts::parse(line.value(kind == "PR" ? "estimated_rate" : "unit_rate", Json()));
      if (quantity && rate) net += amounts::to_cents(amounts::mul(*quantity, *rate));
    }
    if (kind == "PO") record["net_amount"] = amounts::text(net);
  }
}

bool dated_before(const Json &record, const char *key, const std::string &day) {
  // An empty date is never before anything, so a document without one is not counted as overdue.
  // The first ten characters are compared as text, which sorts like a date because year, month and
  // day stand in that order with fixed widths.
  const std::string value = text_of(record, key);
  return !value.empty() && value.substr(0, 10) < day;
}

// Gathers the purchasing tiles in one store write, so the figures all come from the same state.
// Some are taken from the main dashboard's figures and the rest are counted here; adding a boolean
// counts one when it is true.
void purchasing_dashboard(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string today = utc_now_text().substr(0, 10);
  Json tiles = call.sandbox.store().write([&](Json &doc) {
    long long draft_prs = 0, pending_prs = 0, open_pos = 0, overdue_pos = 0, receipts_pending = 0;
    long long open_invoices = 0, overdue_invoices = 0, due_today = 0, due_week = 0;
    Micro payables = 0, advances = 0;
    for (const Json &d : items_of(doc, "purchasing/purchase-requisitions")) {
      if (!mine(d, *who)) continue;
      draft_prs += text_of(d, "status") == "DRAFT";
      pending_prs += text_of(d, "status") == "SUBMITTED";
    }
    // Open orders, what is owed and what is past due, as the main dashboard counts them for today.
    const Json kpis = figures::dashboard(doc, *who, "", "", today, today)["kpis"];
    open_pos = kpis.value("open_purchase_orders", 0LL);
    overdue_invoices = kpis.value("overdue_supplier_invoices", 0LL);
    payables = amounts::or_zero(kpis.value("outstanding_payables", Json("0")));
    for (const Json &d : items_of(doc, "purchasing/purchase-orders")) {
      if (!mine(d, *who)) continue;
      const std::string status = text_of(d, "status");
      // The same three statuses as receivable(); the two have to be changed together for the tiles
      // to agree with what can be received.
      const bool open = status == "APPROVED" || status == "OPEN" || status == "PARTIALLY_RECEIVED";
      overdue_pos += open && dated_before(d, "expected_delivery_date", today);
      receipts_pending += open;
    }
    // Seven days from today, as text: the store's dates are "yyyy-MM-dd".
    const std::time_t later =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24 * 7));
    std::tm parts{};
    gmtime_r(&later, &parts);
    char week_text[16];
    std::strftime(week_text, sizeof week_text, "%Y-%m-%d", &parts);
    const std::string week = week_text;
    for (const Json &i : items_of(doc, "payables/invoices")) {
      if (!mine(i, *who) || !outstanding(i)) continue;
      ++open_invoices;
      const std::string due =
          text_of(i, "due_date").substr(0, std::min<size_t>(10, text_of(i, "due_date").size()));
      due_today += due == today;
      // Both ends are included, and an invoice due today counts in both tiles. One that is already
      // past due is in neither, and one without a due date is skipped because the empty text would
      // sort before today.
      due_week += !due.empty() && due >= today && due <= week;
    }
    // Money paid but not yet assigned to an invoice. Draft payments are left out because they have
    // not been paid.
    for (const Json &p : items_of(doc, "payables/payments"))
      if (mine(p, *who) && text_of(p, "status") == "POSTED")
        advances += amounts::or_zero(p.value("unallocated_amount", Json("0")));
    return Json{{"draft_prs", draft_prs},
                {"pending_pr_approvals", pending_prs},
                {"open_pos", open_pos},
                {"overdue_pos", overdue_pos},
                {"receipts_pending", receipts_pending},
                {"outstanding_supplier_invoices", open_invoices},
                {"overdue_supplier_invoices", overdue_invoices},
                {"payments_due_today", due_today},
                {"payments_due_this_week", due_week},
                {"total_payables", amounts::text(payables)},
                {"supplier_advances", amounts::text(advances)}};
  });
  call.reply(200, tiles);
}

// The related records of one supplier ("supplier_ref"), or of every supplier without it.
void list_related(Call &call) {
  auto who = call.auth();  // the permission guard asks the bank code for bank accounts
  if (!who) return;
  // The last part comes from the route, whose pattern allows contacts, addresses or banks, so the
  // request cannot name another store.
  const std::string store = "suppliers/" + call.captures.at(0);
  const std::string supplier = call.query("supplier_ref");
  std::string needle = call.query("search");
  std::transform(needle.begin(), needle.end(), needle.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const Json rows = call.sandbox.store().read([&](const Json &doc) {
    Json out = Json::array();
    if (!doc.contains(store) || !doc[store].is_array()) return out;
    for (const Json &r : doc[store]) {
      // Rows that carry no tenant code are shown to every tenant; one with a code must match the
      // caller's. The test for the key comes first because reading a missing key of a constant
      // JSON object is undefined.
      if (!r.is_object() || (r.contains("tenant_code") && json_text(r["tenant_code"]) != who->tenant_code))
        continue;
      if (!supplier.empty() && text_of(r, "supplier_reference") != supplier) continue;
      if (!needle.empty()) {
        bool hit = false;
        // Looks through the text fields of the row and stops at the first hit. The reference and
        // tenant code are left out, as a match on those would puzzle someone who cannot see why
        // the row appeared. Both sides are lowered, so case does not matter.
        for (auto it = r.begin(); it != r.end() && !hit; ++it) {
          if (!it->is_string() || it.key() == "reference" || it.key() == "tenant_code") continue;
          std::string value = it->get<std::string>();
          std::transform(value.begin(), value.end(), value.begin(),
                         [](unsigned char c) { return std::tolower(c); });
          hit = value.find(needle) != std::string::npos;
        }
        if (!hit) continue;
      }
      Json shown = r;
      shown.erase("tenant_code");
      out.push_back(shown);
    }
    return out;
  });
  call.reply_page(rows, 20);
}

// A SIMPLE purchase: recorded and received into stock in one step.
void simple_purchase(Call &call) {
  auto who = call.require("PO.CREATE");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"supplier_ref"})) return;
  const Json lines = body->value("lines", Json::array());
  if (!lines.is_array() || lines.empty()) return call.validation_error("lines", "Add at least one product.");
  std::pair<int, Json> answer{422, Json{{"detail", "Select an existing supplier."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);
    list_of(doc, "simple/purchases");
    list_of(doc, "payables/invoices");
    const Json *supplier = find_in(doc, "suppliers", "reference", json_text((*body)["supplier_ref"]), *who);
    if (!supplier) return;
    Json stored_lines = Json::array();
    Micro total = 0;
    for (const Json &line : lines) {
      const Json *product = find_in(doc, "catalog/products", "reference", text_of(line, "product_ref"), *who);
      const auto quantity = amounts::parse(line.value("quantity", Json()));
      const auto rate = amounts::parse(line.value("rate", Json()));
      if (!product) {
        answer = {422, Json{{"detail", "A purchase line names a product that does not exist."}}};
        return;
      }
      if (!quantity || !rate || *quantity <= 0 || *rate < 0) {
        answer = {422, Json{{"detail", "Quantities must be above zero and rates zero or more."}}};
        return;
      }
      // As the page shows it: each line quantity times rate exactly, the total rounded once.
      const Micro amount = amounts::mul(*quantity, *rate);
      total += amount;
      stored_lines.push_back(
          {{"product_ref", text_of(line, "product_ref")},
           {"product", text_of(*product, "code") + " \u2014 " + text_of(*product, "name")},
           {"quantity", amounts::quantity_text(*quantity)},
           {"rate", amounts::to_cents(*rate) == *rate ? amounts::text(*rate) : amounts::quantity_text(*rate)},
           {"line_total",
            amounts::to_cents(amount) == amount ? amounts::text(amount) : amounts::quantity_text(amount)}});
    }
    Json &purchases = list_of(doc, "simple/purchases");
    const std::string number = purchase_next_number(purchases, *who, "purchase_number",
                                                    who->tenant_code == "DEMO" ? "DM-PUR" : "QM-PUR");
    // Received into the default store at the price paid.
    std::string location;
    // The first location of the tenant that is not INACTIVE and has a code wins; once one is
    // found, the empty() test passes over the rest.
    for (const Json &l : items_of(doc, "inventory/locations"))
      if (location.empty() && mine(l, *who) && text_of(l, "status") != "INACTIVE")
        location = text_of(l, "code");
    for (const Json &line : stored_lines) {
      stock::Move m;
      m.product_ref = text_of(line, "product_ref");
      m.quantity = amounts::or_zero(line["quantity"]);
      m.location_code = location;
      m.unit_cost = amounts::or_zero(line["rate"]);
      m.transaction_type = "PURCHASE";
      m.document_number = number;
      stock::apply(doc, *who, m);
    }
    // Stored as POSTED at once because the goods are already in. The supplier's reference and
    // display come from the record that was found, not from the request.
    Json record{{"reference", new_reference()},
                {"tenant_code", who->tenant_code},
                {"purchase_number", number},
                {"supplier_reference", (*supplier)["reference"]},
                {"supplier", supplier_display(*supplier)},
                {"purchase_date", body->value("purchase_date", Json(utc_now_text().substr(0, 10)))},
                {"lines", stored_lines},
                {"total_amount", amounts::text(total)},
                {"stock_received", true},
                {"status", "POSTED"}};
    // What was bought is owed to the supplier: a posted invoice of the purchase, open until paid.
    const std::string day = json_text(record["purchase_date"]);
    Json &invoices = list_of(doc, "payables/invoices");
    // Built as POSTED with the full total outstanding, so it is listed as owed straight away and
    // supplier payments can be allocated to it. The purchase number stands in the place of the
    // supplier's invoice number and also links the two documents.
    Json invoice{
        {"reference", new_reference()},
        {"tenant_code", who->tenant_code},
        {"document_number", numbering::draw(doc, *who, "SUP_INV",
                                            [&] {
                                              return purchase_next_number(
                                                  invoices, *who, "document_number",
                                                  who->tenant_code == "DEMO" ? "DM-SINV" : "QM-SINV");
                                            })},
        {"supplier_invoice_number", number},
        {"supplier_invoice_date", day},
        {"invoice_date", day},
        {"posting_date", day},
        {"due_date", body->value("due_date", Json(day))},
        {"supplier", record["supplier"]},
        {"supplier_reference", record["supplier_reference"]},
        {"source_purchase_number", number},
        {"lines", Json::array()},
        {"net_amount", record["total_amount"]},
        {"net_payable", record["total_amount"]},
        {"paid_amount", "0.00"},
        {"outstanding_amount", record["total_amount"]},
        {"payment_status", "UNPAID"},
        {"status", "POSTED"}};
    for (const Json &line : stored_lines)
      invoice["lines"].push_back({{"product_ref", line["product_ref"]},
                                  {"description", line["product"]},
                                  {"quantity", line["quantity"]},
                                  {"rate", line["rate"]},
                                  {"line_amount", line["line_total"]}});
    // The purchase must carry the invoice's reference and number before it is pushed, since
    // push_back stores a copy and later changes to the local record would not reach it.
    record["invoice_reference"] = invoice["reference"];
    record["invoice_number"] = invoice["document_number"];
    invoices.push_back(invoice);
    purchases.push_back(record);
    answer = {201, public_record(record)};
  });
  call.reply(answer.first, answer.second);
}

// The purchasing documents and their one road: Draft -> Submitted -> (Inspected ->) Approved -> Posted.
struct PurchaseDocument {
  std::string path;
  std::string noun;
  std::string prefix;  // of the numbers the document form draws
  bool inspected;      // has the inspection step
  bool posted;         // is posted (requisitions, orders and notes end approved)
  bool drafted;        // drafted by the document form
};

// The table that register_purchasing turns into collections. A document marked posted here needs
// an entry in purchase_flows as well, because its lifecycle then offers a "post" action that needs
// something to carry it out.
const std::vector<PurchaseDocument> &purchase_documents() {
  static const std::vector<PurchaseDocument> kinds = {
      {"purchasing/purchase-requisitions", "purchase requisition", "PR", false, false, true},
      {"purchasing/purchase-orders", "purchase order", "PO", false, false, true},
      {"purchasing/goods-receipts", "goods receipt", "", true, true, false},
      {"payables/invoices", "supplier invoice", "", false, true, false},
      {"purchasing/purchase-returns", "purchase return", "", false, true, false},
      {"payables/payments", "supplier payment", "", false, true, false},
      {"payables/notes", "supplier note", "", false, false, false},
  };
  return kinds;
}

// Builds the allowed steps for one kind of document from its flags. Each action lists the statuses
// it may start from and the one it ends in, and purchase_step asks this before it runs anything.
Lifecycle purchase_lifecycle(const PurchaseDocument &kind) {
  Lifecycle life = Lifecycle::document(kind.noun);
  std::set<std::string> open = {"DRAFT", "SUBMITTED", "APPROVED"};
  life.actions["submit"] = {{"DRAFT"}, "SUBMITTED"};
  life.actions["approve"] = {{"SUBMITTED"}, "APPROVED"};
  if (kind.inspected) {
    life.actions["inspect"] = {{"SUBMITTED"}, "INSPECTED"};
    // Added to SUBMITTED rather than replacing it, so inspection is an optional step: a receipt
    // can be approved with or without it.
    life.actions["approve"].from.insert("INSPECTED");
    open.insert("INSPECTED");
  }
  if (kind.posted) {
    life.actions["post"] = {{"APPROVED"}, "POSTED"};
    open.insert("POSTED");  // a posted one is reversed by its cancel
  }
  // Set last, since the set of statuses that can be cancelled grows with the inspection and
  // posting steps above. CANCELLED is not in it, so a document cannot be cancelled twice and its
  // stock or money reversed twice.
  life.actions["cancel"] = {open, "CANCELLED"};
  for (const char *member :
       {"code", "total_amount", "net_amount", "net_payable", "tax_amount", "gross_amount",
        "total_payment_amount", "received_quantity", "invoiced_quantity", "returned_quantity"})
    life.computed.push_back(member);
  return life;
}

// Fills in what seeded records lack and sets up the collections and their own routes. The
// documents' create, detail and action routes are added after their collections and carry the
// rules of this file.
void register_purchasing(Sandbox &sb) {
  // A seeded invoice is dated for the ledger by its invoice date.
  sb.store().write([](Json &doc) {
    for (Json &invoice : items_of(doc, "payables/invoices"))
      if (invoice.is_object() && text_of(invoice, "posting_date").empty())
        invoice["posting_date"] = invoice.value("invoice_date", Json());
  });
  CollectionOptions suppliers;
  suppliers.code_prefix = "SUP";
  suppliers.versioned = true;
  suppliers.view_permission = "SUPPLIER.VIEW";
  suppliers.life = Lifecycle::master("supplier");
  suppliers.life.computed = {"current_balance", "outstanding_amount", "balance"};
  suppliers.defaults = Json{{"status", "ACTIVE"}};
  suppliers.required_fields = {"name"};
  suppliers.before_save = [](Call &call, const AuthContext &who, Json &record, bool) {
    // Runs on creation and on edits alike, since the flag that tells them apart is ignored. An
    // unknown group answers the call with a validation error.
    const bool known = call.sandbox.store().read(
        [&](const Json &doc) { return records::apply_supplier_group(doc, record, who); });
    if (!known) call.validation_error("group_ref", "Select an existing supplier group.");
  };
  sb.register_collection("suppliers", suppliers);
  for (const auto &[kind, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"contacts", "CON"}, {"addresses", "ADR"}, {"banks", "BNK"}}) {
    CollectionOptions related;
    related.code_prefix = prefix;
    related.versioned = true;
    related.view_permission = kind == "banks" ? "SUPPLIER.BANK.VIEW" : "SUPPLIER.VIEW";
    related.life = Lifecycle::master(kind == "contacts"    ? "supplier contact"
                                     : kind == "addresses" ? "supplier address"
                                                           : "supplier bank account");
    related.defaults = Json{{"status", "ACTIVE"}};
    // Bank accounts get the wider hook, which calls bind_supplier itself and then settles the
    // verification status, so all three kinds are tied to an existing supplier.
    related.before_save = kind == "banks" ? keep_bank_verification : bind_supplier;
    sb.register_collection("suppliers/" + kind, related);
  }
  // Seeded related records start at version 1, as created ones do.
  sb.store().write([](Json &doc) {
    for (const char *kind : {"suppliers/contacts", "suppliers/addresses", "suppliers/banks"})
      if (doc.contains(kind) && doc[kind].is_array())
        for (Json &record : doc[kind])
          if (record.is_object() && !record.contains("version")) record["version"] = 1;
  });
  // Explicit, so it wins over the related record's detail route ("list" is no reference).
  sb.get("suppliers/(contacts|addresses|banks)/list", list_related);

  // The documents the workflow dialogs and the document form draft; no form edits one after it is
  // made, and each goes Draft -> Submitted -> Approved (-> Posted) one step at a time.
  for (const PurchaseDocument &kind : purchase_documents()) {
    CollectionOptions documents;
    documents.allow_update = false;
    documents.life = purchase_lifecycle(kind);
    if (kind.drafted)
      documents.before_save = [path = kind.path, prefix = kind.prefix](Call &call, const AuthContext &who,
                                                                       Json &record, bool creating) {
        draft_document(call, who, record, creating, path, prefix);
      };
    sb.register_collection(kind.path, documents);
  }
  CollectionOptions ageing;
  ageing.allow_create = false;
  ageing.allow_update = false;
  ageing.life = Lifecycle::read_only("ageing row");
  sb.register_collection("payables/ageing", ageing);
  sb.get("purchasing/dashboard", purchasing_dashboard);
  sb.post("simple/purchases", simple_purchase);

  sb.get("purchasing/purchase-orders/([^/]+)/open-lines", [](Call &call) {
    auto who = call.require("GRN.VIEW");
    if (!who) return;
    std::optional<Json> lines;
    // Opened with write because open_lines takes the document by non-constant reference, although
    // nothing is changed here.
    call.sandbox.store().write([&](Json &doc) {
      // An order that exists but takes no goods gives an empty list with status 200, while an
      // unknown one leaves the optional empty and is answered with 404.
      if (Json *order = find_in(doc, "purchasing/purchase-orders", "reference", call.captures.at(0), *who))
        lines = receivable(*order) ? open_lines(doc, *order, *who) : Json::array();
    });
    if (!lines) return call.error(404, "Purchase order not found.");
    call.reply(200, Json{{"items", *lines}});
  });
  sb.get("purchasing/goods-receipts/([^/]+)", [](Call &call) {
    auto who = call.require("GRN.VIEW");
    if (!who) return;
    std::optional<Json> answer;
    // The detail is worked out on each request, so the invoiced and returned quantities reflect
    // the documents as they are now and not as they were when the receipt was posted.
    call.sandbox.store().write([&](Json &doc) {
      if (Json *r = find_in(doc, "purchasing/goods-receipts", "reference", call.captures.at(0), *who))
        answer = receipt_detail(doc, *r, *who);
    });
    if (!answer) return call.error(404, "Goods receipt not found.");
    call.reply(200, *answer);
  });
  sb.post("purchasing/goods-receipts", create_receipt);
  // One route serves all the actions of a document: the first capture is its reference and the
  // second the action. The lambda keeps a reference to the flow, which is sound because the list
  // is static and does not change.
  for (const PurchaseFlow &flow : purchase_flows())
    sb.post(flow.path + "/([^/]+)/([^/]+)", [&flow](Call &call) { purchase_step(call, flow); });
  sb.post("payables/invoices", create_invoice);
  sb.post("purchasing/purchase-returns", create_purchase_return);
  sb.get("payables/outstanding", list_outstanding);
  sb.post("payables/payments", create_payment);
}

// An object at namespace scope, so its constructor takes the registration function during static
// initialisation and nothing in this file has to call it.
SandboxRoutes purchasing_routes("purchasing", register_purchasing);

}  // namespace
