#pragma once
// Records keep the server's key order (CSV columns, payload order), so the ordered variant throughout.
#include <nlohmann/json.hpp>

#include <string_view>

using Json = nlohmann::ordered_json;
// Compiled once, in json.cpp: every file that uses a Json would otherwise instantiate its members again.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;

// Deeper documents are refused: copying or destroying one nested much deeper recurses once per level.
inline constexpr int JSON_MAX_DEPTH = 128;

// True when no array or object in `text` is nested more than `max_depth` levels (strings are skipped).
// Linear, and safe for any input, JSON or not.
bool json_depth_within(std::string_view text, int max_depth = JSON_MAX_DEPTH);

// Outside input as JSON: the parsed value, or a discarded value (is_discarded()) when `text` is not
// JSON or nests deeper than `max_depth`. Never throws for the input.
Json parse_json_limited(std::string_view text, int max_depth = JSON_MAX_DEPTH);
