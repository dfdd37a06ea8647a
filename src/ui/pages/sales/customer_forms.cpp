/*
 * Lets a user create or edit a customer group or a customer. Each form's constructor builds its
 * fields and then calls finish(), which adds the buttons and, for an edit, reads the record into
 * those fields and keeps the body they give as a baseline. A save checks the input, turns the
 * fields into a JSON body and hands it to send(), which creates or updates. Whether reference_
 * holds a value decides between the two, and version_, held_ and at_load_ carry what the read
 * brought over to the save. In the customer form a field's label is also the key it is looked up
 * by.
 */
#include "ui/pages/sales/customer_forms.h"

#include "services/loaded_record.h"
#include "services/sales_pos_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/record_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Paths of the service. The simple path is used for writing only: the short form reads its record,
// and looks for one stored earlier, under kCustomers.
const QString kGroups = u"customer-groups"_s;
const QString kCustomers = u"customers"_s;
const QString kSimpleCustomers = u"simple/customers"_s;
// Upper end of the money boxes: twelve digits before the point and two after it.
constexpr double kMoneyMax = 999999999999.99;

// Reads a flag that may arrive as a boolean, a number or a text. Numbers count as true unless 0,
// texts unless empty or exactly "false"; a missing key, null, an array or an object gives false.
bool truth_of(const Json &record, const char *key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  if (it == record.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return !it->get<std::string>().empty() && it->get<std::string>() != "false";
  return false;
}

// A value the picker sends back unchanged: reference, code and shown text all the value.
void set_plain(PopupLov *picker, const QString &value) {
  // An empty value leaves the picker as it is, which on a newly built form means no selection.
  if (!value.isEmpty()) picker->set_selection(sales::lov_choice(value, value, value));
}

// {reference, code, name} shown as "CODE — Name".
void set_linked(PopupLov *picker, const Json &record, const char *key) {
  // A record without this link, or with null in its place, is normal: the picker then keeps its
  // empty state instead of showing a dash with nothing around it.
  if (!record.is_object() || !record.contains(key) || !record[key].is_object()) return;
  const Json &link = record[key];
  const QString ref = sales::text_of(link, "reference");
  if (ref.isEmpty()) return;
  const QString code = sales::text_of(link, "code");
  // A link with code "C1" and name "Dealers" shows as "C1 — Dealers", while the reference is what
  // the selection carries as its key.
  picker->set_selection(sales::lov_choice(ref, code, code + u" \u2014 "_s + sales::text_of(link, "name")));
}

// Adds the labelled row and keeps the field under its label.
template <class Field>
Field *add_row(QFormLayout *form, QHash<QString, Field *> &fields, const QString &label, Field *field) {
  // The label is the key under which load_record, payload, save and reset find the field, so a
  // caption changed here must change there too. Two fields of one kind can't share a label: the
  // second insert would replace the first in the hash.
  fields.insert(label, field);
  form->addRow(label, field);
  return field;
}

using record_form::Field;
using record_form::FieldKind;

// The customer group's fields, in the order of its body.
const QList<Field> &group_fields() {
  // Built once and shared by every group form. The position of an entry matters: inputs_ runs
  // parallel to this list and the constructor casts its boxes by index. The key read and the key
  // sent may differ, as for the price list, which is read from default_price_list_reference and
  // sent as default_price_list_ref.
  static const QList<Field> fields{
      {.label = u"Group Name"_s,
       .kind = FieldKind::Text,
       .payload = u"name"_s,
       .held = "name",
       .max_length = 150},
      {.label = u"Description"_s,
       .kind = FieldKind::Multiline,
       .payload = u"description"_s,
       .held = "description",
       .blank_is_null = true},
      {.label = u"Default Price List"_s,
       .kind = FieldKind::Picker,
       .payload = u"default_price_list_ref"_s,
       .held = "default_price_list_reference",
       .list = u"price_lists"_s,
       .title = u"Default price list"_s,
       .shown = "default_price_list"},
      {.label = u"Default Payment Terms"_s,
       .kind = FieldKind::Picker,
       .payload = u"default_payment_terms"_s,
       .held = "default_payment_terms",
       .list = u"payment_terms"_s,
       .title = u"Default payment terms"_s,
       .sends_code = true},
      // A status the list lacks shows the first, as a new group starts.
      {.label = u"Status"_s,
       .kind = FieldKind::Status,
       .payload = u"status"_s,
       .held = "status",
       .keeps_unknown = false},
  };
  return fields;
}

// Selects the item whose text equals the value, case included. A value the list lacks leaves the
// current item, which on a newly built form is the first.
void set_list(QComboBox *list, const QString &value) {
  const int at = list->findText(value);
  if (at >= 0) list->setCurrentIndex(at);
}

}  // namespace

// ---------------------------------------------------------------- both forms

CustomerRecordForm::CustomerRecordForm(SalesPosService *service, const std::optional<QString> &reference,
                                       QWidget *parent)
    : QDialog(parent), service_(service), reference_(reference) {}

// Has to be the last call of a derived constructor. It reaches load_record and form_values, which
// are pure virtual in this class and resolve to the derived form only once that form's constructor
// body runs, and both of them use the fields built there.
void CustomerRecordForm::finish(QVBoxLayout *layout) {
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  save_button = sales::button(
      u"Save"_s, u"save"_s, [this] { save(); }, true, this);
  save_new_button = sales::button(
      u"Save and New"_s, u"save_new"_s, [this] { save_and_new(); }, false, this);
  cancel_button = sales::button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this);
  buttons->addWidget(save_button);
  buttons->addWidget(save_new_button);
  buttons->addWidget(cancel_button);
  layout->addLayout(buttons);
  // reference_ is what marks an edit, and saving an edit does not lead on to a new record, so the
  // second button is hidden then.
  save_new_button->setVisible(!reference_);
  // For a new record loaded_ keeps its initial true; for an edit the outcome of the read decides.
  // The dialog isn't closed here, so whoever opens it asks loaded() before exec().
  if (reference_) loaded_ = load_record();
  if (!loaded_) setResult(QDialog::Rejected);
  // Taken after the fields are filled. A baseline from before the load would make each loaded
  // value look like something the user typed when send() compares the two bodies.
  if (reference_ && loaded_) at_load_ = form_values();
}

// Needs a value in reference_, which it dereferences; finish() asks for the load only when there
// is one. A failure is shown here under the caller's title, so the caller just returns false.
std::optional<Json> CustomerRecordForm::read_record(const QString &path, const QString &failure_title) {
  Json record;
  try {
    record = service_->record_for_edit(path, *reference_);
  } catch (const std::exception &error) {
    warning(this, failure_title, failure_text(error));
    return std::nullopt;
  }
  // A record without a version leaves null here, and send() then adds no version to the update.
  version_ = record.is_object() ? record.value("version", Json()) : Json();
  held_ = record;
  return record;
}

// Returns true once the record counts as stored and closes the dialog then if asked to. On false
// the dialog stays open with its fields. The body is taken by value because the update replaces it
// with a reduced one.
bool CustomerRecordForm::send(const QString &path, Json body, bool close_after) {
  // A new record whose earlier save may have been stored is looked for first; an update needs no look,
  // as its version makes a repeat fail instead of store twice.
  if (!reference_) {
    // A customer body has customer_name and a group body has name, so the inner lookup serves as
    // the default of the outer one: {"name": "Dealers"} is searched as "Dealers".
    const QString search = QString::fromStdString(body.value("customer_name", body.value("name", "")));
    const QString list = path == kSimpleCustomers ? kCustomers : path;
    // An empty result means there is nothing to settle and the normal create below goes on.
    // Otherwise the earlier save has been dealt with, and its true or false is the result of this
    // one, so that the record is not created a second time.
    if (const auto done =
            in_doubt_.settled(this, [&] { return find_saved_record(*service_, list, search, body); })) {
      if (*done && close_after) accept();
      return *done;
    }
  }
  // Everything that talks to the server runs inside this lambda, so one place handles the failure
  // of a create and of an update alike, and the code after it needs just the yes or no.
  const bool sent = save_with(this, {save_button, save_new_button}, u"Save failed"_s, [&] {
    if (!reference_) {
      in_doubt_.run([&] { SaveInDoubt::created(service_->create(path, body)); });
      return;
    }
    // Reduced first, version second: the version is no field of the form, so it is added to the
    // finished body rather than passed through the comparison with the baseline.
    body = edit_update(held_, at_load_, body);
    if (!version_.is_null()) body["version"] = version_;
    const QString read_path = path == kSimpleCustomers ? kCustomers : path;
    // The second lambda reads the record again under the reading path, which for the short form is
    // kCustomers and not the path the update was sent to.
    const Json saved =
        in_doubt_.update([&] { return service_->update(path, *reference_, body); },
                         [&] { return service_->record_for_edit(read_path, *reference_); }, body);
    // The stored record has a new version, and a further save from the still open form must send
    // that one. An answer without a version keeps the old value.
    if (saved.is_object()) version_ = saved.value("version", version_);
  });
  if (!sent) return false;
  if (close_after) accept();
  return true;
}

// save(false) stores without closing, and a refused or failed save ends here with the input
// untouched. Reference and version are dropped before the fields are emptied, so the next save
// creates a record instead of updating the last one.
void CustomerRecordForm::save_and_new() {
  if (!save(false)) return;
  reference_.reset();
  version_ = Json();
  reset();
}

// ---------------------------------------------------------------- customer group

CustomerGroupForm::CustomerGroupForm(LovService *lov, SalesPosService *service,
                                     const std::optional<QString> &reference, QWidget *parent)
    : CustomerRecordForm(service, reference, parent) {
  setWindowTitle(reference ? u"Edit Customer Group"_s : u"Add Customer Group"_s);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  // Appends in the order of group_fields(), which gives each field and its box the same index in
  // both lists.
  for (const Field &field : group_fields()) {
    QWidget *input = record_form::make_input(field, lov, this);
    inputs_.append(input);
    form->addRow(field.label, input);
  }
  // The casts are unchecked and rely on the kinds in group_fields(): text, multiline, two pickers,
  // status. Moving or inserting a field there means changing these indexes as well.
  name = static_cast<QLineEdit *>(inputs_[0]);
  description = static_cast<QPlainTextEdit *>(inputs_[1]);
  price_list = static_cast<PopupLov *>(inputs_[2]);
  payment_terms = static_cast<PopupLov *>(inputs_[3]);
  status = static_cast<QComboBox *>(inputs_[4]);
  layout->addLayout(form);
  finish(layout);
}

bool CustomerGroupForm::load_record() {
  const std::optional<Json> read = read_record(kGroups, u"Unable to edit"_s);
  if (!read) return false;
  // Each field knows the key it is read from, so a field added to group_fields() is loaded, sent
  // and reset without a change in these loops.
  for (int i = 0; i < group_fields().size(); ++i)
    record_form::show_held(group_fields()[i], inputs_[i], *read);
  return true;
}

// Gives the body of a save and, through form_values, the baseline of an edit. Both have to come
// from the same code, or untouched fields would seem changed.
Json CustomerGroupForm::values() const {
  Json v = Json::object();
  for (int i = 0; i < group_fields().size(); ++i)
    v[group_fields()[i].payload.toStdString()] = record_form::input_value(group_fields()[i], inputs_[i]);
  return v;
}

bool CustomerGroupForm::save(bool close_after) {
  const Json body = values();
  // Counted after trimming: " A " has one character left and is refused, "AB" passes. The focus
  // goes back to the name so it can be corrected at once.
  if (name->text().trimmed().size() < 2) {
    warning(this, u"Validation"_s, u"Group Name must contain at least 2 characters."_s);
    name->setFocus();
    return false;
  }
  return send(kGroups, body, close_after);
}

void CustomerGroupForm::reset() {
  for (int i = 0; i < group_fields().size(); ++i) record_form::reset_input(group_fields()[i], inputs_[i]);
  name->setFocus();
}

// ---------------------------------------------------------------- customer

CustomerForm::CustomerForm(LovService *lov, SalesPosService *service, const std::optional<QString> &reference,
                           QWidget *parent, bool simple_mode)
    : CustomerRecordForm(service, reference, parent), lov_(lov), simple_mode_(simple_mode) {
  setWindowTitle(u"Customer"_s);
  resize(940, 760);
  auto *layout = new QVBoxLayout(this);
  add_brand_heading(layout, this, u"Customer"_s,
                    simple_mode ? u"Only everyday customer details are needed."_s
                                : u"Customer code is generated by the cloud sequence."_s,
                    simple_mode ? std::nullopt : std::optional<QSize>(QSize(120, 46)), 16, &service->client);
  // One of the two builders runs, so the hashes hold different sets of fields. Code shared by both
  // modes must either use labels that both have, such as "Customer Name", or allow for a missing
  // one.
  if (simple_mode)
    build_short(layout);
  else
    build_full(layout);
  finish(layout);
}

// Uses the same labels as the full form for its three fields, which lets load_record, payload,
// save and reset find them without a second set of names.
void CustomerForm::build_short(QVBoxLayout *layout) {
  auto *form = new QFormLayout;
  for (const QString &label : {u"Customer Name"_s, u"Mobile"_s}) {
    auto *edit = new QLineEdit(this);
    edit->setMaxLength(150);
    add_row(form, texts_, label, edit);
  }
  add_row(form, decimals_, u"Credit Limit"_s, sales::amount_box(kMoneyMax, this));
  layout->addLayout(form);
  layout->addStretch(1);
}

void CustomerForm::build_full(QVBoxLayout *layout) {
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Created without a parent because the scroll area takes ownership in setWidget.
  tabs_ = new QTabWidget;
  scroll->setWidget(tabs_);
  layout->addWidget(scroll, 1);

  // The row helpers below hold this pointer by reference, and each call of tab() points it at the
  // new page's form. A row therefore lands on the tab opened last, and no row may be added before
  // the first tab() call, while the pointer is null.
  QFormLayout *form = nullptr;
  auto tab = [&](const QString &name) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    form = new QFormLayout;
    column->addLayout(form);
    column->addStretch(1);  // rows keep their height; the space goes below them
    // A tab caption reads "&" as a shortcut mark; doubled it shows as written.
    tabs_->addTab(page, QString(name).replace(u"&"_s, u"&&"_s));
  };
  // The limit follows from the caption: "Email" takes 254 characters, "Phone" and the rest 150.
  // The box needs no parent, as the page takes it over when the row is added.
  auto line = [&](const QString &label) {
    auto *edit = new QLineEdit;
    edit->setMaxLength(label.contains(u"Email"_s) ? 254 : 150);
    return add_row(form, texts_, label, edit);
  };
  auto multi = [&](const QString &label) {
    auto *edit = new QPlainTextEdit;
    edit->setMaximumHeight(90);
    return add_row(form, multis_, label, edit);
  };
  auto pick = [&](const QString &label, const QString &title, const QString &lov_name, bool optional = true) {
    auto *p = new PopupLov(title, lov_name, lov_, Json::object(), optional);
    p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return add_row(form, pickers_, label, p);
  };
  auto choice = [&](const QString &label, const QStringList &items) {
    auto *box = new QComboBox;
    box->addItems(items);
    return add_row(form, lists_, label, box);
  };
  auto check = [&](const QString &label) { return add_row(form, checks_, label, new QCheckBox); };

  // Has to stay the first tab: save() and reset() switch to index 0 to bring Customer Name into
  // view.
  tab(u"Basic Information"_s);
  line(u"Customer Name"_s);
  line(u"Display Name"_s);
  pick(u"Customer Group"_s, u"Customer group"_s, u"customer_groups"_s);
  // The first item of a list is its default, for a new form as well as after reset().
  choice(u"Customer Type"_s, {u"RETAIL"_s, u"WHOLESALE"_s, u"DEALER"_s, u"CORPORATE"_s});
  choice(u"Entity Type"_s, {u"INDIVIDUAL"_s, u"COMPANY"_s});
  // A new customer starts as ACTIVE, since payload() derives the status from this box. reset()
  // ticks it again for the same reason.
  check(u"Active"_s)->setChecked(true);
  check(u"Blocked"_s);
  multi(u"Block Reason"_s);

  tab(u"Communication"_s);
  for (const QString &label :
       {u"Contact Person"_s, u"Mobile"_s, u"Alternate Mobile"_s, u"Phone"_s, u"Email"_s})
    line(label);

  tab(u"Addresses"_s);
  multi(u"Billing Address"_s);
  multi(u"Shipping Address"_s);
  pick(u"City"_s, u"City"_s, u"cities"_s);
  pick(u"Country"_s, u"Country"_s, u"countries"_s);
  line(u"Postal Code"_s);

  tab(u"Commercial"_s);
  pick(u"Currency"_s, u"Currency"_s, u"currencies"_s, false);
  pick(u"Price List"_s, u"Price list"_s, u"price_lists"_s);
  pick(u"Payment Terms"_s, u"Payment terms"_s, u"payment_terms"_s);
  check(u"Credit Allowed"_s);
  choice(u"Statement Preference"_s, {u"EMAIL"_s, u"PRINT"_s, u"BOTH"_s, u"NONE"_s});

  // The credit members the customer endpoint takes, under its names; the server judges credit by them.
  tab(u"Credit Controls"_s);
  add_row(form, decimals_, u"Credit Limit"_s, sales::amount_box(kMoneyMax, nullptr));
  for (const QString &label : {u"Credit Days"_s, u"Grace Days"_s}) {
    auto *days = new QSpinBox;
    // The box clamps to this range, so a number of days above 3650 can't be entered.
    days->setRange(0, 3650);
    add_row(form, wholes_, label, days);
  }
  check(u"Block on Overdue"_s);
  check(u"Block on Exceeded Credit"_s);
  add_row(form, decimals_, u"Temporary Override"_s, sales::amount_box(kMoneyMax, nullptr));
  pick(u"Override Approver"_s, u"Approver"_s, u"users"_s);

  tab(u"Tax & Registration"_s);
  line(u"Tax Registration Number"_s);
  line(u"National / Business Registration"_s);
  pick(u"Tax Profile"_s, u"Tax profile"_s, u"tax_rates"_s)->setEnabled(false);

  tab(u"Notes, Attachments & Audit"_s);
  multi(u"Remarks"_s);
  form->addRow(
      u"Audit Information"_s,
      plain_label(u"Create, edit, block and credit-limit changes are audited by the server."_s, nullptr));
}

// Reads from kCustomers in both modes. The fields a mode lacks are skipped for the texts and cut
// off by the early return for the rest.
bool CustomerForm::load_record() {
  const std::optional<Json> read = read_record(kCustomers, u"Unable to edit customer"_s);
  if (!read) return false;
  const Json &record = *read;
  static const QList<std::pair<QString, const char *>> kTexts = {
      {u"Customer Name"_s, "customer_name"},
      {u"Display Name"_s, "display_name"},
      {u"Contact Person"_s, "contact_person"},
      {u"Mobile"_s, "mobile"},
      {u"Alternate Mobile"_s, "alternate_mobile"},
      {u"Phone"_s, "phone"},
      {u"Email"_s, "email"},
      {u"Postal Code"_s, "postal_code"},
      {u"Tax Registration Number"_s, "tax_registration_number"},
      {u"National / Business Registration"_s, "registration_number"}};
  // value() gives null for a label the short form doesn't have. The [] operator would insert a
  // null pointer under that label, and reset() would later call through it.
  for (const auto &[label, key] : kTexts)
    if (QLineEdit *edit = texts_.value(label)) edit->setText(sales::text_of(record, key));
  // The short form ends here: the hashes used below are empty in that mode, apart from the one
  // credit limit.
  if (simple_mode_) {
    const Json profile = record.is_object() ? record.value("credit_profile", Json::object()) : Json::object();
    decimals_[u"Credit Limit"_s]->setValue(sales::text_of(profile, "credit_limit").toDouble());
    return true;
  }
  static const QList<std::pair<QString, const char *>> kMultis = {{u"Billing Address"_s, "billing_address"},
                                                                  {u"Shipping Address"_s, "shipping_address"},
                                                                  {u"Remarks"_s, "remarks"},
                                                                  {u"Block Reason"_s, "block_reason"}};
  for (const auto &[label, key] : kMultis) multis_[label]->setPlainText(sales::text_of(record, key));
  set_list(lists_[u"Customer Type"_s], sales::text_of(record, "customer_type"));
  set_list(lists_[u"Entity Type"_s], sales::text_of(record, "entity_type"));
  set_list(lists_[u"Statement Preference"_s], sales::text_of(record, "statement_preference"));
  checks_[u"Blocked"_s]->setChecked(truth_of(record, "blocked"));
  checks_[u"Credit Allowed"_s]->setChecked(truth_of(record, "credit_allowed"));
  const Json profile = record.value("credit_profile", Json::object());
  // A limit on the record itself wins over the one in its credit profile: with only
  // {"credit_profile": {"credit_limit": "5000"}} the box shows 5000. A text that is no number
  // becomes 0.
  decimals_[u"Credit Limit"_s]->setValue(
      sales::text_of(record.contains("credit_limit") ? record : profile, "credit_limit").toDouble());
  decimals_[u"Temporary Override"_s]->setValue(sales::text_of(record, "temporary_override").toDouble());
  wholes_[u"Credit Days"_s]->setValue(sales::text_of(record, "credit_days").toInt());
  wholes_[u"Grace Days"_s]->setValue(sales::text_of(record, "grace_days").toInt());
  checks_[u"Block on Overdue"_s]->setChecked(truth_of(record, "block_on_overdue"));
  checks_[u"Block on Exceeded Credit"_s]->setChecked(truth_of(record, "block_on_exceeded_credit"));
  set_linked(pickers_[u"Override Approver"_s], record, "override_approver");
  // Only the exact status "ACTIVE" ticks the box; any other text, such as "DRAFT", clears it.
  checks_[u"Active"_s]->setChecked(sales::text_of(record, "status") == u"ACTIVE"_s);
  set_linked(pickers_[u"Customer Group"_s], record, "customer_group");
  set_linked(pickers_[u"Price List"_s], record, "price_list");
  // For these four the record holds a bare value and no linked object, so that value has to serve
  // as key, code and caption alike.
  set_plain(pickers_[u"Currency"_s], sales::text_of(record, "currency_code"));
  set_plain(pickers_[u"City"_s], sales::text_of(record, "city"));
  set_plain(pickers_[u"Country"_s], sales::text_of(record, "country_code"));
  set_plain(pickers_[u"Payment Terms"_s], sales::text_of(record, "payment_terms"));
  return true;
}

// The body of a save and, right after a load, the baseline of an edit. It changes nothing in the
// form, so it can be called at any time after the fields are built.
Json CustomerForm::payload() const {
  Json p = Json::object();
  // Sent as text even when blank, unlike the optional texts, because send() reads it as the search
  // text.
  p["customer_name"] = texts_[u"Customer Name"_s]->text().trimmed().toStdString();
  if (simple_mode_) {
    p["mobile"] = sales::text_or_null(texts_[u"Mobile"_s]->text());
    p["credit_limit"] = sales::amount_of(decimals_[u"Credit Limit"_s]);
    return p;
  }
  auto text = [this](const QString &label) { return sales::text_or_null(texts_[label]->text()); };
  auto multi = [this](const QString &label) { return sales::text_or_null(multis_[label]->toPlainText()); };
  p["display_name"] = text(u"Display Name"_s);
  p["customer_group_ref"] = sales::key_or_null(pickers_[u"Customer Group"_s]);
  p["customer_type"] = lists_[u"Customer Type"_s]->currentText().toStdString();
  p["entity_type"] = lists_[u"Entity Type"_s]->currentText().toStdString();
  p["contact_person"] = text(u"Contact Person"_s);
  p["mobile"] = text(u"Mobile"_s);
  p["alternate_mobile"] = text(u"Alternate Mobile"_s);
  p["phone"] = text(u"Phone"_s);
  p["email"] = text(u"Email"_s);
  p["billing_address"] = multi(u"Billing Address"_s);
  p["shipping_address"] = multi(u"Shipping Address"_s);
  p["city"] = sales::code_or(pickers_[u"City"_s], Json());
  p["country_code"] = sales::code_or(pickers_[u"Country"_s], Json());
  p["postal_code"] = text(u"Postal Code"_s);
  // With no code in the picker the body carries PKR here and IMMEDIATE for the payment terms
  // below, while city and country fall back to null.
  p["currency_code"] = sales::code_or(pickers_[u"Currency"_s], Json("PKR"));
  p["price_list_ref"] = sales::key_or_null(pickers_[u"Price List"_s]);
  p["payment_terms"] = sales::code_or(pickers_[u"Payment Terms"_s], Json("IMMEDIATE"));
  p["credit_allowed"] = checks_[u"Credit Allowed"_s]->isChecked();
  p["statement_preference"] = lists_[u"Statement Preference"_s]->currentText().toStdString();
  p["blocked"] = checks_[u"Blocked"_s]->isChecked();
  p["block_reason"] = multi(u"Block Reason"_s);
  p["tax_registration_number"] = text(u"Tax Registration Number"_s);
  p["registration_number"] = text(u"National / Business Registration"_s);
  p["remarks"] = multi(u"Remarks"_s);
  p["status"] = checks_[u"Active"_s]->isChecked() ? "ACTIVE" : "INACTIVE";
  p["credit_limit"] = sales::amount_of(decimals_[u"Credit Limit"_s]);
  p["credit_days"] = wholes_[u"Credit Days"_s]->value();
  p["grace_days"] = wholes_[u"Grace Days"_s]->value();
  p["block_on_overdue"] = checks_[u"Block on Overdue"_s]->isChecked();
  p["block_on_exceeded_credit"] = checks_[u"Block on Exceeded Credit"_s]->isChecked();
  p["temporary_override"] = sales::amount_of(decimals_[u"Temporary Override"_s]);
  p["override_approver_ref"] = sales::key_or_null(pickers_[u"Override Approver"_s]);
  return p;
}

bool CustomerForm::save(bool close_after) {
  const Json body = payload();
  // The length is taken after trimming, so spaces alone don't count. The tab is changed before the
  // focus is set because a field on a hidden page can't show it; the short form has no tabs, hence
  // the null test.
  if (texts_[u"Customer Name"_s]->text().trimmed().size() < 2) {
    warning(this, u"Validation"_s, u"Customer Name must contain at least 2 characters."_s);
    if (tabs_) tabs_->setCurrentIndex(0);
    texts_[u"Customer Name"_s]->setFocus();
    return false;
  }
  // The test of the mode must come first: the short form has neither the box nor a block_reason in
  // its body, and a const Json may not be indexed by a key it lacks. A reason left blank arrives
  // here as null.
  if (!simple_mode_ && checks_[u"Blocked"_s]->isChecked() && body["block_reason"].is_null()) {
    warning(this, u"Validation"_s, u"A reason is required for a blocked customer."_s);
    return false;
  }
  return send(simple_mode_ ? kSimpleCustomers : kCustomers, body, close_after);
}

// Loops over whatever the hashes hold, so it serves both modes. as_const keeps the loops from
// detaching the hashes.
void CustomerForm::reset() {
  for (PopupLov *p : std::as_const(pickers_)) p->clear();
  for (QLineEdit *e : std::as_const(texts_)) e->clear();
  for (QPlainTextEdit *e : std::as_const(multis_)) e->clear();
  for (QCheckBox *c : std::as_const(checks_)) c->setChecked(false);
  for (QDoubleSpinBox *d : std::as_const(decimals_)) d->setValue(0);
  for (QSpinBox *s : std::as_const(wholes_)) s->setValue(0);
  for (QComboBox *l : std::as_const(lists_)) l->setCurrentIndex(0);
  // After the loop that clears every box, or that loop would undo it. The short form has no such
  // box, so the lookup may give null.
  if (QCheckBox *active = checks_.value(u"Active"_s)) active->setChecked(true);
  if (tabs_) tabs_->setCurrentIndex(0);
  texts_[u"Customer Name"_s]->setFocus();
}
