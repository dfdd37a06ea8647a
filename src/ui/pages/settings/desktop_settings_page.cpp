/*
 * Builds this workstation's settings page as tabs over the values kept by AppSettings. The general
 * and receipt tabs save separately: save() loads the whole stored document and replaces three
 * keys, while save_receipt_settings() hands merge_save just the receipt keys. The receipt form is
 * filled by fill_receipt() and read back by _receipt_values(), which share the key table
 * CONTENT_SWITCHES. The connection test, the test print and the branding refresh go through
 * run_worker; their callbacks show the outcome and emit work_done. The client and the theme
 * manager may both be null.
 */
#include "ui/pages/settings/desktop_settings_page.h"

#include "api/api_client.h"
#include "api/connection.h"
#include "config/api_url_policy.h"
#include "config/app_settings.h"
#include "core/guarded.h"
#include "core/validation_error.h"
#include "core/whole_numbers.h"
#include "platform/folders.h"
#include "services/receipt_print_service.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/settings/fbr_settings_widget.h"
#include "ui/pages/settings/settings_heading.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The fourteen content switches: key and label, in the order shown.
const QList<std::pair<const char *, const char *>> CONTENT_SWITCHES = {
    {"receipt_header_logo", "Header logo"},
    {"receipt_business_name", "Business name"},
    {"receipt_branch_name", "Branch name"},
    {"receipt_address", "Address"},
    {"receipt_phone", "Phone"},
    {"receipt_tax_registration", "Tax registration"},
    {"receipt_cashier_name", "Cashier name"},
    {"receipt_customer_details", "Customer details"},
    {"receipt_barcode_qr", "Barcode / QR"},
    {"receipt_tax_detail", "Tax detail"},
    {"receipt_item_code", "Item code"},
    {"receipt_discount", "Discount display"},
    {"receipt_payment_breakdown", "Payment breakdown"},
    {"receipt_change_amount", "Change amount"},
};

// Added to the shown text of a printer entry but not to its data, so it never ends up in the saved
// printer name.
const QString kNotInstalled = u" (not installed)"_s;

// Gives the fallback when the values are no object, the key is missing or the value is not a whole
// number. Clamping comes before the cast to int, so a stored 5000000000 becomes 100000 and does
// not wrap. The spin boxes then narrow the number to their own range.
int int_of(const Json &values, const char *key, int fallback) {
  if (!values.is_object() || !values.contains(key)) return fallback;
  const Json &v = values[key];
  if (const std::optional<long long> n = json_whole<long long>(v))
    return static_cast<int>(std::clamp<long long>(*n, -100000, 100000));
  return fallback;
}

// Accepts real JSON booleans alone: a stored "true" or 1 yields the fallback.
bool bool_of(const Json &values, const char *key, bool fallback) {
  return values.is_object() && values.contains(key) && values[key].is_boolean() ? values[key].get<bool>()
                                                                                : fallback;
}

// Callers catch std::exception, so the two types that carry a QString message are found by
// dynamic_cast; anything else is read from what() as UTF-8.
QString settings_error_text(const std::exception &error) {
  if (const auto *e = dynamic_cast<const SettingsWriteError *>(&error)) return e->message();
  if (const auto *e = dynamic_cast<const ValidationError *>(&error)) return e->message();
  return QString::fromUtf8(error.what());
}

// An empty entry, the installed printers, and a stored printer that is not installed kept as listed.
void fill_printers(QComboBox *combo, const QStringList &installed, const QString &stored) {
  combo->clear();
  combo->addItem(QString(), QString());
  for (const QString &name : installed) combo->addItem(name, name);
  // The first entry added to an empty combo box becomes current, so returning here leaves the
  // empty entry selected.
  if (stored.isEmpty()) return;
  // Searches the data, which holds the bare name, and not the text, which may carry the suffix.
  int index = combo->findData(stored);
  if (index < 0) {
    combo->addItem(stored + kNotInstalled, stored);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

QFrame *card_frame(QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(u"card"_s);
  return frame;
}

}  // namespace

// Each build function creates its tab's widgets and fills them from the stored values, so the page
// is ready once constructed. client_ is set in the initialiser list because build_branding() and
// the permission check below already use it.
DesktopSettingsPage::DesktopSettingsPage(ThemeManager *theme_manager, QWidget *parent, ApiClient *api_client)
    : QWidget(parent), theme_manager_(theme_manager), client_(api_client) {
  setObjectName(u"desktopSettingsPage"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  add_settings_heading(
      layout, u"Desktop Settings"_s,
      u"These settings affect this workstation only. No business transaction is stored locally."_s, this);
  tabs = new QTabWidget(this);
  tabs->addTab(build_general(), u"General"_s);
  auto *scroll = new QScrollArea(tabs);
  scroll->setWidgetResizable(true);
  // build_receipt() returns a page without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(build_receipt());
  tabs->addTab(scroll, u"Printing / Receipt Settings"_s);
  tabs->addTab(build_branding(), u"Branding Diagnostics"_s);
  // Checked once, at construction: a permission gained later shows up when the page is built
  // again. Without a client these two tabs are left out.
  if (client_ && client_->permissions().contains(u"ADMIN.SETTINGS.VIEW"_s)) {
    tabs->addTab(fbr_settings_tab(client_, tabs), u"Tax Integrations"_s);
    tabs->addTab(new RestaurantSetupPage(client_, tabs), u"Business Features"_s);
  }
  layout->addWidget(tabs, 1);
}

QWidget *DesktopSettingsPage::build_general() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  auto *card = card_frame(page);
  auto *form = new QFormLayout(card);
  const Json stored = AppSettings::load();
  QString address = settings_text_of(stored, "api_base_url");
  // An empty stored address shows the default one, so the user starts from a complete URL.
  api_url_edit = form_row(form, u"Cloud API URL"_s,
                          new QLineEdit(address.isEmpty() ? AppSettings::DEFAULT_API : address, card));
  api_url_edit->setMaxLength(2048);
  api_url_edit->setToolTip(u"Secure cloud API address. Credentials must never be included."_s);
  theme_combo = form_row(form, u"Theme"_s, new QComboBox(card));
  theme_combo->addItems({u"SYSTEM"_s, u"LIGHT"_s, u"DARK"_s});
  // Upper-casing lets a stored "dark" match the entry DARK. An unknown or missing theme gives -1
  // and falls back to index 0, SYSTEM.
  const int theme = theme_combo->findText(settings_text_of(stored, "theme").toUpper());
  theme_combo->setCurrentIndex(theme < 0 ? 0 : theme);
  preferred_printer_edit = form_row(form, u"Preferred printer"_s,
                                    new QLineEdit(settings_text_of(stored, "preferred_printer"), card));
  preferred_printer_edit->setMaxLength(256);
  preferred_printer_edit->setPlaceholderText(u"Use system default printer"_s);
  layout->addWidget(card);
  auto *buttons = new QHBoxLayout;
  test_connection_button = new QPushButton(IconManager::get(u"cloud"_s), u"Test Connection"_s, page);
  save_button = new QPushButton(IconManager::get(u"save"_s), u"Save Settings"_s, page);
  make_filled_button(save_button);
  auto *restore_url_button =
      new QPushButton(IconManager::get(u"refresh"_s), u"Restore Production URL"_s, page);
  for (QPushButton *b : {test_connection_button, save_button, restore_url_button}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(1);
  connect(test_connection_button, &QPushButton::clicked, this, guarded([this] { test_connection(); }));
  connect(save_button, &QPushButton::clicked, this, guarded([this] { save(); }));
  // Changes the field alone; the stored address stays as it is until "Save Settings" is pressed.
  connect(restore_url_button, &QPushButton::clicked, this,
          guarded([this] { api_url_edit->setText(AppSettings::DEFAULT_API); }));
  return page;
}

QWidget *DesktopSettingsPage::build_receipt() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  add_settings_heading(layout, u"Printing / Receipt Settings"_s,
                       u"Choose the exact Windows printer and receipt format used by this workstation."_s,
                       page);
  auto *card = card_frame(page);
  auto *form = new QFormLayout(card);
  format_combo = form_row(form, u"Receipt format"_s, new QComboBox(card));
  format_combo->addItems({u"58MM"_s, u"80MM"_s, u"A4"_s});
  receipt_printer_combo = form_row(form, u"Default receipt printer"_s, new QComboBox(card));
  a4_printer_combo = form_row(form, u"Default A4 printer"_s, new QComboBox(card));
  print_immediately_check =
      form_row(form, u"Checkout printing"_s, new QCheckBox(u"Print immediately after checkout"_s, card));
  preview_check = form_row(form, u"Preview"_s, new QCheckBox(u"Show print preview before printing"_s, card));
  pdf_fallback_check = form_row(
      form, u"PDF fallback"_s, new QCheckBox(u"Automatically save PDF when printing is unavailable"_s, card));
  output_folder_edit = form_row(form, u"Receipt output folder"_s, new QLineEdit(card));
  output_folder_edit->setMaxLength(1024);
  copies_spin = form_row(form, u"Number of copies"_s, new QSpinBox(card));
  // The range also limits stored values, since setValue clamps to it: a stored 9 shows as 5 copies
  // and 0 as 1.
  copies_spin->setRange(1, 5);
  feed_spin = form_row(form, u"Paper feed / cut spacing"_s, new QSpinBox(card));
  feed_spin->setRange(0, 20);
  header_edit = form_row(form, u"Receipt header text"_s, new QPlainTextEdit(card));
  header_edit->setMaximumHeight(64);
  footer_edit = form_row(form, u"Receipt footer text"_s, new QPlainTextEdit(card));
  footer_edit->setMaximumHeight(64);
  for (const auto &[key, label] : CONTENT_SWITCHES) {
    auto *check = new QCheckBox(QString::fromUtf8(label), card);
    // Filed under the settings key, which is how fill_receipt() and _receipt_values() find each
    // box again. A switch added to the table therefore needs no further code here.
    content_checks.insert(QString::fromLatin1(key), check);
    form->addRow(check);
  }
  layout->addWidget(card);

  const Json stored = AppSettings::receipt_settings();
  // Visible while the folder field is empty, to show where receipts go without an entry of the
  // user's own.
  output_folder_edit->setPlaceholderText(ReceiptPrintService::output_root(stored));
  const QStringList installed = ReceiptPrintService::printer_names();
  // A long printer name elides in the box instead of widening the page past its view.
  for (QComboBox *combo : {format_combo, receipt_printer_combo, a4_printer_combo}) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(28);
  }
  // The printers are chosen here because fill_receipt() leaves both printer boxes alone.
  // fill_printers() needs the installed list, which the rest of the form does not.
  fill_printers(receipt_printer_combo, installed, settings_text_of(stored, "default_receipt_printer"));
  fill_printers(a4_printer_combo, installed, settings_text_of(stored, "default_a4_printer"));
  fill_receipt(stored);

  // Two rows, so the tab fits a 1280 px window without a horizontal scroll bar.
  auto *test_buttons = new QHBoxLayout;
  auto *buttons = new QHBoxLayout;
  for (const QString &format : {u"58MM"_s, u"80MM"_s, u"A4"_s}) {
    // The first two characters give the width: "58MM" becomes "Test 58mm Output". A4 has no width
    // in its name and gets its own caption.
    const QString label =
        format == u"A4"_s ? u"Test A4 Output"_s : u"Test "_s + format.left(2) + u"mm Output"_s;
    auto *b = new QPushButton(IconManager::get(u"print"_s), label, page);
    b->setObjectName(u"test"_s + format);
    // `format` is captured by copy, because the list it comes from is gone by the time the button
    // is clicked.
    connect(b, &QPushButton::clicked, this, guarded([this, format] { test_receipt_output(format); }));
    test_buttons->addWidget(b);
  }
  test_buttons->addStretch(1);
  layout->addLayout(test_buttons);
  auto *open_folder = new QPushButton(IconManager::get(u"folder"_s), u"Open output folder"_s, page);
  auto *default_folder = new QPushButton(IconManager::get(u"refresh"_s), u"Reset to default folder"_s, page);
  save_receipt_button = new QPushButton(IconManager::get(u"save"_s), u"Save Settings"_s, page);
  make_filled_button(save_receipt_button);
  reset_receipt_button = new QPushButton(IconManager::get(u"refresh"_s), u"Reset to Defaults"_s, page);
  for (QPushButton *b : {open_folder, default_folder, save_receipt_button, reset_receipt_button})
    buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  receipt_message = plain_label(QString(), page);
  receipt_message->setWordWrap(true);
  layout->addWidget(receipt_message);
  layout->addStretch(1);
  connect(open_folder, &QPushButton::clicked, this, guarded([this] { open_receipt_output_folder(); }));
  // Empties the field without saving; _output_folder() then asks ReceiptPrintService for the
  // folder.
  connect(default_folder, &QPushButton::clicked, this, guarded([this] { output_folder_edit->clear(); }));
  connect(save_receipt_button, &QPushButton::clicked, this, guarded([this] { save_receipt_settings(); }));
  connect(reset_receipt_button, &QPushButton::clicked, this, guarded([this] { reset_receipt_settings(); }));
  return page;
}

// Serves both the stored values at start and the defaults on reset, so each read has a fallback
// for a missing or mistyped key. The two printers are not set here: build_receipt() and
// reset_receipt_settings() handle them.
void DesktopSettingsPage::fill_receipt(const Json &v) {
  const int format = format_combo->findText(settings_text_of(v, "receipt_format"));
  // findText gives -1 for a format that is not offered, and the box then shows the first one,
  // 58MM.
  format_combo->setCurrentIndex(format < 0 ? 0 : format);
  print_immediately_check->setChecked(bool_of(v, "print_immediately_after_checkout", true));
  preview_check->setChecked(bool_of(v, "show_print_preview", false));
  pdf_fallback_check->setChecked(bool_of(v, "auto_save_pdf_on_print_failure", true));
  output_folder_edit->setText(settings_text_of(v, "receipt_output_folder"));
  copies_spin->setValue(int_of(v, "receipt_copies", 1));
  feed_spin->setValue(int_of(v, "paper_feed_spacing", 3));
  header_edit->setPlainText(settings_text_of(v, "receipt_header_text"));
  footer_edit->setPlainText(settings_text_of(v, "receipt_footer_text"));
  // A switch with no stored boolean takes its value from RECEIPT_DEFAULTS, and is off if that
  // lacks the key too.
  for (const auto &[key, label] : CONTENT_SWITCHES)
    content_checks[QString::fromLatin1(key)]->setChecked(
        bool_of(v, key, AppSettings::RECEIPT_DEFAULTS.value(key, false)));
}

QWidget *DesktopSettingsPage::build_branding() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  // Without a client both stay null, so the tab can still be built.
  const Json user = client_ ? client_->current_user() : Json();
  const Json branding = client_ ? client_->tenant_branding() : Json();
  for (const QString &row : {u"Current tenant"_s, u"Current company"_s, u"Active logo source"_s,
                             u"Branding version"_s, u"Last refresh"_s}) {
    auto *value = plain_label(QString(), page);
    // The rows must be registered before the texts are set below, because _branding_refreshed()
    // looks its labels up by these same titles. Renaming a row means changing it there and in
    // refresh_branding() as well.
    branding_rows.insert(row, value);
    form->addRow(row, value);
  }
  branding_rows[u"Current tenant"_s]->setText(
      settings_text_or(settings_text_of(user, "tenant_code"), u"Current signed-in tenant"_s));
  // Shows the branding the client already holds through the same routine a refresh uses. "Last
  // refresh" is set apart from it, since nothing has been fetched yet.
  _branding_refreshed(branding);
  branding_rows[u"Last refresh"_s]->setText(u"Not refreshed on this page"_s);
  layout->addLayout(form);
  refresh_branding_button = new QPushButton(IconManager::get(u"refresh"_s), u"Refresh Branding"_s, page);
  refresh_branding_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(refresh_branding_button);
  layout->addStretch(1);
  connect(refresh_branding_button, &QPushButton::clicked, this, guarded([this] { refresh_branding(); }));
  return page;
}

// Writes the normalised address back into the field, so the user sees the form that is saved or
// tested. On a ValidationError it shows the warning itself and returns nothing, and the callers
// just stop.
std::optional<QString> DesktopSettingsPage::normalized_address() {
  try {
    const QString address = normalize_api_url(api_url_edit->text());
    api_url_edit->setText(address);
    return address;
  } catch (const ValidationError &error) {
    warning(this, u"Invalid server address"_s, error.message());
    return std::nullopt;
  }
}

void DesktopSettingsPage::save() {
  const std::optional<QString> address = normalized_address();
  if (!address) return;
  const QString theme = theme_combo->currentText();
  try {
    // Starts from the whole stored document, so the receipt settings and other keys not shown on
    // this tab are written back unchanged.
    Json values = AppSettings::load();
    values["api_base_url"] = address->toStdString();
    values["theme"] = theme.toStdString();
    values["preferred_printer"] = preferred_printer_edit->text().trimmed().toStdString();
    AppSettings::save(values);
    // Applied after the write, so a failed save leaves the current look in place.
    if (theme_manager_) theme_manager_->apply(theme);
  } catch (const std::exception &error) {
    warning(this, u"Settings"_s, settings_error_text(error));
    return;
  }
  information(this, u"Settings saved"_s,
              u"Desktop settings were saved. A server-address change takes effect after signing in again."_s);
}

void DesktopSettingsPage::test_connection() {
  const std::optional<QString> address = normalized_address();
  if (!address) return;
  // Marks the button busy before the work starts. _connection_tested() ends this on success and on
  // failure alike; a path that skipped it would leave testing_ set.
  testing_.emplace(QList<QPushButton *>{test_connection_button}, u"Testing…"_s, BusyButtons::Ready::Now,
                   BusyButtons::Runs::OnWorker);
  // The address is copied into the work function, which touches no widget. The result comes back
  // as two strings, the kind and the message, and the callback compares the first with
  // "CONNECTED".
  run_worker(
      this, workers,
      [url = *address] {
        // A throw-away client for the typed address: no token, nothing shared with the window's own.
        ApiClient probe(url);
        const ConnectionResult result = probe.check_connection();
        return QStringList{
            result.kind == ConnectionKind::CONNECTED ? u"CONNECTED"_s : connection_kind_value(result.kind),
            result.message};
      },
      [this](const QVariant &result) {
        const QStringList r = result.toStringList();
        _connection_tested(r.value(0) == u"CONNECTED"_s, r.value(1));
      },
      [this](const QString &message) {
        // Reached when the probe could not give a result at all; an empty error text is replaced
        // so the warning is not blank.
        _connection_tested(false, settings_text_or(message, u"Server unavailable"_s));
      });
}

// The shared end of both outcomes. The busy state is dropped before the message is shown, and
// work_done follows once the message call has returned.
void DesktopSettingsPage::_connection_tested(bool connected, const QString &message) {
  testing_.reset();
  if (connected)
    information(this, u"Connection test"_s, u"Connected"_s);
  else
    warning(this, u"Connection test"_s, message);
  Q_EMIT work_done();
}

// Reads the form as it stands, saved or not. Saving, the output folder and the test prints all
// build on it, so its keys must match those fill_receipt() reads, plus the two printers.
Json DesktopSettingsPage::_receipt_values() const {
  Json v = Json::object();
  v["receipt_format"] = format_combo->currentText().toStdString();
  // Takes the entry's data: for "X (not installed)" this is "X", and for the empty entry an empty
  // string.
  v["default_receipt_printer"] = receipt_printer_combo->currentData().toString().toStdString();
  v["default_a4_printer"] = a4_printer_combo->currentData().toString().toStdString();
  v["print_immediately_after_checkout"] = print_immediately_check->isChecked();
  v["show_print_preview"] = preview_check->isChecked();
  v["auto_save_pdf_on_print_failure"] = pdf_fallback_check->isChecked();
  v["receipt_output_folder"] = output_folder_edit->text().trimmed().toStdString();
  v["receipt_copies"] = copies_spin->value();
  v["paper_feed_spacing"] = feed_spin->value();
  v["receipt_header_text"] = header_edit->toPlainText().trimmed().toStdString();
  v["receipt_footer_text"] = footer_edit->toPlainText().trimmed().toStdString();
  for (const auto &[key, label] : CONTENT_SWITCHES)
    v[key] = content_checks[QString::fromLatin1(key)]->isChecked();
  return v;
}

void DesktopSettingsPage::save_receipt_settings() {
  const Json values = _receipt_values();
  // The chosen format decides which printer matters: A4 looks at the A4 printer, 58MM and 80MM at
  // the receipt printer.
  const QString printer = QString::fromStdString(
      values[values["receipt_format"] == "A4" ? "default_a4_printer" : "default_receipt_printer"]
          .get<std::string>());
  // Refused just when all three hold. With 80MM, immediate printing, no receipt printer and the
  // PDF fallback off, a checkout would have no output; with the fallback on, the same choice is
  // saved.
  if (values["print_immediately_after_checkout"] == true && printer.isEmpty() &&
      values["auto_save_pdf_on_print_failure"] == false) {
    warning(this, u"Printer required"_s,
            u"Select the exact default printer before enabling direct printing."_s);
    return;
  }
  // Comes after the printer check, so that warning appears in this mode too.
  if (!AppSettings::writes_settings()) {
    receipt_message->setText(u"Not saved: this test mode writes no settings."_s);
    return;
  }
  try {
    AppSettings::merge_save(values);
  } catch (const std::exception &error) {
    warning(this, u"Receipt settings"_s, settings_error_text(error));
    return;
  }
  receipt_message->setText(u"Receipt and printer settings were saved for this workstation."_s);
}

// Changes the form alone; the stored settings stay until the user saves.
void DesktopSettingsPage::reset_receipt_settings() {
  Json defaults = AppSettings::RECEIPT_DEFAULTS;
  // Overrides whatever the defaults table holds. The reset also clears both printers, and with
  // immediate printing off the printer check in save_receipt_settings() cannot refuse the result.
  defaults["print_immediately_after_checkout"] = false;
  fill_receipt(defaults);
  // The empty entry: no printer chosen.
  receipt_printer_combo->setCurrentIndex(0);
  a4_printer_combo->setCurrentIndex(0);
  receipt_message->setText(u"Receipt settings restored to safe defaults. Save to keep them."_s);
}

QString DesktopSettingsPage::_output_folder() const {
  QString folder = output_folder_edit->text().trimmed();
  // An empty field leaves the choice to ReceiptPrintService, which gets the current form values
  // and not the stored ones.
  if (folder.isEmpty()) return ReceiptPrintService::output_root(_receipt_values());
  // Expands a leading tilde for the user's own home folder: "~/Receipts" becomes the home path
  // plus "/Receipts", as mid(1) drops just the tilde. A name such as "~abc" is left as typed.
  if (folder == u"~"_s || folder.startsWith(u"~/"_s) || folder.startsWith(u"~\\"_s))
    folder = platform::home_dir() + folder.mid(1);
  return QDir::cleanPath(folder);
}

void DesktopSettingsPage::open_receipt_output_folder() {
  const QString folder = _output_folder();
  // Also succeeds when the folder already exists, and creates missing parents, so a new folder can
  // be opened before the first receipt is written.
  if (!QDir().mkpath(folder)) {
    warning(this, u"Receipt output folder"_s, u"The folder "_s + folder + u" could not be created."_s);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void DesktopSettingsPage::test_receipt_output(const QString &format) {
  // Works on the current form values, so a printer or layout can be tried before it is saved.
  Json settings = _receipt_values();
  settings["receipt_format"] = format.toStdString();
  // The printer follows the format under test and not the one selected in the form: the A4 button
  // uses the A4 printer even while 80MM is selected.
  const QString printer = QString::fromStdString(
      settings[format == u"A4"_s ? "default_a4_printer" : "default_receipt_printer"].get<std::string>());
  // For A4 this puts the A4 printer under the receipt printer's key in this local copy; for the
  // other formats it changes nothing. The stored settings are not touched.
  settings["default_receipt_printer"] = printer.toStdString();
  // The sample's amounts agree with each other: one item at 100.00 without discount or tax gives
  // 100.00 net, and 100.00 paid leaves 0.00 change. The footer comes from the form, so unsaved
  // text is printed too.
  const Json sale{{"business_name", "Tarvello POS Test Receipt"},
                  {"invoice_no", "TEST-PRINT"},
                  {"cashier", "Printer Test"},
                  {"terminal", "This workstation"},
                  {"customer", "Walk-in Customer"},
                  {"lines", Json::array({Json{{"product", "Thermal receipt width verification"},
                                              {"quantity", 1},
                                              {"unit_price", "100.00"},
                                              {"discount_amount", "0.00"},
                                              {"tax_amount", "0.00"},
                                              {"line_total", "100.00"}}})},
                  {"gross_amount", "100.00"},
                  {"tax_amount", "0.00"},
                  {"net_amount", "100.00"},
                  {"paid_amount", "100.00"},
                  {"change_amount", "0.00"},
                  {"footer_message", footer_edit->toPlainText().trimmed().toStdString()}};
  receipt_message->setText(u"Generating "_s + format + u" test PDF…"_s);
  // Sale, settings, printer and copy count are captured by value, the count being read from its
  // spin box here, so the work function needs no widget.
  run_worker(
      this, workers,
      [sale, settings, printer, copies = copies_spin->value()] {
        // The PDF is made first in every case: it is what gets printed, and what remains when no
        // printer is chosen or printing fails. An error here skips printing and goes to the
        // failure callback.
        const QString path = ReceiptPrintService::render_automatic_pdf(sale, settings, true);
        QString result = u"Test PDF saved automatically."_s;
        if (!printer.isEmpty()) {
          try {
            ReceiptPrintService::print_pdf(path, printer, copies);
            result = u"Test printed successfully to "_s + printer + u"."_s;
          } catch (const std::exception &) {
            // The PDF stands in for the print; the printing error itself is not shown.
          }
        }
        return QStringList{result, path};
      },
      [this](const QVariant &v) {
        const QStringList r = v.toStringList();
        // Shows the path with the outcome, so the user can find the PDF even after a successful
        // print.
        receipt_message->setText(r.value(0) + u' ' + QDir::toNativeSeparators(r.value(1)));
        Q_EMIT work_done();
      },
      [this](const QString &message) {
        receipt_message->setText(u"Print failed: "_s + message);
        Q_EMIT work_done();
      });
}

void DesktopSettingsPage::refresh_branding() {
  if (!client_) {
    branding_rows[u"Last refresh"_s]->setText(u"API client is unavailable."_s);
    return;
  }
  run_worker(
      this, workers,
      [client = client_] {
        const Json branding = client->refresh_branding();
        // The logo is cached as part of the work, before the success callback tells the logos to
        // refresh. If this step throws, the failure text is shown and the branding rows keep their
        // old values.
        BrandLogo::cache_active_logo(*client, branding);
        return QVariant::fromValue(branding);
      },
      [this](const QVariant &v) {
        _branding_refreshed(v.value<Json>());
        const QDateTime now = QDateTime::currentDateTime();
        branding_rows[u"Last refresh"_s]->setText(now.toString(u"yyyy-MM-dd HH:mm:ss "_s) +
                                                  now.timeZoneAbbreviation());
        // Searches the whole window, so logos outside this page change as well.
        for (BrandLogo *logo : window()->findChildren<BrandLogo *>()) logo->refresh();
        Q_EMIT work_done();
      },
      [this](const QString &message) {
        branding_rows[u"Last refresh"_s]->setText(u"Refresh failed: "_s + message);
        Q_EMIT work_done();
      });
}

// Fills three of the five rows, at construction and after each refresh; the tenant and "Last
// refresh" are set by the callers. A null or non-object branding is accepted.
void DesktopSettingsPage::_branding_refreshed(const Json &branding) {
  const std::optional<QString> company = client_ ? client_->current_company_code() : std::nullopt;
  branding_rows[u"Current company"_s]->setText(company && !company->isEmpty() ? *company
                                                                              : u"No company selected"_s);
  branding_rows[u"Active logo source"_s]->setText(
      settings_text_or(settings_text_of(branding, "logo_source"), u"OFFICIAL_PRODUCT_FALLBACK"_s));
  QString version;
  // The first key with a usable value wins: null and empty text are passed over, so
  // "cache_version" null with "branding_version" 7 shows "7". Numbers go through dump(), because
  // get<std::string>() would throw on them.
  for (const char *key : {"cache_version", "branding_version"}) {
    if (!branding.is_object() || !branding.contains(key) || branding[key].is_null()) continue;
    version = branding[key].is_string() ? QString::fromStdString(branding[key].get<std::string>())
                                        : QString::fromStdString(branding[key].dump());
    if (!version.isEmpty()) break;
  }
  branding_rows[u"Branding version"_s]->setText(settings_text_or(version, u"0"_s));
}
