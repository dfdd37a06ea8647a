#include "platform_gui/font_set_up.h"

#include <QFontDatabase>
#include <QStringList>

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

FontDatabaseFill::FontDatabaseFill(std::function<void()> then) {
  if (pending().valid()) pending().get();
  filled_ = std::async(std::launch::async, [then = std::move(then)] {
    QFontDatabase::families();
    if (then) then();
  });
}

FontDatabaseFill::~FontDatabaseFill() { filled_.wait(); }

}  // namespace platform_gui
