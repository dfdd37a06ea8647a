#pragma once
// A system library opened while the program runs instead of linked into it, so that the process
// loads it, its own libraries and their relocations only when something first needs it. Opened by
// its ABI name from the system's library path, as the dynamic linker finds the libraries a program
// links; never by a path of a build or checkout.
#include <string>

namespace platform {

class SharedLibrary {
 public:
  // Opens `soname` (kept open for the life of the process).
  explicit SharedLibrary(const char *soname);

  // Sets `entry` to the function `name`, or to null and the failure (the first one kept) when the
  // library is not open or has no such function.
  template <typename F>
  void resolve(const char *name, F &entry) {
    entry = reinterpret_cast<F>(find(name));
  }
  // Whether the library opened and every function asked for was found.
  bool ok() const { return failure_.empty(); }
  // Why not, in the loader's words.
  const std::string &failure() const { return failure_; }

 private:
  void *find(const char *name);

  std::string soname_;
  void *handle_ = nullptr;
  std::string failure_;
};

}  // namespace platform
