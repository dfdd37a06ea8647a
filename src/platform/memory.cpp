/*
 * Asks the C library to return unused heap memory; does nothing where neither branch applies.
 */
#include "platform/memory.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <malloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void release_free_memory() {
#if defined(Q_OS_WIN)
  _heapmin();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace platform
