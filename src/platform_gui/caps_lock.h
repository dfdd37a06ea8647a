#pragma once
// The Caps Lock toggle state for the sign-in page's hint.
namespace platform_gui {

// Under X11 (xcb) the keyboard's locked Caps Lock modifier as the server reports it. Elsewhere
// (offscreen, Wayland, no display) there is no reading to ask for: the state is then followed from the
// Caps Lock presses the application itself receives, and is "off" until one is seen.
bool caps_lock_on();

// True when caps_lock_on() asks the windowing system rather than following key presses.
bool caps_lock_readable();

}  // namespace platform_gui
