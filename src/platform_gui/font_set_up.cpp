#include "platform_gui/font_set_up.h"

#include <future>

#ifdef POS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace platform_gui {
namespace {

std::future<void> &pending() {
  static std::future<void> instance;
  return instance;
}

}  // namespace

void begin_font_set_up() {
#ifdef POS_HAVE_FONTCONFIG
  if (pending().valid()) return;
  // FcInit loads the configuration the library keeps for the whole process; a caller that finds it
  // loaded goes on at once.
  pending() = std::async(std::launch::async, [] { FcInit(); });
#endif
}

void finish_font_set_up() {
  if (pending().valid()) pending().get();
}

}  // namespace platform_gui
