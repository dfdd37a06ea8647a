#pragma once
// What a new product, customer or supplier holds before the values its maker gives, whether it is
// made by its form's create route or by an import row, so both give records of the seeded shape.
// The maker's values win: they are laid over these (or these fill only what the maker left out).
#include <nlohmann/json.hpp>

#include <string>

namespace new_records {

using Json = nlohmann::ordered_json;

const Json &product_defaults();
const Json &customer_defaults();
const Json &customer_group_defaults();
const Json &supplier_defaults();
const Json &location_defaults();

// Sets each member of `defaults` that `record` does not hold.
void fill_missing(Json &record, const Json &defaults);

// Members an import row never sets: which record it is and whose, and what the store keeps of it.
bool row_cannot_set(const std::string &key);
// After an import row has updated `record`: its version moves on, so an open edit of it is stale, and
// its update time is now.
void mark_imported_update(Json &record);

// One event at the head of a product's audit trail (`audit`, the trail so far), with its updated
// members; the trail keeps the latest ten.
void note_product_activity(Json &product, Json audit, const std::string &by, const std::string &action);

// The figures a customer list shows, kept in step with the credit limit.
void settle_credit(Json &customer);

// What a variant holds of its product: references, code, display, unit and stock tracking.
void variant_product_members(Json &variant, const Json &product);

// A customer's group as the customer form reads it, {reference, code, name}; null when `code` names
// no group of the tenant.
Json customer_group_by_code(const Json &doc, const std::string &tenant, const std::string &code);

// A customer from an import row: the code and name under both names, the group its code names and
// the credit figures.
void settle_imported_customer(const Json &doc, Json &customer);

}  // namespace new_records
