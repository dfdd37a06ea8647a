/*
 * Builds the dialogs that add or edit one administration record and save it through the admin
 * service. A list of field specs drives each form: the constructor makes one input per spec,
 * fields_payload() reads the inputs back by the same specs, and save() sends the result. The
 * record forms at the end supply little more than their specs, titles and resource name. An edit
 * also depends on state captured at opening: record_ holds the record with its version, and
 * at_load_ the payload before the user changed anything. A save sends the fields first, then the
 * chosen image, and only then announces the change.
 */
#include "ui/pages/administration/administration_form.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "core/validation_error.h"
#include "core/worker.h"
#include "services/admin_service.h"
#include "services/loaded_record.h"
#include "services/saved_record_search.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/admin_message.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/upload_card.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives null for a non-object and for an absent key alike, so callers need no checks of their own.
// The contains test must come first, because indexing a const object by a key it lacks is
// undefined.
Json form_member(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? record[key] : Json();
}

// Reads a flag in whichever JSON form it arrives. The number 1 and the text " TRUE " both give
// true, but the text "1" gives false, as do null, arrays and objects.
bool as_bool(const Json &value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>()).trimmed().toLower() == u"true"_s;
  return false;
}

}  // namespace

namespace admin_field {

// The same key serves for reading the held value and for sending it. The label doubles as the
// placeholder, and a blank input counts as null, which is when fields_payload() turns to the
// fallback.
Field text(const QString &label, const char *key, const Json &fallback) {
  return Field{.label = label,
               .kind = record_form::FieldKind::Text,
               .payload = QString::fromLatin1(key),
               .held = key,
               .fallback = fallback,
               .max_length = 200,
               .placeholder = label,
               .blank_is_null = true};
}
Field notes(const QString &label, const char *key) {
  Field field = text(label, key);
  field.max_length = 1000;
  field.placeholder = u"Optional notes"_s;
  return field;
}
Field status() {
  return Field{
      .label = u"Status"_s, .kind = record_form::FieldKind::Status, .payload = u"status"_s, .held = "status"};
}
// A null `from` becomes an empty held key, which tells fields_payload() that there is no stored
// value to fall back on. The sent and the held key are separate because they can differ, as with
// company_ref and company_reference.
Field lov(const QString &label, const QString &list, bool optional, const char *key, const char *from) {
  return Field{.label = label,
               .kind = record_form::FieldKind::Picker,
               .payload = QString::fromLatin1(key),
               .held = from ? from : "",
               .list = list,
               .clearable = optional};
}
// A picker that sends the code of the chosen item instead of its key. Currency, for example, is
// read from "currency" and sent as "currency_code".
Field code(const QString &label, const QString &list, bool optional, const char *key, const char *from,
           const Json &fallback) {
  Field field = lov(label, list, optional, key, from);
  field.sends_code = true;
  field.fallback = fallback;
  return field;
}
Field password(const QString &label, const char *key) {
  Field field = text(label, key);
  field.kind = record_form::FieldKind::Password;
  return field;
}

}  // namespace admin_field

namespace {

// The image the record already has, fetched in the background into the form's upload card.
void show_current_image(UploadCard *card, ApiClient &client, const QString &resource, const Json &record) {
  const Json has = form_member(record, "has_image");
  const QString name = display_text(form_member(record, "image_file_name"));
  const QString reference = display_text(form_member(record, "reference"));
  // Without a reference there is nothing to ask for. Otherwise either sign of an image is enough:
  // a record with a file name is fetched even when has_image is absent or false, and one with
  // has_image true is fetched without a name.
  if (reference.isEmpty() || (has != Json(true) && name.isEmpty())) return;
  auto *workers = new WorkerSet(card);
  run_worker(
      card, *workers,
      [client = &client, resource, reference] {
        // Runs in the background, so it works on its own copies of the strings and touches no
        // widget. The client is captured as a pointer and has to outlive the request.
        return QVariant::fromValue(AdminService::image(*client, resource, reference));
      },
      [card, name](const QVariant &bytes) { card->show_current(bytes.toByteArray(), name); },
      // No image to show: the card stays as it is.
      [](const QString &) {});
}

}  // namespace

// A missing record, or one that is not an object, becomes an empty object, so the rest of the
// class can call contains and index record_ without checking its type.
AdministrationForm::AdministrationForm(const QString &title, std::vector<record_form::Field> fields,
                                       LovService *lov_service, QWidget *parent, const QString &upload_title,
                                       AdminService *service, const QString &resource,
                                       const std::optional<Json> &record)
    : QDialog(parent),
      service_(service),
      resource_(resource),
      record_(record && record->is_object() ? *record : Json::object()),
      specs_(std::move(fields)) {
  // Closing destroys the dialog, so whoever opened it must not keep using a plain pointer to it
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  setModal(false);
  resize(720, 650);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(admin::heading_label(title, this));

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget(scroll);
  auto *form = new QFormLayout(body);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  for (const record_form::Field &spec : specs_) {
    QWidget *widget = record_form::make_input(spec, lov_service, body);
    widget->setObjectName(spec.label);
    // The label is the key by which every later step finds the input, so labels must be unique
    // within a form; a repeated one would replace the earlier widget here.
    fields_.insert(spec.label, widget);
    auto *label = new QLabel(spec.label, body);
    // Keeps Qt from reading a label that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    form->addRow(label, widget);
  }
  if (!upload_title.isEmpty()) {
    upload_ = new UploadCard(upload_title, body);
    upload_->setObjectName(upload_title);
    form->addRow(upload_);
    if (editing() && service_) show_current_image(upload_, service_->client, resource_, record_);
  }
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  save_button_ = new QPushButton(IconManager::get(u"save"_s), u"Save"_s, this);
  make_filled_button(save_button_);
  buttons->addWidget(save_button_);
  connect(save_button_, &QPushButton::clicked, this, guarded([this] { save(true); }));
  // Save and New makes sense only while adding, since an edit is tied to the one record it was
  // opened with.
  if (!editing()) {
    save_new_button_ = new QPushButton(IconManager::get(u"save_new"_s), u"Save and New"_s, this);
    buttons->addWidget(save_new_button_);
    connect(save_new_button_, &QPushButton::clicked, this, guarded([this] { save(false); }));
  }
  // Both buttons do the same: they close the dialog without saving.
  for (const auto &[text, icon] : {std::pair{u"Cancel"_s, u"clear"_s}, std::pair{u"Close"_s, u"remove"_s}}) {
    auto *button = new QPushButton(IconManager::get(icon), text, this);
    connect(button, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  // An edit shows what the record holds: its texts, its status and the item of every picker. A status
  // the choice does not offer (a locked user) is kept as a chosen third entry, so an edit never changes
  // it by accident.
  if (editing())
    for (const record_form::Field &spec : specs_)
      record_form::show_held(spec, fields_.value(spec.label), record_);
  // Has to follow the filling of the inputs above. Taken earlier, it would hold the empty inputs,
  // and edit_update() in save() would be given the wrong starting point.
  if (editing()) at_load_ = fields_payload();
}

// Works on a copy of the spec, so clearing sends_code here does not alter what fields_payload()
// sends. An unknown label gives null.
Json AdministrationForm::value(const QString &label) const {
  for (record_form::Field spec : specs_)
    if (spec.label == label) {
      spec.sends_code = false;  // a picker's key
      return record_form::input_value(spec, fields_.value(label));
    }
  return Json();
}

// Empty for an unknown label and for an input that is not a picker, as the cast fails on both.
std::optional<QString> AdministrationForm::selected_code(const QString &label) const {
  if (auto *picker = qobject_cast<LovLineEdit *>(fields_.value(label))) return picker->selected_code();
  return std::nullopt;
}

// Writes a key for each spec, even when its value is null, so the payload has the same keys
// whatever the user filled in.
Json AdministrationForm::fields_payload() const {
  Json out = Json::object();
  for (const record_form::Field &spec : specs_) {
    const Json chosen = record_form::input_value(spec, fields_.value(spec.label));
    const std::string key = spec.payload.toStdString();
    // A picker left empty keeps what the record holds.
    const bool held =
        spec.kind == record_form::FieldKind::Picker && !spec.held.empty() && record_.contains(spec.held);
    // The order of choice is input, held value, fallback. With the Currency picker empty, an edit
    // of a record holding "USD" sends "USD", while a new record sends the fallback "PKR". A held
    // key whose value is null also wins over the fallback, so null is sent.
    if (!chosen.is_null())
      out[key] = chosen;
    else if (held)
      out[key] = record_[spec.held];
    else
      out[key] = spec.fallback;
  }
  return out;
}

// The version goes along only with an edit. It lets the server refuse an update based on an
// outdated copy of the record.
Json AdministrationForm::payload() const {
  Json out = fields_payload();
  if (editing()) out["version"] = form_member(record_, "version");
  return out;
}

// The busy state lasts as long as the object in busy_, so each way out of save() after
// set_busy(true) has to pass through set_busy(false).
void AdministrationForm::set_busy(bool busy) {
  // Painted before the first request, which holds the window.
  if (busy)
    busy_.emplace(QList<QPushButton *>{save_button_, save_new_button_}, u"Saving\u2026"_s);
  else
    busy_.reset();
}

// Serves both save buttons; close_after tells them apart. A failed save returns with the dialog
// open and the inputs untouched, so the user can correct them and try again.
void AdministrationForm::save(bool close_after) {
  // Save and New comes through here too, so a disabled Save button blocks both.
  if (!save_button_->isEnabled()) return;
  // Read once, before any request, so the search for an earlier save and the request itself work
  // from the same values.
  const Json body = payload();
  Json saved;
  // A new record whose earlier save may have been stored is looked for first; an update needs no
  // look, as its version makes a repeat fail instead of store twice.
  bool found = false;
  if (!editing()) {
    const QString search = saved_record_search_text(body);
    const auto look = [&] {
      std::optional<Json> record = find_saved_record(
          [&](int page, int page_size) { return service_->list(resource_, search, page, page_size); },
          nullptr, body);
      // Kept outside the lambda because a found record skips the create, and the image upload
      // below still needs its reference.
      if (record) saved = *record;
      return record;
    };
    // Send goes on to the create. Found skips it but still uploads the image and announces the
    // change. Failed can return directly, as the busy state has not been set yet.
    switch (in_doubt_.check(this, look)) {
      case SaveInDoubt::Check::Send:
        break;
      case SaveInDoubt::Check::Found:
        found = true;
        break;
      case SaveInDoubt::Check::Failed:
        return;
    }
  }
  set_busy(true);
  // The save, the image and the list's reload hold the window one bound in all.
  std::optional<PressBound> press(std::in_place);
  if (!found) {
    try {
      if (editing()) {
        const QString reference = display_text(form_member(record_, "reference"));
        const Json sent = edit_update(record_, at_load_, body);
        // After an update whose answer was lost, a 409 may be that update itself: the record is read
        // back from its list (these records have no read of their own) and, holding what was sent,
        // the save stands.
        const auto read = [&] {
          // Only the first 100 matches are read. A record beyond them counts as not found, which
          // leaves the conflict in place.
          const Json page = service_->list(resource_, saved_record_search_text(sent), 1, 100);
          // The list may come as a bare array or as an object with the rows under "items".
          const Json rows = page.is_array() ? page : form_member(page, "items");
          if (rows.is_array())
            for (const Json &row : rows)
              if (is_record_of(row, reference)) return row;
          return loaded_record(Json(), reference);  // not found: the conflict stands
        };
        saved = in_doubt_.update([&] { return service_->update(resource_, reference, sent); }, read, sent);
      } else
        in_doubt_.run([&] { saved = SaveInDoubt::created(service_->create(resource_, body)); });
    } catch (...) {
      // Captured once, because the title, the text and the reload decision below all depend on the
      // same exception.
      const std::exception_ptr failure = std::current_exception();
      // Ended before the message, as the bound is meant for the requests and not for the time
      // spent reading.
      press.reset();
      admin_message(this, QMessageBox::Warning,
                    is_outcome_unknown(failure) ? u"Not confirmed"_s : u"Save failed"_s,
                    admin::failure_text(failure));
      set_busy(false);
      // With the outcome unknown the record may have been stored after all, so the list is
      // reloaded; after a definite failure there is nothing new to show.
      if (is_outcome_unknown(failure)) Q_EMIT records_changed();
      return;
    }
  }
  // A second save of this form is an update of the version just stored.
  if (editing() && saved.is_object() && saved.contains("version")) record_["version"] = saved["version"];
  // The chosen image goes to the record just saved; the record stands whether or not it arrives. The
  // list reloads after it, so a form opened again from the list finds the image.
  QString image_failure;
  if (upload_ && upload_->content()) {
    // The answer to the save comes first, since it is the only source for a new record. An edit
    // can fall back on the record it was opened with.
    QString reference = display_text(form_member(saved, "reference"));
    if (reference.isEmpty()) reference = display_text(form_member(record_, "reference"));
    try {
      // Thrown only to reach the catch below, so a missing reference is reported in the same way
      // as a failed upload.
      if (reference.isEmpty()) throw ValidationError(u"The server did not name the saved record."_s);
      service_->upload_image(resource_, reference, upload_->filename().value_or(u"image"_s),
                             *upload_->content(), upload_->mime_type().value_or(QString()));
    } catch (...) {
      // The failure is kept as text and not passed on: the record is already stored, so the save
      // still counts and only the closing message changes.
      image_failure = admin::failure_text(std::current_exception());
    }
  }
  Q_EMIT records_changed();
  press.reset();
  if (image_failure.isEmpty()) {
    // A record found stored was already told as such.
    if (!found)
      admin_message(this, QMessageBox::Information, u"Saved"_s,
                    u"The record was saved through the cloud API."_s);
  } else
    admin_message(this, QMessageBox::Warning, u"Image not uploaded"_s,
                  u"The record was saved, but its image was not uploaded: "_s + image_failure);
  set_busy(false);
  // When the form stays open, record_ has not taken over the saved record, so the next save
  // creates another one.
  if (close_after) {
    close();
    return;
  }
  // Ready for the next record: texts emptied, pickers and status kept.
  for (const record_form::Field &spec : specs_)
    if (spec.kind == record_form::FieldKind::Text || spec.kind == record_form::FieldKind::Password)
      record_form::reset_input(spec, fields_.value(spec.label));
}

// ---------------------------------------------------------------- the record forms

CompanyForm::CompanyForm(LovService *lov, AdminService *service, QWidget *parent,
                         const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Company"_s : u"Add Company"_s,
          {admin_field::text(u"Company Name"_s, "name"), admin_field::text(u"Trading Name"_s, "trading_name"),
           admin_field::code(u"Currency"_s, u"currencies"_s, false, "currency_code", "currency", "PKR"),
           admin_field::code(u"Country"_s, u"countries"_s, true, "country_code", "country", Json()),
           admin_field::text(u"City"_s, "city"),
           admin_field::code(u"Timezone"_s, u"timezones"_s, false, "timezone", "timezone", "UTC"),
           admin_field::text(u"Email"_s, "email"), admin_field::status(),
           admin_field::notes(u"Notes"_s, "notes")},
          lov, parent, u"Company Logo"_s, service, u"companies"_s, record) {}

// Company sends the key of the chosen item, whereas the type, country, timezone and currency
// pickers send codes.
BranchForm::BranchForm(LovService *lov, AdminService *service, QWidget *parent,
                       const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Branch"_s : u"Add Branch"_s,
          {admin_field::lov(u"Company"_s, u"companies"_s, false, "company_ref", "company_reference"),
           admin_field::text(u"Branch Name"_s, "name"), admin_field::text(u"Short Name"_s, "short_name"),
           admin_field::code(u"Branch Type"_s, u"branch_types"_s, false, "branch_type", "branch_type",
                             "RETAIL_STORE"),
           admin_field::code(u"Country"_s, u"countries"_s, true, "country_code", "country", Json()),
           admin_field::text(u"City"_s, "city"),
           admin_field::code(u"Timezone"_s, u"timezones"_s, false, "timezone", "timezone", "UTC"),
           admin_field::code(u"Currency"_s, u"currencies"_s, false, "currency_code", "currency", "PKR"),
           admin_field::status(), admin_field::notes(u"Notes"_s, "notes")},
          lov, parent, u"Branch Logo Override"_s, service, u"branches"_s, record) {}

namespace {
// The temporary password is offered only when adding, so an edit neither shows nor sends one. It
// is inserted before the status to keep that field last.
std::vector<record_form::Field> user_fields(bool adding) {
  std::vector<record_form::Field> fields{
      admin_field::text(u"Full Name"_s, "full_name"),
      admin_field::text(u"Username"_s, "username"),
      admin_field::text(u"Email"_s, "email"),
      admin_field::text(u"Mobile"_s, "mobile"),
      admin_field::lov(u"Default Company"_s, u"companies"_s, true, "company_ref",
                       "default_company_reference"),
      admin_field::lov(u"Default Branch"_s, u"branches"_s, true, "branch_ref", "default_branch_reference")};
  if (adding) fields.push_back(admin_field::password(u"Temporary Password"_s, "temporary_password"));
  fields.push_back(admin_field::status());
  return fields;
}
}  // namespace

UserForm::UserForm(LovService *lov, AdminService *service, QWidget *parent, const std::optional<Json> &record)
    : AdministrationForm(record ? u"Edit User"_s : u"Add User"_s, user_fields(!record), lov, parent,
                         u"Profile Image"_s, service, u"users"_s, record) {}

// The empty upload title leaves the form without an image card, so save() skips the upload step
// for roles.
RoleForm::RoleForm(LovService *lov, AdminService *service, QWidget *parent, const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Role"_s : u"Add Role"_s,
          {admin_field::text(u"Role Name"_s, "name"),
           admin_field::code(u"Role Type"_s, u"role_types"_s, false, "role_type", "role_type", "TENANT"),
           admin_field::status(), admin_field::notes(u"Description"_s, "description")},
          lov, parent, QString(), service, u"roles"_s, record) {}

// The form has no input for is_administrator, so the flag is carried over from the record; a new
// role, having no record, sends false. The version is added here again because this starts from
// fields_payload() and not from the base payload().
Json RoleForm::payload() const {
  Json out = fields_payload();
  out["is_administrator"] = as_bool(form_member(record(), "is_administrator"));
  if (editing()) out["version"] = form_member(record(), "version");
  return out;
}

// Takes no record, so it only ever adds. Its pickers name no held key and go straight to their
// fallback when empty: Reset Frequency sends "NEVER", while Document Type sends null.
SequenceForm::SequenceForm(LovService *lov, AdminService *service, QWidget *parent)
    : AdministrationForm(u"Add Document Sequence"_s,
                         {admin_field::lov(u"Company"_s, u"companies"_s, true, "company_ref"),
                          admin_field::lov(u"Branch"_s, u"branches"_s, true, "branch_ref"),
                          admin_field::code(u"Document Type"_s, u"document_types"_s, false, "document_type",
                                            nullptr, Json()),
                          admin_field::text(u"Prefix"_s, "prefix", "DOC"),
                          admin_field::text(u"Date Pattern"_s, "date_pattern"),
                          admin_field::code(u"Reset Frequency"_s, u"reset_frequencies"_s, false,
                                            "reset_frequency", nullptr, "NEVER"),
                          admin_field::status()},
                         lov, parent, QString(), service, u"document-sequences"_s) {}
