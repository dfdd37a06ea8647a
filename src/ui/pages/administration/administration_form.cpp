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

Json form_text_or_null(const QString &text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
}

Json form_member(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? record[key] : Json();
}

// The picker item of what the record holds for a field: a code field holds the code itself; a
// reference field (`company_reference`) its reference beside the code and name it names
// (`company`, `company_code`, `company_name`). Null when the record holds nothing for it.
Json held_item(const Json &record, const FormField &spec) {
  if (!spec.from) return Json();
  const QString held = display_text(form_member(record, spec.from)).trimmed();
  if (held.isEmpty()) return Json();
  const std::string text = held.toStdString();
  if (spec.sends_code) return Json{{"key", text}, {"code", text}, {"display_value", text}};
  std::string stem = spec.from;
  if (const auto cut = stem.rfind("_reference"); cut != std::string::npos) stem.erase(cut);
  QString code = display_text(form_member(record, (stem + "_code").c_str())).trimmed();
  if (code.isEmpty()) code = display_text(form_member(record, stem.c_str())).trimmed();
  const QString name = display_text(form_member(record, (stem + "_name").c_str())).trimmed();
  QStringList shown;
  for (const QString &part : {code, name})
    if (!part.isEmpty() && !shown.contains(part)) shown << part;
  if (shown.isEmpty()) shown << held;
  return Json{{"key", text},
              {"code", code.isEmpty() ? Json() : Json(code.toStdString())},
              {"display_value", shown.join(u" \u2014 "_s).toStdString()}};
}

bool as_bool(const Json &value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>()).trimmed().toLower() == u"true"_s;
  return false;
}

}  // namespace

FormField FormField::text(const QString &label, const char *key, const Json &fallback) {
  return FormField{.label = label, .kind = Kind::Text, .key = key, .fallback = fallback};
}
FormField FormField::notes(const QString &label, const char *key) {
  return FormField{.label = label, .kind = Kind::Notes, .key = key};
}
FormField FormField::status() {
  return FormField{.label = u"Status"_s, .kind = Kind::Status, .key = "status"};
}
FormField FormField::lov(const QString &label, const QString &list, bool optional, const char *key,
                         const char *from) {
  return FormField{
      .label = label, .kind = Kind::Lov, .key = key, .list = list, .optional = optional, .from = from};
}
FormField FormField::code(const QString &label, const QString &list, bool optional, const char *key,
                          const char *from, const Json &fallback) {
  return FormField{.label = label,
                   .kind = Kind::Lov,
                   .key = key,
                   .list = list,
                   .optional = optional,
                   .sends_code = true,
                   .from = from,
                   .fallback = fallback};
}
FormField FormField::password(const QString &label, const char *key) {
  return FormField{.label = label, .kind = Kind::Password, .key = key};
}

namespace {

// The image the record already has, fetched in the background into the form's upload card.
void show_current_image(UploadCard *card, ApiClient &client, const QString &resource, const Json &record) {
  const Json has = form_member(record, "has_image");
  const QString name = display_text(form_member(record, "image_file_name"));
  const QString reference = display_text(form_member(record, "reference"));
  if (reference.isEmpty() || (has != Json(true) && name.isEmpty())) return;
  auto *workers = new WorkerSet(card);
  run_worker(
      card, *workers,
      [client = &client, resource, reference] {
        return QVariant::fromValue(AdminService::image(*client, resource, reference));
      },
      [card, name](const QVariant &bytes) { card->show_current(bytes.toByteArray(), name); },
      // No image to show: the card stays as it is.
      [](const QString &) {});
}

}  // namespace

AdministrationForm::AdministrationForm(const QString &title, std::vector<FormField> fields,
                                       LovService *lov_service, QWidget *parent, const QString &upload_title,
                                       AdminService *service, const QString &resource,
                                       const std::optional<Json> &record)
    : QDialog(parent),
      service_(service),
      resource_(resource),
      record_(record && record->is_object() ? *record : Json::object()),
      specs_(std::move(fields)) {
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
  for (const FormField &spec : specs_) {
    QWidget *widget = nullptr;
    switch (spec.kind) {
      case FormField::Kind::Lov:
        widget = new PopupLov(spec.label, spec.list, lov_service, Json::object(), spec.optional, body);
        break;
      case FormField::Kind::Status: {
        auto *box = new QComboBox(body);
        box->addItems({u"ACTIVE"_s, u"INACTIVE"_s});
        widget = box;
        break;
      }
      case FormField::Kind::Notes:
      case FormField::Kind::Text:
      case FormField::Kind::Password: {
        auto *edit = new QLineEdit(body);
        edit->setPlaceholderText(spec.kind == FormField::Kind::Notes ? u"Optional notes"_s : spec.label);
        edit->setMaxLength(spec.kind == FormField::Kind::Notes ? 1000 : 200);
        if (spec.kind == FormField::Kind::Password) {
          edit->setEchoMode(QLineEdit::Password);
          edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        }
        widget = edit;
        break;
      }
    }
    widget->setObjectName(spec.label);
    fields_.insert(spec.label, widget);
    auto *label = new QLabel(spec.label, body);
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
  if (!editing()) {
    save_new_button_ = new QPushButton(IconManager::get(u"save_new"_s), u"Save and New"_s, this);
    buttons->addWidget(save_new_button_);
    connect(save_new_button_, &QPushButton::clicked, this, guarded([this] { save(false); }));
  }
  for (const auto &[text, icon] : {std::pair{u"Cancel"_s, u"clear"_s}, std::pair{u"Close"_s, u"remove"_s}}) {
    auto *button = new QPushButton(IconManager::get(icon), text, this);
    connect(button, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  // An edit shows what the record holds: its texts, its status and the item of every picker.
  for (const FormField &spec : specs_) {
    const bool text = spec.kind == FormField::Kind::Text || spec.kind == FormField::Kind::Notes;
    if (text && editing())
      static_cast<QLineEdit *>(fields_.value(spec.label))
          ->setText(display_text(form_member(record_, spec.key)));
    if (spec.kind == FormField::Kind::Lov && editing())
      if (const Json item = held_item(record_, spec); !item.is_null())
        static_cast<LovLineEdit *>(fields_.value(spec.label))->set_selection(item);
    if (spec.kind != FormField::Kind::Status) continue;
    auto *box = static_cast<QComboBox *>(fields_.value(spec.label));
    const QString status = display_text(form_member(record_, "status")).trimmed();
    if (status.isEmpty()) continue;
    // A status the choice does not offer (a locked user) is kept as a chosen third entry, so an edit
    // never changes it by accident.
    if (box->findText(status) < 0) box->addItem(status);
    box->setCurrentText(status);
  }
  if (editing()) at_load_ = fields_payload();
}

Json AdministrationForm::value(const QString &label) const {
  QWidget *widget = fields_.value(label);
  if (auto *picker = qobject_cast<LovLineEdit *>(widget))
    return picker->selected_key() ? Json(picker->selected_key()->toStdString()) : Json();
  if (auto *box = qobject_cast<QComboBox *>(widget)) return box->currentText().toStdString();
  if (auto *edit = qobject_cast<QLineEdit *>(widget)) return form_text_or_null(edit->text());
  return Json();
}

std::optional<QString> AdministrationForm::selected_code(const QString &label) const {
  if (auto *picker = qobject_cast<LovLineEdit *>(fields_.value(label))) return picker->selected_code();
  return std::nullopt;
}

Json AdministrationForm::fields_payload() const {
  Json out = Json::object();
  for (const FormField &spec : specs_) {
    Json chosen = value(spec.label);
    if (spec.sends_code) {
      const std::optional<QString> code = selected_code(spec.label);
      chosen = code ? Json(code->toStdString()) : Json();
    }
    if (!chosen.is_null())
      out[spec.key] = chosen;
    else if (spec.from && record_.contains(spec.from))
      out[spec.key] = record_[spec.from];
    else
      out[spec.key] = spec.fallback;
  }
  return out;
}

Json AdministrationForm::payload() const {
  Json out = fields_payload();
  if (editing()) out["version"] = form_member(record_, "version");
  return out;
}

void AdministrationForm::set_busy(bool busy) {
  for (QPushButton *button : {save_button_, save_new_button_})
    if (button) button->setEnabled(!busy);
  save_button_->setText(busy ? u"Saving\u2026"_s : u"Save"_s);
  // Painted before the first request, which holds the window.
  if (busy) save_button_->repaint();
}

void AdministrationForm::save(bool close_after) {
  if (!save_button_->isEnabled()) return;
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
      if (record) saved = *record;
      return record;
    };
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
          const Json page = service_->list(resource_, saved_record_search_text(sent), 1, 100);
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
      const std::exception_ptr failure = std::current_exception();
      press.reset();
      admin_message(this, QMessageBox::Warning,
                    is_outcome_unknown(failure) ? u"Not confirmed"_s : u"Save failed"_s,
                    admin::failure_text(failure));
      set_busy(false);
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
    QString reference = display_text(form_member(saved, "reference"));
    if (reference.isEmpty()) reference = display_text(form_member(record_, "reference"));
    try {
      if (reference.isEmpty()) throw ValidationError(u"The server did not name the saved record."_s);
      service_->upload_image(resource_, reference, upload_->filename().value_or(u"image"_s),
                             *upload_->content(), upload_->mime_type().value_or(QString()));
    } catch (...) {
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
  if (close_after) {
    close();
    return;
  }
  // Ready for the next record: texts emptied, pickers and status kept.
  for (const FormField &spec : specs_)
    if (spec.kind == FormField::Kind::Text || spec.kind == FormField::Kind::Notes ||
        spec.kind == FormField::Kind::Password)
      static_cast<QLineEdit *>(fields_.value(spec.label))->clear();
}

// ---------------------------------------------------------------- the record forms

CompanyForm::CompanyForm(LovService *lov, AdminService *service, QWidget *parent,
                         const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Company"_s : u"Add Company"_s,
          {FormField::text(u"Company Name"_s, "name"), FormField::text(u"Trading Name"_s, "trading_name"),
           FormField::code(u"Currency"_s, u"currencies"_s, false, "currency_code", "currency", "PKR"),
           FormField::code(u"Country"_s, u"countries"_s, true, "country_code", "country", Json()),
           FormField::text(u"City"_s, "city"),
           FormField::code(u"Timezone"_s, u"timezones"_s, false, "timezone", "timezone", "UTC"),
           FormField::text(u"Email"_s, "email"), FormField::status(), FormField::notes(u"Notes"_s, "notes")},
          lov, parent, u"Company Logo"_s, service, u"companies"_s, record) {}

BranchForm::BranchForm(LovService *lov, AdminService *service, QWidget *parent,
                       const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Branch"_s : u"Add Branch"_s,
          {FormField::lov(u"Company"_s, u"companies"_s, false, "company_ref", "company_reference"),
           FormField::text(u"Branch Name"_s, "name"), FormField::text(u"Short Name"_s, "short_name"),
           FormField::code(u"Branch Type"_s, u"branch_types"_s, false, "branch_type", "branch_type",
                           "RETAIL_STORE"),
           FormField::code(u"Country"_s, u"countries"_s, true, "country_code", "country", Json()),
           FormField::text(u"City"_s, "city"),
           FormField::code(u"Timezone"_s, u"timezones"_s, false, "timezone", "timezone", "UTC"),
           FormField::code(u"Currency"_s, u"currencies"_s, false, "currency_code", "currency", "PKR"),
           FormField::status(), FormField::notes(u"Notes"_s, "notes")},
          lov, parent, u"Branch Logo Override"_s, service, u"branches"_s, record) {}

namespace {
std::vector<FormField> user_fields(bool adding) {
  std::vector<FormField> fields{
      FormField::text(u"Full Name"_s, "full_name"),
      FormField::text(u"Username"_s, "username"),
      FormField::text(u"Email"_s, "email"),
      FormField::text(u"Mobile"_s, "mobile"),
      FormField::lov(u"Default Company"_s, u"companies"_s, true, "company_ref", "default_company_reference"),
      FormField::lov(u"Default Branch"_s, u"branches"_s, true, "branch_ref", "default_branch_reference")};
  if (adding) fields.push_back(FormField::password(u"Temporary Password"_s, "temporary_password"));
  fields.push_back(FormField::status());
  return fields;
}
}  // namespace

UserForm::UserForm(LovService *lov, AdminService *service, QWidget *parent, const std::optional<Json> &record)
    : AdministrationForm(record ? u"Edit User"_s : u"Add User"_s, user_fields(!record), lov, parent,
                         u"Profile Image"_s, service, u"users"_s, record) {}

RoleForm::RoleForm(LovService *lov, AdminService *service, QWidget *parent, const std::optional<Json> &record)
    : AdministrationForm(
          record ? u"Edit Role"_s : u"Add Role"_s,
          {FormField::text(u"Role Name"_s, "name"),
           FormField::code(u"Role Type"_s, u"role_types"_s, false, "role_type", "role_type", "TENANT"),
           FormField::status(), FormField::notes(u"Description"_s, "description")},
          lov, parent, QString(), service, u"roles"_s, record) {}

Json RoleForm::payload() const {
  Json out = fields_payload();
  out["is_administrator"] = as_bool(form_member(record(), "is_administrator"));
  if (editing()) out["version"] = form_member(record(), "version");
  return out;
}

SequenceForm::SequenceForm(LovService *lov, AdminService *service, QWidget *parent)
    : AdministrationForm(
          u"Add Document Sequence"_s,
          {FormField::lov(u"Company"_s, u"companies"_s, true, "company_ref"),
           FormField::lov(u"Branch"_s, u"branches"_s, true, "branch_ref"),
           FormField::code(u"Document Type"_s, u"document_types"_s, false, "document_type", nullptr, Json()),
           FormField::text(u"Prefix"_s, "prefix", "DOC"), FormField::text(u"Date Pattern"_s, "date_pattern"),
           FormField::code(u"Reset Frequency"_s, u"reset_frequencies"_s, false, "reset_frequency", nullptr,
                           "NEVER"),
           FormField::status()},
          lov, parent, QString(), service, u"document-sequences"_s) {}
