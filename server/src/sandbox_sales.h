#pragma once
// Sale posting shared with the other selling routes (the restaurant checkout): both run inside a
// store write, on the document the caller holds.
#include "sandbox.h"

#include <optional>
#include <string>
#include <utility>

// What POST "sales" does with a payload ("terminal_ref" and a non-empty "lines" required): the new
// draft sale (201), the stored one for a key already used (200), or a refusal with its status.
std::pair<int, Json> sandbox_create_sale(Json &doc, const Json &body, const AuthContext &who,
                                         const std::string &key);
// What POST "sales/{reference}/checkout" does: the posted sale (200) or a refusal.
std::pair<int, Json> sandbox_post_sale(Json &doc, const std::string &reference, const AuthContext &who);

// Exact amounts in millionths, as the sales routes compute them.
using SandboxMicro = __int128;
inline constexpr SandboxMicro kSandboxMicro = 1000000;
// A JSON number or decimal text; nothing for anything else.
std::optional<SandboxMicro> sandbox_parse_amount(const Json &value);
// Plain text with `places` decimals, half up.
std::string sandbox_amount_text(SandboxMicro value, int places = 2);
