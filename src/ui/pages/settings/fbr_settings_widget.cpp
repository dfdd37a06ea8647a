/*
 * Builds the settings form for a business's digital tax invoicing and drives it against the cloud
 * service. Requests go through _run, which works on a pool worker with copied values and hands the
 * JSON answer to a handler that fills the controls. Loading or saving ends in _loaded, which sets
 * the form and, when the feature is enabled, asks for the submissions that _submissions_loaded
 * turns into table rows with buttons. A row's action reports its outcome and reloads, so status
 * and buttons come from the server again. The enable switch decides which parts are visible and
 * the edit right decides what can be changed. The same widget is offered in a scroll area and as a
 * tab beside the restaurant setup.
 */
#include "ui/pages/settings/fbr_settings_widget.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "services/fbr_settings_service.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/settings/settings_heading.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kMask = u"••••"_s;
const std::string kMaskMarker = "__fbr_masked_value__";

// Returns an empty text when the record is not an object or lacks the key. The contains check has
// to come first, because operator[] on a const Json object with a missing key is undefined
// behaviour.
QString field(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? value_text(record[key]) : QString();
}

// A table cell: missing, empty, false or zero read as a dash.
QString fbr_cell_text(const Json &record, const char *key) {
  if (!record.is_object() || !record.contains(key)) return u"—"_s;
  const Json &v = record[key];
  // An attempt_count of 0 therefore shows as a dash, not as "0".
  if (v.is_null() || v == false || (v.is_number() && v == 0)) return u"—"_s;
  return settings_text_or(value_text(v), u"—"_s);
}

// Matches by substring after lowering the case, so "accessToken" and "security_token_masked" both
// count as secret. It is deliberately broad: a harmless key such as "token_count" is masked too.
bool secret_key(const std::string &key) {
  const QString k = QString::fromStdString(key).toLower();
  for (const char *word : {"token", "secret", "password", "authorization", "credential"})
    if (k.contains(QLatin1String(word))) return true;
  return false;
}

// Works on its own copy, so the caller's value keeps its contents. A secret key hides its whole
// value, even an object or list, without descending into it. A null under such a key stays null,
// which lets the reader see that nothing was set.
Json masked(Json value, int depth = 0) {
  // The outermost value is depth 0, so anything nested 65 levels down becomes null. This bounds
  // the recursion for very deep input.
  if (depth > 64) return Json();
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      it.value() =
          secret_key(it.key()) && !it.value().is_null() ? Json(kMaskMarker) : masked(it.value(), depth + 1);
  } else if (value.is_array()) {
    for (Json &element : value) element = masked(element, depth + 1);
  }
  return value;
}

// Blank or space-only input becomes JSON null, so the settings body never carries an empty string
// for these fields.
Json fbr_text_or_null(const QLineEdit *edit) {
  const QString t = edit->text().trimmed();
  return t.isEmpty() ? Json() : Json(t.toStdString());
}

}  // namespace

QStringList fbr_scenario_ids() {
  QStringList ids;
  // Pads to three digits: 7 gives "SN007" and 28 gives "SN028". Both scenario lists are filled
  // from these strings, and _loaded looks the saved id up among them.
  for (int n = 1; n <= 28; ++n) ids << u"SN"_s + QString::number(n).rightJustified(3, u'0');
  return ids;
}

QString fbr_detail_text(const Json &value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  // The type is tested before empty() because empty() is false for a number or boolean; those are
  // covered by the comparisons with zero and false.
  if (value.is_null() || value == false || (value.is_number() && value == 0) ||
      ((value.is_array() || value.is_object()) && value.empty()))
    return u"{}"_s;
  // The replace handler puts a substitute character in place of invalid UTF-8. With the default
  // handler dump would throw, and the detail dialog would not open for such a record.
  QString out = QString::fromStdString(masked(value).dump(2, ' ', true, Json::error_handler_t::replace));
  // The quotes are part of the search, so only a string that consists of the marker alone is
  // changed, not a longer text that contains it.
  out.replace(u"\""_s + QString::fromStdString(kMaskMarker) + u"\""_s, u"\""_s + kMask + u"\""_s);
  return out;
}

// Builds the controls first, then connects them, then sets the starting visibility and rights, and
// requests the settings last, when everything the answer touches exists. can_edit is read once
// here, so a later change of permissions needs a new widget. It uses the parameter because client_
// is declared after it and is not yet initialised at that point.
FbrSettingsWidget::FbrSettingsWidget(ApiClient *api_client, QWidget *parent)
    : QWidget(parent),
      can_edit(api_client && api_client->permissions().contains(u"ADMIN.SETTINGS.EDIT"_s)),
      client_(api_client) {
  setObjectName(u"fbrSettingsWidget"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setSpacing(10);
  auto *title = plain_label(u"FBR Digital Invoicing"_s, this);
  title->setStyleSheet(u"font-size: 18pt; font-weight: 700;"_s);
  outer->addWidget(title);
  auto *note = plain_label(
      u"Protected business tax integration. Credentials remain encrypted in the Tarvello cloud and are "
      u"never stored on this computer."_s,
      this);
  note->setWordWrap(true);
  note->setObjectName(u"secondary"_s);
  outer->addWidget(note);
  enable_switch = new QCheckBox(u"Enable FBR Digital Invoicing"_s, this);
  outer->addWidget(enable_switch);
  disabled_label = plain_label(u"FBR Digital Invoicing is disabled."_s, this);
  disabled_label->setObjectName(u"secondary"_s);
  outer->addWidget(disabled_label);
  read_only_label = plain_label(
      u"You can view these settings. Changing them needs the right to edit business settings."_s, this);
  read_only_label->setWordWrap(true);
  read_only_label->setObjectName(u"secondary"_s);
  outer->addWidget(read_only_label);

  settings_card = new QFrame(this);
  settings_card->setObjectName(u"card"_s);
  auto *form = new QFormLayout(settings_card);
  environment_combo = form_row(form, u"Environment"_s, new QComboBox(settings_card));
  environment_combo->addItems({u"SANDBOX"_s, u"PRODUCTION"_s});
  default_scenario_combo = form_row(form, u"Default Sandbox Scenario"_s, new QComboBox(settings_card));
  // The placeholder sits at index 0 with empty data, so SN001 is at index 1 and SN028 at 28.
  // _settings_body turns the empty data into null.
  default_scenario_combo->addItem(u"Select official Sandbox scenario"_s, QString());
  for (const QString &id : fbr_scenario_ids()) default_scenario_combo->addItem(id, id);
  // Adds a labelled line edit with a length limit. QLineEdit applies the limit to text set by code
  // as well as to typed text.
  auto line = [&](const QString &label, int max) {
    auto *edit = form_row(form, label, new QLineEdit(settings_card));
    edit->setMaxLength(max);
    return edit;
  };
  ntn_edit = line(u"Seller NTN / CNIC"_s, 40);
  business_name_edit = line(u"Seller Business Name"_s, 200);
  province_edit = line(u"Seller Province"_s, 100);
  address_edit = line(u"Seller Address"_s, 300);
  integrator_edit = line(u"Licensed Integrator"_s, 200);
  token_edit = line(u"Security Token / Integration Credential"_s, 4096);
  token_edit->setEchoMode(QLineEdit::Password);
  token_edit->setPlaceholderText(u"Leave blank to keep the saved credential"_s);
  outer->addWidget(settings_card);

  status_card = new QFrame(this);
  status_card->setObjectName(u"card"_s);
  auto *status_form = new QFormLayout(status_card);
  // Starting texts, matched to STATUS_ROWS by position. Both lists have eleven entries; a row
  // added to one needs its text at the same place in the other.
  const QStringList first{u"SANDBOX"_s,
                          u"Not configured"_s,
                          u"Not configured"_s,
                          u"Incomplete"_s,
                          u"Check an invoice to evaluate mappings"_s,
                          u"Needs readiness check"_s,
                          u"Needs readiness check"_s,
                          u"Needs readiness check"_s,
                          u"Needs readiness check"_s,
                          u"Needs readiness check"_s,
                          u"Not tested"_s};
  for (int i = 0; i < STATUS_ROWS.size(); ++i) {
    auto *value = plain_label(first[i], status_card);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The row caption is also the lookup key for the handlers. QHash's operator[] inserts a null
    // pointer for an unknown key, so a renamed caption must be changed at each lookup or setText
    // would be called on null.
    status_rows.insert(STATUS_ROWS[i], value);
    status_form->addRow(STATUS_ROWS[i], value);
  }
  outer->addWidget(status_card);

  auto *actions = new QHBoxLayout;
  test_button = new QPushButton(u"Test Connection"_s, this);
  readiness_button = new QPushButton(u"Check Readiness"_s, this);
  save_button = new QPushButton(u"Keep FBR Disabled"_s, this);
  save_button->setObjectName(u"primary"_s);
  for (QPushButton *b : {test_button, readiness_button, save_button}) actions->addWidget(b);
  actions->addStretch(1);
  outer->addLayout(actions);
  // The outcome of every button shows right under them, not below a long table out of sight.
  message_label = plain_label(QString(), this);
  message_label->setWordWrap(true);
  outer->addWidget(message_label);

  // Serves two purposes: it names the invoice and scenario for the readiness check, and its
  // scenario is the fallback when a row without one is validated.
  lookup_row = new QWidget(this);
  auto *lookup = new QHBoxLayout(lookup_row);
  lookup->setContentsMargins(0, 0, 0, 0);
  invoice_edit = new QLineEdit(lookup_row);
  invoice_edit->setMaxLength(120);
  invoice_edit->setPlaceholderText(u"Tarvello invoice reference"_s);
  lookup_scenario = new QComboBox(lookup_row);
  // No placeholder here, unlike the default scenario above: the first id is selected from the
  // start, so currentText always yields a scenario.
  lookup_scenario->addItems(fbr_scenario_ids());
  lookup->addWidget(invoice_edit, 2);
  lookup->addWidget(lookup_scenario, 1);
  outer->addWidget(lookup_row);

  submissions_table = new QTableWidget(0, 10, this);
  submissions_table->setHorizontalHeaderLabels({u"Tarvello Invoice"_s, u"Date"_s, u"Customer"_s, u"Amount"_s,
                                                u"Environment"_s, u"FBR Status"_s, u"FBR Reference"_s,
                                                u"Attempt Count"_s, u"Last Attempt / Error"_s, u"Actions"_s});
  submissions_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  submissions_table->verticalHeader()->setVisible(false);
  submissions_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  submissions_table->horizontalHeader()->setSectionResizeMode(8, QHeaderView::Stretch);
  submissions_table->setMinimumHeight(260);
  outer->addWidget(submissions_table, 1);
  // Takes the height the hidden table leaves, so the controls stay together at the top.
  outer->addStretch(0);

  // Held as a replaceable function. The dialog passed in lives on the caller's stack, so a
  // replacement must not keep the reference after it returns.
  show_dialog = [](QDialog &dialog) { dialog.exec(); };
  confirm = [this](const QString &question) {
    QMessageBox box(QMessageBox::Question, u"FBR Production"_s, question, QMessageBox::Yes | QMessageBox::No,
                    this);
    // The question contains the sale reference from the server. Plain text keeps Qt from
    // interpreting markup in it.
    box.setTextFormat(Qt::PlainText);
    // Pressing Enter straight away answers No, so a live tax invoice is not submitted by a stray
    // key.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };

  connect(enable_switch, &QCheckBox::toggled, this, guarded([this](bool on) { _toggle_fields(on); }));
  connect(save_button, &QPushButton::clicked, this, guarded([this] { save(); }));
  connect(test_button, &QPushButton::clicked, this, guarded([this] { test_connection(); }));
  connect(readiness_button, &QPushButton::clicked, this, guarded([this] { check_readiness(); }));
  // Needed explicitly because the checkbox starts unchecked and toggled fires only on a change: if
  // the loaded settings are disabled too, no signal would ever set this layout.
  _toggle_fields(false);
  _apply_rights();
  reload();
}

void FbrSettingsWidget::_apply_rights() {
  // The server refuses every change without the edit right: such a user sees the form read-only and
  // is offered nothing that changes it (readiness and submission details stay open to view).
  read_only_label->setVisible(!can_edit);
  // Disabling blocks the user only. _loaded can still call setChecked, so a user without the edit
  // right sees the cards open when the feature is enabled.
  enable_switch->setEnabled(can_edit);
  // Read-only rather than disabled, so the text can still be selected and copied.
  for (QLineEdit *edit : {ntn_edit, business_name_edit, province_edit, address_edit, integrator_edit})
    edit->setReadOnly(!can_edit);
  token_edit->setEnabled(can_edit);
  environment_combo->setEnabled(can_edit);
  default_scenario_combo->setEnabled(can_edit);
  save_button->setVisible(can_edit);
}

// Shows or hides everything that matters only while the feature is on. It changes the view alone;
// the new state reaches the server when the user saves.
void FbrSettingsWidget::_toggle_fields(bool enabled) {
  for (QWidget *w : std::initializer_list<QWidget *>{settings_card, status_card, test_button,
                                                     readiness_button, lookup_row, submissions_table})
    w->setVisible(enabled);
  // Must follow the loop, which has just shown this button without regard to the edit right.
  test_button->setVisible(enabled && can_edit);
  disabled_label->setVisible(!enabled);
  // The last layout item is the spacer added at the end of the constructor. While the table is
  // hidden the spacer takes the free height. Anything appended to the layout after it would
  // receive this stretch instead.
  if (auto *box = qobject_cast<QBoxLayout *>(layout())) box->setStretch(box->count() - 1, enabled ? 0 : 1);
  save_button->setText(enabled ? u"Save"_s : u"Keep FBR Disabled"_s);
}

void FbrSettingsWidget::show_message(const QString &text) {
  message_label->setText(text);
  // Inside a scroll area the line is scrolled into view once the layout has placed its new text.
  QTimer::singleShot(0, message_label, [this] {
    // Climbs to the nearest scroll area above the widget and stops there. Without one, nothing is
    // scrolled.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
      if (auto *area = qobject_cast<QScrollArea *>(w)) {
        area->ensureWidgetVisible(message_label, 0, 12);
        return;
      }
  });
}

// The busy state lasts as long as the BusyButtons object held in busy_: creating it starts the
// state and destroying it ends it. Only Save and Test are handed to it.
void FbrSettingsWidget::set_busy(bool busy) {
  if (busy)
    busy_.emplace(QList<QPushButton *>{save_button, test_button}, QString(), BusyButtons::Ready::Now,
                  BusyButtons::Runs::OnWorker);
  else
    busy_.reset();
}

// The shared path for every request here. `call` runs on a worker thread, so it must not touch
// widgets; callers copy what they need into the lambda first. `on_success` gets the answer and may
// update the page. A non-empty `fixed_failure` is shown in place of the reported error. Without a
// client nothing starts and request_done is not emitted.
void FbrSettingsWidget::_run(Call call, std::function<void(const Json &)> on_success,
                             const QString &fixed_failure) {
  if (!client_) return;
  set_busy(true);
  auto finish = [this] {
    set_busy(false);
    Q_EMIT request_done();
  };
  run_worker(
      this, workers,
      [client = client_, call] {
        // The service is created on the worker for this one call. The client pointer was copied
        // into the lambda, so the worker does not reach through the widget for it.
        FbrSettingsService service(*client);
        return QVariant::fromValue(call(service));
      },
      [on_success, finish](const QVariant &result) {
        // The handler runs before finish, so whoever waits on request_done finds the page already
        // updated.
        on_success(result.value<Json>());
        finish();
      },
      [this, fixed_failure, finish](const QString &message) {
        show_message(fixed_failure.isEmpty() ? message : fixed_failure);
        finish();
      });
}

void FbrSettingsWidget::reload() {
  _run([](FbrSettingsService &s) { return s.load(); }, [this](const Json &answer) { _loaded(answer); });
}

// Fills the form from the settings the server returned, after a load and after a save alike. An
// answer that is not an object leaves the page as it was.
void FbrSettingsWidget::_loaded(const Json &s) {
  if (!s.is_object()) return;
  const bool enabled = s.value("enabled", false) == true;
  // When this changes the state, toggled fires and _toggle_fields shows or hides the cards before
  // the rest is filled in.
  enable_switch->setChecked(enabled);
  const QString environment = settings_text_or(field(s, "environment"), u"SANDBOX"_s);
  const int env_index = environment_combo->findText(environment);
  // An environment the list does not offer leaves the selection alone, while the status row below
  // still shows the server's text.
  if (env_index >= 0) environment_combo->setCurrentIndex(env_index);
  const int scenario = default_scenario_combo->findData(field(s, "default_scenario_id"));
  // A saved "SN003" is found at index 3. An id that is not in the list gives -1 and falls back to
  // the placeholder at 0.
  default_scenario_combo->setCurrentIndex(scenario > 0 ? scenario : 0);
  status_rows[u"Environment"_s]->setText(environment);
  ntn_edit->setText(field(s, "seller_ntn_cnic"));
  business_name_edit->setText(field(s, "seller_business_name"));
  province_edit->setText(field(s, "seller_province"));
  address_edit->setText(field(s, "seller_address"));
  integrator_edit->setText(field(s, "licensed_integrator"));
  // Emptied after every load and save, so a credential just typed does not stay in the field and
  // the next save sends null, which keeps the stored one.
  token_edit->clear();
  const QString masked_token = field(s, "security_token_masked");
  // The masked form goes into the placeholder, never into the text, because _settings_body would
  // send text back as a new credential.
  if (!masked_token.isEmpty())
    token_edit->setPlaceholderText(u"Saved securely ("_s + masked_token + u") — leave blank to keep it"_s);
  status_rows[u"Configuration"_s]->setText(settings_text_or(field(s, "config_status"), u"Not configured"_s));
  status_rows[u"Token"_s]->setText(s.value("security_token_configured", false) == true
                                       ? u"Configured securely"_s
                                       : u"Credential required"_s);
  // Judged from the fields just filled. The licensed integrator is not among the required four.
  const bool complete = !ntn_edit->text().isEmpty() && !business_name_edit->text().isEmpty() &&
                        !province_edit->text().isEmpty() && !address_edit->text().isEmpty();
  status_rows[u"Seller Details"_s]->setText(complete ? u"Complete"_s : u"Incomplete"_s);
  status_rows[u"Last Connection Test"_s]->setText(
      settings_text_or(field(s, "last_validation_message"), u"Not tested"_s));
  if (enabled)
    _run([](FbrSettingsService &svc) { return svc.submissions(); },
         [this](const Json &answer) { _submissions_loaded(answer); });
}

void FbrSettingsWidget::_submissions_loaded(const Json &answer) {
  // A missing or malformed list counts as empty, so the table is cleared rather than left with old
  // rows.
  const Json items = answer.is_object() && answer.contains("items") && answer["items"].is_array()
                         ? answer["items"]
                         : Json::array();
  submissions_table->setRowCount(0);
  int row = 0;
  for (const Json &record : items) {
    // Skipped entries do not advance `row`, so the table has no gaps.
    if (!record.is_object()) continue;
    submissions_table->insertRow(row);
    const QString error = field(record, "error_message");
    // In column order 0 to 8; column 9 gets the buttons as a cell widget. The headers, this list
    // and the column numbers passed to fit_columns_around must change together.
    const QStringList cells{fbr_cell_text(record, "sale_reference"),
                            fbr_cell_text(record, "invoice_date"),
                            fbr_cell_text(record, "customer_name"),
                            fbr_cell_text(record, "amount"),
                            fbr_cell_text(record, "environment"),
                            fbr_cell_text(record, "status"),
                            fbr_cell_text(record, "fbr_reference"),
                            fbr_cell_text(record, "attempt_count"),
                            error.isEmpty() ? fbr_cell_text(record, "last_attempt_at") : error};
    for (int c = 0; c < cells.size(); ++c) submissions_table->setItem(row, c, new QTableWidgetItem(cells[c]));
    auto *buttons = new QWidget(submissions_table);
    auto *layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    // Step and caption.
    QList<std::pair<QString, QString>> steps{{u"view"_s, u"View"_s}};
    const QString status = field(record, "status");
    // Validate, Post and Retry change the submission: only for a user who may edit.
    if (can_edit) {
      // A REJECTED row, for example, offers View and Validate, a VALIDATED one View and Post. A
      // status not named here leaves View alone.
      if (status == u"PENDING"_s || status == u"REJECTED"_s) steps.append({u"validate"_s, u"Validate"_s});
      if (status == u"VALIDATED"_s) steps.append({u"post"_s, u"Post"_s});
      if (status == u"FAILED"_s || status == u"RETRY_REQUIRED"_s) steps.append({u"retry"_s, u"Retry"_s});
    }
    for (const auto &[step, caption] : steps) {
      auto *button = new QPushButton(caption, buttons);
      // The record is captured by value because `items` is gone by the time a button is clicked.
      // The action therefore works with the data the row was built from.
      connect(button, &QPushButton::clicked, this,
              guarded([this, step, caption, record] { _submission_action(step, caption, record); }));
      layout->addWidget(button);
    }
    submissions_table->setCellWidget(row, 9, buttons);
    ++row;
  }
  // "Last Attempt / Error" keeps the spare width and "Actions" its buttons' width after every reload.
  fit_columns_around(submissions_table, 8, 150, {9});
}

void FbrSettingsWidget::_submission_action(const QString &action, const QString &caption,
                                           const Json &record) {
  // Identifies the submission for view, post and retry. Validate goes by sale reference and
  // scenario instead.
  const QString reference = field(record, "public_reference");
  // Viewing changes nothing, so it returns before the production question and does not reload.
  if (action == u"view"_s) {
    _run([reference](FbrSettingsService &s) { return s.submission_detail(reference); },
         [this](const Json &detail) { _detail_loaded(detail); });
    return;
  }
  // Post and Retry reach the production tax authority for a PRODUCTION submission: asked first.
  if ((action == u"post"_s || action == u"retry"_s) && field(record, "environment") == u"PRODUCTION"_s &&
      !confirm(caption + u" invoice "_s + field(record, "sale_reference") +
               u" to the FBR production system? This submits a live tax invoice."_s))
    return;
  // Shared by the three changing actions. The reload fetches the new status, which decides the
  // buttons the row offers next.
  auto done = [this](const Json &answer) {
    show_message(settings_text_or(field(answer, "message"), u"FBR Sandbox action completed."_s));
    reload();
  };
  if (action == u"validate"_s) {
    const QString sale = field(record, "sale_reference");
    QString scenario = field(record, "scenario_id");
    if (scenario.isEmpty()) scenario = lookup_scenario->currentText();
    _run([sale, scenario](FbrSettingsService &s) { return s.validate_sandbox(sale, scenario); }, done);
  } else if (action == u"post"_s) {
    _run([reference](FbrSettingsService &s) { return s.post_sandbox(reference); }, done);
  } else if (action == u"retry"_s) {
    _run([reference](FbrSettingsService &s) { return s.retry(reference); }, done);
  }
}

void FbrSettingsWidget::check_readiness() {
  const QString invoice = invoice_edit->text().trimmed();
  // An empty reference is answered on the page without sending a request.
  if (invoice.isEmpty()) {
    show_message(u"Enter an Tarvello invoice reference to check readiness."_s);
    return;
  }
  const QString scenario = lookup_scenario->currentText();
  _run([invoice, scenario](FbrSettingsService &s) { return s.readiness(invoice, scenario); },
       [this](const Json &answer) { _readiness_loaded(answer); });
}

void FbrSettingsWidget::_readiness_loaded(const Json &answer) {
  const QString status = field(answer, "status");
  // An answer without a status reads as not ready, so a missing value never passes for readiness.
  status_rows[u"Product Mapping Readiness"_s]->setText(status.isEmpty() ? u"NOT READY"_s : status);
  const bool ready = status == u"READY"_s;
  QStringList codes, messages;
  if (answer.is_object() && answer.contains("issues") && answer["issues"].is_array())
    for (const Json &issue : answer["issues"]) {
      codes << field(issue, "code");
      messages << field(issue, "message");
    }
  // One issue code decides all four product rows. With status "NOT READY" and the single code
  // "SCENARIO", these four show READY and only Scenario Mapping shows NEEDS ATTENTION. A READY
  // status overrides any codes.
  const QString product = ready || !codes.contains(u"PRODUCT_MAPPING"_s) ? u"READY"_s : u"NEEDS ATTENTION"_s;
  for (const char *row : {"HS Mapping", "UOM Mapping", "Rate Mapping", "Sale Type Mapping"})
    status_rows[QString::fromLatin1(row)]->setText(product);
  status_rows[u"Scenario Mapping"_s]->setText(ready || !codes.contains(u"SCENARIO"_s) ? u"READY"_s
                                                                                      : u"NEEDS ATTENTION"_s);
  show_message(messages.isEmpty() ? u"Invoice is ready for FBR Sandbox."_s : messages.join(u'\n'));
}

// Every key is present in the body, with null for what is blank. Reads widgets, so it has to run
// before the work is handed to a worker.
Json FbrSettingsWidget::_settings_body() const {
  const QString scenario = default_scenario_combo->currentData().toString();
  // The credential exactly as typed (spaces are part of it); empty keeps the saved one.
  const QString token = token_edit->text();
  return Json{{"enabled", enable_switch->isChecked()},
              {"environment", environment_combo->currentText().toStdString()},
              {"seller_ntn_cnic", fbr_text_or_null(ntn_edit)},
              {"seller_business_name", fbr_text_or_null(business_name_edit)},
              {"seller_province", fbr_text_or_null(province_edit)},
              {"seller_address", fbr_text_or_null(address_edit)},
              {"licensed_integrator", fbr_text_or_null(integrator_edit)},
              {"default_scenario_id", scenario.isEmpty() ? Json() : Json(scenario.toStdString())},
              {"security_token", token.isEmpty() ? Json() : Json(token.toStdString())}};
}

// The body is taken at the moment of the click, so edits made while the request runs are not part
// of it. The answer then replaces the form's contents through _loaded.
void FbrSettingsWidget::save() {
  const Json body = _settings_body();
  _run([body](FbrSettingsService &s) { return s.save(body); },
       [this](const Json &answer) {
         _loaded(answer);
         show_message(u"FBR Digital Invoicing settings were saved securely."_s);
       });
}

void FbrSettingsWidget::test_connection() {
  show_message(u"Validating FBR Sandbox configuration…"_s);
  // Nothing from the form is passed along, so unsaved edits play no part in the test. On failure
  // the fixed text below replaces the reported error.
  _run([](FbrSettingsService &s) { return s.test(); },
       [this](const Json &answer) {
         show_message(settings_text_or(field(answer, "message"), u"FBR Sandbox connection is ready."_s));
       },
       u"FBR configuration could not be validated. Check the integration details and try again."_s);
}

// Shows one submission in a modal dialog. It runs as a success handler, so with the default
// show_dialog the busy state ends and request_done is emitted only after the dialog is closed.
void FbrSettingsWidget::_detail_loaded(const Json &detail) {
  QDialog dialog(this);
  dialog.setWindowTitle(u"FBR Submission Detail"_s);
  dialog.resize(760, 560);
  auto *layout = new QVBoxLayout(&dialog);
  auto or_dash = [&](const char *key, const QString &fallback) {
    return settings_text_or(field(detail, key), fallback).toHtmlEscaped();
  };
  // Rich text for the bold reference only: every server value is escaped.
  auto *header = new QLabel(&dialog);
  header->setTextFormat(Qt::RichText);
  header->setWordWrap(true);
  header->setText(u"<b>"_s + field(detail, "sale_reference").toHtmlEscaped() + u"</b> · "_s +
                  or_dash("customer_name", u"—"_s) + u" · "_s + or_dash("invoice_date", u"—"_s) + u" · "_s +
                  or_dash("amount", u"0"_s) + u"<br>Environment: "_s +
                  field(detail, "environment").toHtmlEscaped() + u" · Status: "_s +
                  field(detail, "status").toHtmlEscaped() + u" · FBR Reference: "_s +
                  or_dash("fbr_reference", u"—"_s));
  layout->addWidget(header);
  auto *tabs = new QTabWidget(&dialog);
  // A missing member becomes null, which fbr_detail_text shows as "{}", so each page has some
  // text.
  auto member = [&](const char *key) {
    return detail.is_object() && detail.contains(key) ? detail[key] : Json();
  };
  Json readiness = member("readiness");
  // An absent or empty readiness gets a status of its own, because "{}" would not tell the reader
  // that the invoice is not ready.
  if (!readiness.is_object() || readiness.empty()) readiness = Json{{"status", "NOT READY"}};
  const QList<std::pair<QString, QString>> pages{
      {u"Readiness & Mapping"_s, fbr_detail_text(readiness)},
      {u"Attempts"_s, fbr_detail_text(member("attempts"))},
      {u"Sanitized Request"_s, fbr_detail_text(member("request_snapshot"))},
      {u"Sanitized Response"_s, fbr_detail_text(member("response_snapshot"))},
      {u"Error / Rejection"_s, settings_text_or(field(detail, "error_message"), u"No current error."_s)}};
  for (const auto &[title, text] : pages) {
    auto *view = new QPlainTextEdit(tabs);
    view->setReadOnly(true);
    // Set as plain text, so markup inside a server value appears literally and needs no escaping,
    // unlike in the header label.
    view->setPlainText(text);
    tabs->addTab(view, QString(title).replace(u"&"_s, u"&&"_s));  // "&" shown, not a shortcut
  }
  layout->addWidget(tabs, 1);
  auto *close = new QPushButton(u"Close"_s, &dialog);
  connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  show_dialog(dialog);
}

QWidget *fbr_settings_tab(ApiClient *api_client, QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the widget. It is also the area show_message finds when it
  // climbs the parents to bring the message line into view.
  scroll->setWidget(new FbrSettingsWidget(api_client, scroll));
  return scroll;
}

// Hosts both integrations as tabs. Each tab's widget belongs to the tab widget and is created at
// once, so the tax settings are requested as soon as the page is built, not when the tab is
// opened.
BusinessTaxIntegrationPage::BusinessTaxIntegrationPage(ApiClient *client, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  tabs->addTab(fbr_settings_tab(client, tabs), u"FBR Digital Invoicing"_s);
  tabs->addTab(new RestaurantSetupPage(client, tabs), u"Restaurant / KOT"_s);
  layout->addWidget(tabs);
}
