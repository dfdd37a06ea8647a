#pragma once
// A widget that can fetch its records again. Kept at the widgets floor so a dialog that changed the
// records behind the page that opened it can ask for the reload without knowing pages.

class ReloadablePage {
 public:
  virtual ~ReloadablePage() = default;
  virtual void load() = 0;
};
