/*
 * Builds a modal entry dialog from a table of field descriptions, then turns the entered values
 * into one JSON record and creates it through the service. The constructor, payload() and
 * missing() walk the same list for the dialog's kind, so a field added to the table gets its
 * input, its place in the body and its required check without further code. Inputs are stored
 * under their label and values are sent under their payload name, so within a kind both must be
 * unique. save() checks required fields first, then lets in_doubt_ settle an earlier attempt, and
 * only then posts.
 */
#include "ui/pages/cash/cash_operational_form.h"

#include "services/cash_management_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Field = CashOperationalForm::Field;
using record_form::FieldKind;

// Sets a limit of 300 on the entry; multiline() leaves the limit at the Field default.
Field text(const QString &label, const QString &payload, bool required = false) {
  return {
      .label = label, .kind = FieldKind::Text, .payload = payload, .required = required, .max_length = 300};
}
Field multiline(const QString &label, const QString &payload, bool required = false) {
  return {.label = label, .kind = FieldKind::Multiline, .payload = payload, .required = required};
}
// A choice is required on every form, with no parameter to relax it. Each text becomes an entry
// built from that single value.
Field choice(const QString &label, const QString &payload, const QStringList &choices) {
  Field field{.label = label, .kind = FieldKind::Choice, .payload = payload, .required = true};
  for (const QString &text : choices) field.choices.append({text});
  return field;
}
// Caps the number at 99999 and is never required.
Field whole_field(const QString &label, const QString &payload) {
  return {.label = label, .kind = FieldKind::Whole, .payload = payload, .maximum = 99999};
}
Field amount(const QString &label, const QString &payload, bool required = false) {
  return {.label = label, .kind = FieldKind::Money, .payload = payload, .required = required};
}
Field check(const QString &label, const QString &payload) {
  return {.label = label, .kind = FieldKind::Check, .payload = payload};
}
Field date(const QString &label, const QString &payload) {
  return {.label = label, .kind = FieldKind::Date, .payload = payload};
}
// The context travels with the field to the picker's list: {"status": "OPEN"} narrows the cashier
// sessions, while the default empty object adds no condition.
Field picker(const QString &label, const QString &lov, const QString &payload, bool required = false,
             const Json &context = Json::object()) {
  return {.label = label,
          .kind = FieldKind::Picker,
          .payload = payload,
          .required = required,
          .list = lov,
          .context = context};
}
// The currency goes as its code; none chosen is the business currency.
Field currency() {
  // The fallback takes effect in payload(), which puts it in place of a null or empty value. The
  // field can therefore stay optional: a form with no currency picked still sends "PKR".
  Field field = picker(u"Currency"_s, u"currencies"_s, u"currency_code"_s);
  field.sends_code = true;
  field.fallback = "PKR";
  return field;
}

// A cash in may only pick an inflow type, a cash out an outflow one: its screen's direction. Cash moves
// only through a session still open.
QList<Field> movement_fields(const QString &screen) {
  // The screen's filters are used only when they are an object; otherwise the movement type picker
  // gets an empty context and is not narrowed by direction.
  const Json &direction = screen_row(cash::SCREEN_SPECS, screen).filters;
  return {picker(u"Company"_s, u"companies"_s, u"company_ref"_s, true),
          picker(u"Branch"_s, u"branches"_s, u"branch_ref"_s, true),
          picker(u"Cashier Session"_s, u"pos_sessions"_s, u"session_ref"_s, false, Json{{"status", "OPEN"}}),
          picker(u"Payment Account"_s, u"payment_accounts"_s, u"payment_account_ref"_s, true),
          picker(u"Movement Type"_s, u"cash_movement_types"_s, u"movement_type_ref"_s, true,
                 direction.is_object() ? direction : Json::object()),
          amount(u"Amount"_s, u"amount"_s, true),
          currency(),
          text(u"Counterparty"_s, u"counterparty_name"_s),
          text(u"Reference Number"_s, u"reference_number"_s),
          multiline(u"Description"_s, u"description"_s, true)};
}

}  // namespace

// Built once, on the first call, and shared by every dialog. The keys must equal the screen titles
// passed as kind: a title not found here yields an empty field list, hence a form without rows.
// List order is both the order on the form and the order in which missing fields are reported.
const QHash<QString, QList<Field>> &CashOperationalForm::CONFIG() {
  static const QHash<QString, QList<Field>> config = {
      {u"Payment Methods"_s,
       {text(u"Code"_s, u"code"_s, true), text(u"Name"_s, u"name"_s, true),
        choice(u"Category"_s, u"payment_category"_s,
               {u"CASH"_s, u"CARD"_s, u"BANK"_s, u"WALLET"_s, u"CHEQUE"_s, u"CREDIT"_s, u"OTHER"_s}),
        picker(u"Company"_s, u"companies"_s, u"company_ref"_s), whole_field(u"Sort Order"_s, u"sort_order"_s),
        check(u"Requires Reference"_s, u"requires_reference"_s),
        check(u"Requires Payment Account"_s, u"requires_payment_account"_s),
        check(u"Allows POS Sales"_s, u"allows_pos_sales"_s), check(u"Allows Refunds"_s, u"allows_refunds"_s),
        check(u"Cash Equivalent"_s, u"cash_equivalent"_s), multiline(u"Notes"_s, u"notes"_s)}},
      {u"Payment Accounts"_s,
       {text(u"Account Code"_s, u"account_code"_s, true), text(u"Account Name"_s, u"account_name"_s, true),
        choice(u"Account Type"_s, u"account_type"_s,
               {u"CASH"_s, u"BANK"_s, u"CARD"_s, u"WALLET"_s, u"CHEQUE"_s, u"OTHER"_s, u"PETTY_CASH"_s}),
        picker(u"Company"_s, u"companies"_s, u"company_ref"_s, true),
        picker(u"Branch"_s, u"branches"_s, u"branch_ref"_s), currency(),
        text(u"Bank / Provider"_s, u"bank_name"_s), text(u"Account Title"_s, u"account_title"_s),
        text(u"Account / Wallet Number"_s, u"account_number"_s),
        amount(u"Opening Balance"_s, u"opening_operational_balance"_s),
        check(u"Allow Receipts"_s, u"allow_receipts"_s), check(u"Allow Payments"_s, u"allow_payments"_s),
        multiline(u"Notes"_s, u"notes"_s)}},
      {u"Cash Movement Types"_s,
       {text(u"Code"_s, u"code"_s, true), text(u"Name"_s, u"name"_s, true),
        picker(u"Company"_s, u"companies"_s, u"company_ref"_s),
        choice(u"Direction"_s, u"direction"_s, {u"IN"_s, u"OUT"_s, u"NEUTRAL"_s}),
        text(u"Movement Category"_s, u"movement_category"_s, true),
        check(u"Requires Approval"_s, u"requires_approval"_s),
        check(u"Requires Counterparty"_s, u"requires_counterparty"_s),
        check(u"Requires Reference"_s, u"requires_reference"_s),
        check(u"Affects Cashier Session"_s, u"affects_cashier_session"_s)}},
      {u"Expense Categories"_s,
       {text(u"Code"_s, u"code"_s, true), text(u"Name"_s, u"name"_s, true),
        picker(u"Company"_s, u"companies"_s, u"company_ref"_s),
        picker(u"Parent Category"_s, u"expense_categories"_s, u"parent_ref"_s),
        multiline(u"Description"_s, u"description"_s),
        picker(u"Default Payment Method"_s, u"payment_methods"_s, u"default_payment_method_ref"_s),
        picker(u"Default Payment Account"_s, u"payment_accounts"_s, u"default_payment_account_ref"_s),
        check(u"Requires Supplier"_s, u"requires_supplier"_s),
        check(u"Requires Attachment"_s, u"requires_attachment"_s),
        check(u"Requires Approval"_s, u"requires_approval"_s),
        amount(u"Approval Threshold"_s, u"approval_threshold"_s)}},
      {u"Expenses"_s,
       {date(u"Expense Date"_s, u"expense_date"_s),
        picker(u"Company"_s, u"companies"_s, u"company_ref"_s, true),
        picker(u"Branch"_s, u"branches"_s, u"branch_ref"_s, true),
        picker(u"Expense Category"_s, u"expense_categories"_s, u"category_ref"_s, true),
        multiline(u"Description"_s, u"description"_s, true),
        picker(u"Supplier"_s, u"suppliers"_s, u"supplier_ref"_s), text(u"Payee"_s, u"payee_name"_s),
        amount(u"Gross Amount"_s, u"gross_amount"_s, true), amount(u"Tax Amount"_s, u"tax_amount"_s),
        amount(u"Withholding Amount"_s, u"withholding_amount"_s), currency(),
        text(u"Attachments"_s, QString())}},
      {u"Payment Account Transfers"_s,
       {date(u"Transfer Date"_s, u"transfer_at"_s),
        picker(u"From Account"_s, u"payment_accounts"_s, u"from_account_ref"_s, true),
        picker(u"To Account"_s, u"payment_accounts"_s, u"to_account_ref"_s, true),
        amount(u"Amount"_s, u"amount"_s, true), currency(),
        text(u"Source Reference"_s, u"source_reference"_s),
        text(u"Destination Reference"_s, u"destination_reference"_s),
        multiline(u"Description"_s, u"description"_s, true)}},
      {u"Cash In"_s, movement_fields(u"Cash In"_s)},
      {u"Cash Out"_s, movement_fields(u"Cash Out"_s)},
  };
  return config;
}

// The service pointer is kept but not owned, so the service must outlive the dialog. The lov
// pointer is not stored here; it is only handed to the inputs as they are made.
CashOperationalForm::CashOperationalForm(const QString &kind, LovService *lov, CashManagementService *service,
                                         const QString &path, QWidget *parent)
    : QDialog(parent), kind_(kind), service_(service), path_(path) {
  setWindowTitle(kind);
  resize(820, 680);
  auto *layout = new QVBoxLayout(this);
  add_brand_heading(layout, this, kind,
                    u"Operational transaction — validated and persisted by the cloud API"_s, QSize(110, 46));

  auto *scroll = new QScrollArea(this);
  // Lets the content follow the width of the scroll area, so the inputs stretch with the dialog.
  // Long kinds, such as Payment Accounts with its 13 rows, scroll while the footer stays in view.
  scroll->setWidgetResizable(true);
  auto *content = new QWidget(scroll);
  auto *form = new QFormLayout(content);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  // Each input is remembered under its label, which is how payload() finds it again. Two fields
  // with the same label in one kind would leave only the second input reachable.
  for (const Field &f : CONFIG().value(kind)) {
    QWidget *widget = record_form::make_input(f, lov, content);
    form->addRow(f.label, widget);
    fields_.insert(f.label, widget);
  }

  auto *footer = new QHBoxLayout;
  footer->addWidget(plain_label(u"No database IDs are displayed or requested."_s, this));
  footer->addStretch();
  // Kept as a member because save() hands this button to post_with(); Cancel needs no such handle.
  save_button_ = action_button(
      u"Save Draft"_s, u"save"_s, [this] { save(); }, true, this);
  footer->addWidget(save_button_);
  footer->addWidget(action_button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this));
  layout->addLayout(footer);
}

// Reads the inputs afresh on each call and changes nothing, so missing() and save() can both call
// it. Each field with a payload name gets a key in the body, even when its value is null.
Json CashOperationalForm::payload() const {
  Json body = Json::object();
  for (const Field &f : CONFIG().value(kind_)) {
    // A field without a payload name is drawn but not sent; without this skip its value would go
    // into the body under an empty key.
    if (f.payload.isEmpty()) continue;
    Json v = record_form::input_value(f, fields_.value(f.label));
    // An empty string counts as no value, so blank text and an unset input both end up as the
    // field's fallback.
    if (v.is_string() && v.get<std::string>().empty()) v = Json();
    body[f.payload.toStdString()] = v.is_null() ? f.fallback : v;
  }
  // Only a payment account has an account type.
  if (body.contains("account_type") && body["account_type"] == Json("WALLET")) {
    // A wallet's provider and number are typed into the bank inputs and moved here. With bank_name
    // "X" and account_number "123", the body ends with wallet_provider "X", wallet_number "123"
    // and both bank keys null. The copies must come before the nulls, or the entered values would
    // be lost.
    body["wallet_provider"] = body["bank_name"];
    body["wallet_number"] = body["account_number"];
    body["bank_name"] = nullptr;
    body["account_number"] = nullptr;
  }
  // Set for every kind, after the fields are written. None of the field lists has a payload named
  // status, so nothing entered is overwritten.
  body["status"] = "ACTIVE";
  return body;
}

// Judges the finished body rather than the raw inputs, so a required field with a fallback would
// count as filled. An empty result means the form may be posted.
QStringList CashOperationalForm::missing() const {
  const Json body = payload();
  QStringList names;
  for (const Field &f : CONFIG().value(kind_)) {
    if (!f.required || f.payload.isEmpty()) continue;
    // The body is const, and reading a key from a const JSON object requires that the key exists.
    // payload() writes one for each field with a payload name, which is why the test above skips
    // the same fields payload() does.
    if (record_form::missing(body[f.payload.toStdString()])) names << f.payload;
  }
  return names;
}

// Returns true only when the dialog has been accepted; on false it stays open with the entries
// intact, so the user can correct them and press again.
bool CashOperationalForm::save() {
  const QStringList absent = missing();
  if (!absent.isEmpty()) {
    QStringList headings;
    // missing() gives payload names, not labels, so they are turned into headings for the message.
    for (const QString &name : absent) headings << field_heading(name);
    warning(this, u"Validation"_s, u"Complete the required fields: "_s + headings.join(u", "_s));
    return false;
  }
  const Json body = payload();
  // Must come before the post: it looks on this path for a record matching the body, so that
  // repeating a save with an unknown outcome does not create a second record. A returned value
  // ends this press, with true closing the dialog and false leaving it open. No value means the
  // create below goes ahead.
  if (const auto done = in_doubt_.settled(
          this, [&] { return find_saved_record(*service_, path_, saved_record_search_text(body), body); })) {
    if (*done) accept();
    return *done;
  }
  // The create runs inside in_doubt_, so its outcome is on hand for the settling step of the next
  // press. When post_with() reports failure, the dialog is not accepted.
  if (!post_with(this, {save_button_}, u"Save failed"_s,
                 [&] { in_doubt_.run([&] { SaveInDoubt::created(service_->create(path_, body)); }); }))
    return false;
  accept();
  return true;
}
