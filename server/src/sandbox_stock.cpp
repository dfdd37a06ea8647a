/*
 * Moves product quantities in and out of stock inside one JSON document, keeping balance rows,
 * batch records and a ledger in step. Callers need prepare first, so the arrays exist before
 * references into the document are taken, then shortfall for the whole set of moves, then apply
 * for each one, as apply itself refuses nothing. apply returns the rows it changed, and undo_moves
 * turns that record into reverse moves for apply. Everything works on the document the caller
 * holds, without a lock of its own, and counts only records that mine accepts.
 */
#include "sandbox_stock.h"

#include "sandbox_helpers.h"
#include "sandbox_journal.h"
#include "sandbox_records.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace stock {

namespace {

using helpers::text_of;
using records::mine;

// Keys of top-level arrays in the store.
const char *const kBalances = "inventory/stock/balances";
const char *const kBatches = "stock-batches";
const char *const kLedger = "inventory/stock/ledger";

// Returns a pointer into doc, good only until the product list changes or a new top-level member
// moves it. Null stands for an empty reference as well as an unknown one.
const Json *stock_product_of(const Json &doc, const AuthContext &who, const std::string &ref) {
  const auto list = doc.find("catalog/products");
  if (ref.empty() || list == doc.end() || !list->is_array()) return nullptr;
  for (const Json &p : *list)
    if (mine(p, who) && text_of(p, "reference") == ref) return &p;
  return nullptr;
}

// Only an explicit boolean false turns stock keeping off; a missing flag or one of another type
// counts as kept.
bool keeps_stock(const Json &product) {
  const Json flag = product.value("track_stock", Json(true));
  return !flag.is_boolean() || flag.get<bool>();
}

// The default is the strict one: a missing flag means no. A flag kept as text counts as yes unless
// it is empty or "0".
bool allows_negative(const Json &product) {
  const Json flag = product.value("allow_negative_stock", Json(false));
  return flag.is_boolean() ? flag.get<bool>() : !json_text(flag).empty() && json_text(flag) != "0";
}

std::string stock_display_of(const Json &record) {
  const std::string code = text_of(record, "code"), name = text_of(record, "name");
  return name.empty() ? code : code + " \u2014 " + name;
}

// The reference decides when the row has one, even if the codes agree. The code is compared only
// for rows kept without a reference.
bool same_product(const Json &row, const Json &product) {
  const std::string ref = text_of(row, "product_ref");
  return ref.empty() ? text_of(row, "product_code") == text_of(product, "code")
                     : ref == text_of(product, "reference");
}

// A balance row a move out may take from: the product's, at the move's location, variant and batch
// where the move names them.
bool takes_from(const Json &row, const Json &product, const Move &move) {
  // An empty field of the move means "any" here. A row with no location_code at all serves every
  // location, but a row without a variant or batch does not serve a move that names one.
  if (!same_product(row, product)) return false;
  if (!move.location_code.empty() && row.contains("location_code") &&
      text_of(row, "location_code") != move.location_code)
    return false;
  if (!move.variant_ref.empty() && text_of(row, "variant_reference") != move.variant_ref) return false;
  if (!move.batch_number.empty() && text_of(row, "batch_number") != move.batch_number) return false;
  return true;
}

// The one row a move in adds to: the same product, location, variant and batch.
bool holds_exactly(const Json &row, const Json &product, const Move &move) {
  // Here an empty field of the move means "none": a move without a batch skips rows that have one,
  // whereas takes_from would accept them. Incoming goods thus never blend into another batch's
  // row.
  return same_product(row, product) && text_of(row, "location_code") == move.location_code &&
         text_of(row, "variant_reference") == move.variant_ref &&
         text_of(row, "batch_number") == move.batch_number;
}

// Takes the first record of the batch, whatever its location, and gives empty text when there is
// none. The const_cast only satisfies items_of, which adds nothing to the document.
std::string expiry_of(const Json &doc, const AuthContext &who, const Json &product,
                      const std::string &batch) {
  for (const Json &b : records::items_of(const_cast<Json &>(doc), kBatches))
    if (mine(b, who) && text_of(b, "product_ref") == text_of(product, "reference") &&
        text_of(b, "batch_number") == batch)
      return text_of(b, "expiry_date");
  return {};
}

// The batch record of the product's batch at the location (a record without a location serves any).
Json *batch_record(Json &doc, const AuthContext &who, const Json &product, const std::string &batch,
                   const std::string &location) {
  for (Json &b : records::items_of(doc, kBatches))
    if (mine(b, who) && text_of(b, "product_ref") == text_of(product, "reference") &&
        text_of(b, "batch_number") == batch &&
        (location.empty() || !b.contains("location_code") || text_of(b, "location_code") == location))
      return &b;
  return nullptr;
}

// Adds a signed quantity to the batch's record, so that it follows the balance row. A record that
// exists may go below zero: 5 held and -7 moved leaves -2.
void move_batch(Json &doc, const AuthContext &who, const Json &product, const Move &move,
                const std::string &batch, const std::string &location, Micro quantity) {
  if (batch.empty()) return;
  if (Json *held = batch_record(doc, who, product, batch, location)) {
    (*held)["available_quantity"] =
        amounts::quantity_text(amounts::or_zero(held->value("available_quantity", Json("0"))) + quantity);
    // Goods coming in may supply a missing expiry date but never overwrite one already recorded.
    if (quantity > 0 && held->value("expiry_date", Json()).is_null() && !move.expiry_date.is_null())
      (*held)["expiry_date"] = move.expiry_date;
    return;
  }
  // Goods going out of a batch with no record leave the batch list alone; only an arrival creates
  // a record. The loop in apply relies on this, as nothing is appended while it walks its row
  // pointers.
  if (quantity <= 0) return;
  records::list_of(doc, kBatches)
      .push_back(Json{{"reference", new_reference()},
                      {"tenant_code", who.tenant_code},
                      {"product_ref", text_of(product, "reference")},
                      {"batch_number", batch},
                      {"available_quantity", amounts::quantity_text(quantity)},
                      {"manufacturing_date", move.manufacturing_date},
                      {"expiry_date", move.expiry_date},
                      {"location_code", location}});
}

// Builds the row without adding it to the document; the caller appends it and then books the
// quantity.
Json new_row(const Json &doc, const AuthContext &who, const Json &product, const Move &move) {
  std::string location_shown = move.location_code, company, branch;
  if (const auto list = doc.find("inventory/locations"); list != doc.end() && list->is_array())
    for (const Json &l : *list)
      if (mine(l, who) && text_of(l, "code") == move.location_code) {
        // The bare code set above remains the shown text when no location record matches.
        location_shown = stock_display_of(l);
        company = helpers::first_word(text_of(l, "company"));
        branch = text_of(l, "branch_code").empty() ? helpers::first_word(text_of(l, "branch"))
                                                   : text_of(l, "branch_code");
      }
  // A product held elsewhere already names its company and branch.
  for (const Json &row : records::items_of(const_cast<Json &>(doc), kBalances))
    if (mine(row, who) && same_product(row, product)) {
      // Fills gaps only: what the location record gave wins, then the first of the product's rows
      // that has a value.
      if (company.empty()) company = text_of(row, "company_code");
      if (branch.empty()) branch = text_of(row, "branch_code");
    }
  Json variant_shown;
  if (!move.variant_ref.empty())
    if (const auto list = doc.find("catalog/variants"); list != doc.end() && list->is_array())
      for (const Json &v : *list)
        if (mine(v, who) && text_of(v, "reference") == move.variant_ref)
          variant_shown = v.value("code", Json());
  // Quantity starts at zero because apply books the move through add_to afterwards; a starting
  // amount would count twice. A missing variant or batch is kept as null, which must read back as
  // empty text for holds_exactly to find the row again.
  return Json{{"reference", new_reference()},
              {"tenant_code", who.tenant_code},
              {"product", stock_display_of(product)},
              {"product_code", text_of(product, "code")},
              {"product_ref", text_of(product, "reference")},
              {"company_code", company},
              {"branch_code", branch},
              {"location_code", move.location_code},
              {"location", location_shown},
              {"variant", variant_shown},
              {"variant_reference", move.variant_ref.empty() ? Json() : Json(move.variant_ref)},
              {"batch_number", move.batch_number.empty() ? Json() : Json(move.batch_number)},
              {"quantity", "0"},
              {"average_cost", move.unit_cost ? Json(amounts::text(*move.unit_cost)) : Json("0.00")}};
}

Micro quantity_of(const Json &row) { return amounts::or_zero(row.value("quantity", Json("0"))); }

// Keeps a moving average cost. 10 held at 5.00 plus 10 arriving at 7.00 gives (50 + 70) / 20 =
// 6.00. Moves out, and arrivals without a cost, change the quantity alone.
void add_to(Json &row, Micro quantity, const std::optional<Micro> &unit_cost) {
  const Micro before = quantity_of(row);
  if (quantity > 0 && unit_cost) {
    const Micro held_cost = amounts::or_zero(row.value("average_cost", Json("0")));
    // With nothing held, or less than nothing, the new cost is taken whole. This also keeps the
    // divisor above zero: -5 held and 5 arriving would divide by 0.
    const Micro average =
        before > 0 ? amounts::mul_div(amounts::mul(before, held_cost) + amounts::mul(quantity, *unit_cost),
                                      amounts::kMicro, before + quantity)
                   : *unit_cost;
    row["average_cost"] = amounts::text(average);
  }
  row["quantity"] = amounts::quantity_text(before + quantity);
}

// Takes an undone in-move's cost back out of the row's average: the average it had before when nothing
// has blended into it since, else what is left once the undone goods at their cost are taken out.
void restore_cost(Json &row, Micro held_before, const Json &undone) {
  // Costs are recorded only for arrivals that carried one, so undoing anything else leaves the
  // average alone.
  if (!undone.is_object() || !undone.contains("average_cost_before")) return;
  // Read after add_to has taken the goods out, so this is what remains, while held_before is what
  // was there before the undo.
  const Micro left = quantity_of(row);
  if (left <= 0 ||
      json_text(row.value("average_cost", Json())) == json_text(undone.value("average_cost_after", Json()))) {
    // Undoing the arrival from 5.00 to 6.00 while the row still shows 6.00 puts back the recorded
    // 5.00 exactly, with no division to round it.
    row["average_cost"] = undone["average_cost_before"];
    return;
  }
  // Say 10 at 5.00, then 10 at 7.00, then 10 at 9.00 gave 30 at 7.00. Undoing the second arrival
  // leaves 20 worth 210 - 70 = 140, again 7.00.
  const Micro quantity = held_before - left;
  const Micro value = amounts::mul(held_before, amounts::or_zero(row.value("average_cost", Json("0")))) -
                      amounts::mul(quantity, amounts::or_zero(undone.value("unit_cost", Json("0"))));
  // The value left can fall below zero when the undone goods cost more than the blended average,
  // so the result is held at 0 or above.
  row["average_cost"] = amounts::text(std::max<Micro>(0, amounts::mul_div(value, amounts::kMicro, left)));
}

}  // namespace

// Takes the array apply returned and gives one move per row it touched, so goods drawn from two
// batches go back to those two batches. Anything but an array gives no moves.
std::vector<Move> undo_moves(const std::string &product_ref, const Json &changed,
                             const std::string &transaction_type, const std::string &document_number) {
  std::vector<Move> moves;
  for (const Json &row : changed.is_array() ? changed : Json::array()) {
    Move m;
    m.product_ref = product_ref;
    // The sign flips: an entry of -3, taken out, becomes an arrival of 3. No unit cost is set, so
    // goods coming back leave the row's average as it is.
    m.quantity = -amounts::or_zero(row.value("quantity", Json("0")));
    m.location_code = json_text(row.value("location_code", Json("")));
    m.variant_ref = json_text(row.value("variant_reference", Json()));
    m.batch_number = json_text(row.value("batch_number", Json()));
    m.transaction_type = transaction_type;
    m.document_number = document_number;
    // Sends apply to the one row the entry names, even for a negative quantity, instead of
    // spreading it over rows by expiry.
    m.exact = true;
    // Carries the recorded costs along for restore_cost.
    m.undoes = row;
    moves.push_back(std::move(m));
  }
  return moves;
}

void prepare(Json &doc) {
  // With these arrays in place, the list_of calls inside apply add no top-level member, and the
  // reference it holds to the balances stays good.
  for (const char *key : {kBalances, kBatches, "stock-serials", kLedger}) records::list_of(doc, key);
  journal::prepare(doc);
}

// Rows below zero count against the others: 5 and -2 give 3. An exact move sees just its own row,
// matching where apply would book it.
Micro available(const Json &doc, const AuthContext &who, const Move &move) {
  const Json *product = stock_product_of(doc, who, move.product_ref);
  if (!product) return 0;
  Micro held = 0;
  for (const Json &row : records::items_of(const_cast<Json &>(doc), kBalances))
    if (mine(row, who) && (move.exact ? holds_exactly(row, *product, move) : takes_from(row, *product, move)))
      held += quantity_of(row);
  return held;
}

// Gives the message for the first shortage, or nothing when every move can be met. It changes no
// record, so the whole set can be tested before any of it is applied.
std::optional<std::string> shortfall(const Json &doc, const AuthContext &who,
                                     const std::vector<Move> &moves) {
  std::map<std::tuple<std::string, std::string, std::string, std::string>, Micro> wanted;
  // Remembers the order in which the moves came, since the map sorts its keys; the message then
  // names the first short line of the document.
  std::vector<const Move *> order;
  for (const Move &m : moves) {
    // Arrivals in the same set do not count towards what may be taken.
    if (m.quantity >= 0) continue;
    const auto key = std::make_tuple(m.product_ref, m.location_code, m.variant_ref, m.batch_number);
    if (!wanted.count(key)) order.push_back(&m);
    // Adds up moves with the same product, location, variant and batch. Two lines of 3 against 5
    // held would each pass alone, but together ask for 6 and are refused.
    wanted[key] -= m.quantity;
  }
  for (const Move *m : order) {
    const Json *product = stock_product_of(doc, who, m->product_ref);
    // An unknown product is passed over here, and apply does nothing for it either.
    if (!product || !keeps_stock(*product) || allows_negative(*product)) continue;
    const Micro asked =
        wanted[std::make_tuple(m->product_ref, m->location_code, m->variant_ref, m->batch_number)];
    const Micro held = available(doc, who, *m);
    if (asked > held)
      return "Not enough stock of " + stock_display_of(*product) +
             (m->batch_number.empty() ? "" : " batch " + m->batch_number) + ": " +
             amounts::quantity_text(std::max<Micro>(held, 0)) + " available, " +
             amounts::quantity_text(asked) + " asked.";
  }
  return std::nullopt;
}

// Books one move: a positive quantity comes in, a negative one goes out. The result lists each
// change to a row, which undo_moves needs to reverse the move later.
Json apply(Json &doc, const AuthContext &who, const Move &move) {
  Json changed = Json::array();
  const auto note = [&](const Json &row, Micro quantity, const Json &cost_before = Json()) {
    Json entry{{"location_code", row.value("location_code", Json(""))},
               {"variant_reference", row.value("variant_reference", Json())},
               {"batch_number", row.value("batch_number", Json())},
               {"quantity", amounts::quantity_text(quantity)}};
    // Cost fields are written only for an arrival with a unit cost; restore_cost takes their
    // absence as nothing to restore.
    if (!cost_before.is_null() && move.unit_cost) {
      entry["unit_cost"] = amounts::text(*move.unit_cost, 6);
      entry["average_cost_before"] = cost_before;
      entry["average_cost_after"] = row.value("average_cost", Json());
    }
    changed.push_back(std::move(entry));
  };
  const Json *found = stock_product_of(doc, who, move.product_ref);
  // No ledger line is written in these cases, and the empty array yields no undo moves.
  if (!found || !keeps_stock(*found) || move.quantity == 0) return changed;
  // A copy, so the product stays readable whatever the writes below do to the document.
  const Json product = *found;
  Json &balances = records::list_of(doc, kBalances);
  std::vector<std::string> touched_locations;
  if (move.quantity > 0 || move.exact) {
    // In, or an undo: the one row of the move's location, variant and batch (an undo may take it below zero).
    Json *row = nullptr;
    // The test on row keeps the first match, as the loop runs on to the end.
    for (Json &r : balances)
      if (!row && mine(r, who) && holds_exactly(r, product, move)) row = &r;
    if (!row) {
      // Appending may move the array's elements, so the pointer is taken from back() afterwards.
      balances.push_back(new_row(doc, who, product, move));
      row = &balances.back();
    }
    // Cost and quantity are both read before add_to overwrites them; the undo record and
    // restore_cost need the earlier values.
    const Json cost_before = row->value("average_cost", Json("0.00"));
    const Micro held_before = quantity_of(*row);
    add_to(*row, move.quantity, move.quantity > 0 ? move.unit_cost : std::nullopt);
    // Has to follow add_to, because restore_cost reads the remaining quantity from the row.
    if (move.quantity < 0) restore_cost(*row, held_before, move.undoes);
    note(*row, move.quantity, move.quantity > 0 ? cost_before : Json());
    move_batch(doc, who, product, move, move.batch_number, move.location_code, move.quantity);
    touched_locations.push_back(move.location_code);
  } else {
    // Out of the rows that hold it: batches that expire first, then in the order they are kept.
    std::vector<Json *> rows;
    for (Json &r : balances)
      if (mine(r, who) && takes_from(r, product, move)) rows.push_back(&r);
    // Dates are compared as text, which follows time for year-month-day values. Rows without a
    // batch or an expiry date have empty text and so go first; the stable sort keeps ties in
    // stored order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Json *a, const Json *b) {
      const std::string ea = text_of(*a, "batch_number").empty()
                                 ? ""
                                 : expiry_of(doc, who, product, text_of(*a, "batch_number"));
      const std::string eb = text_of(*b, "batch_number").empty()
                                 ? ""
                                 : expiry_of(doc, who, product, text_of(*b, "batch_number"));
      return ea < eb;
    });
    Micro left = -move.quantity;
    for (Json *r : rows) {
      if (left <= 0) break;
      // A row at or below zero gives nothing. Taking 7 from rows of 5 and 4 uses 5 from the first
      // and 2 from the second, and notes each separately.
      const Micro take = std::min(left, std::max<Micro>(quantity_of(*r), 0));
      if (take <= 0) continue;
      add_to(*r, -take, std::nullopt);
      note(*r, -take);
      move_batch(doc, who, product, move, text_of(*r, "batch_number"), text_of(*r, "location_code"), -take);
      touched_locations.push_back(text_of(*r, "location_code"));
      left -= take;
    }
    // What no row could cover. Whether the product may go negative is not checked here; shortfall
    // has to have settled that beforehand.
    if (left > 0) {
      // Below zero, as a product that allows it may go: on the first row, or a new one.
      Json *r = rows.empty() ? nullptr : rows.front();
      // The first row may already have been drained above and then has two entries in the result:
      // 5 held and 7 taken gives -5 and -2, which an undo adds back in full.
      if (!r) {
        balances.push_back(new_row(doc, who, product, move));
        r = &balances.back();
      }
      add_to(*r, -left, std::nullopt);
      note(*r, -left);
      move_batch(doc, who, product, move, text_of(*r, "batch_number"), text_of(*r, "location_code"), -left);
      touched_locations.push_back(text_of(*r, "location_code"));
    }
  }
  // One ledger line per move, the running quantity being the product's at the location.
  std::sort(touched_locations.begin(), touched_locations.end());
  touched_locations.erase(std::unique(touched_locations.begin(), touched_locations.end()),
                          touched_locations.end());
  // Goods drawn from several locations fall back to the move's own location. If that is empty, the
  // total below covers every location.
  const std::string location = touched_locations.size() == 1 ? touched_locations.front() : move.location_code;
  // Summed after the rows were changed, so it includes this move, and it spans all variants and
  // batches of the product.
  Micro running = 0;
  for (const Json &r : balances)
    if (mine(r, who) && same_product(r, product) &&
        (location.empty() || text_of(r, "location_code") == location))
      running += quantity_of(r);
  // Of quantity_in and quantity_out one is zero, since the maximum with 0 drops the side the sign
  // does not match.
  records::list_of(doc, kLedger)
      .push_back(Json{{"reference", new_reference()},
                      {"tenant_code", who.tenant_code},
                      {"transaction_at", utc_now_text()},
                      {"transaction_type", move.transaction_type},
                      {"document_number", move.document_number},
                      {"product", stock_display_of(product)},
                      {"product_code", text_of(product, "code")},
                      {"location", location},
                      {"quantity_in", amounts::quantity_text(std::max<Micro>(move.quantity, 0))},
                      {"quantity_out", amounts::quantity_text(std::max<Micro>(-move.quantity, 0))},
                      {"running_quantity", amounts::quantity_text(running)}});
  return changed;
}

namespace {
const Json *location_of(const Json &doc, const AuthContext &who, const std::string &location_ref) {
  if (location_ref.empty()) return nullptr;
  if (const auto list = doc.find("inventory/locations"); list != doc.end() && list->is_array())
    for (const Json &l : *list)
      if (mine(l, who) && text_of(l, "reference") == location_ref) return &l;
  return nullptr;
}
}  // namespace

// Empty text covers both an empty reference and an unknown one. Put into a move out that is not
// exact, it means any location, so a caller who needs a particular one must test for it.
std::string location_code_of(const Json &doc, const AuthContext &who, const std::string &location_ref) {
  const Json *location = location_of(doc, who, location_ref);
  return location ? text_of(*location, "code") : std::string();
}

// Gives the code and name for display; compare or store location_code_of instead, as the rows are
// matched by the bare code.
std::string location_shown_of(const Json &doc, const AuthContext &who, const std::string &location_ref) {
  const Json *location = location_of(doc, who, location_ref);
  return location ? stock_display_of(*location) : std::string();
}

}  // namespace stock
