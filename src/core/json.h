#pragma once
// Records keep the server's key order (CSV columns, payload order), so the ordered variant throughout.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
