/*
 * Small stateless helpers for reading JSON records, splitting text, coding base64 and checking
 * image bytes. The record readers tolerate a wrong shape: a missing key or a non-object gives a
 * null value, empty text or false. Base64 and image checks work on raw bytes held in strings, and
 * the image check reports failure as an empty string.
 */
#include "sandbox_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace helpers {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string first_word(const std::string &s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  // With no later space, find gives npos; npos - b is still past the end, so substr takes the
  // rest.
  return s.substr(b, s.find(' ', b) - b);
}

// The result refers into doc or to a shared null, so doc must outlive it.
const Json &member(const Json &doc, const char *key) {
  static const Json none;
  return doc.is_object() && doc.contains(key) ? doc[key] : none;
}

std::string text_of(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? json_text(record[key]) : std::string();
}

// A record without a tenant_code belongs to every tenant; a non-object belongs to none.
bool of_tenant(const Json &record, const std::string &tenant) {
  return record.is_object() &&
         (!record.contains("tenant_code") || json_text(record["tenant_code"]) == tenant);
}

Json public_record(Json record) {
  record.erase("tenant_code");
  return record;
}

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const std::string &in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kBase64Alphabet[(v >> k) & 63];
  }
  // One or two bytes remain, padded to four characters: "A" (0x41) gives "QQ==".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(const std::string &in) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : in) {
    const char *at = std::strchr(kBase64Alphabet, c);
    // strchr also matches the alphabet's terminator, hence the NUL test; characters outside the
    // alphabet are skipped, not rejected.
    if (c == '=' || !at || c == '\0') continue;
    v = (v << 6) | static_cast<unsigned>(at - kBase64Alphabet);
    bits += 6;
    // Leftover bits are dropped: "QQ==" carries 12, giving one byte and four unused.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xff);
    }
  }
  return out;
}

std::string signed_image_type(const std::string &bytes, std::string type,
                              std::initializer_list<std::string_view> accepted) {
  if (type == "image/jpg") type = "image/jpeg";
  if (std::find(accepted.begin(), accepted.end(), type) == accepted.end()) return {};
  auto has_at = [&](std::size_t at, std::string_view mark) {
    return bytes.size() >= at + mark.size() && bytes.compare(at, mark.size(), mark) == 0;
  };
  bool signed_ok = false;
  if (type == "image/png") signed_ok = has_at(0, std::string_view("\x89PNG\r\n\x1a\n", 8));
  if (type == "image/jpeg") signed_ok = has_at(0, "\xff\xd8\xff");
  // Bytes 4 to 7 hold the RIFF size, which varies and is not compared.
  if (type == "image/webp") signed_ok = bytes.size() > 12 && has_at(0, "RIFF") && has_at(8, "WEBP");
  return signed_ok ? type : std::string();
}

}  // namespace helpers
