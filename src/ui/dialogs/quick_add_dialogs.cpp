/*
 * Small modal forms that create one record and hand it back as a picker item through the created
 * signal before they close. The base dialog supplies the frame, error line and busy state; each
 * subclass adds its fields to form() and names its initial_focus_. Category, supplier and terminal
 * save through save_named, which checks the name, looks for a record left by a doubtful earlier
 * save, and posts. Opening a counter has its own save, because its answer must prove that a
 * session exists. In both paths done_ blocks another save once one has succeeded.
 */
#include "ui/dialogs/quick_add_dialogs.h"

#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "services/catalog_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "services/saved_record_search.h"
#include "ui/widgets/form_fields.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A record that is not an object, a missing member and a null one all give an empty string, so
// callers need only one test.
QString quick_member(const Json &record, const char *key) {
  if (!record.is_object() || !record.contains(key) || record[key].is_null()) return {};
  return value_text(record[key]).trimmed();
}

// Blank members are passed over, not just missing ones: a code of "" with a supplier_code of "S-7"
// gives "S-7".
QString first_member(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const QString text = quick_member(record, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// Text made only of spaces becomes null too, so the server never gets a blank string from this
// helper.
Json quick_text_or_null(const QString &text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
}

QLabel *field_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLineEdit *one_line(const QString &placeholder, int max_length, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  edit->setMaxLength(max_length);
  return edit;
}

QPlainTextEdit *multi_line(const QString &placeholder, int max_height, QWidget *parent) {
  auto *edit = new QPlainTextEdit(parent);
  edit->setPlaceholderText(placeholder);
  edit->setMaximumHeight(max_height);
  // Tab moves on to the next field instead of typing a tab character. The widget has no length
  // limit of its own, so a limit on its text has to be checked when saving.
  edit->setTabChangesFocus(true);
  return edit;
}

}  // namespace

QuickAddDialog::QuickAddDialog(const QString &title, QWidget *parent) : QDialog(parent) {
  setWindowTitle(title);
  setModal(true);
  setMinimumWidth(420);
  auto *root = new QVBoxLayout(this);
  auto *heading = new QLabel(title, this);
  heading->setTextFormat(Qt::PlainText);
  heading->setObjectName(u"dialogHeading"_s);
  // The application sheet gives every widget one font size, which a plain setFont loses to.
  heading->setStyleSheet(u"font-size: 14pt; font-weight: 700;"_s);
  root->addWidget(heading);

  // Added while still empty: subclasses fill it in their own constructors, and their rows then
  // appear between the heading and the error line.
  form_ = new QFormLayout;
  root->addLayout(form_);

  error_ = new QLabel(this);
  error_->setObjectName(u"validationError"_s);
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->hide();
  root->addWidget(error_);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  save_button_ = _button(u"Save"_s, u"save"_s, this, true);
  cancel_button_ = _button(u"Cancel"_s, u"clear"_s, this);
  buttons->addWidget(save_button_);
  buttons->addWidget(cancel_button_);
  root->addLayout(buttons);
  // Enter in a one-line field presses the default button: one save per key press.
  save_button_->setDefault(true);
  connect(save_button_, &QPushButton::clicked, this, guarded([this] { save(); }));
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

// Focus is set here and not in the constructor, because the base constructor runs before a
// subclass has assigned initial_focus_.
void QuickAddDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (initial_focus_) initial_focus_->setFocus(Qt::OtherFocusReason);
}

// An empty message hides the line, which is how a save clears the previous error. The field is
// optional and gets the focus when given.
void QuickAddDialog::show_error(const QString &message, QWidget *field) {
  error_->setText(message);
  error_->setVisible(!message.isEmpty());
  if (field) field->setFocus(Qt::OtherFocusReason);
}

// The busy state lasts as long as the object in busy_: emplace starts it on the save button, reset
// ends it. Every path out of a save that set it must reset it, or the button stays busy.
void QuickAddDialog::set_busy(bool busy) {
  if (busy)
    busy_.emplace(QList<QPushButton *>{save_button_}, u"Saving…"_s);
  else
    busy_.reset();
}

// Turns a created or found record into the picker's key, code and display value, accepting either
// naming of the members. Reference "r1", code "C10" and name "Tea" display as "C10 — Tea"; without
// a code the display is just "Tea".
Json QuickAddDialog::_lov_item(const Json &record) {
  const QString key = first_member(record, {"reference", "key"});
  const QString code = first_member(record, {"code", "supplier_code"});
  const QString name = first_member(record, {"name", "supplier_name"});
  QStringList shown;
  if (!code.isEmpty()) shown << code;
  if (!name.isEmpty()) shown << name;
  return Json{{"key", key.toStdString()},
              {"code", code.toStdString()},
              {"display_value", shown.join(u" — "_s).toStdString()}};
}

// The order of the tests matters. An unknown outcome keeps its own message, because the record may
// have been stored and "could not be saved" would be untrue. Duplicates come next, then the
// server's own words for four statuses; anything else, such as a 500, gets the general sentence
// and its text is not shown.
QString QuickAddDialog::_safe_error(const std::exception &failure, const QString &entity) {
  const auto *api = dynamic_cast<const ApiRequestError *>(&failure);
  const std::optional<int> status = api ? api->status_code() : std::nullopt;
  const QString message = api ? api->message() : QString::fromUtf8(failure.what());
  const QString lowered = message.toLower();
  const QString small = entity.toLower();
  if (api && api->outcome_unknown()) return message;
  // The wording counts as well as the status: a 422 whose message contains "duplicate" also
  // becomes "This category already exists. Choose another name." An absent status never equals
  // 409.
  if (status == 409 || lowered.contains(u"already exists"_s) || lowered.contains(u"duplicate"_s) ||
      lowered.contains(u"in use"_s))
    return u"This %1 already exists. Choose another name."_s.arg(small);
  if (api && status && (*status == 400 || *status == 403 || *status == 404 || *status == 422) &&
      !message.trimmed().isEmpty())
    return message.trimmed();
  return u"The %1 could not be saved. Please try again."_s.arg(small);
}

// No click handler is passed on; the constructor connects both buttons itself.
QPushButton *QuickAddDialog::_button(const QString &text, const QString &icon_key, QWidget *parent,
                                     bool primary) {
  // Cancel keeps Qt's auto-default: Enter presses it while it has focus.
  return action_button(text, icon_key, {}, primary, parent, {.auto_default = true});
}

// The callbacks supply what differs between the forms: body builds the JSON from the trimmed name,
// and extra_check tests the other fields, shows its own error and returns false to stop. Nothing
// is sent until both local checks pass.
void QuickAddDialog::save_named(AreaService *service, const QString &path, QLineEdit *name_field,
                                const QString &entity, const std::function<Json(const QString &)> &body,
                                const std::function<bool()> &extra_check) {
  if (busy() || done_ || !service) return;
  const QString name = name_field->text().trimmed();
  // Measured after trimming, so " A " has length 1 and is refused.
  if (name.size() < 2) {
    show_error(u"Enter a %1 name of at least 2 characters."_s.arg(entity.toLower()), name_field);
    return;
  }
  if (extra_check && !extra_check()) return;
  show_error(QString());
  // Built once, so the search for an earlier record and the post below work from identical
  // content.
  const Json sent = body(name);
  // A name whose earlier save may have been stored is looked for first (a terminal is listed apart
  // from where it is added); found, it is the one chosen.
  const QString list = path == u"simple/terminals"_s ? u"pos-terminals"_s : path;
  std::optional<Json> answer;
  // The lookup leaves its result in answer, which the Found branch then reads.
  switch (in_doubt_.check(this, [&] { return answer = find_saved_record(*service, list, name, sent); })) {
    case SaveInDoubt::Check::Send:
      break;
    case SaveInDoubt::Check::Found:
      // Ends like a fresh save but without posting, so the record is not created a second time.
      done_ = true;
      Q_EMIT created(_lov_item(*answer));
      accept();
      return;
    case SaveInDoubt::Check::Failed:
      // The dialog stays open with its fields intact and nothing posted, and done_ is still false,
      // so Save can be pressed again.
      return;
  }
  set_busy(true);
  try {
    // Both the request and the check of its answer run inside in_doubt_.run, so a failure of
    // either passes through it before reaching the catch below.
    in_doubt_.run([&] { answer = SaveInDoubt::created(service->create(path, sent)); });
  } catch (const std::exception &failure) {
    set_busy(false);
    show_error(_safe_error(failure, entity), name_field);
    return;
  }
  // Set before the signal goes out, so a save triggered from a connected slot returns at the first
  // test.
  done_ = true;
  set_busy(false);
  // Emitted before accept(), so a directly connected receiver already has the item when the dialog
  // closes.
  Q_EMIT created(_lov_item(*answer));
  accept();
}

// ---- category ----

SimpleCategoryQuickAddDialog::SimpleCategoryQuickAddDialog(CatalogService *service, QWidget *parent)
    : QuickAddDialog(u"Add Category"_s, parent), service_(service) {
  name_edit = one_line(u"Category name"_s, 160, this);
  form()->addRow(field_label(u"Category Name"_s, this), name_edit);
  initial_focus_ = name_edit;
}

void SimpleCategoryQuickAddDialog::save() {
  save_named(service_, u"catalog/categories"_s, name_edit, u"Category"_s, [](const QString &name) {
    // Only the name comes from the user; the order and status are fixed for categories added this
    // way.
    return Json{{"name", name.toStdString()}, {"display_order", 10}, {"status", "ACTIVE"}};
  });
}

// ---- supplier ----

SimpleSupplierQuickAddDialog::SimpleSupplierQuickAddDialog(PurchasingService *service, QWidget *parent)
    : QuickAddDialog(u"Add Supplier"_s, parent), service_(service) {
  name_edit = one_line(u"Supplier name"_s, 180, this);
  mobile_edit = one_line(u"Optional mobile number"_s, 40, this);
  address_edit = multi_line(u"Optional address"_s, 90, this);
  form()->addRow(field_label(u"Supplier Name"_s, this), name_edit);
  form()->addRow(field_label(u"Mobile"_s, this), mobile_edit);
  form()->addRow(field_label(u"Address"_s, this), address_edit);
  initial_focus_ = name_edit;
}

void SimpleSupplierQuickAddDialog::save() {
  save_named(
      service_, u"suppliers"_s, name_edit, u"Supplier"_s,
      [this](const QString &name) {
        // The type, currency, payment terms and status are fixed here, since the form does not ask
        // for them. A blank mobile number or address is sent as null.
        return Json{{"name", name.toStdString()},
                    {"primary_phone", quick_text_or_null(mobile_edit->text())},
                    {"supplier_type", "LOCAL"},
                    {"currency_code", "PKR"},
                    {"payment_terms_code", "NET_30"},
                    {"status", "ACTIVE"},
                    {"quick_address", quick_text_or_null(address_edit->toPlainText())}};
      },
      [this] {
        // Counts the trimmed text, which is also what is sent: 240 characters pass, 241 are
        // refused and the focus moves to the address.
        if (address_edit->toPlainText().trimmed().size() <= 240) return true;
        show_error(u"Keep the address within 240 characters."_s, address_edit);
        return false;
      });
}

// ---- terminal ----

SimpleTerminalQuickAddDialog::SimpleTerminalQuickAddDialog(SalesPosService *service, QWidget *parent)
    : QuickAddDialog(u"Add Terminal"_s, parent), service_(service) {
  name_edit = one_line(u"Terminal name"_s, 140, this);
  description_edit = multi_line(u"Optional description"_s, 80, this);
  form()->addRow(field_label(u"Terminal Name"_s, this), name_edit);
  form()->addRow(field_label(u"Description"_s, this), description_edit);
  initial_focus_ = name_edit;
}

void SimpleTerminalQuickAddDialog::save() {
  save_named(service_, u"simple/terminals"_s, name_edit, u"Terminal"_s, [this](const QString &name) {
    // The name is sent as terminal_name here, not as name as in the category and supplier bodies.
    return Json{{"terminal_name", name.toStdString()},
                {"description", quick_text_or_null(description_edit->toPlainText())}};
  });
}

// ---- counter ----

SimpleCounterOpenDialog::SimpleCounterOpenDialog(SalesPosService *service,
                                                 const QString &terminal_reference_in, QWidget *parent)
    : QuickAddDialog(u"Open Counter"_s, parent),
      terminal_reference(terminal_reference_in),
      service_(service) {
  opening_cash = new QDoubleSpinBox(this);
  // Read back through its text: no digit grouping, a point as decimal separator.
  opening_cash->setLocale(QLocale::c());
  opening_cash->setDecimals(2);
  opening_cash->setRange(0, 999999999);
  opening_cash->setPrefix(u"PKR "_s);
  form()->addRow(field_label(u"Opening Cash"_s, this), opening_cash);
  initial_focus_ = opening_cash;
}

// Does not use save_named, as there is no name to check or search for. The request, the parsing
// and the check of the answer share one try block, so each failure ends the same way: busy lifted,
// message shown, dialog still open.
void SimpleCounterOpenDialog::save() {
  if (busy() || done_ || !service_) return;
  show_error(QString());
  set_busy(true);
  Json answer;
  try {
    // cleanText leaves out the "PKR " prefix, so "PKR 1500.50" gives "1500.50", which parses as a
    // JSON number. An empty box counts as 0.
    const QString cash = opening_cash->cleanText().trimmed();
    Json body = Json::object();
    body["terminal_ref"] = terminal_reference.toStdString();
    body["opening_cash"] = Json::parse(cash.isEmpty() ? std::string("0") : cash.toStdString());
    answer = service_->create(u"simple/counter/open"_s, body);
    // Only the session itself says the counter is open: any other 2xx (a gateway's "accepted") tells
    // nothing. Pressing again is safe: the server answers with the session already open.
    const QString answered_terminal = quick_member(answer, "terminal_reference");
    // A session reference is required. The terminals are compared only when both are known, so an
    // answer that names no terminal is accepted, while one that names a different terminal is not.
    if (quick_member(answer, "session_reference").isEmpty() ||
        (!terminal_reference.isEmpty() && !answered_terminal.isEmpty() &&
         answered_terminal != terminal_reference))
      throw ApiRequestError(api_errors::outcome_unknown_message(), 200, Json::array(), true);
  } catch (const std::exception &failure) {
    set_busy(false);
    const auto *api = dynamic_cast<const ApiRequestError *>(&failure);
    const QString message = api ? api->message().trimmed() : QString::fromUtf8(failure.what()).trimmed();
    // The message is shown as it came, without _safe_error; the general sentence appears only when
    // it is empty.
    show_error(message.isEmpty() ? u"The counter could not be opened. Please try again."_s : message);
    return;
  }
  done_ = true;
  set_busy(false);
  QString number = quick_member(answer, "session_number");
  if (number.isEmpty()) number = u"Open session"_s;
  // Built by hand because the answer names its members session_reference and session_number, which
  // _lov_item does not look for. The item also carries two extra members, the terminal and whether
  // the session was already open.
  Json item = Json::object();
  item["key"] = quick_member(answer, "session_reference").toStdString();
  item["code"] = number.toStdString();
  item["display_value"] = number.toStdString();
  item["terminal_reference"] = quick_member(answer, "terminal_reference").toStdString();
  // Only a JSON true counts; a missing member, null, 1 or the string "true" all give false.
  item["already_open"] = answer.is_object() && answer.value("already_open", Json(false)) == Json(true);
  Q_EMIT created(item);
  accept();
}
