#pragma once
// What the workspace shell may ask of the pages it builds. A page offers a capability by deriving from
// the matching interface; the shell asks with dynamic_cast, so a page without it is simply left alone.
#include "ui/widgets/reloadable_page.h"

#include <QString>

class QStackedWidget;

// ReloadablePage (from the widgets floor): fetched again after every company or branch change.

// A workspace of sub-pages: when the workspace itself has no load, its current sub-page is reloaded.
class StackedPage {
 public:
  virtual ~StackedPage() = default;
  virtual QStackedWidget *stack() const = 0;
};

// The selling pages, which get the whole window in focus mode.
class FocusModePage {
 public:
  virtual ~FocusModePage() = default;
  // True compacts the page's own layout, false restores it.
  virtual void set_focus_mode(bool on) = 0;
  // The page's operational line for the focus bar; parts separated by "|".
  virtual QString focus_context_text() const = 0;
};

// The report centre: selects a report by module and report code and runs it.
class ReportSelectingPage {
 public:
  virtual ~ReportSelectingPage() = default;
  virtual void select_report(const QString &module_code, const QString &report_code) = 0;
};

// The workspace shell, as a page deep inside it sees it: a page may send the user to another entry.
class NamedPageOpener {
 public:
  virtual ~NamedPageOpener() = default;
  virtual void open_named_page(const QString &name) = 0;
};
