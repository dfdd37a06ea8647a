#pragma once
// The substitute server's records: one JSON document behind one lock, and the seed loader.
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

using Json = nlohmann::ordered_json;

// Merges `from` into `into`: arrays are concatenated, objects merged member by member (recursively),
// anything else replaced.
void merge_seed(Json &into, const Json &from);

// Reads a seed file and merges every "{stem}.d/*.json" beside it (in name order) into it.
// Throws std::runtime_error naming the file that cannot be read or parsed.
Json load_seed_file(const std::string &path);

// A fresh opaque reference ("r" and 24 hex digits).
std::string new_reference();
// UTC now as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_text();

class Store {
 public:
  explicit Store(Json doc = Json::object());

  // Runs `fn` on the document under the store's lock. The lock is recursive, so a callback may use the
  // store's other members; it must not wait on another thread that needs the store.
  template <class F>
  decltype(auto) read(F &&fn) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(std::as_const(doc_));
  }
  template <class F>
  decltype(auto) write(F &&fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(doc_);
  }

  Json snapshot() const;
  void replace(Json doc);
  // A copy of a top-level member; null when absent.
  Json get(const std::string &key) const;
  void set(const std::string &key, Json value);
  // Appends to the top-level array `key` (created when missing); gives the record a reference when it has
  // none and returns the stored copy.
  Json append(const std::string &key, Json record);
  // The first object of the top-level array `key` whose `field` equals `value` (compared as text).
  std::optional<Json> find(const std::string &key, const std::string &field, const std::string &value) const;
  // Applies `fn` to the first matching record; false when there is none.
  bool update(const std::string &key, const std::string &field, const std::string &value,
              const std::function<void(Json &)> &fn);

 private:
  mutable std::recursive_mutex mutex_;
  Json doc_;
};

// The text form used to compare record members with query values: strings as they are, numbers in
// decimal, true/false as "true"/"false", null as "".
std::string json_text(const Json &value);
