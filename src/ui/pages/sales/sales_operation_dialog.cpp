#include "ui/pages/sales/sales_operation_dialog.h"

#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

enum class OperationField { Text, Amount, Picker };
struct OperationFieldSpec {
  QString label;
  OperationField kind;
  QString lov_title;  // pickers
  QString lov_name;
};

QList<OperationFieldSpec> fields_of(const QString &operation) {
  if (operation == u"POS Terminal"_s)
    return {{u"Terminal Code"_s, OperationField::Text, {}, {}},
            {u"Terminal Name"_s, OperationField::Text, {}, {}},
            {u"Company"_s, OperationField::Picker, u"Company"_s, u"companies"_s},
            {u"Branch"_s, OperationField::Picker, u"Branch"_s, u"branches"_s},
            {u"Stock Location"_s, OperationField::Picker, u"Stock location"_s, u"locations"_s}};
  if (operation == u"POS Session Open"_s)
    return {{u"Terminal"_s, OperationField::Picker, u"Terminal"_s, u"terminals"_s},
            {u"Opening Cash"_s, OperationField::Amount, {}, {}},
            {u"Remarks"_s, OperationField::Text, {}, {}}};
  return {{u"Customer"_s, OperationField::Picker, u"Customer"_s, u"customers"_s},
          {u"Company"_s, OperationField::Picker, u"Company"_s, u"companies"_s},
          {u"Branch"_s, OperationField::Picker, u"Branch"_s, u"branches"_s},
          {u"Payment Method"_s, OperationField::Picker, u"Payment method"_s, u"payment_methods"_s},
          {u"Payment Account"_s, OperationField::Picker, u"Payment account"_s, u"payment_accounts"_s},
          {u"Amount"_s, OperationField::Amount, {}, {}},
          {u"Reference"_s, OperationField::Text, {}, {}},
          {u"Remarks"_s, OperationField::Text, {}, {}}};
}

}  // namespace

SalesOperationDialog::SalesOperationDialog(const QString &operation, LovService *lov,
                                           SalesPosService *service, QWidget *parent)
    : QDialog(parent), operation_(operation), service_(service) {
  setWindowTitle(operation);
  resize(620, 440);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  for (const OperationFieldSpec &spec : fields_of(operation)) {
    if (spec.kind == OperationField::Picker) {
      // Only the payment account may be left empty or cleared.
      const bool optional = spec.label == u"Payment Account"_s;
      // A payment is received from any customer who owes, blocked and inactive ones too.
      const Json context =
          spec.lov_name == u"customers"_s ? Json{{"status", LovService::ANY_STATUS}} : Json::object();
      auto *picker = new PopupLov(spec.lov_title, spec.lov_name, lov, context, optional, this);
      picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      pickers_.insert(spec.label, picker);
      form->addRow(spec.label, picker);
    } else if (spec.kind == OperationField::Amount) {
      auto *amount = sales::amount_box(999999999, this);
      amounts_.insert(spec.label, amount);
      form->addRow(spec.label, amount);
    } else {
      auto *text = new QLineEdit(this);
      text->setMaxLength(200);
      texts_.insert(spec.label, text);
      form->addRow(spec.label, text);
    }
  }
  layout->addLayout(form);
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

QString SalesOperationDialog::request_path() const {
  if (operation_ == u"POS Terminal"_s) return u"pos-terminals"_s;
  if (operation_ == u"POS Session Open"_s) return u"pos-sessions/open"_s;
  return u"customer-receipts"_s;
}

Json SalesOperationDialog::body() const {
  auto ref_of = [this](const QString &label) { return sales::key_or_null(pickers_.value(label)); };
  auto text_or_null = [this](const QString &label) {
    return sales::text_or_null(texts_.value(label)->text());
  };
  // Two decimals as shown, read back as a JSON number without a binary detour.
  auto number_of = [this](const QString &label) { return sales::amount_of(amounts_.value(label)); };
  Json body = Json::object();
  if (operation_ == u"POS Terminal"_s) {
    body["terminal_code"] = texts_.value(u"Terminal Code"_s)->text().trimmed().toStdString();
    body["terminal_name"] = texts_.value(u"Terminal Name"_s)->text().trimmed().toStdString();
    body["company_ref"] = ref_of(u"Company"_s);
    body["branch_ref"] = ref_of(u"Branch"_s);
    body["stock_location_ref"] = ref_of(u"Stock Location"_s);
    body["currency_code"] = "PKR";
    body["status"] = "ACTIVE";
  } else if (operation_ == u"POS Session Open"_s) {
    body["terminal_ref"] = ref_of(u"Terminal"_s);
    body["opening_cash"] = number_of(u"Opening Cash"_s);
    body["remarks"] = text_or_null(u"Remarks"_s);
  } else {
    body["customer_ref"] = ref_of(u"Customer"_s);
    body["company_ref"] = ref_of(u"Company"_s);
    body["branch_ref"] = ref_of(u"Branch"_s);
    body["receipt_date"] = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString();
    body["currency_code"] = "PKR";
    body["exchange_rate"] = "1";
    body["payment_method_code"] = sales::code_or(pickers_.value(u"Payment Method"_s), Json("CASH"));
    body["account_reference"] = ref_of(u"Payment Account"_s);
    body["transaction_reference"] = text_or_null(u"Reference"_s);
    body["amount_received"] = number_of(u"Amount"_s);
    body["auto_allocate"] = true;
    body["remarks"] = text_or_null(u"Remarks"_s);
  }
  return body;
}

void SalesOperationDialog::save() {
  const QString path = request_path();
  const Json payload = body();
  bool complete = true;
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    const std::string &key = it.key();
    if (key.size() > 4 && key.compare(key.size() - 4, 4, "_ref") == 0 && it.value().is_null())
      complete = false;
  }
  if (operation_ == u"Customer Receipt"_s && amounts_.value(u"Amount"_s)->value() == 0) complete = false;
  if (!complete) {
    warning(this, u"Validation"_s, u"Complete all required fields."_s);
    return;
  }
  // A terminal whose earlier save may have been stored is looked for first, by its code. Receipts have
  // no list to look in: after a lost answer this window saves no second one.
  const bool payment = operation_ == u"Customer Receipt"_s;
  if (payment && in_doubt_.in_doubt()) return;
  if (operation_ == u"POS Terminal"_s) {
    const QString code = QString::fromStdString(payload["terminal_code"].get<std::string>());
    if (const auto done =
            in_doubt_.settled(this, [&] { return find_saved_record(*service_, path, code, payload); })) {
      if (*done) accept();
      return;
    }
  }
  Json saved;
  const bool sent = save_with(this, {save_}, u"Save failed"_s, [&] {
    in_doubt_.run([&] { saved = SaveInDoubt::created(service_->create(path, payload)); });
  });
  if (!sent) {
    if (payment && in_doubt_.in_doubt()) {
      save_->setEnabled(false);
      notice_->setText(PAYMENT_IN_DOUBT);
      notice_->setVisible(true);
    }
    return;
  }
  if (operation_ == u"Customer Receipt"_s) {
    QString number;
    for (const char *key : {"receipt_no", "receipt_number", "document_number"})
      if (number.isEmpty()) number = sales::text_of(saved, key);
    information(this, u"Payment received"_s,
                number.isEmpty() ? u"The customer payment was saved."_s
                                 : u"The customer payment was saved as receipt %1."_s.arg(number));
  }
  accept();
}
