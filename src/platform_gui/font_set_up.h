#pragma once
// The font configuration's own set-up. Under fontconfig it reads every configuration file and font
// cache before the first font can be matched, which the window's first text would otherwise wait
// for: begun on a worker thread as the process starts, it runs while the application connects to
// the display. Elsewhere there is nothing to begin.
namespace platform_gui {

// Starts reading the font configuration on a worker thread; once per process, before any thread
// of the application's own asks for a font.
void begin_font_set_up();
// Returns once the reading begun has finished (at once when none was begun), so that the first
// font asked for does not read it again beside the worker.
void finish_font_set_up();
}  // namespace platform_gui
