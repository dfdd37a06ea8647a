// After-sale documents: the sale detail with what each line may still take back, sales returns
// against posted sales (restocked, never above the returnable quantity) and refunds of a posted
// return (never above its refundable balance). The details answer in the printable document shape
// (document_number, company, branch, status, date, lines, totals).
#include "sandbox.h"
#include "sandbox_accounts.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_journal.h"
#include "sandbox_numbering.h"
#include "sandbox_records.h"
#include "sandbox_stock.h"
#include "sandbox_till.h"

#include <algorithm>
#include <cstdio>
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

// Both number series here come from this one helper: returns pass return_no with SR, refunds pass
// refund_no with RF, and each passes its own list.
std::string return_next_number(const Json &list, const AuthContext &who, const std::string &field,
                               const std::string &prefix) {
  return records::next_number(list, who, field, prefix, 4);
}

using helpers::first_word;

// The list-of-values item of `list` whose code is `code`, for the caller's tenant.
const Json *lov_item(Json &doc, const std::string &list, const std::string &code, const AuthContext &who) {
  // The contains checks must come first: doc is not const, so indexing a missing key would add it
  // to the store. An empty code never matches an item.
  if (code.empty() || !doc.contains("lov") || !doc["lov"].is_object() || !doc["lov"].contains(list))
    return nullptr;
  for (const Json &item : doc["lov"][list])
    if (mine(item, who) && json_text(item.value("code", Json(""))) == code) return &item;
  // The pointer returned above points into doc itself, so it holds only while that list is
  // unchanged. Null means no item was found, and sale_detail then answers a null key.
  return nullptr;
}

// Gives every line of a sale a reference of its own (lines posted before had none) and a number.
void number_lines(Json &sale) {
  // Sets an empty array when lines is missing or is something else, so the loops here and in
  // sale_detail have an array to walk.
  if (!sale.contains("lines") || !sale["lines"].is_array()) sale["lines"] = Json::array();
  int n = 0;
  for (Json &line : sale["lines"]) {
    // Counted before the skip, so a number is the line's position in the array: with a non-object
    // in second place, the lines around it get 1 and 3.
    ++n;
    if (!line.is_object()) continue;
    // A reference already present is kept, because return lines point at it through sale_line_ref.
    // Replacing it would detach the earlier returns from their line.
    if (json_text(line.value("reference", Json(""))).empty()) line["reference"] = new_reference();
    if (!line.contains("line_number")) line["line_number"] = n;
  }
}

// A draft or approved return counts as well as a posted one, so its quantity is held from the
// moment it is created. Cancelling the return frees it again.
bool return_counts(const Json &sales_return) {
  return json_text(sales_return.value("status", Json(""))) != "CANCELLED";
}

// What the returns of the sale (all but cancelled ones) took back, by sale line.
std::map<std::string, Micro> returned_by_line(Json &doc, const std::string &sale_ref,
                                              const AuthContext &who) {
  std::map<std::string, Micro> out;
  for (const Json &r : items_of(doc, "sales-returns")) {
    // A return without original_sale_ref is matched by its sale_ref; create_sales_return writes
    // both with the same value.
    if (!mine(r, who) || !return_counts(r) ||
        json_text(r.value("original_sale_ref", r.value("sale_ref", Json("")))) != sale_ref)
      continue;
    // A new map entry starts at zero, so the quantities add up across returns and across several
    // lines of one return: 1 and 2 on the same sale line give 3.
    for (const Json &line : r.value("lines", Json::array()))
      out[json_text(line.value("sale_line_ref", Json("")))] +=
          amounts::or_zero(line.value("return_quantity", Json("0")));
  }
  return out;
}

// The sale as the return screen reads it: context references, and per line what was sold, what went
// back already and what may still go back.
Json sale_detail(Json &doc, Json &sale, const AuthContext &who) {
  // Numbers the stored sale before it is copied, so the answer and the store carry the same line
  // references. The other way round, a client would be shown references the store does not have.
  number_lines(sale);
  Json out = sale;
  out.erase("tenant_code");
  out.erase("idempotency_key");
  const Json *terminal =
      find_in(doc, "pos-terminals", "reference", json_text(sale.value("terminal_ref", Json(""))), who);
  // A sale that names its company or branch keeps it; one posted at the counter takes its terminal's.
  const auto place = [&](const char *member, const char *list) -> std::pair<std::string, Json> {
    // The member's own reference on the sale, company_ref or branch_ref, decides which of the two
    // sources is used.
    const std::string own = json_text(sale.value(std::string(member) + "_ref", Json("")));
    if (!own.empty()) return {json_text(sale.value(member, Json(""))), Json(own)};
    const std::string named = terminal ? json_text(terminal->value(member, Json(""))) : std::string();
    // The first word of the terminal's text is taken as the code to look up. The text itself is
    // still answered when no item has that code, only with a null key.
    const Json *item = lov_item(doc, list, first_word(named), who);
    return {named, item ? (*item)["key"] : Json()};
  };
  const auto [company, company_key] = place("company", "companies");
  const auto [branch, branch_key] = place("branch", "branches");
  // The invoice number names the document when there is one; a missing or null one falls back to
  // sale_no.
  out["document_number"] =
      sale.value("invoice_no", Json()).is_null() ? sale.value("sale_no", Json("")) : sale["invoice_no"];
  out["company"] = company;
  out["branch"] = branch;
  out["company_reference"] = company_key;
  out["branch_reference"] = branch_key;
  out["customer_reference"] = sale.value("customer_ref", Json());
  const std::string session = json_text(sale.value("session_ref", Json("")));
  // An empty session is answered as null, not as an empty string.
  out["session_reference"] = session.empty() ? Json() : Json(session);
  const auto returned = returned_by_line(doc, json_text(sale["reference"]), who);
  // A sale that is not posted shows zero as returnable on each line, which matches the refusal in
  // create_sales_return.
  const bool posted = json_text(sale.value("status", Json(""))) == "POSTED";
  for (Json &line : out["lines"]) {
    if (!line.is_object()) continue;
    const auto it = returned.find(json_text(line["reference"]));
    // A line without an entry in the map has had nothing returned.
    const Micro back = it == returned.end() ? 0 : it->second;
    const Micro sold = amounts::or_zero(line.value("quantity", Json("0")));
    line["returned_quantity"] = amounts::quantity_text(back);
    // Sold 5 with 2 returned leaves 3 on a posted sale. The floor at zero keeps the figure from
    // going negative if more was returned than sold.
    line["remaining_returnable_quantity"] =
        amounts::quantity_text(posted ? std::max<Micro>(0, sold - back) : 0);
  }
  return out;
}

// The net of `quantity` units of a sale line: its own net (price less discount plus tax), pro rata.
Micro line_share(const Json &line, Micro quantity) {
  // For example, 4 units at 2.50 with a discount of 1.00 and a tax rate of 10: gross 10.00, taxed
  // on 9.00, tax 0.90, net 9.90. Returning 2 of the 4 gives 4.95.
  const Micro sold = amounts::or_zero(line.value("quantity", Json("0")));
  const Micro gross = amounts::mul(sold, amounts::or_zero(line.value("unit_price", Json("0"))));
  // The discount is an amount for the whole line, not per unit, so it comes off the gross once.
  const Micro discount = amounts::or_zero(line.value("discount_amount", Json("0")));
  // tax_rate is a percentage, hence the division by 100. The tax is brought to cents before it
  // joins the net.
  const Micro tax = amounts::to_cents(
      amounts::mul(gross - discount, amounts::or_zero(line.value("tax_rate", Json("0")))) / 100);
  const Micro net = amounts::to_cents(gross - discount + tax);
  // sold is the divisor and must not be zero. create_sales_return sees to that: a line with
  // nothing sold has nothing returnable and is refused before its share is worked out.
  return amounts::to_cents(amounts::mul_div(net, quantity, sold));
}

// Works on a copy, so the stored record keeps the tenant_code that lookups by tenant need while
// the reply goes out without it.
Json public_return(const Json &record) {
  Json out = record;
  out.erase("tenant_code");
  return out;
}

void get_sale(Call &call) {
  auto who = call.require("SALES.VIEW");
  if (!who) return;
  std::optional<Json> answer;
  // A write even though this is a GET: sale_detail may give the stored lines their missing
  // references, and a later return has to find those same references.
  call.sandbox.store().write([&](Json &doc) {
    if (Json *sale = find_in(doc, "sales", "reference", call.captures.at(0), *who))
      answer = sale_detail(doc, *sale, *who);
  });
  // The reply is sent after the store callback has ended; an answer still empty means no sale was
  // found for this caller.
  if (!answer) return call.error(404, "Sale not found.");
  call.reply(200, *answer);
}

// Checks that need only the request come first, those that need the sale run inside the store
// write. Each early return there leaves its error in answer, and the return record is added only
// after the last line has passed.
void create_sales_return(Call &call) {
  auto who = call.require("SALES_RETURN.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"original_sale_ref", "company_ref", "branch_ref"})) return;
  const Json lines = body->value("lines", Json::array());
  // A missing lines member has become an empty array above, so it gets the same message as an
  // empty one.
  if (!lines.is_array() || lines.empty())
    return call.validation_error("lines", "Enter a return quantity for at least one line.");

  // Starts as the 404 and is replaced as the callback gets further, so leaving early without a
  // sale needs no answer of its own.
  std::pair<int, Json> answer{404, Json{{"detail", "Sale not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);
    for (const char *key : {"sales-returns"}) list_of(doc, key);
    Json *sale = find_in(doc, "sales", "reference", json_text((*body)["original_sale_ref"]), *who);
    if (!sale) return;
    if (json_text(sale->value("status", Json(""))) != "POSTED") {
      answer = {409, Json{{"detail", "Only a posted sale can be returned."}}};
      return;
    }
    // Worked out in the same write that adds the return, so the remaining quantities already
    // include the returns recorded before it.
    const Json detail = sale_detail(doc, *sale, *who);
    Json out_lines = Json::array();
    // Running total per sale line within this request. With 3 left, two request lines of 2 for the
    // same sale line fail at the second, because 4 is above 3.
    std::map<std::string, Micro> asked;
    Micro net = 0;
    int number = 0;
    for (const Json &line : lines) {
      // A line that is not an object gets an empty reference. It then matches no sale line and
      // ends in the 422 below, before its members are read.
      const std::string ref =
          line.is_object() ? json_text(line.value("sale_line_ref", Json(""))) : std::string();
      const Json *source = nullptr;
      for (const Json &l : detail["lines"])
        if (json_text(l.value("reference", Json(""))) == ref) source = &l;
      if (!source) {
        answer = {422, Json{{"detail", "A return line does not belong to the original sale."}}};
        return;
      }
      // Text that is not a number and a quantity of zero or less are refused alike.
      const auto quantity = amounts::parse(line.value("quantity", Json()));
      if (!quantity || *quantity <= 0) {
        answer = {422, Json{{"detail", "Return quantities must be above zero."}}};
        return;
      }
      asked[ref] += *quantity;
      // What earlier returns took is already subtracted here, so only this request's own total is
      // compared with it.
      const Micro left = amounts::or_zero((*source)["remaining_returnable_quantity"]);
      if (asked[ref] > left) {
        answer = {422, Json{{"detail", "Return quantity for " + json_text((*source)["product"]) +
                                           " is above the returnable quantity of " +
                                           amounts::quantity_text(left) + "."}}};
        return;
      }
      // A location is needed only when the goods go back into stock; a line that is not restocked
      // may leave it out.
      if (json_text(line.value("restock_location_ref", Json(""))).empty() && line.value("restock", false)) {
        answer = {422, Json{{"detail", "Select the return location."}}};
        return;
      }
      // The amount comes from the sale line's price, discount and tax, not from a figure sent with
      // the request.
      const Micro amount = line_share(*source, *quantity);
      net += amount;
      // Product, unit, price, variant and batch are copied from the sale line; quantity,
      // restocking, condition, reason and serials come from the request. move_return_stock later
      // reads these copies and not the sale.
      out_lines.push_back({{"reference", new_reference()},
                           {"line_number", ++number},
                           {"sale_line_ref", ref},
                           {"product", (*source)["product"]},
                           {"product_reference", source->value("product_reference", Json())},
                           {"unit", source->value("unit", Json(""))},
                           {"return_quantity", amounts::quantity_text(*quantity)},
                           {"unit_rate", source->value("unit_price", Json("0"))},
                           {"net_amount", amounts::text(amount)},
                           {"restock", line.value("restock", false)},
                           {"restock_location_ref", line.value("restock_location_ref", Json())},
                           {"condition", line.value("condition", Json("SALEABLE"))},
                           {"reason", line.value("reason", Json(""))},
                           {"variant_reference", source->value("variant_reference", Json())},
                           {"batch_number", source->value("batch_number", Json())},
                           {"serial_numbers", line.value("serial_numbers", Json::array())}});
    }
    Json &returns = list_of(doc, "sales-returns");
    // Drawn only after the lines have passed, so a refused request uses up no number. The lambda
    // is how draw can get the next SR number of the existing returns.
    const std::string return_number = numbering::draw(
        doc, *who, "SALE_RETURN", [&] { return return_next_number(returns, *who, "return_no", "SR"); });
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["return_no"] = return_number;
    record["document_number"] = record["return_no"];
    // Without a date in the request, the first ten characters of the UTC time, its date part, are
    // used.
    record["return_date"] = body->value("return_date", Json(utc_now_text().substr(0, 10)));
    record["original_sale_ref"] = (*sale)["reference"];
    record["sale_ref"] = (*sale)["reference"];
    // Holds the sale's document number, which is the invoice number when the sale has one, so it
    // can differ from the sale's own sale_no.
    record["sale_no"] = detail["document_number"];
    record["company"] = detail["company"];
    record["branch"] = detail["branch"];
    record["company_ref"] = (*body)["company_ref"];
    record["branch_ref"] = (*body)["branch_ref"];
    record["customer"] = sale->value("customer", Json("Walk-in Customer"));
    record["customer_ref"] = body->value("customer_ref", Json());
    record["session_ref"] = body->value("session_ref", Json());
    record["reason"] = body->value("reason", Json(""));
    record["lines"] = out_lines;
    record["invoice_no"] = sale->value("invoice_no", Json());
    record["net_amount"] = amounts::text(net);
    // The money fields start at zero. Posting splits net_amount into the credited part and the
    // refundable balance, and pay_refund moves the refunded part.
    record["credited_amount"] = "0.00";
    record["refunded_amount"] = "0.00";
    record["refundable_balance"] = "0.00";
    record["refund_status"] = "PENDING";
    // A draft until it is posted: no stock, account or refund moves before then.
    record["status"] = "DRAFT";
    record["created_at"] = utc_now_text();
    returns.push_back(record);
    answer = {201, public_return(record)};
  });
  call.reply(answer.first, answer.second);
}

// The payment method's code for a key from either the payment-method records or their list.
std::string method_code(Json &doc, const std::string &key, const AuthContext &who) {
  // Payment-method records are searched first, the list of values second. An empty result means
  // the key is in neither, which refund turns into a 422.
  if (const Json *m = find_in(doc, "payment-methods", "reference", key, who)) return json_text((*m)["code"]);
  if (doc.contains("lov") && doc["lov"].is_object() && doc["lov"].contains("payment_methods"))
    for (const Json &item : doc["lov"]["payment_methods"])
      if (mine(item, who) && json_text(item.value("key", Json(""))) == key) return json_text(item["code"]);
  return {};
}

// Records the wish to refund and moves no money: neither the return's balance nor a drawer changes
// until refund_step processes the draft.
void refund(Call &call) {
  auto who = call.require("REFUND.PROCESS");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"payment_method_ref"})) return;
  const auto amount = amounts::parse(body->value("amount", Json()));
  if (!amount || *amount <= 0) return call.validation_error("amount", "Enter a refund amount above zero.");

  std::pair<int, Json> answer{404, Json{{"detail", "Sales return not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (const char *key : {"refunds"}) list_of(doc, key);
    journal::prepare(doc);
    Json *ret = find_in(doc, "sales-returns", "reference", call.captures.at(0), *who);
    if (!ret) return;
    // The refundable balance is set when the return is posted, so a draft or approved return has
    // nothing to refund yet.
    if (json_text(ret->value("status", Json(""))) != "POSTED") {
      answer = {409, Json{{"detail", "Only a posted sales return can be refunded."}}};
      return;
    }
    const std::string method = method_code(doc, json_text((*body)["payment_method_ref"]), *who);
    if (method.empty()) {
      answer = {422, Json{{"detail", "The selected refund method was not found."}}};
      return;
    }
    // Checked again when it is processed, which takes it from the balance.
    const Micro balance = amounts::or_zero(ret->value("refundable_balance", Json("0")));
    // Refunding exactly the balance is allowed. Drafts do not reserve it: with a balance of 20,
    // two drafts of 15 can both be saved, and the second one processed is refused.
    if (*amount > balance) {
      answer = {422, Json{{"detail", "The refund amount is above the refundable balance of " +
                                         amounts::text(balance) + "."}}};
      return;
    }
    Json &refunds = list_of(doc, "refunds");
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    record["refund_no"] = return_next_number(refunds, *who, "refund_no", "RF");
    record["document_number"] = record["refund_no"];
    record["refund_date"] = utc_now_text().substr(0, 10);
    // Number and reference of the return are both copied, but refund_step finds the return again
    // by return_ref alone.
    record["return_no"] = (*ret)["return_no"];
    record["return_ref"] = (*ret)["reference"];
    record["customer"] = ret->value("customer", Json(""));
    record["amount"] = amounts::text(*amount);
    // The code is stored beside the key because refund_step tests this code to tell whether the
    // refund is paid in cash.
    record["payment_method"] = method;
    record["payment_method_ref"] = (*body)["payment_method_ref"];
    record["payment_account_ref"] = body->value("payment_account_ref", Json());
    record["transaction_reference"] = body->value("transaction_reference", Json());
    record["reason"] = body->value("reason", Json(""));
    // Saved as a draft: the money goes out when its workflow processes it.
    record["status"] = "DRAFT";
    refunds.push_back(record);
    answer = {201, public_return(record)};
  });
  call.reply(answer.first, answer.second);
}

void get_return(Call &call) {
  auto who = call.require("SALES_RETURN.VIEW");
  if (!who) return;
  std::optional<Json> answer;
  // A read is enough here, since the missing members are filled in on the copy and not in the
  // store.
  call.sandbox.store().read([&](const Json &doc) {
    // doc is const here, and indexing a const object needs the key to exist, so a store without
    // returns leaves at this point.
    if (!doc.contains("sales-returns")) return;
    for (const Json &r : doc["sales-returns"])
      if (mine(r, *who) && json_text(r.value("reference", Json(""))) == call.captures.at(0)) {
        Json out = public_return(r);
        if (!out.contains("document_number")) out["document_number"] = out.value("return_no", Json(""));
        // For a record that carries no balance: a posted return shows its net amount, one in
        // another status shows zero.
        if (!out.contains("refundable_balance"))
          out["refundable_balance"] = json_text(out.value("status", Json(""))) == "POSTED"
                                          ? out.value("net_amount", Json("0.00"))
                                          : Json("0.00");
        answer = out;
      }
  });
  if (!answer) return call.error(404, "Sales return not found.");
  call.reply(200, *answer);
}

// Restocks a return's lines (sign +1) or takes them back out (sign -1, refused when the stock is no
// longer there); serials follow.
std::optional<std::string> move_return_stock(Json &doc, const Json &ret, const AuthContext &who, int sign) {
  // The moves are collected first and applied later, so a cancellation can be checked as a whole
  // before the first one touches the stock.
  std::vector<stock::Move> moves;
  for (const Json &line : ret.value("lines", Json::array())) {
    // Lines not marked for restocking never reach the stock, neither on posting nor on cancelling.
    if (line.value("restock", false) != true) continue;
    stock::Move m;
    m.product_ref = json_text(line.value("product_reference", Json("")));
    // The sign turns a returned 3 into +3 on posting and -3 on cancelling.
    m.quantity = sign * amounts::or_zero(line.value("return_quantity", Json("0")));
    m.location_code =
        stock::location_code_of(doc, who, json_text(line.value("restock_location_ref", Json(""))));
    m.variant_ref = json_text(line.value("variant_reference", Json()));
    m.batch_number = json_text(line.value("batch_number", Json()));
    m.transaction_type = sign > 0 ? "SALES_RETURN" : "SALES_RETURN_CANCEL";
    m.document_number = json_text(ret.value("return_no", Json("")));
    moves.push_back(std::move(m));
  }
  // Taken back out exactly as the posting put it in, where the journal kept that.
  const std::string reference = json_text(ret.value("reference", Json("")));
  if (sign < 0) {
    // When the journal kept no rows for this return, the moves built from its lines above are used
    // instead.
    const Json kept = journal::kept(doc, who, reference, "stock");
    if (kept.is_array()) {
      moves.clear();
      // Each kept entry holds a product and the rows its move changed; undo_moves turns these into
      // the moves that reverse them.
      for (const Json &line : kept)
        for (stock::Move &m :
             stock::undo_moves(json_text(line["product_ref"]), line["rows"], "SALES_RETURN_CANCEL",
                               json_text(ret.value("return_no", Json("")))))
          moves.push_back(std::move(m));
    }
    // Must come before the apply loop: returning the reason here leaves stock, journal and serials
    // as they were.
    if (auto short_of = stock::shortfall(doc, who, moves)) return *short_of;
  }
  // What apply returns for each move is gathered with its product, in the form the cancellation
  // reads back through the journal.
  Json moved = Json::array();
  for (const stock::Move &m : moves)
    moved.push_back(Json{{"product_ref", m.product_ref}, {"rows", stock::apply(doc, who, m)}});
  // Posting keeps the rows under the return's reference; cancelling takes them out again once they
  // have been used.
  if (sign > 0)
    journal::keep(doc, who, reference, "stock", std::move(moved));
  else
    journal::take(doc, who, reference, "stock");
  // Serials are looked up by number, and one without a stock record is passed over.
  for (const Json &line : ret.value("lines", Json::array()))
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *held = find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*held)["status"] = sign > 0 ? "AVAILABLE" : "SOLD";
  // No value means the stock was moved; a text is the reason it was refused, and the caller
  // answers it as a 409.
  return std::nullopt;
}

// The workflow of a sales return: approve and post a draft, cancel a draft or a posted return that
// nothing was refunded from (its stock and account are put back). Any other step is 409.
void return_step(Call &call) {
  auto who = call.require("SALES.RETURN_POST");
  if (!who) return;
  // The body only has to be there as JSON; none of its values are used by the step.
  if (!call.body_json()) return;
  const std::string step = call.captures.at(1);
  const Lifecycle &life = call.sandbox.lifecycle("sales-returns");
  std::pair<int, Json> answer{404, Json{{"detail", "Sales return not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    // Done before ret is looked up, so that setting up these lists cannot disturb a pointer
    // already held into the store.
    stock::prepare(doc);
    list_of(doc, "customer-ledger");
    Json *ret = find_in(doc, "sales-returns", "reference", call.captures.at(0), *who);
    if (!ret) return;
    // The lifecycle decides whether the step fits the return's present status, so the branches
    // below need not check that again.
    if (auto refused = life.refusal(step, *ret)) {
      answer = {refused->first, Json{{"detail", refused->second}}};
      return;
    }
    const std::string status = json_text(ret->value("status", Json("")));
    // Only sets the answer. Its callers write return refuse(...), which also leaves the store
    // callback before the status changes.
    const auto refuse = [&](const std::string &text) { answer = {409, Json{{"detail", text}}}; };
    const std::string now = utc_now_text();
    const std::string customer_ref = json_text(ret->value("customer_ref", Json("")));
    const std::string invoice = json_text(ret->value("invoice_no", ret->value("sale_no", Json(""))));
    if (step == "approve") {
      (*ret)["status"] = "APPROVED";
      (*ret)["approved_at"] = now;
    } else if (step == "post") {
      // Stock goes first because it is the part that can refuse; the customer's account and the
      // return's status are not touched until it has succeeded.
      if (auto why = move_return_stock(doc, *ret, *who, +1)) return refuse(*why);
      // What the sale left on the customer's account is taken off it first; only the rest was paid
      // and may be refunded.
      const Micro net = amounts::or_zero(ret->value("net_amount", Json("0")));
      // With a net of 50.00 and 30.00 still open on the invoice, 30.00 is credited and 20.00
      // becomes refundable. If 50.00 or more is open, nothing is refundable. Without a customer
      // there is no account to credit, so the whole net is refundable.
      const Micro credited =
          customer_ref.empty() ? 0 : std::min(net, accounts::open_on(doc, *who, customer_ref, invoice));
      if (credited > 0)
        accounts::credit(doc, *who, customer_ref, "RETURN", json_text((*ret)["return_no"]),
                         "Sales return of " + invoice, credited, invoice);
      (*ret)["credited_amount"] = amounts::text(credited);
      (*ret)["refundable_balance"] = amounts::text(net - credited);
      (*ret)["refund_status"] = net - credited == 0 ? "NOT_REFUNDABLE" : "PENDING";
      (*ret)["status"] = "POSTED";
      (*ret)["posted_at"] = now;
    } else {  // cancel
      // Only a posted return has moved stock or money, so cancelling a draft or approved one just
      // changes its status and dates.
      if (status == "POSTED") {
        // A refund that was processed and then cancelled is no obstacle, since pay_refund has
        // taken it out of refunded_amount again.
        if (amounts::or_zero(ret->value("refunded_amount", Json("0"))) > 0)
          return refuse("A sales return that was refunded cannot be cancelled.");
        if (auto why = move_return_stock(doc, *ret, *who, -1)) return refuse(*why);
        const Micro credited = amounts::or_zero(ret->value("credited_amount", Json("0")));
        // Puts back on the account exactly what posting credited, due today; a return that
        // credited nothing adds no entry.
        if (credited > 0)
          accounts::debit(doc, *who, customer_ref, "RETURN_CANCEL", json_text((*ret)["return_no"]),
                          "Cancelled sales return of " + invoice, credited, accounts::day_from_today(0));
        (*ret)["credited_amount"] = "0.00";
        (*ret)["refundable_balance"] = "0.00";
      }
      (*ret)["status"] = "CANCELLED";
      (*ret)["cancelled_at"] = now;
    }
    (*ret)["updated_at"] = now;
    answer = {200, public_return(*ret)};
  });
  call.reply(answer.first, answer.second);
}

// Pays a refund out (sign +1) or back (-1): its return's refundable balance and, for cash, the drawer of
// the session the return was taken in (`paid` as the journal keeps it: amount, return_ref, session_ref).
void pay_refund(Json &doc, const Json &paid, const AuthContext &who, int sign) {
  // With a balance of 20.00, paying 5.00 gives refunded 5.00, balance 15.00 and PARTIAL. Paying it
  // back gives 0.00, 20.00 and PENDING. The two figures move by the same amount, so their sum
  // stays the same.
  const Micro amount = sign * amounts::or_zero(paid.value("amount", Json("0")));
  if (Json *ret =
          find_in(doc, "sales-returns", "reference", json_text(paid.value("return_ref", Json(""))), who)) {
    const Micro refunded = amounts::or_zero(ret->value("refunded_amount", Json("0"))) + amount;
    const Micro left = amounts::or_zero(ret->value("refundable_balance", Json("0"))) - amount;
    (*ret)["refunded_amount"] = amounts::text(refunded);
    (*ret)["refundable_balance"] = amounts::text(left);
    (*ret)["refund_status"] = left == 0 ? "REFUNDED" : refunded == 0 ? "PENDING" : "PARTIAL";
  }
  // The sign is turned round for the drawer: paying out lowers it, giving back raises it. For a
  // refund not paid in cash the callers pass an empty session_ref.
  till::add_to_session(doc, who, json_text(paid.value("session_ref", Json(""))), -amount);
}

// The workflow of a refund: approve a draft, process it (the money goes out, never above its return's
// refundable balance), cancel it (a processed one gives the amount back). Any other step is 409.
void refund_step(Call &call) {
  auto who = call.require("REFUND.PROCESS");
  if (!who) return;
  if (!call.body_json()) return;
  const std::string step = call.captures.at(1);
  const Lifecycle &life = call.sandbox.lifecycle("refunds");
  std::pair<int, Json> answer{404, Json{{"detail", "Refund not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    journal::prepare(doc);  // before any pointer into the store is held: keeping appends to it
    Json *refund = find_in(doc, "refunds", "reference", call.captures.at(0), *who);
    if (!refund) return;
    if (auto refused = life.refusal(step, *refund)) {
      answer = {refused->first, Json{{"detail", refused->second}}};
      return;
    }
    const std::string status = json_text(refund->value("status", Json("")));
    if (step == "process") {
      Json *ret =
          find_in(doc, "sales-returns", "reference", json_text(refund->value("return_ref", Json(""))), *who);
      // Looked up again because the return may have been cancelled after the refund was drafted.
      if (!ret || json_text(ret->value("status", Json(""))) != "POSTED") {
        answer = {409, Json{{"detail", "Only a refund of a posted sales return can be processed."}}};
        return;
      }
      // Checked and taken under the one store lock: two refunds at once never pass the balance together.
      const Micro amount = amounts::or_zero(refund->value("amount", Json("0")));
      const Micro balance = amounts::or_zero(ret->value("refundable_balance", Json("0")));
      if (amount > balance) {
        answer = {422, Json{{"detail", "The refund amount is above the refundable balance of " +
                                           amounts::text(balance) + "."}}};
        return;
      }
      const bool cash =
          till::is_cash(Json{{"payment_method_code", refund->value("payment_method", Json(""))}});
      // A record of what is really paid out. The session is filled in only for cash, and
      // cancelling reverses these values without working them out again.
      const Json paid{{"amount", amounts::text(amount)},
                      {"return_ref", (*ret)["reference"]},
                      {"session_ref", cash ? ret->value("session_ref", Json("")) : Json("")}};
      pay_refund(doc, paid, *who, +1);
      journal::keep(doc, *who, json_text((*refund)["reference"]), "refund", paid);
      (*refund)["processed_at"] = utc_now_text();
    } else if (step == "cancel") {
      // A refund that was not processed has paid nothing out, so cancelling it only changes its
      // status and date.
      if (status == "PROCESSED") {
        // What processing it paid out comes back, as the journal kept it (a seeded refund: as it says).
        Json paid = journal::take(doc, *who, json_text((*refund)["reference"]), "refund");
        // Without a journal entry the same three values are rebuilt from the refund and its
        // return. If the return is not found, the session stays empty.
        if (!paid.is_object()) {
          const Json *source = find_in(doc, "sales-returns", "reference",
                                       json_text(refund->value("return_ref", Json(""))), *who);
          const bool cash =
              till::is_cash(Json{{"payment_method_code", refund->value("payment_method", Json(""))}});
          paid = Json{{"amount", refund->value("amount", Json("0"))},
                      {"return_ref", refund->value("return_ref", Json(""))},
                      {"session_ref", source && cash ? source->value("session_ref", Json("")) : Json("")}};
        }
        pay_refund(doc, paid, *who, -1);
      }
      (*refund)["cancelled_at"] = utc_now_text();
    } else {
      (*refund)["approved_at"] = utc_now_text();
    }
    (*refund)["status"] = life.action(step)->to;
    // Copied after the status and dates are set, so the reply shows the refund as it now stands.
    answer = {200, public_return(*refund)};
  });
  call.reply(answer.first, answer.second);
}

// The first capture of a pattern is the record's reference, the second the step. The step patterns
// name the allowed words, which is why the last else in return_step can only be cancel and in
// refund_step only approve.
void register_returns(Sandbox &sb) {
  sb.get("sales/([^/]+)", get_sale);
  sb.post("sales-returns", create_sales_return);
  sb.get("sales-returns/([^/]+)", get_return);
  sb.post("sales-returns/([^/]+)/refund", refund);
  sb.post("sales-returns/([^/]+)/(approve|post|cancel)", return_step);
  sb.post("refunds/([^/]+)/(process|approve|cancel)", refund_step);
}

// Built during static initialization, before main uses the program; constructing it is what hands
// register_returns over under the name returns.
SandboxRoutes returns_routes("returns", register_returns);

}  // namespace
