#pragma once
// Small pages for the shell's page contract, and a client prepared with a profile and codes.
#include "api/api_client.h"
#include "ui/layouts/main_shell.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/pages/restaurant/table_hall_page.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>
#include <memory>

class FakeLoadPage : public QWidget, public ReloadablePage {
 public:
  void load() override { ++loads; }
  int loads = 0;
};

// A workspace without load whose current screen has one.
class FakeWorkspace : public QWidget, public StackedPage {
 public:
  // `inner` is declared before `screen` and so is built first. Adding the screen to the stack
  // makes the stack its parent, so the workspace owns both and neither may be deleted by a test.
  FakeWorkspace() : inner(new QStackedWidget(this)), screen(new FakeLoadPage) { inner->addWidget(screen); }
  QStackedWidget *stack() const override { return inner; }
  QStackedWidget *inner;
  FakeLoadPage *screen;
};

class FakeFocusPage : public QWidget, public FocusModePage {
 public:
  explicit FakeFocusPage(QString text = QStringLiteral("Counter: open")) : text_(std::move(text)) {}
  void set_focus_mode(bool on) override { modes << on; }
  QString focus_context_text() const override { return text_; }
  QList<bool> modes;

 private:
  QString text_;
};

class FakeReports : public QWidget, public ReportSelectingPage {
 public:
  void select_report(const QString &module_code, const QString &report_code) override {
    asked << (module_code + QLatin1Char('/') + report_code);
  }
  QStringList asked;
};

class FakeTableHall : public TableHallPage {
 public:
  // The base page gets no client; `load` is replaced below, so a load is counted without a
  // request.
  FakeTableHall() : TableHallPage(nullptr) {}
  void load() override { ++loads; }
  int loads = 0;
};

class FakeRestaurantPos : public RestaurantPosPage {
 public:
  explicit FakeRestaurantPos(ApiClient *client) : RestaurantPosPage(client) {}
  void start_for_table(const Json &table) override { started = table; }
  // Reports success for whatever reference it gets, so a caller takes the path of an order that
  // was found.
  bool resume_order(const QString &reference) override {
    resumed = reference;
    return true;
  }
  Json started;
  QString resumed;
};

struct ProfileSetup {
  bool simple = false;
  bool kot = false;
  QStringList codes;
  QString capability_off;
  Json simple_defaults = Json();
};

inline ProfileSetup profile(bool simple = false, bool kot = false, QStringList codes = {},
                            QString capability_off = {}, Json simple_defaults = Json()) {
  ProfileSetup setup;
  setup.simple = simple;
  setup.kot = kot;
  setup.codes = std::move(codes);
  setup.capability_off = std::move(capability_off);
  setup.simple_defaults = std::move(simple_defaults);
  return setup;
}

inline Json runtime_status_for(const ProfileSetup &setup) {
  Json profile = Json::object();
  profile["operating_mode"] = setup.simple ? "SIMPLE" : "ADVANCED";
  profile["kot_enabled"] = setup.kot;
  // An empty name leaves the whole capability map out, which is different from a map that turns
  // something off. One name gives a map with that single entry set to false.
  if (!setup.capability_off.isEmpty())
    profile["effective_capabilities"] = Json{{setup.capability_off.toStdString(), false}};
  if (!setup.simple_defaults.is_null()) profile["simple_defaults"] = setup.simple_defaults;
  return Json{{"operating_profile", profile}};
}

// A client that was never signed in: the shell's own look-ups fail quietly against the server.
inline std::unique_ptr<ApiClient> prepared_client(const QString &base_url, const ProfileSetup &setup) {
  auto client = std::make_unique<ApiClient>(base_url);
  client->set_permissions(setup.codes);
  client->set_runtime_status(runtime_status_for(setup));
  client->set_current_user(Json{{"username", "tester"}, {"full_name", "Test User"}});
  return client;
}

inline QStringList shown_entries(const MainShell &shell) {
  QStringList names;
  // isHidden tells whether the button itself was hidden; isVisible would be false for each button
  // until the shell window is shown. Names come out in menu order.
  for (const auto &entry : MainShell::MENU)
    if (!shell.menu_button(entry.name)->isHidden()) names << entry.name;
  return names;
}
