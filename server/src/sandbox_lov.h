#pragma once
// The lists of values the server serves under "lov/{name}": each names the list route of the records it
// offers, whose read permission it asks, and the context filters its pickers send.
#include <set>
#include <string>
#include <vector>

struct LovDeclaration {
  std::string name;
  // The list route of the records ("admin/users"); empty for shared reference data any signed-in user reads.
  std::string list_route;
  // Query members that narrow the list besides "search", "page", "page_size" and "status".
  std::set<std::string> filters;
  // The working-context lists: a caller without the list route's permission still gets the records it is
  // assigned to (its own company and branches), as every user picks its context in the header.
  bool own_records_without_permission = false;
};

const std::vector<LovDeclaration> &lov_declarations();
const LovDeclaration *lov_declaration(const std::string &name);
