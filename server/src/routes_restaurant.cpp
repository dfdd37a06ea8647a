// Restaurant: tables, waiters and kitchen stations of a branch; orders (idempotent by key), their
// items and kitchen order tickets per station; the order checkout, which posts a sale through the
// sales rules (idempotent by key), marks the order paid and frees its table.
#include "sandbox.h"
#include "sandbox_records.h"
#include "sandbox_sales.h"
#include "sandbox_stock.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// These strings are the keys under which the store document keeps its record arrays, and the
// records point at one another by reference text. An order holds the references of its table and
// waiter, each order item holds that of its station, and a kitchen ticket holds those of its order
// and station. Handlers look records up again by these references inside a store callback, so
// changing a key here leaves existing records under the old one.
constexpr const char *kTables = "restaurant/tables";
constexpr const char *kWaiters = "restaurant/waiters";
constexpr const char *kStations = "restaurant/kitchen-stations";
constexpr const char *kOrders = "restaurant/orders";
constexpr const char *kTickets = "restaurant/kitchen-tickets";

using Micro = SandboxMicro;

// Text that cannot be parsed counts as zero here. Where a bad value has to be told apart from
// zero, as in item_fault and for the delivery charge, the code calls sandbox_parse_amount
// directly.
Micro amount(const Json &value) { return sandbox_parse_amount(value).value_or(0); }

// Quantities without trailing zeros ("2", "1.5").
std::string restaurant_quantity_text(Micro v) {
  // Asking for six decimals gives the text a decimal point, so the loop strips zeros of the
  // fraction and stops at the point: "2.000000" becomes "2." and then "2", while "10.000000" keeps
  // the zero of its 10.
  std::string t = sandbox_amount_text(v, 6);
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

Micro restaurant_mul(Micro a, Micro b) {
  // Both factors carry the scale kSandboxMicro, so the product carries it twice and one division
  // brings it back: 1.5 times 2.25 units gives 3.375 units.
  const Micro p = a * b;
  const Micro half = kSandboxMicro / 2;
  // Integer division cuts toward zero, so half a unit is added first to round to nearest. The
  // negative branch rounds the positive value and restores the sign, which makes halves go away
  // from zero on both sides.
  return p >= 0 ? (p + half) / kSandboxMicro : -((-p + half) / kSandboxMicro);
}

Micro restaurant_to_cents(Micro v) {
  // One unit is a hundredth, so the value snaps to the nearest whole cent with halves away from
  // zero: 12.345 becomes 12.35 and -12.345 becomes -12.35. The result is still in Micro scale, not
  // a count of cents.
  const Micro unit = kSandboxMicro / 100;
  return v >= 0 ? ((v + unit / 2) / unit) * unit : -(((-v + unit / 2) / unit) * unit);
}

using records::mine;

using records::list_of;

// Returns a pointer into the array inside the document, not a copy, so writes through it change
// the stored record. It must not be used after that same array has been appended to or erased
// from, because its elements may have moved.
Json *restaurant_find_in(Json &doc, const std::string &key, const std::string &field,
                         const std::string &value, const AuthContext &who) {
  // An empty value means that no reference was given. Without this test it would match a record
  // whose own field is empty.
  if (value.empty()) return nullptr;
  for (Json &r : list_of(doc, key))
    if (mine(r, who) && r.contains(field) && json_text(r[field]) == value) return &r;
  return nullptr;
}

// Picks the lowest free number among the caller's records rather than the highest plus one, so
// gaps are filled: with RO-0001 and RO-0003 taken, the next is RO-0002. The result is not
// reserved; the caller has to append its record before asking again.
std::string restaurant_next_number(const Json &list, const AuthContext &who, const std::string &field,
                                   const std::string &prefix) {
  std::set<std::string> taken;
  for (const Json &r : list)
    if (mine(r, who) && r.contains(field)) taken.insert(json_text(r[field]));
  for (size_t n = 1;; ++n) {
    char buf[64];
    // Four digits is a minimum width, so the number after RO-9999 is RO-10000.
    std::snprintf(buf, sizeof buf, "%s-%04zu", prefix.c_str(), n);
    if (!taken.count(buf)) return buf;
  }
}

// A record as the client sees it: no tenant and no bookkeeping of idempotent requests.
Json public_view(Json record) {
  // The record came in by value, so erasing here leaves the stored one with the keys that the
  // replay checks in create_order and checkout depend on. Erasing a key the record lacks does
  // nothing.
  for (const char *key :
       {"tenant_code", "idempotency_key", "request_body", "checkout_key", "checkout_body", "checkout_answer"})
    record.erase(key);
  return record;
}

// The unpaged list of a branch: records of another branch are left out when a branch is asked for.
void reply_branch_list(Call &call, const char *key) {
  auto who = call.auth();
  if (!who) return;
  const std::string branch = call.query("branch_ref");
  // Starting from an empty array makes the answer an empty list, not null, when the collection is
  // missing or nothing matches.
  Json items = Json::array();
  call.sandbox.store().read([&](const Json &doc) {
    if (!doc.contains(key) || !doc[key].is_array()) return;
    for (const Json &r : doc[key]) {
      if (!mine(r, *who)) continue;
      // A record with no branch, or a null one, belongs to all branches and stays in the list.
      // Asking for B1 returns the records of B1 and the ones without a branch, and drops those of
      // B2.
      if (!branch.empty() && r.contains("branch_ref") && !r["branch_ref"].is_null() &&
          json_text(r["branch_ref"]) != branch)
        continue;
      items.push_back(public_view(r));
    }
  });
  call.reply(200, Json{{"items", items}});
}

const std::set<std::string> kOrderTypes{"DINE_IN", "TAKEAWAY", "DELIVERY"};

// Checks an item list; the first fault as a field and message, nothing when it is sound.
std::optional<std::pair<std::string, std::string>> item_fault(Json &doc, const Json &items,
                                                              const AuthContext &who) {
  // This runs over the whole list before anything is stored, so one bad item refuses the request
  // without leaving the earlier ones on the order. stored_item relies on it having passed.
  if (!items.is_array() || items.empty()) return std::make_pair("items", "An order needs at least one item.");
  for (const Json &item : items) {
    // Has to come before the lookups below, because value() throws on a Json that is not an
    // object.
    if (!item.is_object()) return std::make_pair("items", "Each item must be an object.");
    if (!restaurant_find_in(doc, "catalog/products", "reference",
                            json_text(item.value("product_ref", Json())), who))
      return std::make_pair("product_ref", "The menu item was not found.");
    // A missing quantity is read as null and refused together with unreadable text, instead of
    // quietly turning into zero.
    const auto qty = sandbox_parse_amount(item.value("quantity", Json()));
    if (!qty || *qty <= 0) return std::make_pair("quantity", "Quantity must be more than zero.");
    const auto price = sandbox_parse_amount(item.value("unit_price", Json()));
    // A price of zero is accepted, so free items can be ordered; a quantity of zero is not.
    if (!price || *price < 0) return std::make_pair("unit_price", "Enter a valid unit price.");
  }
  return std::nullopt;
}

// The station an item is prepared at: the one sent, else the product's, else the branch default.
Json station_for(Json &doc, const Json &item, const Json &product, const AuthContext &who) {
  // A reference that finds no station does not stop the search; it falls through to the next
  // choice. An unknown station_ref on the item therefore still lets the product's station apply.
  for (const std::string &ref : {json_text(item.value("station_ref", Json())),
                                 json_text(product.value("kitchen_station_ref", Json()))})
    if (Json *s = restaurant_find_in(doc, kStations, "reference", ref, who)) return *s;
  // The first station flagged is_default in list order is taken. When there is none the result is
  // null, and the item is stored without a station.
  for (const Json &s : list_of(doc, kStations))
    if (mine(s, who) && s.value("is_default", false)) return s;
  return Json();
}

Json stored_item(Json &doc, const Json &item, const AuthContext &who) {
  // The product is dereferenced below without a null test, so call this only for items that
  // item_fault has accepted against the same document.
  const Json *product =
      restaurant_find_in(doc, "catalog/products", "reference", json_text(item["product_ref"]), who);
  const Json station = station_for(doc, item, *product, who);
  const std::string name = json_text(product->value("name", Json()));
  // Builds a fresh record instead of keeping the client's object: the _ref fields of the request
  // become _reference fields, and amounts are rewritten in one form, so a quantity of "1.50" is
  // stored as "1.5". Name and price are copied at this moment, so later changes to the product do
  // not alter the order. The sent quantity starts at "0" so that send_kot picks the item up.
  return Json{{"reference", new_reference()},
              {"product_reference", item["product_ref"]},
              {"product_name", name.empty() ? json_text(product->value("code", Json())) : name},
              {"variant_reference", item.value("variant_ref", Json())},
              {"station_reference", station.is_object() ? station["reference"] : Json()},
              {"quantity", restaurant_quantity_text(amount(item["quantity"]))},
              {"voided_quantity", "0"},
              {"sent_quantity", "0"},
              {"unit_price", sandbox_amount_text(amount(item["unit_price"]))},
              {"kitchen_notes", item.value("kitchen_notes", Json())}};
}

// Voided quantities are not charged: 3 ordered with 1 voided at 250.50 gives 501.00, and a
// delivery charge of 100 makes 601.00. Rounding is done once on the sum, not per line. Two lines
// of 0.5 at 0.25 come to 0.125 each and total 0.25, where rounding each line would give 0.26.
// Checkout compares payments with this figure, so a change here changes what it accepts.
Micro order_net(const Json &order) {
  Micro net = 0;
  for (const Json &item : order["items"])
    net += restaurant_mul(amount(item["quantity"]) - amount(item.value("voided_quantity", Json("0"))),
                          amount(item["unit_price"]));
  return restaurant_to_cents(net + amount(order.value("delivery_charge", Json("0"))));
}

// Turns empty text into null so that a blank form field and a missing one are stored alike. Values
// that are not strings pass through unchanged.
Json restaurant_text_or_null(const Json &value) {
  if (!value.is_string()) return value.is_null() ? Json() : value;
  const std::string t = value.get<std::string>();
  return t.empty() ? Json() : Json(t);
}

// All checks run inside one store callback before the first change, so a refused request leaves
// neither an order nor an occupied table behind. The answer is collected in a local pair and sent
// after the callback has ended.
void create_order(Call &call) {
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string type = json_text(body->value("order_type", Json("")));
  if (!kOrderTypes.count(type))
    return call.validation_error("order_type", "Choose dine-in, takeaway or delivery.");
  const std::string key = json_text(body->value("idempotency_key", Json("")));
  // The body without its key is what a retry is compared with, since the key has already been
  // matched separately.
  Json request = *body;
  request.erase("idempotency_key");

  std::pair<int, Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    Json &orders = list_of(doc, kOrders);
    // The key is optional here. Without one there is nothing to recognise a retry by, and the same
    // body sent twice makes two orders.
    if (!key.empty())
      for (const Json &o : orders)
        if (mine(o, *who) && json_text(o.value("idempotency_key", Json(""))) == key) {
          // A retry of the same creation gets the same order; another body under the key is refused.
          answer =
              o.value("request_body", Json()) == request
                  ? std::make_pair(200, public_view(o))
                  : std::make_pair(
                        409, Json{{"detail", "This idempotency key was already used for another order."}});
          return;
        }
    // Checked after the replay search, so a retry gets its order back even if a product has since
    // left the menu.
    if (auto fault = item_fault(doc, (*body).value("items", Json()), *who)) {
      // Uses the list shape with a field location, so the client can place the message at the
      // faulty field; add_items answers with plain text instead.
      answer = {422, Json{{"detail", Json::array({Json{{"loc", Json::array({"body", fault->first})},
                                                       {"msg", fault->second},
                                                       {"type", "value_error"}}})}}};
      return;
    }
    const bool dine_in = type == "DINE_IN";
    // For takeaway and delivery the table and waiter are not looked up even when references are
    // sent, and the order stores null for them.
    Json *table = dine_in ? restaurant_find_in(doc, kTables, "reference",
                                               json_text(body->value("table_ref", Json())), *who)
                          : nullptr;
    // A dine-in order may come without a table, but one that names a table which cannot be found
    // is refused.
    if (dine_in && !body->value("table_ref", Json()).is_null() && !table) {
      answer = {404, Json{{"detail", "The selected table was not found."}}};
      return;
    }
    const Json *waiter = dine_in ? restaurant_find_in(doc, kWaiters, "reference",
                                                      json_text(body->value("waiter_ref", Json())), *who)
                                 : nullptr;
    // A charge left out counts as "0". It is parsed strictly because amount() would turn
    // unreadable text into a free delivery.
    const auto charge = sandbox_parse_amount(body->value("delivery_charge", Json("0")));
    if (!charge || *charge < 0) {
      answer = {422, Json{{"detail", "Enter a valid delivery charge."}}};
      return;
    }
    Json order = Json::object();
    order["reference"] = new_reference();
    order["tenant_code"] = who->tenant_code;
    // The number is picked and the order appended within the same store callback, so the next
    // order sees this number as taken.
    order["order_number"] = restaurant_next_number(orders, *who, "order_number", "RO");
    order["status"] = "OPEN";
    order["order_type"] = type;
    order["company_ref"] = body->value("company_ref", Json());
    order["branch_ref"] = body->value("branch_ref", Json());
    // Reference and name are both copied from the table record. The name on tickets and on the
    // sale stays as it was when the order was opened, even if the table is renamed.
    order["table_reference"] = table ? (*table)["reference"] : Json();
    order["table_name"] = table ? (*table)["name"] : Json();
    order["waiter_reference"] = waiter ? (*waiter)["reference"] : Json();
    order["waiter_name"] = waiter ? (*waiter)["name"] : Json();
    order["guest_count"] = dine_in ? body->value("guest_count", Json()) : Json();
    order["customer_name"] = restaurant_text_or_null(body->value("customer_name", Json()));
    order["mobile"] = restaurant_text_or_null(body->value("mobile", Json()));
    order["delivery_address"] = restaurant_text_or_null(body->value("delivery_address", Json()));
    order["delivery_charge"] = sandbox_amount_text(*charge);
    order["notes"] = restaurant_text_or_null(body->value("notes", Json()));
    order["opened_at"] = utc_now_text();
    order["items"] = Json::array();
    for (const Json &item : (*body)["items"]) order["items"].push_back(stored_item(doc, item, *who));
    // Computed after the items and the delivery charge are in place, since order_net reads both
    // from the order.
    order["net_amount"] = sandbox_amount_text(order_net(order));
    if (!key.empty()) {
      // Both are stored together: the key finds the earlier order, and the saved body decides
      // whether a request is the same one (200) or a conflict (409).
      order["idempotency_key"] = key;
      order["request_body"] = request;
    }
    // Reached after the last refusal, so only a stored order occupies a table. checkout sets the
    // table back to AVAILABLE.
    if (table) (*table)["status"] = "OCCUPIED";
    orders.push_back(order);
    answer = {201, public_view(order)};
  });
  call.reply(answer.first, answer.second);
}

// Runs `fn` on the caller's open order; answers 404 for an unknown one and 409 for a paid one.
template <class F>
void with_open_order(Call &call, const AuthContext &who, F &&fn) {
  // The 404 is the starting answer and stays when no order matches, so the callback can simply
  // return. `fn` gives back the status and body to send. It receives a reference into the stored
  // orders array, so it may change the order but must not append to or erase from that array.
  std::pair<int, Json> answer{404, Json{{"detail", "Order not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    Json *order = restaurant_find_in(doc, kOrders, "reference", call.captures.at(0), who);
    if (!order) return;
    if (json_text((*order)["status"]) == "PAID") {
      answer = {409, Json{{"detail", "This order is already paid."}}};
      return;
    }
    answer = fn(doc, *order);
  });
  call.reply(answer.first, answer.second);
}

void add_items(Call &call) {
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  with_open_order(call, *who, [&](Json &doc, Json &order) -> std::pair<int, Json> {
    // The new items are checked as a whole first, so either all of them join the order or none
    // does.
    if (auto fault = item_fault(doc, body->value("items", Json()), *who))
      return {422, Json{{"detail", fault->second}}};
    // New items start with nothing sent, so after an earlier kitchen send the next one carries
    // just these and whatever else is still unsent.
    for (const Json &item : (*body)["items"]) order["items"].push_back(stored_item(doc, item, *who));
    order["net_amount"] = sandbox_amount_text(order_net(order));
    return {200, public_view(order)};
  });
}

// One ticket per station for the quantities not sent yet; a send with nothing new makes no ticket.
void send_kot(Call &call) {
  // Groups the unsent quantities by station, marks them as sent on the order, then writes the
  // tickets. Both changes happen in one store callback.
  auto who = call.require("POS.SELL");
  if (!who) return;
  if (!call.body_json()) return;
  with_open_order(call, *who, [&](Json &doc, Json &order) -> std::pair<int, Json> {
    std::map<std::string, Json> by_station;  // station reference -> ticket items
    // The map sorts by reference text; this list keeps the order in which stations first appear on
    // the order, and tickets are numbered in that sequence.
    std::vector<std::string> station_order;
    for (Json &item : order["items"]) {
      // With 5 ordered, 1 voided and 2 already sent, open is 4 and unsent is 2: the ticket asks
      // for 2 and the sent quantity becomes 4. If more was voided after sending, unsent turns
      // negative and the item is skipped.
      const Micro open = amount(item["quantity"]) - amount(item.value("voided_quantity", Json("0")));
      const Micro unsent = open - amount(item.value("sent_quantity", Json("0")));
      if (unsent <= 0) continue;
      const std::string station = json_text(item.value("station_reference", Json()));
      if (!by_station.count(station)) station_order.push_back(station);
      // Indexing a new station creates a null Json, which push_back turns into an array, so the
      // group needs no setup.
      by_station[station].push_back(
          Json{{"item_reference", item["reference"]},
               {"quantity", restaurant_quantity_text(unsent)},
               {"name", item["product_name"]},
               {"notes", item.value("kitchen_notes", Json()).is_null() ? Json("") : item["kitchen_notes"]}});
      // Set to the full open quantity, not to the part just sent. A repeated send then finds
      // nothing unsent, which is what keeps a retry from cooking twice.
      item["sent_quantity"] = restaurant_quantity_text(open);
    }
    Json &tickets = list_of(doc, kTickets);
    Json made = Json::array();
    for (const std::string &station_ref : station_order) {
      // When the reference finds no station the ticket is still made, with a null station_ref and
      // an empty station name, so those items are not lost.
      const Json *station = restaurant_find_in(doc, kStations, "reference", station_ref, *who);
      // The ticket number is looked up inside the loop, after the previous ticket has been
      // appended. Preparing all tickets first and appending them later would give them the same
      // number.
      Json ticket{{"reference", new_reference()},
                  {"tenant_code", who->tenant_code},
                  {"kot_number", restaurant_next_number(tickets, *who, "kot_number", "KOT")},
                  {"status", "SENT"},
                  {"order_reference", order["reference"]},
                  {"order_number", order["order_number"]},
                  {"order_type", order["order_type"]},
                  {"table", order["table_name"].is_null() ? Json("") : order["table_name"]},
                  {"station_ref", station ? (*station)["reference"] : Json()},
                  {"station", station ? (*station)["name"] : Json("")},
                  {"branch_ref", order.value("branch_ref", Json())},
                  {"created_at", utc_now_text()},
                  {"order_notes", order["notes"].is_null() ? Json("") : order["notes"]},
                  {"items", by_station[station_ref]}};
      tickets.push_back(ticket);
      made.push_back(public_view(ticket));
    }
    // A send that made no ticket leaves the status alone. KOT_SENT still counts as open, so more
    // items can be added and sent until checkout.
    if (!made.empty()) order["status"] = "KOT_SENT";
    return {200, Json{{"order_reference", order["reference"]}, {"tickets", made}}};
  });
}

void read_order(Call &call) {
  auto who = call.auth();
  if (!who) return;
  // The callback returns a cleaned copy of the order, so the answer below does not refer into the
  // document after the read has ended.
  std::optional<Json> order = call.sandbox.store().read([&](const Json &doc) -> std::optional<Json> {
    if (!doc.contains(kOrders)) return std::nullopt;
    for (const Json &o : doc[kOrders])
      if (mine(o, *who) && json_text(o["reference"]) == call.captures.at(0)) return public_view(o);
    return std::nullopt;
  });
  if (!order) return call.error(404, "Order not found.");
  call.reply(200, *order);
}

// The code of a branch reference from the branch list; empty when unknown.
std::string branch_code(const Json &doc, const std::string &branch_ref) {
  // The document is const here, and operator[] on a const Json must not be given a missing key,
  // hence the contains() tests before each step down.
  if (branch_ref.empty() || !doc.contains("lov") || !doc["lov"].contains("branches")) return {};
  for (const Json &b : doc["lov"]["branches"])
    if (json_text(b.value("key", Json())) == branch_ref) return json_text(b.value("code", Json()));
  return {};
}

// Reads the order with operator[] on a const Json, so these keys have to exist. create_order
// writes all of them, using null where a value does not apply; keep the two in step when adding a
// field.
Json restaurant_block(const Json &order) {
  return Json{{"order_number", order["order_number"]},
              {"order_type", order["order_type"]},
              {"table_name", order["table_name"]},
              {"table_reference", order["table_reference"]},
              {"guest_count", order["guest_count"]},
              {"customer_name", order["customer_name"]},
              {"mobile", order["mobile"]},
              {"delivery_address", order["delivery_address"]}};
}

// Runs in a fixed sequence within one store callback: replay check, session, credit and payment
// checks, sale creation, additions to the sale, posting, and last the marking of the order and its
// table. The order itself is not changed until the sale has been posted, so a refusal at any step
// leaves it open for another attempt.
void checkout(Call &call) {
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string key = json_text(body->value("idempotency_key", Json("")));
  // Unlike order creation, checkout insists on an idempotency key, because it takes payment and
  // the sale's own key is built from it.
  if (!call.require_fields(*body, {"terminal_ref", "session_ref", "idempotency_key"})) return;
  Json request = *body;
  request.erase("idempotency_key");

  std::pair<int, Json> answer{404, Json{{"detail", "Order not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);  // before the pointer into the orders: posting the sale appends to the stock arrays
    list_of(doc, "sales");
    // This pointer is used to the end of the callback, so nothing in between may add to or remove
    // from the orders array.
    Json *order = restaurant_find_in(doc, kOrders, "reference", call.captures.at(0), *who);
    if (!order) return;
    // Tested before the session, so a retry of a finished checkout still gets its stored answer
    // after the counter session has been closed. Key and body both have to match.
    if (json_text((*order)["status"]) == "PAID") {
      // The same checkout again answers as the first did; any other is refused.
      answer = json_text(order->value("checkout_key", Json(""))) == key &&
                       order->value("checkout_body", Json()) == request
                   ? std::make_pair(200, (*order)["checkout_answer"])
                   : std::make_pair(409, Json{{"detail", "This order is already paid."}});
      return;
    }
    const Json *session =
        restaurant_find_in(doc, "pos-sessions", "reference", json_text((*body)["session_ref"]), *who);
    if (!session) {
      answer = {404, Json{{"detail", "The selected counter session was not found."}}};
      return;
    }
    if (json_text(session->value("status", Json(""))) != "OPEN") {
      answer = {409, Json{{"detail", "The selected POS session is not open."}}};
      return;
    }
    // The session must belong to the terminal named in the request, otherwise the sale would be
    // booked on one counter's session under another terminal.
    if (json_text(session->value("terminal_ref", Json(""))) != json_text((*body)["terminal_ref"])) {
      answer = {409, Json{{"detail", "The selected counter session belongs to another terminal."}}};
      return;
    }
    const Micro credit = amount(body->value("credit_amount", Json("0")));
    const std::string customer_ref = json_text(body->value("customer_ref", Json()));
    if (credit < 0) {
      answer = {422, Json{{"detail", "Credit cannot be negative."}}};
      return;
    }
    // Credit needs someone to owe it, so the customer is looked up only when part of the bill is
    // on credit.
    if (credit > 0 && !restaurant_find_in(doc, "customers", "reference", customer_ref, *who)) {
      answer = {422, Json{{"detail", "Choose an active customer for a credit sale."}}};
      return;
    }
    Micro paid = 0;
    const Json payments = body->value("payments", Json::array());
    if (!payments.is_array()) {
      answer = {422, Json{{"detail", "Payments must be a list."}}};
      return;
    }
    // Adds up what is applied to the bill. Cash handed over beyond that travels in received_amount
    // and is used further down for the change.
    for (const Json &p : payments) paid += amount(p.value("amount", Json("0")));
    // Worked out again from the items instead of trusting the stored net_amount, so voided
    // quantities are taken into account at this moment.
    const Micro net = order_net(*order);
    // The match must be exact, with no tolerance: a total of 601.00 can be settled by payments of
    // 400 and credit of 201. Overpaying is refused as well as underpaying.
    if (paid + credit != net) {
      answer = {422, Json{{"detail", "Payments and credit must equal the order total of " +
                                         sandbox_amount_text(net) + "."}}};
      return;
    }
    Json lines = Json::array();
    for (const Json &item : (*order)["items"]) {
      const Micro qty = amount(item["quantity"]) - amount(item.value("voided_quantity", Json("0")));
      // An item that was voided completely gives no sale line.
      if (qty <= 0) continue;
      // A dish is sold in its product's own unit.
      Json unit_ref;
      // The first of sales_unit, unit and base_unit that is an object with a reference wins. The
      // null test on unit_ref stops later units from replacing it and lets the next be tried when
      // a unit has no reference.
      if (const Json *product = restaurant_find_in(doc, "catalog/products", "reference",
                                                   json_text(item["product_reference"]), *who))
        for (const char *key : {"sales_unit", "unit", "base_unit"})
          if (unit_ref.is_null() && product->contains(key) && (*product)[key].is_object())
            unit_ref = (*product)[key].value("reference", Json());
      lines.push_back(Json{{"product_ref", item["product_reference"]},
                           {"variant_ref", item.value("variant_reference", Json())},
                           {"unit_ref", unit_ref},
                           {"quantity", restaurant_quantity_text(qty)},
                           {"unit_price", item["unit_price"]},
                           {"discount_amount", "0"},
                           {"tax_rate", "0"}});
    }
    // The lines cover the dishes alone, while the payments also cover the delivery charge. The
    // difference is closed after creation, when the charge is added to the sale.
    Json sale_body{{"terminal_ref", (*body)["terminal_ref"]},
                   {"session_ref", (*body)["session_ref"]},
                   {"customer_ref", customer_ref.empty() ? Json() : Json(customer_ref)},
                   {"currency_code", "PKR"},
                   {"lines", lines},
                   {"payments", payments},
                   {"credit_amount", sandbox_amount_text(credit)}};
    // The prefix keeps checkout keys apart from the same key text used for a sale made elsewhere.
    // A 201 means that a new sale was created; the steps below that change or remove the sale
    // depend on that.
    auto created = sandbox_create_sale(doc, sale_body, *who, "RESTAURANT-" + key);
    if (created.first >= 300) {
      answer = created;
      return;
    }
    const std::string sale_ref = json_text(created.second["reference"]);
    // The delivery charge is part of what is paid; the sale carries the order it settles.
    for (Json &sale : list_of(doc, "sales"))
      if (created.first == 201 && mine(sale, *who) && json_text(sale["reference"]) == sale_ref) {
        // With dishes of 501.00 and a charge of 100.00 the sale's net becomes 601.00, the amount
        // the payments were checked against. It is done for a newly created sale alone, as adding
        // the charge to an existing one would count it twice.
        const Micro charge = amount(order->value("delivery_charge", Json("0")));
        sale["delivery_charge"] = sandbox_amount_text(charge);
        sale["net_amount"] = sandbox_amount_text(amount(sale["net_amount"]) + charge);
        sale["balance_amount"] = sale["net_amount"];
        sale["restaurant"] = restaurant_block(*order);
        // What the receipt prints besides the sale itself: who took it, where, and the change given.
        Micro change = 0;
        // A payment of 601 with 1000 received gives 399 in change. Without received_amount the
        // amount itself is used and the change is 0. The lower bound of zero keeps a smaller
        // received figure on one payment from reducing the change of another.
        for (const Json &p : payments)
          change += std::max<Micro>(0, amount(p.value("received_amount", p.value("amount", Json("0")))) -
                                           amount(p.value("amount", Json("0"))));
        sale["change_amount"] = sandbox_amount_text(change);
        sale["cashier"] = who->user.value("full_name", Json(who->username));
        sale["business_code"] = who->tenant_code;
        sale["branch_code"] = branch_code(doc, json_text(order->value("branch_ref", Json())));
      }
    // Must follow the additions above, so that the sale being posted already has the total that
    // includes the delivery charge.
    auto posted = sandbox_post_sale(doc, sale_ref, *who);
    if (posted.first >= 300) {
      // A refused bill stores nothing: no draft is left under its key, so the corrected bill can use it.
      if (created.first == 201) {
        // Only a sale created by this request is removed; one that was there before stays.
        Json &sales = list_of(doc, "sales");
        for (auto it = sales.begin(); it != sales.end(); ++it)
          if (mine(*it, *who) && json_text((*it)["reference"]) == sale_ref) {
            sales.erase(it);
            // Erasing invalidates the iterator, so the loop has to end here.
            break;
          }
      }
      answer = posted;
      return;
    }
    (*order)["status"] = "PAID";
    (*order)["paid_at"] = utc_now_text();
    (*order)["sale_reference"] = sale_ref;
    // Orders without a table hold a null table_reference, which finds no table, and nothing is
    // freed.
    if (Json *table =
            restaurant_find_in(doc, kTables, "reference", json_text((*order)["table_reference"]), *who))
      table->operator[]("status") = "AVAILABLE";
    // The answer is built once the order is marked paid, so the client sees the new status, and
    // before it is stored on the order, so it does not contain itself.
    Json result{{"sale", posted.second}, {"order", public_view(*order)}};
    // The sale does not pass through public_view, so its internal fields are taken out by hand
    // before the result is both stored and sent.
    result["sale"].erase("tenant_code");
    result["sale"].erase("idempotency_key");
    (*order)["checkout_key"] = key;
    (*order)["checkout_body"] = request;
    (*order)["checkout_answer"] = result;
    // The same result has just been saved as checkout_answer, so a retry receives the sale and
    // order as they were at this moment, even if the records change later.
    answer = {200, result};
  });
  call.reply(answer.first, answer.second);
}

// --- table hall, kitchen board, masters and the feature switch ---

// Seconds since a "YYYY-MM-DDTHH:MM:SSZ" time; 0 when it cannot be read or lies ahead.
long long seconds_since(const std::string &utc) {
  // Six numbers have to be read; the trailing Z is not checked. Zeroing the struct first gives the
  // fields that sscanf does not fill a defined value.
  std::tm tm{};
  if (std::sscanf(utc.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC. mktime would apply the server's time zone and shift each age
  // by its offset.
  const std::time_t then = timegm(&tm);
  const std::time_t now = std::time(nullptr);
  return then <= now ? static_cast<long long>(now - then) : 0;
}

// Writes the format that seconds_since reads, so a time stamped here can be turned back into an
// age. The text takes 20 characters for a four-digit year, which fits the buffer.
std::string utc_text(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Defined by the closing statuses, so OPEN, KOT_SENT, a missing status and any status added later
// count as open and keep the table occupied in the hall.
bool open_order(const Json &order) {
  const std::string status = json_text(order.value("status", Json("")));
  return status != "PAID" && status != "CANCELLED" && status != "VOID";
}

// One tile per active table of the branch: an open order makes it OCCUPIED and carries its figures.
void table_hall(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string branch = call.query("branch_ref");
  Json items = Json::array();
  call.sandbox.store().read([&](const Json &doc) {
    if (!doc.contains(kTables) || !doc[kTables].is_array()) return;
    // Indexes open orders by table first, so each table needs one lookup instead of a scan of the
    // orders. emplace keeps the first entry, so with two open orders on a table the earlier one in
    // the list is shown. The pointers refer into the document and are used only within this read.
    std::map<std::string, const Json *> open_by_table;
    if (doc.contains(kOrders) && doc[kOrders].is_array())
      for (const Json &o : doc[kOrders])
        if (mine(o, *who) && open_order(o) && !o.value("table_reference", Json()).is_null())
          open_by_table.emplace(json_text(o["table_reference"]), &o);
    for (const Json &t : doc[kTables]) {
      // A table without an active flag counts as active.
      if (!mine(t, *who) || !t.value("active", true)) continue;
      if (!branch.empty() && t.contains("branch_ref") && !t["branch_ref"].is_null() &&
          json_text(t["branch_ref"]) != branch)
        continue;
      const std::string ref = json_text(t["reference"]);
      // Filled as for a free table, showing the table's own status such as RESERVED; the order
      // fields keep these blanks unless an open order is found.
      Json tile{{"reference", ref},
                {"code", t.value("code", Json(""))},
                {"name", t.value("name", Json(""))},
                {"area", t.value("area", Json())},
                {"capacity", t.value("capacity", Json())},
                {"display_status", t.value("status", Json("AVAILABLE"))},
                {"order_number", ""},
                {"order_reference", ""},
                {"guest_count", Json()},
                {"amount", "0.00"}};
      auto it = open_by_table.find(ref);
      if (it != open_by_table.end()) {
        const Json &o = *it->second;
        // The open order overrides whatever status is stored on the table. This changes the tile
        // alone, not the table record.
        tile["display_status"] = "OCCUPIED";
        tile["order_number"] = o.value("order_number", Json(""));
        tile["order_reference"] = o["reference"];
        tile["guest_count"] = o.value("guest_count", Json());
        tile["amount"] = sandbox_amount_text(order_net(o));
      }
      items.push_back(tile);
    }
  });
  call.reply(200, Json{{"items", items}});
}

// Every ticket of the tenant (served ones included), narrowed by station and status when asked.
void kitchen_tickets(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string station = call.query("station_ref");
  const std::string status = call.query("status");
  Json items = Json::array();
  call.sandbox.store().read([&](const Json &doc) {
    if (!doc.contains(kTickets) || !doc[kTickets].is_array()) return;
    for (const Json &t : doc[kTickets]) {
      if (!mine(t, *who)) continue;
      if (!station.empty() && json_text(t.value("station_ref", Json())) != station) continue;
      if (!status.empty() && json_text(t.value("status", Json())) != status) continue;
      // A cleaned copy, so the age added below goes to the client and is not written into the
      // stored ticket.
      Json ticket = public_view(t);
      // Calculated on the server for each request, so the display does not depend on the clock of
      // the kitchen screen. A missing or unreadable time gives 0.
      ticket["elapsed_seconds"] = seconds_since(json_text(t.value("created_at", Json(""))));
      items.push_back(ticket);
    }
  });
  call.reply(200, Json{{"items", items}});
}

// Maps a status to those it may move to. Tickets only go forward: SENT may skip PREPARING, but
// SERVED is reached from READY alone. SERVED has no entry of its own, which makes it final.
const std::map<std::string, std::set<std::string>> kTicketMoves{
    {"SENT", {"PREPARING", "READY"}}, {"PREPARING", {"READY"}}, {"READY", {"SERVED"}}};

void ticket_status(Call &call) {
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string wanted = json_text(body->value("status", Json("")));
  // Separates a status that does not exist as a target, a validation error, from a real one that
  // the ticket cannot reach now, which answers 409 below.
  if (wanted != "PREPARING" && wanted != "READY" && wanted != "SERVED")
    return call.validation_error("status", "Choose PREPARING, READY or SERVED.");
  std::pair<int, Json> answer{404, Json{{"detail", "Kitchen ticket not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    Json *ticket = restaurant_find_in(doc, kTickets, "reference", call.captures.at(0), *who);
    if (!ticket) return;
    const std::string now_status = json_text(ticket->value("status", Json("")));
    auto moves = kTicketMoves.find(now_status);
    // Asking for the status the ticket already has is refused too, since no status lists itself: a
    // second READY on a READY ticket answers 409.
    if (moves == kTicketMoves.end() || !moves->second.count(wanted)) {
      answer = {409, Json{{"detail", "Ticket " + json_text((*ticket)["kot_number"]) + " is " + now_status +
                                         " and cannot move to " + wanted + "."}}};
      return;
    }
    (*ticket)["status"] = wanted;
    (*ticket)["status_changed_at"] = utc_now_text();
    answer = {200, public_view(*ticket)};
  });
  call.reply(answer.first, answer.second);
}

// Code and name present, capacity and status within their ranges; the first fault answers 422.
void check_master(Call &call, Json &record, bool table) {
  // Returns nothing; a fault shows only as the validation error put on the call. Each fault
  // returns at once, so at most one is answered.
  for (const char *field : {"code", "name"})
    if (json_text(record.value(field, Json(""))).empty())
      return call.validation_error(field,
                                   std::string("Please enter a ") + (field[0] == 'c' ? "code." : "name."));
  // Stations need just code and name; the remaining rules concern tables.
  if (!table) return;
  // The fallbacks for capacity and status repeat the collection defaults in register_restaurant,
  // so a record that leaves them out passes.
  const Json capacity = record.value("capacity", Json(4));
  // The type is tested before the value is read, so 4.5 and the text "4" are refused, not
  // converted.
  if (!capacity.is_number_integer() || capacity.get<long long>() < 1 || capacity.get<long long>() > 1000)
    return call.validation_error("capacity", "Capacity must be between 1 and 1000.");
  static const std::set<std::string> statuses{"AVAILABLE", "OCCUPIED", "RESERVED", "UNAVAILABLE"};
  if (!statuses.count(json_text(record.value("status", Json("AVAILABLE")))))
    return call.validation_error("status", "Choose a valid table status.");
}

// Creates each missing level on the way down and replaces a level that is not an object, so the
// caller always gets an object it can read or set. That changes the document, so call it inside a
// store write and drop the reference when the callback ends.
Json &tenant_profile(Json &doc, const std::string &tenant) {
  Json &all = doc["runtime-status"];
  if (!all.is_object()) all = Json::object();
  Json &status = all[tenant];
  if (!status.is_object()) status = Json::object();
  Json &profile = status["operating_profile"];
  if (!profile.is_object()) profile = Json::object();
  return profile;
}

void kot_setting(Call &call) {
  auto who = call.auth();
  if (!who) return;
  // A write is used although this only answers a question, because tenant_profile may have to
  // create the profile. A business that never set the switch reads as disabled.
  const bool enabled = call.sandbox.store().write(
      [&](Json &doc) { return tenant_profile(doc, who->tenant_code).value("kot_enabled", false) == true; });
  call.reply(200, Json{{"enabled", enabled}});
}

// The switch lives in the tenant's operating profile, so the runtime status follows it at once.
void save_kot_setting(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // Only a real boolean is accepted; 1 or the text "true" is refused.
  if (!body->contains("enabled") || !(*body)["enabled"].is_boolean())
    return call.validation_error("enabled", "Input should be a valid boolean");
  const bool enabled = (*body)["enabled"].get<bool>();
  call.sandbox.store().write(
      [&](Json &doc) { tenant_profile(doc, who->tenant_code)["kot_enabled"] = enabled; });
  call.reply(200, Json{{"enabled", enabled},
                       {"message", enabled ? "Restaurant / KOT features are enabled for this business."
                                           : "Restaurant / KOT features are disabled for this business."}});
}

// Seeded tickets give their age in minutes; they are stamped against the start of this server.
void stamp_seeded_tickets(Sandbox &sb) {
  // Taken once for all tickets, so their ages keep the distances given in the seed.
  const std::time_t now = std::time(nullptr);
  sb.store().write([&](Json &doc) {
    if (!doc.contains(kTickets) || !doc[kTickets].is_array()) return;
    for (Json &t : doc[kTickets]) {
      // Tickets made by send_kot carry no placed_minutes_ago and keep their own created_at.
      if (!t.is_object() || !t.contains("placed_minutes_ago") || !t["placed_minutes_ago"].is_number_integer())
        continue;
      // An age of 15 minutes puts created_at 900 seconds before now.
      t["created_at"] =
          utc_text(now - static_cast<std::time_t>(t["placed_minutes_ago"].get<long long>() * 60));
      // Dropping the field means a later run over the same records skips them instead of making
      // them look fresh again.
      t.erase("placed_minutes_ago");
    }
  });
}

void register_restaurant(Sandbox &sb) {
  // Runs before the routes are added, so the kitchen board finds a created_at on seeded tickets
  // from the first request.
  stamp_seeded_tickets(sb);
  sb.get("settings/business-features/kot", kot_setting);
  sb.put("settings/business-features/kot", save_kot_setting);
  sb.get("restaurant/table-hall", table_hall);
  sb.get("restaurant/kitchen/tickets", kitchen_tickets);
  sb.post("restaurant/kitchen/tickets/([^/]+)/status", ticket_status);
  // Create and versioned update of the masters (a stale version answers 409); the lists stay unpaged.
  CollectionOptions tables;
  tables.edit_permission = "ADMIN.SETTINGS.EDIT";
  tables.versioned = true;
  // A table's status follows its orders; the setup edits the rest.
  tables.life = Lifecycle::master("table");
  // Has to follow the assignment of the master lifecycle, which would otherwise overwrite it.
  tables.life.actions = {};
  tables.life.computed = {"status", "current_order_ref", "current_order_reference"};
  tables.defaults = Json{{"active", true}, {"status", "AVAILABLE"}, {"capacity", 4}, {"area", nullptr}};
  tables.before_save = [](Call &call, const AuthContext &, Json &record, bool) {
    // The flag asks for the capacity and status checks as well; the stations below pass false.
    check_master(call, record, true);
  };
  sb.register_collection(kTables, tables);
  CollectionOptions stations;
  stations.edit_permission = "ADMIN.SETTINGS.EDIT";
  stations.versioned = true;
  stations.life = Lifecycle::master("kitchen station");
  stations.life.actions = {};
  stations.defaults = Json{{"active", true}, {"is_default", false}, {"printer_name", nullptr}};
  stations.before_save = [](Call &call, const AuthContext &, Json &record, bool) {
    check_master(call, record, false);
  };
  sb.register_collection(kStations, stations);
  sb.get("restaurant/tables", [](Call &call) { reply_branch_list(call, kTables); });
  // Waiters get a list but no registered collection here, so this function adds no create or edit
  // route for them.
  sb.get("restaurant/waiters", [](Call &call) { reply_branch_list(call, kWaiters); });
  sb.get("restaurant/kitchen-stations", [](Call &call) { reply_branch_list(call, kStations); });
  sb.post("restaurant/orders", create_order);
  // The group in the path is what handlers read as captures.at(0). It cannot contain a slash, so
  // the reference ends before /items, /send-kot or /checkout.
  sb.get("restaurant/orders/([^/]+)", read_order);
  sb.post("restaurant/orders/([^/]+)/items", add_items);
  sb.post("restaurant/orders/([^/]+)/send-kot", send_kot);
  sb.post("restaurant/orders/([^/]+)/checkout", checkout);
}

// Constructing this object at program start hands over the registration function. Everything here
// sits in an unnamed namespace, so other source files cannot call register_restaurant by name.
SandboxRoutes restaurant_routes("restaurant", register_restaurant);

}  // namespace
