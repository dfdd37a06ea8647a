/*
 * Loads JSON seed data and keeps records in one in-memory document that the Store methods read and
 * change under a single mutex. load_seed_file parses the main file first and then folds the extra
 * files in through merge_seed, so later files win over earlier ones for plain values. Lookups by
 * field go through json_text, which lets a stored number match its text form. The getters here
 * hand out copies, so changing a result leaves the store as it was.
 */
#include "sandbox_store.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

void merge_seed(Json &into, const Json &from) {
  // Duplicates are kept: {"a":[1],"b":2} merged with {"a":[1],"b":3} gives {"a":[1,1],"b":3}.
  if (into.is_array() && from.is_array()) {
    for (const auto &item : from) into.push_back(item);
    return;
  }
  if (into.is_object() && from.is_object()) {
    for (auto it = from.begin(); it != from.end(); ++it) {
      if (into.contains(it.key()))
        merge_seed(into[it.key()], it.value());
      else
        into[it.key()] = it.value();
    }
    return;
  }
  // Mismatched kinds end up here too, so an array laid over an object replaces it whole, and a
  // null replaces a value.
  into = from;
}

namespace {

Json parse_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read seed file " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value, so the error below can
  // name the file.
  Json doc = Json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error("seed file is not valid JSON: " + path.string());
  if (!doc.is_object()) throw std::runtime_error("seed file must hold a JSON object: " + path.string());
  return doc;
}

}  // namespace

Json load_seed_file(const std::string &path_text) {
  const fs::path path(path_text);
  Json doc = parse_file(path);
  // For "seeds/base.json" this is the directory "seeds/base.d".
  const fs::path extra = path.parent_path() / (path.stem().string() + ".d");
  std::error_code ec;
  // The error_code form makes a missing directory plain false instead of an exception, so the
  // extra files are optional.
  if (fs::is_directory(extra, ec)) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(extra))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the merge result repeatable.
    std::sort(files.begin(), files.end());
    for (const auto &file : files) merge_seed(doc, parse_file(file));
  }
  return doc;
}

std::string new_reference() {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static const char *hex = "0123456789abcdef";
  std::string out = "r";
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string utc_now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the caller's struct, so threads do not share a static buffer.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string json_text(const Json &value) {
  // Strings skip dump(), which would add quotes; the number 5 and the string "5" both give "5".
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return value.dump();
}

Store::Store(Json doc) : doc_(std::move(doc)) {
  // Keeps the root an object: on an array or scalar root, doc_[key] in set and append would throw.
  if (!doc_.is_object()) doc_ = Json::object();
}

Json Store::snapshot() const {
  std::lock_guard lock(mutex_);
  return doc_;
}

void Store::replace(Json doc) {
  std::lock_guard lock(mutex_);
  doc_ = doc.is_object() ? std::move(doc) : Json::object();
}

Json Store::get(const std::string &key) const {
  std::lock_guard lock(mutex_);
  auto it = doc_.find(key);
  return it == doc_.end() ? Json() : *it;
}

void Store::set(const std::string &key, Json value) {
  std::lock_guard lock(mutex_);
  doc_[key] = std::move(value);
}

Json Store::append(const std::string &key, Json record) {
  std::lock_guard lock(mutex_);
  // A reference that is not a string, such as a number or null, is replaced as well; records that
  // are not objects are stored as they come.
  if (record.is_object() && (!record.contains("reference") || !record["reference"].is_string()))
    record["reference"] = new_reference();
  Json &list = doc_[key];
  // A member of another kind under this key is dropped for an empty array.
  if (!list.is_array()) list = Json::array();
  list.push_back(record);
  return record;
}

std::optional<Json> Store::find(const std::string &key, const std::string &field,
                                const std::string &value) const {
  std::lock_guard lock(mutex_);
  auto it = doc_.find(key);
  if (it == doc_.end() || !it->is_array()) return std::nullopt;
  for (const auto &record : *it)
    if (record.is_object() && record.contains(field) && json_text(record[field]) == value) return record;
  return std::nullopt;
}

bool Store::update(const std::string &key, const std::string &field, const std::string &value,
                   const std::function<void(Json &)> &fn) {
  std::lock_guard lock(mutex_);
  auto it = doc_.find(key);
  if (it == doc_.end() || !it->is_array()) return false;
  for (auto &record : *it) {
    if (record.is_object() && record.contains(field) && json_text(record[field]) == value) {
      // fn changes the stored record in place while the lock is held. Appending to the same list
      // from inside it could move the record and leave the reference dangling.
      fn(record);
      return true;
    }
  }
  return false;
}
