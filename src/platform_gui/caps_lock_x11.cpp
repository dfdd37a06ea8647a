// The X11 reading of the Caps Lock state (the locked Lock modifier of the core keyboard).
#ifdef POS_HAVE_X11
#include <X11/XKBlib.h>

namespace platform_gui::x11 {

// 1 on, 0 off, -1 when the server gives no answer.
int caps_lock_state(void *display) {
  XkbStateRec state{};
  if (XkbGetState(static_cast<Display *>(display), XkbUseCoreKbd, &state) != Success) return -1;
  return (state.locked_mods & LockMask) != 0 ? 1 : 0;
}

}  // namespace platform_gui::x11
#endif
