#pragma once
// Small record and text helpers several route files use.
#include "sandbox_store.h"

#include <initializer_list>
#include <string>
#include <string_view>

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
// The image type an uploaded file declares ("image/jpg" read as "image/jpeg") when it is one of
// `accepted` ("image/png", "image/jpeg", "image/webp") and the bytes begin with that type's signature;
// else empty.
std::string signed_image_type(const std::string &bytes, std::string declared,
                              std::initializer_list<std::string_view> accepted);

}  // namespace helpers
