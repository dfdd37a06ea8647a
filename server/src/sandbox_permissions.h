#pragma once
// The permission guard: one table of the code each API request needs, checked before its handler
// runs, as a real server checks every request whatever the client shows.
#include <optional>
#include <string>
#include <vector>

class Call;

// What a request needs: any one of the codes; no codes means any signed-in caller.
struct PermissionNeed {
  std::vector<std::string> any_of;
};

// The need of a request path below /api/v1/; nothing for the routes the table leaves open (sign-in,
// health, updates) or to their handler (lists of values, reports, import jobs).
std::optional<PermissionNeed> permission_need(const std::string &method, const std::string &route);

// Answers 401 or 403 and returns false when the caller may not make the request.
bool permission_guard(Call &call, const std::string &method);

// The code that governs creating and changing the records under `path` ("catalog/products").
std::string write_permission(const std::string &path);
