/*
 * Wraps dlopen and dlsym so that a missing library or function becomes a null pointer and a
 * recorded text.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char *soname) : soname_(soname) {
  // RTLD_NOW resolves the library's undefined symbols here, so a gap shows as a failed open rather
  // than during a later call.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *why = dlerror();
    failure_ = why ? why : soname_ + ": cannot be opened";
  }
}

void *SharedLibrary::find(const char *name) {
  if (!handle_) return nullptr;
  void *entry = dlsym(handle_, name);
  if (!entry && failure_.empty()) failure_ = soname_ + " has no function " + name;
  return entry;
}

}  // namespace platform
