#pragma once
// The font configuration's own set-up and the application's font database, filled beside the work
// of the GUI thread. Under fontconfig the configuration files and font caches are read before the
// first font can be matched, and the font database lists every font before the first font is
// loaded: the window's first text would otherwise wait for both. Elsewhere there is nothing to read
// ahead, and the font database is filled the same way.
#include <functional>
#include <future>

namespace platform_gui {

// Starts reading the font configuration on a worker thread; once per process, before the
// application is made and before any thread of the application's own asks for a font.
void begin_font_set_up();

// Made once the application exists: waits for the reading begun above (so that nothing reads the
// configuration again beside it), then fills the application's font database on a worker thread
// while it lives, and runs `then` there after it; a font asked for meanwhile waits until the
// database is full. Gone before the application goes.
class FontDatabaseFill {
 public:
  explicit FontDatabaseFill(std::function<void()> then = {});
  ~FontDatabaseFill();
  FontDatabaseFill(const FontDatabaseFill &) = delete;
  FontDatabaseFill &operator=(const FontDatabaseFill &) = delete;

 private:
  std::future<void> filled_;
};

}  // namespace platform_gui
