/*
 * Measures nesting in one pass over the raw text before the parser runs, so a document that is too
 * deep never becomes a tree.
 */
#include "core/json.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;

bool json_depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped: in "a\"[" the escaped quote does not end the
      // string, so the bracket is not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // Unbalanced closers make the text invalid; the parser reports that.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

Json parse_json_limited(std::string_view text, int max_depth) {
  if (!json_depth_within(text, max_depth)) return Json(Json::value_t::discarded);
  // The last argument turns parser exceptions off, so invalid text also yields a discarded value.
  return Json::parse(text.begin(), text.end(), nullptr, false);
}
