/*
 * Builds a seed whose other demo data is untouched while its supplier list holds as many
 * predictable records as a bench asks for; a count of zero leaves the list empty.
 */
#pragma once
// The demo seed with its suppliers replaced by `count` generated ones, for the export benches.
#include "support/sandbox_fixture.h"

#include <cstdio>
#include <string>

namespace bench_support {
inline Json seed_with_suppliers(int count) {
  Json seed = SandboxFixture::demo_seed();
  Json suppliers = Json::array();
  for (int n = 1; n <= count; ++n) {
    char code[32];
    std::snprintf(code, sizeof code, "SUP-%05d", n);
    // The last four phone digits wrap: supplier 8999 gets 9999 and supplier 9000 gets 1000, so
    // phones can repeat while reference and code stay distinct.
    suppliers.push_back(Json{{"reference", "rs" + std::to_string(n)},
                             {"tenant_code", "DEMO"},
                             {"code", code},
                             {"name", "Supplier " + std::to_string(n)},
                             {"supplier_type", "LOCAL"},
                             {"primary_phone", "+92-21-3456-" + std::to_string(1000 + n % 9000)},
                             {"currency_code", "PKR"},
                             {"blocked", false},
                             {"status", "ACTIVE"},
                             {"version", 1}});
  }
  seed["suppliers"] = std::move(suppliers);
  return seed;
}
}  // namespace bench_support
