#pragma once
// Small record and text helpers several route files use.
#include "sandbox_store.h"

#include <string>

namespace helpers {

// `text` in lower case (ASCII).
std::string lower(std::string text);
// The first space-separated word of `s`; empty when there is none.
std::string first_word(const std::string &s);
// The member `key` of an object, else null.
const Json &member(const Json &doc, const char *key);
// The member `key` of an object as text; empty when it is missing.
std::string text_of(const Json &record, const char *key);
// A record of the tenant, or one without a tenant (shared reference data).
bool of_tenant(const Json &record, const std::string &tenant);
// The record as answered: without its tenant.
Json public_record(Json record);
// Stored files are kept as base64 text in the store (JSON holds no raw bytes).
std::string base64_encode(const std::string &bytes);
std::string base64_decode(const std::string &text);

}  // namespace helpers
