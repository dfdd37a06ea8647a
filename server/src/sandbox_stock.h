#pragma once
// Stock as the documents move it: balances by product, location, variant and batch (each with its
// average cost), the batch records the checkout sells from, and one ledger line per move. Every
// posting document (receipt, return, sale, opening stock, purchase) goes through here, inside the
// store write of its own route.
#include "sandbox.h"
#include "sandbox_amounts.h"

#include <optional>
#include <string>
#include <vector>

namespace stock {

using amounts::Micro;

// One quantity of a product going in (above zero) or out (below zero).
struct Move {
  std::string product_ref;
  Micro quantity = 0;
  std::string location_code;       // empty: wherever the product is held
  std::string variant_ref;         // empty: any variant (out), none (in)
  std::string batch_number;        // empty: earliest expiry first (out), none (in)
  std::optional<Micro> unit_cost;  // an in-move at a cost moves the average cost
  Json manufacturing_date;
  Json expiry_date;
  std::string transaction_type;  // the ledger's "GOODS_RECEIPT", "SALE", ...
  std::string document_number;
  // An undo: only the one row of this location, variant and batch (no batch means the row without one),
  // and an in-move it undoes that blended the row's average cost takes its cost back out.
  bool exact = false;
  Json undoes;  // the row `apply` answered for the move being undone
};

// Makes the arrays a move writes to. A new top-level member moves every other one, so a route calls
// this before it takes pointers into the store.
void prepare(Json &doc);
// What the rows a move out would take from hold.
Micro available(const Json &doc, const AuthContext &who, const Move &move);
// The refusal for the first product that keeps stock, allows no negative stock and holds less than the
// moves take out of it (the moves of one document summed); nothing when every move can be made.
std::optional<std::string> shortfall(const Json &doc, const AuthContext &who, const std::vector<Move> &moves);
// Applies a move. Products that keep no stock (services, menu items) are left alone. Answers the rows
// it changed: [{"location_code", "variant_reference", "batch_number", "quantity"}], the quantity signed
// as the move's, so a document that is undone can put back exactly what it took.
Json apply(Json &doc, const AuthContext &who, const Move &move);
// The exact inverse of the rows `apply` answered for a move of the product: each row gets back what the
// move changed, with the average cost it had before an in-move at a cost.
std::vector<Move> undo_moves(const std::string &product_ref, const Json &changed,
                             const std::string &transaction_type, const std::string &document_number);
// The code of a location given by reference; empty when there is none.
std::string location_code_of(const Json &doc, const AuthContext &who, const std::string &location_ref);
// The same location as lists show it: "CODE — Name" (the code alone when it has no name).
std::string location_shown_of(const Json &doc, const AuthContext &who, const std::string &location_ref);

}  // namespace stock
