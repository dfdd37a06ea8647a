#pragma once
// A list screen's toolbar as its user reads it: a button found by the caption it shows.
#include "ui/pages/common/list_screen.h"

#include <QPushButton>

namespace test_support {

// The toolbar button that reads `caption`; null when none does.
inline QPushButton *toolbar_button(const ListScreen &screen, const QString &caption) {
  for (QPushButton *button : screen.toolbar_buttons())
    if (button->text() == caption) return button;
  return nullptr;
}

}  // namespace test_support
