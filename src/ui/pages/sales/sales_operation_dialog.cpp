/*
 * Turns one operation name into a form, a request path and a JSON body, then posts the result as a
 * new record. The constructor makes a widget for each field and files it under its label; body()
 * reads the values back through the same labels, so a label renamed in fields_of must be renamed
 * there too. save() takes the path and body once, checks the required fields, deals with an
 * earlier attempt of unknown outcome and only then posts. The dialog is accepted once the record
 * was created or found, and otherwise stays open with its inputs.
 */
#include "ui/pages/sales/sales_operation_dialog.h"

#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using record_form::Field;
using record_form::FieldKind;

Field operation_text(const QString &label, bool blank_is_null = false) {
  return {.label = label, .kind = FieldKind::Text, .max_length = 200, .blank_is_null = blank_is_null};
}
Field operation_amount(const QString &label, bool required = false) {
  return {.label = label, .kind = FieldKind::Money, .required = required, .maximum = 999999999};
}
// A required picker offers no clear button.
Field operation_picker(const QString &label, const QString &title, const QString &list,
                       bool required = true) {
  return {.label = label,
          .kind = FieldKind::Picker,
          .required = required,
          .list = list,
          .title = title,
          .clearable = !required};
}

// The last return serves any name other than the two tested, as do request_path and body, while
// save() tests for "Customer Receipt" by name. A new operation therefore needs its own branch in
// all of them.
QList<Field> fields_of(const QString &operation) {
  if (operation == u"POS Terminal"_s)
    return {operation_text(u"Terminal Code"_s), operation_text(u"Terminal Name"_s),
            operation_picker(u"Company"_s, u"Company"_s, u"companies"_s),
            operation_picker(u"Branch"_s, u"Branch"_s, u"branches"_s),
            operation_picker(u"Stock Location"_s, u"Stock location"_s, u"locations"_s)};
  if (operation == u"POS Session Open"_s)
    return {operation_picker(u"Terminal"_s, u"Terminal"_s, u"terminals"_s),
            operation_amount(u"Opening Cash"_s), operation_text(u"Remarks"_s, true)};
  Field customer = operation_picker(u"Customer"_s, u"Customer"_s, u"customers"_s);
  // A payment is received from any customer who owes, blocked and inactive ones too.
  customer.context = Json{{"status", LovService::ANY_STATUS}};
  Field method = operation_picker(u"Payment Method"_s, u"Payment method"_s, u"payment_methods"_s);
  // Cleared after operation_picker has already derived clearable from required = true, so this
  // optional picker still has no clear button.
  method.required = false;  // cash when none is chosen
  method.sends_code = true;
  // value() puts this in when the picker reads as null, so an untouched picker sends "CASH".
  method.fallback = "CASH";
  return {customer,
          operation_picker(u"Company"_s, u"Company"_s, u"companies"_s),
          operation_picker(u"Branch"_s, u"Branch"_s, u"branches"_s),
          method,
          operation_picker(u"Payment Account"_s, u"Payment account"_s, u"payment_accounts"_s, false),
          operation_amount(u"Amount"_s, true),
          operation_text(u"Reference"_s, true),
          operation_text(u"Remarks"_s, true)};
}

}  // namespace

SalesOperationDialog::SalesOperationDialog(const QString &operation, LovService *lov,
                                           SalesPosService *service, QWidget *parent)
    : QDialog(parent), operation_(operation), service_(service), fields_(fields_of(operation)) {
  setWindowTitle(operation);
  resize(620, 440);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  for (const Field &field : fields_) {
    QWidget *input = record_form::make_input(field, lov, this);
    // The dialog is given as the widget's parent; the hash only keeps a pointer for lookup by
    // label.
    inputs_.insert(field.label, input);
    form->addRow(field.label, input);
  }
  layout->addLayout(form);
  // Stays hidden and empty until save() loses the answer to a payment.
  notice_ = plain_label(QString(), this);
  notice_->setWordWrap(true);
  notice_->setVisible(false);
  layout->addWidget(notice_);
  layout->addStretch(1);
  save_ = sales::button(
      u"Save"_s, u"save"_s, [this] { save(); }, true, this);
  layout->addWidget(save_);
  layout->addWidget(sales::button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this));
}

// Null when no field has this label, and also when the field's widget is of another type. The same
// holds for text() and amount().
PopupLov *SalesOperationDialog::picker(const QString &label) const {
  return qobject_cast<PopupLov *>(inputs_.value(label));
}

QLineEdit *SalesOperationDialog::text(const QString &label) const {
  return qobject_cast<QLineEdit *>(inputs_.value(label));
}

QDoubleSpinBox *SalesOperationDialog::amount(const QString &label) const {
  return qobject_cast<QDoubleSpinBox *>(inputs_.value(label));
}

// The fallback replaces a null reading only; a zero or an empty string is sent as it is. A label
// that matches no field gives null, so a misspelt label in body() shows up as a null in the
// request, not as an error.
Json SalesOperationDialog::value(const QString &label) const {
  for (const Field &field : fields_)
    if (field.label == label) {
      const Json read = record_form::input_value(field, inputs_.value(label));
      return read.is_null() ? field.fallback : read;
    }
  return Json();
}

QString SalesOperationDialog::request_path() const {
  if (operation_ == u"POS Terminal"_s) return u"pos-terminals"_s;
  if (operation_ == u"POS Session Open"_s) return u"pos-sessions/open"_s;
  return u"customer-receipts"_s;
}

// Reads the widgets at the moment of the call, so two calls can differ if the user typed in
// between.
Json SalesOperationDialog::body() const {
  Json body = Json::object();
  if (operation_ == u"POS Terminal"_s) {
    body["terminal_code"] = value(u"Terminal Code"_s);
    body["terminal_name"] = value(u"Terminal Name"_s);
    body["company_ref"] = value(u"Company"_s);
    body["branch_ref"] = value(u"Branch"_s);
    body["stock_location_ref"] = value(u"Stock Location"_s);
    body["currency_code"] = "PKR";
    body["status"] = "ACTIVE";
  } else if (operation_ == u"POS Session Open"_s) {
    body["terminal_ref"] = value(u"Terminal"_s);
    body["opening_cash"] = value(u"Opening Cash"_s);
    body["remarks"] = value(u"Remarks"_s);
  } else {
    body["customer_ref"] = value(u"Customer"_s);
    body["company_ref"] = value(u"Company"_s);
    body["branch_ref"] = value(u"Branch"_s);
    // Today by this computer's clock, taken when the body is built and not when the dialog was
    // opened.
    body["receipt_date"] = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString();
    body["currency_code"] = "PKR";
    body["exchange_rate"] = "1";
    body["payment_method_code"] = value(u"Payment Method"_s);
    body["account_reference"] = value(u"Payment Account"_s);
    body["transaction_reference"] = value(u"Reference"_s);
    body["amount_received"] = value(u"Amount"_s);
    body["auto_allocate"] = true;
    body["remarks"] = value(u"Remarks"_s);
  }
  return body;
}

void SalesOperationDialog::save() {
  const QString path = request_path();
  const Json payload = body();
  // Tests value() and not the raw input, so a field with a fallback never counts as missing.
  const bool complete = std::none_of(fields_.begin(), fields_.end(), [this](const Field &field) {
    return field.required && record_form::missing(value(field.label));
  });
  if (!complete) {
    warning(this, u"Validation"_s, u"Complete all required fields."_s);
    return;
  }
  // A terminal whose earlier save may have been stored is looked for first, by its code. Receipts have
  // no list to look in: after a lost answer this window saves no second one.
  const bool payment = operation_ == u"Customer Receipt"_s;
  // Needed besides the disabled button, because save() is public and can be called without a
  // click.
  if (payment && in_doubt_.in_doubt()) return;
  // A settled result ends this save in either case: true accepts the dialog, false leaves it open
  // with nothing posted. Without a result the code goes on to create the terminal.
  if (operation_ == u"POS Terminal"_s) {
    const QString code = QString::fromStdString(payload["terminal_code"].get<std::string>());
    if (const auto done =
            in_doubt_.settled(this, [&] { return find_saved_record(*service_, path, code, payload); })) {
      if (*done) accept();
      return;
    }
  }
  // Declared outside the lambda because the receipt number is read from it after the post.
  Json saved;
  const bool sent = save_with(this, {save_}, u"Save failed"_s, [&] {
    in_doubt_.run([&] { saved = SaveInDoubt::created(service_->create(path, payload)); });
  });
  if (!sent) {
    // Comes after save_with has returned, since that call is handed the same button. A payment
    // that was plainly refused is not in doubt, so Save stays usable and the user can correct the
    // entry.
    if (payment && in_doubt_.in_doubt()) {
      save_->setEnabled(false);
      notice_->setText(PAYMENT_IN_DOUBT);
      notice_->setVisible(true);
    }
    return;
  }
  if (operation_ == u"Customer Receipt"_s) {
    QString number;
    // The first key with a non-empty text wins. With receipt_no absent and receipt_number "R-7",
    // the message names R-7 and document_number is not read; with none of the three, the message
    // has no number.
    for (const char *key : {"receipt_no", "receipt_number", "document_number"})
      if (number.isEmpty()) number = sales::text_of(saved, key);
    information(this, u"Payment received"_s,
                number.isEmpty() ? u"The customer payment was saved."_s
                                 : u"The customer payment was saved as receipt %1."_s.arg(number));
  }
  accept();
}
