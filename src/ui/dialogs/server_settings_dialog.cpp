/*
 * Lets the user edit, test and accept the API address. Testing and saving both go through
 * normalized_url(), so an address that the policy refuses reaches neither the probe nor
 * selected_url. The test runs in a worker, and its two callbacks report in the status line and
 * free the buttons again. Nothing is applied here: save() only leaves the address in selected_url
 * for the caller.
 */
#include "ui/dialogs/server_settings_dialog.h"

#include "api/api_client.h"
#include "config/api_url_policy.h"
#include "config/app_settings.h"
#include "core/guarded.h"
#include "core/validation_error.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/connection_result_variant.h"
#include "ui/widgets/filled_button.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ServerSettingsDialog::ServerSettingsDialog(const QString &current_url, QWidget *parent)
    : QDialog(parent), workers_(new WorkerSet(this)) {
  setWindowTitle(u"Tarvello - POS Server Settings"_s);
  setModal(true);
  setMinimumWidth(560);

  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel(
      u"Configure the secure customer API address. This value contains no password or authentication token."_s,
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto *form = new QFormLayout();
  // An empty current address starts the user off with the default one instead of a blank field.
  url = new QLineEdit(current_url.isEmpty() ? AppSettings::DEFAULT_API : current_url, this);
  url->setPlaceholderText(AppSettings::DEFAULT_API);
  url->setClearButtonEnabled(true);
  form->addRow(u"Cloud API URL"_s, url);
  layout->addLayout(form);

  status = new QLabel(this);
  status->setWordWrap(true);
  status->setTextFormat(Qt::PlainText);
  layout->addWidget(status);

  auto *buttons = new QHBoxLayout();
  test_button = new QPushButton(IconManager::get(u"cloud"_s), u"Test Connection"_s, this);
  save_button = new QPushButton(IconManager::get(u"save"_s), u"Save"_s, this);
  make_filled_button(save_button);
  reset_button = new QPushButton(IconManager::get(u"refresh"_s), u"Reset to Production"_s, this);
  cancel_button = new QPushButton(IconManager::get(u"clear"_s), u"Cancel"_s, this);
  for (QPushButton *b : {test_button, save_button, reset_button, cancel_button}) {
    // Push buttons in a dialog are auto-default in Qt, so without this Enter in the address field
    // would press one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  connect(test_button, &QPushButton::clicked, this, guarded([this] { test_connection(); }));
  connect(save_button, &QPushButton::clicked, this, guarded([this] { save(); }));
  connect(reset_button, &QPushButton::clicked, this, guarded([this] { reset_to_production(); }));
  connect(cancel_button, &QPushButton::clicked, this, &ServerSettingsDialog::reject);
}

// An empty colour removes the style sheet, so a neutral message does not keep the red or green of
// the previous one.
void ServerSettingsDialog::show_message(const QString &text, const QString &color) {
  status->setStyleSheet(color.isEmpty() ? QString() : u"color: %1;"_s.arg(color));
  status->setText(text);
}

std::optional<QString> ServerSettingsDialog::normalized_url() {
  try {
    return normalize_api_url(url->text());
  } catch (const ValidationError &e) {
    show_message(u"Invalid URL: %1"_s.arg(e.message()), FAILURE_COLOR);
    return std::nullopt;
  }
}

// Cancel is left out on purpose of use: the user can still leave while a test is running.
void ServerSettingsDialog::set_testing(bool testing) {
  test_button->setEnabled(!testing);
  save_button->setEnabled(!testing);
  reset_button->setEnabled(!testing);
}

void ServerSettingsDialog::test_connection() {
  const std::optional<QString> address = normalized_url();
  if (!address) return;
  // The field shows the normalised form, so the user sees the exact address being tested.
  url->setText(*address);
  set_testing(true);
  show_message(u"Testing secure connection\u2026"_s, QString());
  // A throw-away client: the window's own client is not touched before the user saves.
  run_worker(
      this, *workers_,
      [address = *address] {
        ApiClient probe(address);
        return QVariant::fromValue(probe.check_connection());
      },
      [this](const QVariant &value) {
        // Both callbacks release the buttons first; a path that skipped this would leave Test,
        // Save and Reset disabled.
        set_testing(false);
        const auto result = value.value<ConnectionResult>();
        // A server that cannot be used may also be reported as a normal result with another kind,
        // not just through the failure callback, so both places show a failure.
        if (result.kind == ConnectionKind::CONNECTED)
          show_message(u"Connected"_s, SUCCESS_COLOR);
        else
          show_message(result.message, FAILURE_COLOR);
      },
      [this](const QString &message) {
        set_testing(false);
        show_message(message.isEmpty() ? u"Server unavailable"_s : message, FAILURE_COLOR);
      });
}

// Only the field changes here; the address still has to be saved.
void ServerSettingsDialog::reset_to_production() {
  url->setText(AppSettings::DEFAULT_API);
  show_message(u"Production API restored."_s, SUCCESS_COLOR);
}

// A connection test is not required before saving. selected_url is set before accept(), so it is
// filled when the dialog reports its result.
void ServerSettingsDialog::save() {
  const std::optional<QString> address = normalized_url();
  if (!address) return;
  selected_url = *address;
  accept();
}
